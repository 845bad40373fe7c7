// What the display-start test programs share: int 10h with four registers, the CRTC's start
// address and the attribute controller's pel panning, all through machine.h as on a PC.
#pragma once

#include <string.h>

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

// The VESA window function (4F01h's WinFuncPtr), far-called through DPMI 0301h as programs
// did to switch banks without int 10h. The DOS block holds the mode information at 0 and the
// real-mode call structure at 100h.
struct WindowFunction {
    uint16_t segment = 0;
    uint16_t selector = 0;
    uint16_t offset = 0;  // of the routine
    uint16_t code_segment = 0;
};

inline void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// False when the block cannot be had, the mode has no information or no window function.
inline bool FindWindowFunction(uint16_t mode, WindowFunction* wf) {
    MachineRegisters regs;
    regs.EAX = 0x0100;
    regs.EBX = 0x20;  // 512 bytes
    CallInterrupt(0x31, &regs);
    if (regs.Flags & CarryFlag) return false;
    wf->segment = uint16_t(regs.EAX);
    wf->selector = uint16_t(regs.EDX);
    uint8_t* block = LinearPointer(uint32_t(wf->segment) * 16);
    uint8_t* call = block + 0x100;
    memset(call, 0, 50);
    Put16(call + 0x1C, 0x4F01);
    Put16(call + 0x18, mode);
    Put16(call + 0x22, wf->segment);
    regs = MachineRegisters{};
    regs.EAX = 0x0300;
    regs.EBX = 0x10;
    regs.ES = wf->selector;
    regs.EDI = 0x100;
    CallInterrupt(0x31, &regs);
    if ((regs.Flags & CarryFlag) || (call[0x1C] | call[0x1D] << 8) != 0x004F) return false;
    wf->offset = uint16_t(block[0x0C] | block[0x0D] << 8);
    wf->code_segment = uint16_t(block[0x0E] | block[0x0F] << 8);
    return wf->offset != 0 || wf->code_segment != 0;
}

// Window A to `bank` (64 KB units) through the window function; false when the call failed.
inline bool CallWindowFunction(const WindowFunction& wf, uint32_t bank) {
    uint8_t* call = LinearPointer(uint32_t(wf.segment) * 16 + 0x100);
    memset(call, 0, 50);
    Put16(call + 0x10, 0x0000);  // BH 0 set, BL 0 window A
    Put16(call + 0x14, bank);
    Put16(call + 0x2A, wf.offset);
    Put16(call + 0x2C, wf.code_segment);
    MachineRegisters regs;
    regs.EAX = 0x0301;
    regs.ES = wf.selector;
    regs.EDI = 0x100;
    CallInterrupt(0x31, &regs);
    return !(regs.Flags & CarryFlag);
}
