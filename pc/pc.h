// The stand-in PC seen from outside: what tests, tools and frontends may read, inject and
// configure. Programs never include this; they reach the machine through lib/machine.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../lib/machine.h"

namespace pc {

enum class ClockMode { realtime, fast };

// Back to the state at power-on: memory, devices, vectors, DOS blocks, machine time, input
// queues, taps and injected faults. Settings read from the environment are kept.
void PowerOnReset();

// ---- time -------------------------------------------------------------------------------
ClockMode Clock();
void SetClock(ClockMode mode);
uint64_t MachineTimeUs();    // bus time so far
uint64_t RetraceCount();     // vertical retraces begun so far (frames scanned out)

// ---- video ------------------------------------------------------------------------------
// The BIOS mode last set: 0x03, 0x13, 0x100 or 0x101.
uint16_t VideoMode();
// The DAC: 256 entries of red, green, blue, 6 bits each.
const uint8_t* Dac();
// VESA frame memory as the card holds it, with what was written through the window included.
std::vector<uint8_t> FrameMemory();
// VESA window A position in granularity units, and the granularity in KB (64 by default).
uint32_t WindowPosition();
void SetWindowGranularityKB(uint16_t kb);  // 64 or 4; 0 reports a broken mode (fault)

// What the monitor shows now: the displayed mode's pixels through the DAC, 8-bit RGB,
// width x height x 3 bytes. Text mode gives an empty picture.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
Picture CurrentPicture();

// ---- interrupts and memory ---------------------------------------------------------------
FarPointer ProtectedModeVector(uint8_t number);
bool InterruptsEnabled();
int DosBlocksInUse();

// ---- input ------------------------------------------------------------------------------
void InjectScanCodes(const std::vector<uint8_t>& bytes);  // set-1 bytes, prefixes included
void TypeCharacter(uint8_t ascii, uint8_t scan_code);     // straight into the BIOS buffer
void SetJoystickAttached(bool attached);
// Axis positions 0 (full left / up) .. 1000 (full right / down); stick 0 or 1, axis 0 X, 1 Y.
void SetJoystickAxis(int stick, int axis, int position);
void SetJoystickButton(int stick, int button, bool pressed);

// ---- faults -----------------------------------------------------------------------------
void FailNextDosAllocation();
void FailNextRealModeCall();

// ---- tap --------------------------------------------------------------------------------
struct TapEvent {
    enum class Kind { port_in, port_out, interrupt } kind = Kind::port_in;
    uint64_t time_us = 0;
    uint16_t port = 0;         // port accesses
    uint8_t value = 0;         // byte read or written
    uint8_t number = 0;        // software interrupt number
    MachineRegisters before;   // registers going in (interrupts)
    MachineRegisters after;    // registers coming out (interrupts)
};
using Tap = std::function<void(const TapEvent&)>;
void SetTap(Tap tap);  // an empty function removes it

}  // namespace pc
