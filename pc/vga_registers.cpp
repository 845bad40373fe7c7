// The VGA's indexed register files: sequencer, graphics controller and CRT controller, with
// the miscellaneous output and feature control registers. Every register holds what a program
// wrote, and reads it back, as a program saving and restoring the card's state expects; a
// mode set loads the BIOS's values for the mode. The card draws mode 13h from the start
// address (CRTC 0Ch/0Dh) and the pel panning (attribute 13h), text mode from text memory and
// the BIOS's cursor, the VESA modes from the start address and pel panning (which 4F07h sets)
// with 4F06h's line, and from nothing else
// here: the first time a program sets one of the others to a value that would change the
// picture on a PC, one line on stderr says so.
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

// The VESA modes as this card's BIOS sets them: packed pixels addressed as mode 13h addresses
// them (chained, four bytes an address), 640 dots a line of 80 character clocks (the
// horizontal timing of the VGA modes at twice the dot clock), one scan line a line (no double
// scanning), 80 addresses of 8 bytes a line (the offset that 4F06h changes), and the vertical
// timing of 400 lines at 70 Hz (100h) or 480 lines at 60 Hz (101h).
constexpr ModeRegisters Mode100Registers = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x50, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};
constexpr ModeRegisters Mode101Registers = {
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x50, 0x40, 0xE7, 0x04, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

enum class File { misc, sequencer, graphics, crtc, attribute };
constexpr int Files = 5;

// The modes a register is watched in: where the card holds it but does not draw from it.
constexpr uint8_t InText = 0x01;  // 03h: drawn from text memory, page 0, the BIOS's cursor
constexpr uint8_t In13h = 0x02;   // 13h: drawn from the start address and the pel panning
constexpr uint8_t InVesa = 0x04;  // 100h, 101h: drawn from the display start and 4F06h's line
constexpr uint8_t InAll = InText | In13h | InVesa;
constexpr uint8_t In256 = In13h | InVesa;

// A register the card holds but does not draw from, in the modes given, with the bits of it
// that change the picture on a PC and what changes.
struct Unshown {
    File file;
    uint8_t index;
    uint8_t mask;
    uint8_t modes;
    const char* name;
    const char* differs;
};
constexpr const char* Timing = "the picture's size or the monitor's timing differs";
constexpr const char* TextPalette =
    "that text colour shows another DAC entry; the stand-in shows the entry of the colour's "
    "number";
constexpr Unshown UnshownRegisters[] = {
    {File::misc, 0, 0xCC, InAll, "miscellaneous output (3C2h)",
     "the dot clock or the line count differs"},
    {File::sequencer, 0x01, 0x2D, InAll, "sequencer 01h (clocking mode)",
     "the screen is off or its dots are clocked differently"},
    {File::sequencer, 0x02, 0x0F, InAll, "sequencer 02h (map mask)",
     "writes to display memory leave the masked planes alone; the stand-in writes every byte"},
    {File::sequencer, 0x03, 0x3F, InText, "sequencer 03h (character map select)",
     "the text is drawn with another font from plane 2; the stand-in draws its own"},
    {File::sequencer, 0x04, 0x0C, In256, "sequencer 04h (memory mode)",
     "display memory is unchained (planar, as in mode X); the stand-in shows chained memory"},
    {File::sequencer, 0x04, 0x0C, InText, "sequencer 04h (memory mode)",
     "text memory is addressed another way (not odd/even); the stand-in keeps characters and "
     "attributes as written"},
    {File::graphics, 0x01, 0x0F, InAll, "graphics 01h (enable set/reset)",
     "writes take the set/reset colour; the stand-in writes the bytes as they are"},
    {File::graphics, 0x03, 0x1F, InAll, "graphics 03h (rotate and function)",
     "writes are rotated or combined with the latches"},
    {File::graphics, 0x05, 0x6B, InAll, "graphics 05h (mode)",
     "a planar write or read mode; the stand-in writes and reads the bytes as they are"},
    {File::graphics, 0x06, 0x0F, InAll, "graphics 06h (miscellaneous)",
     "the memory map differs: display memory is elsewhere or shown another way"},
    {File::graphics, 0x08, 0xFF, InAll, "graphics 08h (bit mask)",
     "writes keep the masked bits from the latches"},
    {File::crtc, 0x00, 0xFF, InAll, "CRTC 00h (horizontal total)", Timing},
    {File::crtc, 0x01, 0xFF, InAll, "CRTC 01h (horizontal display end)", Timing},
    {File::crtc, 0x02, 0xFF, InAll, "CRTC 02h (horizontal blanking start)", Timing},
    {File::crtc, 0x03, 0x7F, InAll, "CRTC 03h (horizontal blanking end)", Timing},
    {File::crtc, 0x04, 0xFF, InAll, "CRTC 04h (horizontal retrace start)", Timing},
    {File::crtc, 0x05, 0xFF, InAll, "CRTC 05h (horizontal retrace end)", Timing},
    {File::crtc, 0x06, 0xFF, InAll, "CRTC 06h (vertical total)", Timing},
    {File::crtc, 0x07, 0xEF, InAll, "CRTC 07h (overflow)", Timing},
    {File::crtc, 0x08, 0x7F, InAll, "CRTC 08h (preset row scan)",
     "the picture starts lower or further right (byte panning)"},
    {File::crtc, 0x09, 0xBF, In256, "CRTC 09h (maximum scan line)",
     "lines are repeated a different number of times (the picture's height differs)"},
    {File::crtc, 0x09, 0xBF, InText, "CRTC 09h (maximum scan line)",
     "character cells are another number of scan lines high"},
    {File::crtc, 0x0A, 0x3F, InText, "CRTC 0Ah (cursor start)",
     "the cursor is hidden or another shape; the stand-in draws scan lines 13-14 of the cell"},
    {File::crtc, 0x0B, 0x1F, InText, "CRTC 0Bh (cursor end)",
     "the cursor is another shape; the stand-in draws scan lines 13-14 of the cell"},
    {File::crtc, 0x0C, 0xFF, InText, "CRTC 0Ch (start address high)",
     "the screen shows text memory from another address; the stand-in shows page 0"},
    {File::crtc, 0x0D, 0xFF, InText, "CRTC 0Dh (start address low)",
     "the screen shows text memory from another address; the stand-in shows page 0"},
    {File::crtc, 0x0E, 0x3F, InText, "CRTC 0Eh (cursor location high)",
     "the cursor shows elsewhere; the stand-in shows it where the BIOS keeps it (int 10h 02h)"},
    {File::crtc, 0x0F, 0xFF, InText, "CRTC 0Fh (cursor location low)",
     "the cursor shows elsewhere; the stand-in shows it where the BIOS keeps it (int 10h 02h)"},
    {File::crtc, 0x10, 0xFF, InAll, "CRTC 10h (vertical retrace start)", Timing},
    {File::crtc, 0x11, 0x0F, InAll, "CRTC 11h (vertical retrace end)", Timing},
    {File::crtc, 0x12, 0xFF, InAll, "CRTC 12h (vertical display end)", Timing},
    {File::crtc, 0x13, 0xFF, In13h, "CRTC 13h (offset)",
     "a line is another length in memory; the stand-in shows 320 bytes a line"},
    {File::crtc, 0x13, 0xFF, InVesa, "CRTC 13h (offset)",
     "a line is another length in memory; the stand-in shows lines as long as 4F06h set"},
    {File::crtc, 0x13, 0xFF, InText, "CRTC 13h (offset)",
     "a line is another length in memory; the stand-in shows 80 characters a line"},
    {File::crtc, 0x14, 0x60, InAll, "CRTC 14h (underline location)",
     "the display addresses memory another way (counting by bytes, words or four bytes)"},
    {File::crtc, 0x15, 0xFF, InAll, "CRTC 15h (vertical blanking start)", Timing},
    {File::crtc, 0x16, 0xFF, InAll, "CRTC 16h (vertical blanking end)", Timing},
    {File::crtc, 0x17, 0xFF, InAll, "CRTC 17h (mode control)",
     "the display addresses memory another way (byte or word mode, as mode X does)"},
    {File::attribute, 0x00, 0x3F, InText, "attribute 00h (palette)", TextPalette},
    {File::attribute, 0x01, 0x3F, InText, "attribute 01h (palette)", TextPalette},
    {File::attribute, 0x02, 0x3F, InText, "attribute 02h (palette)", TextPalette},
    {File::attribute, 0x03, 0x3F, InText, "attribute 03h (palette)", TextPalette},
    {File::attribute, 0x04, 0x3F, InText, "attribute 04h (palette)", TextPalette},
    {File::attribute, 0x05, 0x3F, InText, "attribute 05h (palette)", TextPalette},
    {File::attribute, 0x06, 0x3F, InText, "attribute 06h (palette)", TextPalette},
    {File::attribute, 0x07, 0x3F, InText, "attribute 07h (palette)", TextPalette},
    {File::attribute, 0x08, 0x3F, InText, "attribute 08h (palette)", TextPalette},
    {File::attribute, 0x09, 0x3F, InText, "attribute 09h (palette)", TextPalette},
    {File::attribute, 0x0A, 0x3F, InText, "attribute 0Ah (palette)", TextPalette},
    {File::attribute, 0x0B, 0x3F, InText, "attribute 0Bh (palette)", TextPalette},
    {File::attribute, 0x0C, 0x3F, InText, "attribute 0Ch (palette)", TextPalette},
    {File::attribute, 0x0D, 0x3F, InText, "attribute 0Dh (palette)", TextPalette},
    {File::attribute, 0x0E, 0x3F, InText, "attribute 0Eh (palette)", TextPalette},
    {File::attribute, 0x0F, 0x3F, InText, "attribute 0Fh (palette)", TextPalette},
    {File::attribute, 0x10, 0xEF, In256, "attribute 10h (mode control)",
     "the pixels are not shown as 256 colours"},
    {File::attribute, 0x10, 0xEF, InText, "attribute 10h (mode control)",
     "the text is shown another way (graphics, bright backgrounds for blinking, or the ninth "
     "dot)"},
    {File::attribute, 0x11, 0xFF, InAll, "attribute 11h (overscan)",
     "the border around the picture shows another colour"},
    {File::attribute, 0x12, 0x0F, InAll, "attribute 12h (colour plane enable)",
     "bits of every colour are masked off"},
    {File::attribute, 0x13, 0x0F, InText, "attribute 13h (horizontal pel panning)",
     "the text is moved left by some dots"},
    {File::attribute, 0x14, 0x0F, InText, "attribute 14h (colour select)",
     "the text colours come from another part of the DAC"},
};

struct VgaRegisters {
    RegisterFile sequencer, graphics, crtc;
    uint8_t misc_output = 0x63;  // colour addressing (3Dxh), as the BIOS's modes leave it
    uint8_t feature_control = 0;
    uint16_t mode = 0x03;
    ModeRegisters bios = Mode03Registers;  // what the BIOS set for the mode (watched against)
    bool said[Files][256] = {};            // kept across mode sets: once per register and run
    bool said_line_compare = false;
};
VgaRegisters regs;

const ModeRegisters& BiosRegistersOf(uint16_t mode) {
    switch (mode) {
        case 0x13:
            return Mode13Registers;
        case 0x100:
            return Mode100Registers;
        case 0x101:
            return Mode101Registers;
        default:
            return Mode03Registers;
    }
}

uint8_t ModeFamily() {
    switch (regs.mode) {
        case 0x03:
            return InText;
        case 0x13:
            return In13h;
        default:
            return InVesa;
    }
}

uint8_t BiosValue(File file, uint8_t index) {
    const ModeRegisters& bios = regs.bios;
    switch (file) {
        case File::misc:
            return bios.misc_output;
        case File::sequencer:
            return index < sizeof bios.sequencer ? bios.sequencer[index] : 0;
        case File::graphics:
            return index < sizeof bios.graphics ? bios.graphics[index] : 0;
        case File::crtc:
            return index < sizeof bios.crtc ? bios.crtc[index] : 0;
        case File::attribute:
            return index < sizeof bios.attribute ? bios.attribute[index] : 0;
    }
    return 0;
}

void Say(bool* said, const char* name, uint8_t value, const char* differs) {
    if (*said) return;
    *said = true;
    std::fprintf(stderr, "zentar: VGA %s set to %02Xh: on a PC %s\n", name, value, differs);
}

// The line compare: 10 bits, from CRTC 18h, 07h bit 4 and 09h bit 6. Above the picture's last
// scan line (400, or 480 in mode 101h) it splits the screen.
void CheckLineCompare() {
    if (regs.said_line_compare) return;
    const uint8_t* crtc = regs.crtc.data;
    unsigned line = crtc[0x18] | ((crtc[0x07] & 0x10) << 4) | ((crtc[0x09] & 0x40) << 3);
    if (line >= (regs.mode == 0x101 ? 480u : 400u)) return;
    regs.said_line_compare = true;
    std::fprintf(stderr,
                 "zentar: VGA CRTC 18h (line compare) set to scan line %u: on a PC the lines "
                 "below it show memory from address 0 (a split screen); the stand-in shows one "
                 "picture\n",
                 line);
}

// A program wrote `value` to a register: said once if, in the present mode, the card does not
// draw from it and the value differs from the BIOS's where it changes the picture.
void Watch(File file, uint8_t index, uint8_t value) {
    const uint8_t family = ModeFamily();
    for (const Unshown& r : UnshownRegisters) {
        if (r.file != file || r.index != index || !(r.modes & family)) continue;
        if ((value & r.mask) != (BiosValue(file, index) & r.mask)) {
            Say(&regs.said[int(file)][index], r.name, value, r.differs);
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
    const ModeRegisters& bios = BiosRegistersOf(mode);
    regs.bios = bios;
    regs.misc_output = bios.misc_output;
    for (size_t i = 0; i < sizeof bios.sequencer; ++i) regs.sequencer.data[i] = bios.sequencer[i];
    for (size_t i = 0; i < sizeof bios.crtc; ++i) regs.crtc.data[i] = bios.crtc[i];
    for (size_t i = 0; i < sizeof bios.graphics; ++i) regs.graphics.data[i] = bios.graphics[i];
}

void VgaBiosSetsCrtc(uint8_t index, uint8_t value) {
    regs.crtc.data[index] = value;
    if (index < sizeof regs.bios.crtc) regs.bios.crtc[index] = value;
}

const uint8_t* VgaBiosAttributes(uint16_t mode) { return BiosRegistersOf(mode).attribute; }

uint8_t VgaCrtcRegister(uint8_t index) { return regs.crtc.data[index]; }

void VgaWatchAttribute(uint8_t index, uint8_t value) { Watch(File::attribute, index, value); }

}  // namespace pc
