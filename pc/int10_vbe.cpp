// The VESA controller information block (int 10h AX=4F00h) and the strings and mode list the
// video BIOS keeps in its ROM for it.
#include <cstring>

#include "bios.h"
#include "little_endian.h"
#include "processor.h"
#include "vga.h"

namespace pc {
namespace {

// Where the video BIOS's own copy lives: its ROM at C000h.
constexpr uint16_t RomSegment = 0xC000;
constexpr uint16_t RomInfoOffset = 0x0100;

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

}  // namespace

// Controller information block
//   00h  4  "VESA" ("VBE2" going in asks for the VBE 2.0 form, 512 bytes)
//   04h  W  version 0200h       06h  D  -> OEM string    0Ah  D  capabilities (0: 6-bit DAC)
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
    Store16(block + 0x04, 0x0200);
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

}  // namespace pc
