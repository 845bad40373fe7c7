// The DPMI host (int 31h): DOS memory blocks with their selectors, protected-mode vectors and
// real-mode interrupts simulated for the program.
#pragma once

#include <cstdint>

namespace pc {

// Power-on: no DOS block in use, no fault armed; serves int 31h.
void PowerOnDpmi();

// The host memory behind a linear address that int 31h 0800h mapped, or nullptr.
uint8_t* DpmiMappedMemory(uint32_t linear);

// Faults a test arms (pc/testing/hooks.h): the next int 31h 0100h, or the next real-mode call
// (0300h), fails as on a machine out of DOS memory or without the service. Power-on disarms them.
void DpmiRefuseNextAllocation();
void DpmiRefuseNextRealModeCall();

}  // namespace pc
