// Test support of the DOS build, driven by the DOS environment:
//   ZENTAR_CAPTURE=DIR  what the card shows at each retrace the program waits for (display
//                       memory through the banks, the DAC, the PEL mask) is kept in memory and
//                       written to DIR\FRAMES.DMP at exit, for dos/tools/framedump, with
//                       the VESA mode sets (BX of each 4F02h that succeeded) in DIR\MODES.TXT;
//   ZENTAR_INPUT=FILE   key events stamped with frame numbers, in the stand-in PC's script
//                       format, delivered to the program's keyboard handler when the retrace
//                       that begins that frame is seen.
// A frame is counted each time the program's reads of 3DAh see bit 3 go from 0 to 1, so frame
// numbers follow the program's own waits and do not depend on how fast the machine is.
#pragma once

#include "machine.h"

extern bool RecorderActive;

uint8_t RecorderPortIn(uint16_t port, uint8_t value);
bool RecorderPortOut(uint16_t port, uint8_t value);  // false: the write is swallowed
void RecorderInterruptDone(uint8_t number, const MachineRegisters& before,
                           const MachineRegisters& after);
