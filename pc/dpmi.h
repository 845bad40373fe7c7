// The DPMI host (int 31h): DOS memory blocks with their selectors, protected-mode vectors and
// real-mode interrupts simulated for the program.
#pragma once

namespace pc {

// Power-on: no DOS block in use, no fault armed; serves int 31h.
void PowerOnDpmi();

}  // namespace pc
