// The video BIOS's int 10h: mode set and query, the DAC functions of AH=10h (which go to the
// card through its DAC ports, as the BIOS's own code does) and the display combination, and the
// dispatch to the text functions (int10_video_text.cpp) and the VESA functions (int10_vbe.cpp).
#include <cstring>

#include "bios.h"
#include "bus.h"
#include "little_endian.h"
#include "processor.h"
#include "vga.h"

namespace pc {
namespace {

// AH=10h, the DAC functions
//   AL=10h  BX register: DH red, CH green, CL blue     AL=15h  BX register: read into DH, CH, CL
//   AL=12h  BX first, CX count, ES:DX table of red, green, blue bytes: set
//   AL=17h  the same: read into the table
// A block that would run past register FFh or out of the caller's memory is not done at all.
void DacFunctions(MachineRegisters* regs, bool real_mode) {
    uint16_t first = uint16_t(regs->EBX);
    uint16_t count = uint16_t(regs->ECX);
    switch (LowByte(regs->EAX)) {
        case 0x10:
            if (first > 0xFF) return;
            BusWrite(0x3C8, uint8_t(first));
            BusWrite(0x3C9, HighByte(regs->EDX));
            BusWrite(0x3C9, HighByte(regs->ECX));
            BusWrite(0x3C9, LowByte(regs->ECX));
            return;
        case 0x15: {
            if (first > 0xFF) return;
            BusWrite(0x3C7, uint8_t(first));
            uint8_t red = BusRead(0x3C9), green = BusRead(0x3C9), blue = BusRead(0x3C9);
            regs->EDX = WithHighByte(regs->EDX, red);
            regs->ECX = (regs->ECX & 0xFFFF0000u) | uint16_t(green << 8 | blue);
            return;
        }
        case 0x12:
        case 0x17: {
            uint32_t linear = 0;
            if (first + count > 0x100 ||
                !CallerAddress(regs->ES, regs->EDX, real_mode, 3u * count, &linear)) {
                return;
            }
            uint8_t* table = ConventionalMemory + linear;
            if (LowByte(regs->EAX) == 0x12) {
                BusWrite(0x3C8, uint8_t(first));
                for (uint32_t i = 0; i < 3u * count; ++i) BusWrite(0x3C9, table[i]);
            } else {
                BusWrite(0x3C7, uint8_t(first));
                for (uint32_t i = 0; i < 3u * count; ++i) table[i] = BusRead(0x3C9);
            }
            return;
        }
        default:
            return;  // the EGA palette and other functions this BIOS does not have
    }
}

// int 10h
//   AH=00h  set mode AL (03h, 13h); AL bit 7 keeps display memory
//   AH=0Fh  AL mode (bit 7 as last set), AH columns, BH page 0
//   AH=10h  the DAC functions (above)
//   AX=1A00h  display combination: AL=1Ah supported; BL=08h VGA with colour analogue display,
//           BH=00h none
//   AH=02h, 03h, 09h, 0Ah, 0Eh, 13h  int10_video_text.cpp
//   AX=4F00h, 4F01h, 4F02h, 4F03h, 4F05h  VESA (int10_vbe.cpp)
void VideoService(MachineRegisters* regs, bool real_mode) {
    uint8_t ah = HighByte(regs->EAX);
    if (ah == 0x00) {
        SetBiosMode(LowByte(regs->EAX));
    } else if (ah == 0x0F) {
        uint8_t al = uint8_t(ConventionalMemory[BdaVideoMode] |
                             (ConventionalMemory[BdaVideoControl] & 0x80));
        regs->EAX =
            (regs->EAX & 0xFFFF0000u) | (uint32_t(ConventionalMemory[BdaColumns]) << 8) | al;
        regs->EBX = WithHighByte(regs->EBX, 0);
    } else if (ah == 0x10) {
        DacFunctions(regs, real_mode);
    } else if (ah == 0x1A) {
        if (LowByte(regs->EAX) == 0x00) {
            regs->EAX = WithLowByte(regs->EAX, 0x1A);
            regs->EBX = (regs->EBX & 0xFFFF0000u) | 0x0008;
        }
    } else if (ah == 0x4F) {
        VbeService(regs, real_mode);
    } else {
        BiosVideoText(regs, real_mode);
        if (VideoMode() == 0x03) {
            // The hardware cursor follows page 0's, the page shown.
            int column = 0, row = 0;
            BiosCursor(&column, &row);
            const unsigned address = unsigned(row * 80 + column);
            VgaBiosSetsCrtc(0x0E, uint8_t(address >> 8));
            VgaBiosSetsCrtc(0x0F, uint8_t(address));
        }
    }
}

void ProtectedModeVideoService(MachineRegisters* regs) { VideoService(regs, false); }
void RealModeVideoService(MachineRegisters* regs) { VideoService(regs, true); }

}  // namespace

void SetBiosMode(uint8_t mode_byte) {
    uint8_t mode = mode_byte & 0x7F;
    bool clear = !(mode_byte & 0x80);
    if (mode != 0x03 && mode != 0x13) return;  // modes this card's BIOS does not offer
    VgaSetBiosMode(mode, clear);
    ConventionalMemory[BdaVideoMode] = mode;
    std::memset(ConventionalMemory + BdaCursorPosition, 0, 16);  // the cursors of the 8 pages: home
    Store16(ConventionalMemory + BdaColumns, mode == 0x13 ? 40 : 80);
    ConventionalMemory[BdaVideoControl] =
        uint8_t((ConventionalMemory[BdaVideoControl] & 0x7F) | (clear ? 0 : 0x80));
}

void PowerOnVideoBios() {
    RegisterInterruptService(0x10, ProtectedModeVideoService);
    RegisterRealModeService(0x10, RealModeVideoService);
    PowerOnVbe();
}

}  // namespace pc
