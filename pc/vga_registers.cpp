// The VGA's indexed register files: sequencer, graphics controller and CRT controller, with
// the miscellaneous output and feature control registers. Every register holds what a program
// wrote, and reads it back, as a program saving and restoring the card's state expects; a
// mode set loads the BIOS's values for the mode. The card draws mode 13h from the start
// address (CRTC 0Ch/0Dh) and the pel panning (attribute 13h) and from nothing else here: the
// first time a program sets one of the others to a value that would change the picture on a
// PC, one line on stderr says so.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "bus.h"
#include "vga.h"

namespace pc {
namespace {

struct RegisterFile {
    uint8_t index = 0;
    uint8_t data[256] = {};
};

// What the BIOS's mode set leaves in the registers (the standard VGA tables).
struct ModeRegisters {
    uint8_t misc_output;
    uint8_t sequencer[5];
    uint8_t crtc[25];
    uint8_t graphics[9];
    uint8_t attribute[21];
};
constexpr ModeRegisters Mode03Registers = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};
constexpr ModeRegisters Mode13Registers = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

enum class File { misc, sequencer, graphics, crtc, attribute };

// A register the card holds but does not draw from, with the bits of it that change the
// picture of mode 13h on a PC and what changes.
struct Unshown {
    File file;
    uint8_t index;
    uint8_t mask;
    const char* name;
    const char* differs;
};
constexpr const char* Timing = "the picture's size or the monitor's timing differs";
constexpr Unshown UnshownRegisters[] = {
    {File::misc, 0, 0xCC, "miscellaneous output (3C2h)", "the dot clock or the line count differs"},
    {File::sequencer, 0x01, 0x2D, "sequencer 01h (clocking mode)",
     "the screen is off or its dots are clocked differently"},
    {File::sequencer, 0x02, 0x0F, "sequencer 02h (map mask)",
     "writes to A0000h leave the masked planes alone; the stand-in writes every pixel"},
    {File::sequencer, 0x04, 0x0C, "sequencer 04h (memory mode)",
     "display memory is unchained (planar, as in mode X); the stand-in shows chained memory"},
    {File::graphics, 0x01, 0x0F, "graphics 01h (enable set/reset)",
     "writes take the set/reset colour; the stand-in writes the bytes as they are"},
    {File::graphics, 0x03, 0x1F, "graphics 03h (rotate and function)",
     "writes are rotated or combined with the latches"},
    {File::graphics, 0x05, 0x6B, "graphics 05h (mode)",
     "a planar write or read mode; the stand-in writes and reads the bytes as they are"},
    {File::graphics, 0x06, 0x0F, "graphics 06h (miscellaneous)",
     "the memory map differs: the window is elsewhere or not graphics"},
    {File::graphics, 0x08, 0xFF, "graphics 08h (bit mask)",
     "writes keep the masked bits from the latches"},
    {File::crtc, 0x00, 0xFF, "CRTC 00h (horizontal total)", Timing},
    {File::crtc, 0x01, 0xFF, "CRTC 01h (horizontal display end)", Timing},
    {File::crtc, 0x02, 0xFF, "CRTC 02h (horizontal blanking start)", Timing},
    {File::crtc, 0x03, 0x7F, "CRTC 03h (horizontal blanking end)", Timing},
    {File::crtc, 0x04, 0xFF, "CRTC 04h (horizontal retrace start)", Timing},
    {File::crtc, 0x05, 0xFF, "CRTC 05h (horizontal retrace end)", Timing},
    {File::crtc, 0x06, 0xFF, "CRTC 06h (vertical total)", Timing},
    {File::crtc, 0x07, 0xEF, "CRTC 07h (overflow)", Timing},
    {File::crtc, 0x08, 0x7F, "CRTC 08h (preset row scan)",
     "the picture starts lower or further right (byte panning)"},
    {File::crtc, 0x09, 0xBF, "CRTC 09h (maximum scan line)",
     "lines are repeated a different number of times (the picture's height differs)"},
    {File::crtc, 0x10, 0xFF, "CRTC 10h (vertical retrace start)", Timing},
    {File::crtc, 0x11, 0x0F, "CRTC 11h (vertical retrace end)", Timing},
    {File::crtc, 0x12, 0xFF, "CRTC 12h (vertical display end)", Timing},
    {File::crtc, 0x13, 0xFF, "CRTC 13h (offset)",
     "a line is another length in memory; the stand-in shows 320 bytes a line"},
    {File::crtc, 0x14, 0x60, "CRTC 14h (underline location)",
     "the display addresses memory another way (not by four bytes, as mode 13h does)"},
    {File::crtc, 0x15, 0xFF, "CRTC 15h (vertical blanking start)", Timing},
    {File::crtc, 0x16, 0xFF, "CRTC 16h (vertical blanking end)", Timing},
    {File::crtc, 0x17, 0xFF, "CRTC 17h (mode control)",
     "the display addresses memory another way (byte or word mode, as mode X does)"},
    {File::attribute, 0x10, 0xEF, "attribute 10h (mode control)",
     "the pixels are not shown as 256 colours"},
    {File::attribute, 0x11, 0xFF, "attribute 11h (overscan)",
     "the border around the picture shows another colour"},
    {File::attribute, 0x12, 0x0F, "attribute 12h (colour plane enable)",
     "bits of every pixel are masked off"},
};
constexpr size_t UnshownCount = sizeof UnshownRegisters / sizeof UnshownRegisters[0];

struct VgaRegisters {
    RegisterFile sequencer, graphics, crtc;
    uint8_t misc_output = 0x63;  // colour addressing (3Dxh), as the BIOS's modes leave it
    uint8_t feature_control = 0;
    uint16_t mode = 0x03;
    bool said[UnshownCount] = {};  // kept across mode sets: once per register and run
    bool said_line_compare = false;
};
VgaRegisters regs;

const ModeRegisters* BiosRegisters() {
    switch (regs.mode) {
        case 0x03:
            return &Mode03Registers;
        case 0x13:
            return &Mode13Registers;
        default:
            return nullptr;  // the VESA modes: the card's own registers, not watched
    }
}

uint8_t BiosValue(File file, uint8_t index, const ModeRegisters& bios) {
    switch (file) {
        case File::misc:
            return bios.misc_output;
        case File::sequencer:
            return bios.sequencer[index];
        case File::graphics:
            return bios.graphics[index];
        case File::crtc:
            return bios.crtc[index];
        case File::attribute:
            return bios.attribute[index];
    }
    return 0;
}

void Say(bool* said, const char* name, uint8_t value, const char* differs) {
    if (*said) return;
    *said = true;
    std::fprintf(stderr, "zentar: VGA %s set to %02Xh: on a PC %s\n", name, value, differs);
}

// The line compare: 10 bits, from CRTC 18h, 07h bit 4 and 09h bit 6. Below the picture's last
// line (400 scan lines in mode 13h) it splits the screen.
void CheckLineCompare() {
    if (regs.mode != 0x13 || regs.said_line_compare) return;
    const uint8_t* crtc = regs.crtc.data;
    unsigned line = crtc[0x18] | ((crtc[0x07] & 0x10) << 4) | ((crtc[0x09] & 0x40) << 3);
    if (line >= 400) return;
    regs.said_line_compare = true;
    std::fprintf(stderr,
                 "zentar: VGA CRTC 18h (line compare) set to scan line %u: on a PC the lines "
                 "below it show memory from address 0 (a split screen); the stand-in shows one "
                 "picture\n",
                 line);
}

// A program wrote `value` to a register: in mode 13h, said once if it changes the picture.
void Watch(File file, uint8_t index, uint8_t value) {
    const ModeRegisters* bios = regs.mode == 0x13 ? BiosRegisters() : nullptr;
    if (bios == nullptr) return;
    for (size_t i = 0; i < UnshownCount; ++i) {
        const Unshown& r = UnshownRegisters[i];
        if (r.file != file || r.index != index) continue;
        if ((value & r.mask) != (BiosValue(file, index, *bios) & r.mask)) {
            Say(&regs.said[i], r.name, value, r.differs);
        }
    }
    if (file == File::crtc && (index == 0x07 || index == 0x09 || index == 0x18)) {
        CheckLineCompare();
    }
}

// 3C2h  W  miscellaneous output; read at 3CCh.   3CAh  R  feature control (written at 3DAh)
void WritePort3C2(uint16_t, uint8_t value) {
    regs.misc_output = value;
    Watch(File::misc, 0, value);
}
uint8_t ReadPort3CC(uint16_t) { return regs.misc_output; }
uint8_t ReadPort3CA(uint16_t) { return regs.feature_control; }
void WritePort3DA(uint16_t, uint8_t value) { regs.feature_control = value; }

// 3C4h/3C5h sequencer, 3CEh/3CFh graphics controller, 3D4h/3D5h CRT controller: an index
// port and a data port for the register that index selects. A 16-bit OUT to the index port
// (index in the low byte, data in the high) arrives as these two byte writes.
RegisterFile* FileOf(uint16_t port) {
    switch (port & ~1u) {
        case 0x3C4:
            return &regs.sequencer;
        case 0x3CE:
            return &regs.graphics;
        default:
            return &regs.crtc;
    }
}
File KindOf(uint16_t port) {
    switch (port & ~1u) {
        case 0x3C4:
            return File::sequencer;
        case 0x3CE:
            return File::graphics;
        default:
            return File::crtc;
    }
}
uint8_t ReadIndex(uint16_t port) { return FileOf(port)->index; }
void WriteIndex(uint16_t port, uint8_t value) { FileOf(port)->index = value; }
uint8_t ReadData(uint16_t port) {
    RegisterFile* file = FileOf(port);
    return file->data[file->index];
}
void WriteData(uint16_t port, uint8_t value) {
    RegisterFile* file = FileOf(port);
    uint8_t index = file->index;
    if (file == &regs.crtc && index <= 0x07 && (regs.crtc.data[0x11] & 0x80)) {
        // CRTC 11h bit 7 protects 00h-07h; only the line compare's bit 8 in 07h gets through.
        if (index != 0x07) return;
        value = uint8_t((file->data[0x07] & ~0x10) | (value & 0x10));
    }
    file->data[index] = value;
    Watch(KindOf(port), index, value);
}

}  // namespace

void PowerOnVgaRegisters() {
    regs = VgaRegisters{};
    VgaLoadBiosRegisters(0x03);
    RegisterPortWriter(0x3C2, WritePort3C2);
    RegisterPortReader(0x3CC, ReadPort3CC);
    RegisterPortReader(0x3CA, ReadPort3CA);
    RegisterPortWriter(0x3DA, WritePort3DA);
    for (uint16_t index_port : {0x3C4, 0x3CE, 0x3D4}) {
        RegisterPort(index_port, ReadIndex, WriteIndex);
        RegisterPort(uint16_t(index_port + 1), ReadData, WriteData);
    }
}

void VgaLoadBiosRegisters(uint16_t mode) {
    regs.mode = mode;
    const ModeRegisters* bios = BiosRegisters();
    if (bios == nullptr) {
        // The VESA modes start at address 0, like every mode set.
        regs.crtc.data[0x0C] = regs.crtc.data[0x0D] = 0;
        return;
    }
    regs.misc_output = bios->misc_output;
    for (size_t i = 0; i < sizeof bios->sequencer; ++i) regs.sequencer.data[i] = bios->sequencer[i];
    for (size_t i = 0; i < sizeof bios->crtc; ++i) regs.crtc.data[i] = bios->crtc[i];
    for (size_t i = 0; i < sizeof bios->graphics; ++i) regs.graphics.data[i] = bios->graphics[i];
}

const uint8_t* VgaBiosAttributes(uint16_t mode) {
    if (mode == 0x13) return Mode13Registers.attribute;
    if (mode == 0x03) return Mode03Registers.attribute;
    return nullptr;
}

uint8_t VgaCrtcRegister(uint8_t index) { return regs.crtc.data[index]; }

void VgaWatchAttribute(uint8_t index, uint8_t value) { Watch(File::attribute, index, value); }

}  // namespace pc
