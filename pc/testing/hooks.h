// What tests may do to the stand-in PC beyond what pc.h offers every user: inject the faults a
// real machine could show and switch off the fast clock's poll skip. These live in the
// zentar_test_hooks library, which tests link beside zentar; programs and the installed kit
// have none of them.
#pragma once

#include <cstdint>

namespace pc {

// The next int 31h 0100h (allocate DOS memory) fails with carry set, as when conventional
// memory is used up; only that one call.
void FailNextDosAllocation();
// The next real-mode interrupt call through int 31h 0300h fails with carry set.
void FailNextRealModeCall();
// The VESA window's granularity in KB: any power of two up to 64 (64 at power-on, kept until the
// next); 0 makes 4F01h report granularity 0 (a broken mode) while the bank register keeps
// counting in 64 KB. Other values are refused with a message on stderr.
void SetWindowGranularityKB(uint16_t kb);
// The card: a VBE 2.0 card with a linear frame buffer (true, as at start) or a VBE 1.2 card
// without one (false), as ZENTAR_VBE chooses for programs: fitted at the next power-on reset
// (pc::PowerOnReset), and kept across resets until the next call.
void SetLinearFrameBufferFitted(bool fitted);
// The fast clock's poll skip (on at the start, kept across resets): repeated polls of 3DAh that
// find the same answer move machine time on to the poll before the answer changes, as if the
// program had polled until then. Tests turn it off to compare with every poll made.
void SetPollSkip(bool enabled);

}  // namespace pc
