// The VESA functions of the video BIOS (int 10h AH=4Fh): the controller information block with
// the strings and mode list the BIOS keeps in its ROM for it, mode information, mode set and
// query, the window control (through int 10h and through the window function a program may
// far-call), the logical line length, the display start and the DAC width.
#include <cstring>

#include "bios.h"
#include "clock.h"
#include "little_endian.h"
#include "processor.h"
#include "vga.h"

namespace pc {
namespace {

// Where the video BIOS's own copy lives: its ROM at C000h.
constexpr uint16_t RomSegment = 0xC000;
constexpr uint16_t RomInfoOffset = 0x0100;
// The window function, 4F01h's WinFuncPtr: "mov ax, 4F05h; int 10h; retf" in the ROM, run by
// the host as that code would run (a far call reaches it through int 31h 0301h). AX comes
// back as 4F05h's status, DX as it went in (BH 1: the position).
constexpr uint16_t RomWindowFunctionOffset = 0x0300;
constexpr uint8_t WindowFunctionCode[] = {0xB8, 0x05, 0x4F, 0xCD, 0x10, 0xCB};

constexpr uint16_t ModeList[] = {0x100, 0x101, 0xFFFF};  // the card's VESA modes
constexpr char OemName[] = "Zentar stand-in SVGA";
constexpr char VendorName[] = "Zentar";
constexpr char ProductName[] = "Stand-in 1 MB SVGA";
constexpr char ProductRevision[] = "1.0";

// A real-mode far pointer (offset, then segment) to a linear address in the first megabyte
// and the 64 KB above it.
void PutFarPointer(uint8_t* p, uint32_t linear) {
    uint16_t segment = uint16_t(linear >> 4 > 0xFFFF ? 0xFFFF : linear >> 4);
    Store16(p, uint16_t(linear - uint32_t(segment) * 16));
    Store16(p + 2, segment);
}

uint32_t WriteModeList(uint32_t at) {
    for (uint16_t mode : ModeList) {
        Store16(ConventionalMemory + at, mode);
        at += 2;
    }
    return at;
}

// The OEM, vendor, product and revision strings from `at` on, with where each one went.
void WriteStrings(uint32_t at, uint32_t where[4]) {
    const char* strings[] = {OemName, VendorName, ProductName, ProductRevision};
    for (int i = 0; i < 4; ++i) {
        where[i] = at;
        size_t n = std::strlen(strings[i]) + 1;
        std::memcpy(ConventionalMemory + at, strings[i], n);
        at += uint32_t(n);
    }
}

// Controller information block
//   00h  4  "VESA" ("VBE2" going in asks for the VBE 2.0 form, 512 bytes)
//   04h  W  version 0200h (0102h: a VBE 1.2 card, no 2.0 form, no linear frame buffer)
//   06h  D  -> OEM string    0Ah  D  capabilities (0: 6-bit DAC)
//   0Eh  D  -> mode list, words ending in FFFFh           12h  W  memory in 64 KB blocks
//   VBE 2.0 form: 14h W OEM software revision, 16h D -> vendor, 1Ah D -> product,
//   1Eh D -> product revision, 22h.. reserved (the mode list goes here), 100h.. OEM strings.
// The 256-byte form points into the video BIOS's ROM; the 2.0 form into the caller's buffer.
void WriteVbeControllerInfo(uint32_t linear, bool vbe2) {
    uint8_t* block = ConventionalMemory + linear;
    std::memset(block, 0, vbe2 ? 512 : 256);
    uint32_t modes = 0, strings[4] = {};
    if (vbe2) {
        modes = linear + 0x22;
        WriteModeList(modes);
        WriteStrings(linear + 0x100, strings);
    } else {
        // The ROM's copy, written again in case a program wrote over it.
        modes = uint32_t(RomSegment) * 16 + RomInfoOffset;
        WriteStrings(WriteModeList(modes), strings);
    }
    std::memcpy(block, "VESA", 4);
    Store16(block + 0x04, VgaOffersLinearFrameBuffer() ? 0x0200 : 0x0102);
    PutFarPointer(block + 0x06, strings[0]);
    PutFarPointer(block + 0x0E, modes);
    Store16(block + 0x12, uint16_t(VgaFrameMemorySize() / 0x10000));
    if (vbe2) {
        Store16(block + 0x14, 0x0100);
        PutFarPointer(block + 0x16, strings[1]);
        PutFarPointer(block + 0x1A, strings[2]);
        PutFarPointer(block + 0x1E, strings[3]);
    }
}

void WriteModeInfo(uint8_t* block, uint16_t mode) {
    std::memset(block, 0, 256);
    uint16_t height = mode == 0x100 ? 400 : 480;
    // Supported, extended info, colour, graphics; bit 7 a linear frame buffer, at 28h.
    bool linear = VgaOffersLinearFrameBuffer();
    Store16(block + 0x00, linear ? 0x009B : 0x001B);
    block[0x02] = 0x07;  // window A exists, readable, writable
    Store16(block + 0x04, VgaReportedGranularityKB());
    Store16(block + 0x06, 64);
    Store16(block + 0x08, 0xA000);
    Store16(block + 0x0C, RomWindowFunctionOffset);
    Store16(block + 0x0E, RomSegment);
    Store16(block + 0x10, 640);  // the mode's own line; 4F06h tells the one in use
    Store16(block + 0x12, 640);
    Store16(block + 0x14, height);
    block[0x16] = 8;
    block[0x17] = 16;
    block[0x18] = 1;
    block[0x19] = 8;
    block[0x1A] = 1;
    block[0x1B] = 0x04;  // packed pixel
    block[0x1C] = 0;
    block[0x1D] = uint8_t(VgaFrameMemorySize() / (640u * height) - 1);
    block[0x1E] = 1;
    if (linear) Store32(block + 0x28, VgaLinearFrameBufferAddress());  // PhysBasePtr
}

void SetVbeStatus(MachineRegisters* regs, uint8_t status) {
    regs->EAX = (regs->EAX & 0xFFFF0000u) | (uint32_t(status) << 8) | 0x4F;
}

void SetLow16(uint32_t* reg, uint32_t value) { *reg = (*reg & 0xFFFF0000u) | (value & 0xFFFF); }

bool InVesaMode() { return VideoMode() == 0x100 || VideoMode() == 0x101; }

// 4F05h's work: BH 0 set / 1 get, BL window, DX position.
void WindowControl(MachineRegisters* regs) {
    uint8_t bh = HighByte(regs->EBX), bl = LowByte(regs->EBX);
    if (!InVesaMode()) {
        SetVbeStatus(regs, 0x03);
        return;
    }
    if (bl != 0 || bh > 1) {
        SetVbeStatus(regs, 0x01);
        return;
    }
    if (bh == 1) {
        SetLow16(&regs->EDX, WindowPosition());
        SetVbeStatus(regs, 0x00);
        return;
    }
    SetVbeStatus(regs, VgaSetWindow(uint16_t(regs->EDX)) ? 0x00 : 0x01);
}

void WindowFunction(MachineRegisters* regs) {
    SetLow16(&regs->EAX, 0x4F05);
    WindowControl(regs);
}

// 4F06h: BL 00h set in pixels (CX), 01h get, 02h set in bytes (CX), 03h get the maximum.
// Answers BX bytes a line, CX pixels a line (the same at 8 bits a pixel), DX lines that fit.
void ScanLineLength(MachineRegisters* regs) {
    uint8_t bl = LowByte(regs->EBX);
    if (!InVesaMode()) {
        SetVbeStatus(regs, 0x03);
        return;
    }
    if (bl > 3) {
        SetVbeStatus(regs, 0x01);
        return;
    }
    if ((bl == 0 || bl == 2) && !VgaSetScanLineBytes(uint16_t(regs->ECX))) {
        SetVbeStatus(regs, 0x02);  // longer than the card's memory allows
        return;
    }
    uint32_t bytes = bl == 3 ? VgaMaxScanLineBytes() : VgaScanLineBytes();
    SetLow16(&regs->EBX, bytes);
    SetLow16(&regs->ECX, bytes);
    SetLow16(&regs->EDX, VgaFrameMemorySize() / bytes);
    SetVbeStatus(regs, 0x00);
}

// 4F07h: BL 00h set the display start (CX first pixel of the line, DX first line), taken at
// the next vertical retrace; 80h the same, returning once that retrace began; 01h get (BH 0).
void DisplayStart(MachineRegisters* regs) {
    uint8_t bl = LowByte(regs->EBX);
    if (!InVesaMode()) {
        SetVbeStatus(regs, 0x03);
        return;
    }
    if (bl == 0x01) {
        uint32_t x = 0, y = 0;
        VgaDisplayStart(&x, &y);
        SetLow16(&regs->EBX, 0);
        SetLow16(&regs->ECX, x);
        SetLow16(&regs->EDX, y);
        SetVbeStatus(regs, 0x00);
        return;
    }
    if (bl != 0x00 && bl != 0x80) {
        SetVbeStatus(regs, 0x01);
        return;
    }
    if (!VgaSetDisplayStart(uint16_t(regs->ECX), uint16_t(regs->EDX))) {
        SetVbeStatus(regs, 0x01);
        return;
    }
    if (bl == 0x80) ClockIdleToNextRetrace();
    SetVbeStatus(regs, 0x00);
}

// 4F08h: this card's DAC is 6 bits and cannot switch (bit 0 of 4F00h's capabilities is clear):
// BL 00h set answers BH 6 whatever width was asked for, 01h get answers BH 6.
void DacWidth(MachineRegisters* regs) {
    uint8_t bl = LowByte(regs->EBX);
    if (bl > 1) {
        SetVbeStatus(regs, 0x01);
        return;
    }
    regs->EBX = (regs->EBX & 0xFFFF00FFu) | (6u << 8);
    SetVbeStatus(regs, 0x00);
}

}  // namespace

void PowerOnVbe() {
    std::memcpy(ConventionalMemory + size_t(RomSegment) * 16 + RomWindowFunctionOffset,
                WindowFunctionCode, sizeof WindowFunctionCode);
    RegisterRealModeProcedure(RomSegment, RomWindowFunctionOffset, WindowFunction);
}

void VbeService(MachineRegisters* regs, bool real_mode) {
    uint8_t function = LowByte(regs->EAX);
    switch (function) {
        case 0x00: {  // controller information: ES:DI 256-byte buffer, 512 if it holds "VBE2"
            uint32_t linear = 0;
            if (!CallerAddress(regs->ES, regs->EDI, real_mode, 4, &linear)) {
                SetVbeStatus(regs, 0x01);
                return;
            }
            // A VBE 1.2 BIOS knows only the 256-byte form.
            bool vbe2 = VgaOffersLinearFrameBuffer() &&
                        std::memcmp(ConventionalMemory + linear, "VBE2", 4) == 0;
            if (!CallerAddress(regs->ES, regs->EDI, real_mode, vbe2 ? 512 : 256, &linear)) {
                SetVbeStatus(regs, 0x01);
                return;
            }
            WriteVbeControllerInfo(linear, vbe2);
            SetVbeStatus(regs, 0x00);
            return;
        }
        case 0x01: {  // mode information: CX mode, ES:DI 256-byte buffer
            uint16_t vesa_mode = uint16_t(regs->ECX & 0x1FF);
            uint32_t linear = 0;
            if ((vesa_mode != 0x100 && vesa_mode != 0x101) ||
                !CallerAddress(regs->ES, regs->EDI, real_mode, 256, &linear)) {
                SetVbeStatus(regs, 0x01);
                return;
            }
            WriteModeInfo(ConventionalMemory + linear, vesa_mode);
            SetVbeStatus(regs, 0x00);
            return;
        }
        case 0x02: {  // set mode: BX bits 0-8 mode, b14 linear frame buffer, b15 keep memory
            uint16_t bx = uint16_t(regs->EBX);
            uint16_t vesa_mode = bx & 0x1FF;
            bool clear = !(bx & 0x8000);
            bool linear = bx & 0x4000;
            if (linear && (vesa_mode < 0x100 || !VgaOffersLinearFrameBuffer())) {
                SetVbeStatus(regs, 0x01);  // no linear frame buffer for this mode, or at all
                return;
            }
            if (vesa_mode < 0x100) {
                SetBiosMode(uint8_t(vesa_mode | (clear ? 0 : 0x80)));
                SetVbeStatus(regs, (vesa_mode == 0x03 || vesa_mode == 0x13) ? 0x00 : 0x01);
                return;
            }
            if (!VgaSetVesaMode(vesa_mode, clear, linear)) {
                SetVbeStatus(regs, 0x01);
                return;
            }
            ConventionalMemory[BdaVideoMode] = 0x62;  // what many SVGA BIOSes leave there
            Store16(ConventionalMemory + BdaColumns,
                    80);  // 8-dot character cells, for the teletype
            std::memset(ConventionalMemory + BdaCursorPosition, 0, 16);  // the cursors: home
            SetVbeStatus(regs, 0x00);
            return;
        }
        case 0x03:  // current mode in BX
            regs->EBX = (regs->EBX & 0xFFFF0000u) | VideoMode();
            SetVbeStatus(regs, 0x00);
            return;
        case 0x05:  // window control: BH 0 set / 1 get, BL window, DX position
            WindowControl(regs);
            return;
        case 0x06:
            ScanLineLength(regs);
            return;
        case 0x07:
            DisplayStart(regs);
            return;
        case 0x08:
            DacWidth(regs);
            return;
        default:
            SetVbeStatus(regs, 0x01);
            return;
    }
}

}  // namespace pc
