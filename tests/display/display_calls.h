// What the display-start test programs share: int 10h with four registers, the CRTC's start
// address and the attribute controller's pel panning, all through machine.h as on a PC.
#pragma once

#include "machine.h"

inline MachineRegisters Int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    MachineRegisters regs;
    regs.EAX = eax;
    regs.EBX = ebx;
    regs.ECX = ecx;
    regs.EDX = edx;
    CallInterrupt(0x10, &regs);
    return regs;
}

// Mode 13h: the display starts at `address`, in the units of four bytes the CRTC counts there.
inline void SetStartAddress(uint16_t address) {
    PortOut(0x3D4, 0x0C);
    PortOut(0x3D5, uint8_t(address >> 8));
    PortOut(0x3D4, 0x0D);
    PortOut(0x3D5, uint8_t(address));
}

// Mode 13h: the picture moved left by `pixels` (0-3): attribute 13h takes twice that.
inline void SetPelPanning(uint8_t pixels) {
    PortIn(0x3DA);         // the attribute flip-flop to index
    PortOut(0x3C0, 0x33);  // index 13h, the palette address source kept on (bit 5)
    PortOut(0x3C0, uint8_t(pixels * 2));
}

// VESA: frame memory byte `offset` written through the window, moving the bank as needed.
inline void PutVesaByte(uint32_t offset, uint8_t value, uint32_t* bank) {
    if (offset >> 16 != *bank) {
        *bank = offset >> 16;
        Int10(0x4F05, 0, 0, *bank);  // 64 KB granularity, as the test programs ask for
    }
    LinearPointer(0xA0000)[offset & 0xFFFF] = value;
}
