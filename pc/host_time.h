// The host's wall clock and the machine's waits: the one seam between the realtime clock and
// the host it runs on. pc/clock.cpp reads the time and waits only through these two calls.
//
//   HostNowNs     a monotonic reading in nanoseconds from an arbitrary start; never goes back.
//   HostSleepNs   lets about that much wall time pass before returning. The clock calls it
//                 when the program is ahead of the wall clock or polls a retrace that is still
//                 far off; waking early is harmless (the clock reads the time again), waking
//                 late only delays the program.
//   HostWakeMarginNs  how long before a moment the clock asks to be woken when it must see that
//                 moment as soon as it comes (a retrace a program polls for): about the most a
//                 sleep may overshoot. The clock polls through the margin instead of sleeping.
//
// This build (host_time.cpp) uses std::chrono::steady_clock and sleeps the thread. A build
// whose program must give control back to its host while it waits (a browser page, whose
// event loop has to run for the canvas to be shown and keys to arrive) supplies its own
// host_time.cpp instead: HostSleepNs then yields to that loop (emscripten_sleep, say) and
// HostNowNs reads the page's clock. Nothing else in pc/ needs to change.
#pragma once

#include <cstdint>

namespace pc {

int64_t HostNowNs();
void HostSleepNs(int64_t ns);  // nothing for ns <= 0
int64_t HostWakeMarginNs();
// The machine waits for input only the host can bring (a key at a prompt): HostIdleNs lets up
// to ns of wall time pass, and may return as soon as the host has input for the machine.
// HostIdleLimitNs is the longest such wait worth asking for: one that cannot end early wakes
// by the next retrace anyway, so that input is not held back.
void HostIdleNs(int64_t ns);
int64_t HostIdleLimitNs();

}  // namespace pc
