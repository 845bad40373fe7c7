// The video BIOS's text functions of int 10h: the cursor, character and teletype output
// (AH=02h, 03h, 09h, 0Ah, 0Eh, 13h), in the text mode into its cells and in the graphics modes
// drawn with the BIOS's 8x8 or 8x16 glyphs.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bios.h"
#include "bus.h"
#include "console_output.h"
#include "processor.h"
#include "text_mode.h"
#include "vga.h"

namespace pc {
namespace {

constexpr uint32_t TextBase = 0xB8000;
constexpr uint32_t TextPageBytes = 0x1000;  // mode 03h: 80 x 25 cells, 4 KB a page
constexpr uint32_t GraphicsWindow = 0xA0000;
constexpr uint32_t WindowBytes = 0x10000;

void SetCx(MachineRegisters* regs, uint16_t v) { regs->ECX = (regs->ECX & 0xFFFF0000u) | v; }
void SetDx(MachineRegisters* regs, uint16_t v) { regs->EDX = (regs->EDX & 0xFFFF0000u) | v; }

int Columns() { return ConventionalMemory[BdaColumns] ? ConventionalMemory[BdaColumns] : 80; }
bool TextMode() { return ConventionalMemory[BdaVideoMode] == 0x03; }

// The screen the character functions write on: the text mode's cells, or in the graphics
// modes a grid of glyph cells 8 dots wide (mode 13h: 40 x 25 cells of 8x8; the VESA modes:
// 80 x 25 or 30 cells of 8x16). Graphics modes have one page.
struct Screen {
    bool graphics = false;  // false: text cells
    int columns = 80;
    int rows = 25;
    int cell_height = 8;
    int width = 0;  // dots a line (graphics)
};

Screen CurrentScreen() {
    Screen screen;
    screen.columns = Columns();
    if (TextMode()) return screen;
    uint16_t mode = VideoMode();
    screen.graphics = true;
    if (mode == 0x13) {
        screen.width = 320;
    } else if (mode == 0x100 || mode == 0x101) {
        screen.width = 640;
        screen.cell_height = 16;
        screen.rows = mode == 0x100 ? 25 : 30;
    }
    if (screen.width > 0) screen.columns = screen.width / 8;  // else nothing is drawn
    return screen;
}

uint8_t& CursorColumn(int page) { return ConventionalMemory[BdaCursorPosition + 2 * page]; }
uint8_t& CursorRow(int page) { return ConventionalMemory[BdaCursorPosition + 2 * page + 1]; }

// Display memory of the graphics modes as the BIOS reaches it: mode 13h in the window at
// A0000h, the VESA modes through window A, which the BIOS moves and then puts back.
class FrameAccess {
public:
    FrameAccess() : saved_(WindowPosition()) {
        uint16_t kb = VgaReportedGranularityKB();
        unit_ = (kb == 0 ? 64u : kb) * 1024u;
        banked_ = VideoMode() != 0x13;
    }
    ~FrameAccess() {
        if (banked_ && WindowPosition() != saved_) VgaSetWindow(saved_);
    }
    FrameAccess(const FrameAccess&) = delete;
    FrameAccess& operator=(const FrameAccess&) = delete;

    // The bytes from `offset` on, as many as the window shows from there (at most `size`).
    uint8_t* At(uint32_t offset, uint32_t size, uint32_t* available) {
        uint32_t start = 0;
        if (banked_) {
            start = WindowPosition() * unit_;
            if (offset < start || offset >= start + WindowBytes) {
                VgaSetWindow(offset / unit_);
                start = WindowPosition() * unit_;
            }
        }
        *available = std::min(size, start + WindowBytes - offset);
        return ConventionalMemory + GraphicsWindow + (offset - start);
    }

    void Write(uint32_t offset, const uint8_t* bytes, uint32_t size) {
        while (size > 0) {
            uint32_t n = 0;
            uint8_t* window = At(offset, size, &n);
            std::memcpy(window, bytes, n);
            offset += n, bytes += n, size -= n;
        }
    }
    void Read(uint32_t offset, uint8_t* bytes, uint32_t size) {
        while (size > 0) {
            uint32_t n = 0;
            const uint8_t* window = At(offset, size, &n);
            std::memcpy(bytes, window, n);
            offset += n, bytes += n, size -= n;
        }
    }

private:
    uint32_t saved_;
    uint32_t unit_;
    bool banked_;
};

// A character cell in a graphics mode: the glyph's dots in `colour`, the rest 0 (in these
// 256-colour modes bit 7 of the colour is a colour bit, not the XOR of the 16-colour modes).
void DrawGlyph(const Screen& screen, int column, int row, uint8_t ch, uint8_t colour) {
    if (screen.width == 0) return;
    FrameAccess frame;
    const uint8_t* glyph = screen.cell_height == 8 ? BiosFont8[ch] : TextFont[ch];
    for (int y = 0; y < screen.cell_height; ++y) {
        uint8_t line[8];
        for (int x = 0; x < 8; ++x) line[x] = (glyph[y] & (0x80 >> x)) ? colour : 0;
        uint32_t at = uint32_t((row * screen.cell_height + y) * screen.width + column * 8);
        frame.Write(at, line, 8);
    }
}

// One line of cells up; the new bottom line blank (text: spaces in attribute 07h; graphics:
// colour 0).
void ScrollUp(const Screen& screen, int page) {
    if (!screen.graphics) {
        int columns = screen.columns;
        uint8_t* text = ConventionalMemory + TextBase + size_t(page) * TextPageBytes;
        std::memmove(text, text + size_t(columns) * 2, size_t(screen.rows - 1) * columns * 2);
        for (int c = 0; c < columns; ++c) {
            text[size_t((screen.rows - 1) * columns + c) * 2] = ' ';
            text[size_t((screen.rows - 1) * columns + c) * 2 + 1] = 0x07;
        }
        return;
    }
    if (screen.width == 0) return;
    FrameAccess frame;
    uint32_t line = uint32_t(screen.width * screen.cell_height);
    uint32_t size = line * uint32_t(screen.rows);
    std::vector<uint8_t> pixels(size);
    frame.Read(line, pixels.data(), size - line);
    std::fill(pixels.end() - line, pixels.end(), 0);
    frame.Write(0, pixels.data(), size);
}

// A character (and in text mode its attribute, unless `attribute` is negative) in the cell at
// column, row of the page; in graphics modes `attribute` is the colour (negative: 0Fh).
void PutCell(const Screen& screen, int page, int column, int row, uint8_t ch, int attribute) {
    if (screen.graphics) {
        DrawGlyph(screen, column, row, ch, attribute < 0 ? 0x0F : uint8_t(attribute));
        return;
    }
    uint8_t* cell = ConventionalMemory + TextBase + size_t(page) * TextPageBytes +
                    size_t(row * screen.columns + column) * 2;
    cell[0] = ch;
    if (attribute >= 0) cell[1] = uint8_t(attribute);
}

// The teletype's screen side on a page: the character at the cursor, which moves on; BEL, BS,
// LF and CR act as controls; past the last row the screen scrolls up. `attribute` as for
// PutCell; `draw` false leaves graphics modes undrawn (the cursor still moves).
void PlaceTeletype(uint8_t ch, int page = 0, int attribute = -1, bool draw = false) {
    Screen screen = CurrentScreen();
    int columns = screen.columns;
    int column = CursorColumn(page);
    int row = CursorRow(page);
    switch (ch) {
        case 0x07:
            break;
        case 0x08:
            if (column > 0) --column;
            break;
        case 0x0A:
            ++row;
            break;
        case 0x0D:
            column = 0;
            break;
        default:
            if (row < screen.rows && column < columns && (!screen.graphics || draw)) {
                PutCell(screen, page, column, row, ch, attribute);
            }
            if (++column >= columns) {
                column = 0;
                ++row;
            }
            break;
    }
    if (row >= screen.rows) {
        if (!screen.graphics || draw) ScrollUp(screen, page);
        row = screen.rows - 1;
    }
    CursorColumn(page) = uint8_t(column);
    CursorRow(page) = uint8_t(row);
}

// AH=0Eh: the screen side (in graphics modes in colour BL), and in text mode the terminal too
// (mode 03h is the terminal).
void Teletype(uint8_t ch, uint8_t colour) {
    if (TextMode()) {
        PlaceTeletype(ch);
        if (ch != 0x07) EchoToTerminal(ch);
        return;
    }
    PlaceTeletype(ch, 0, colour, true);
}

// The page a character function names in BH: 0-7 in text mode; graphics modes have page 0.
bool PageOf(const MachineRegisters& regs, const Screen& screen, int* page) {
    *page = HighByte(regs.EBX);
    return screen.graphics ? *page == 0 : *page < 8;
}

// AH=09h / 0Ah: AL character, BH page, BL attribute (text, 09h only) or colour (graphics), CX
// count: the character CX times from the cursor on, which stays where it is. Controls are
// drawn as glyphs; the copies stop at the end of the page.
void WriteCharacters(const MachineRegisters& regs, bool with_attribute) {
    Screen screen = CurrentScreen();
    int page = 0;
    if (!PageOf(regs, screen, &page)) return;
    int columns = screen.columns;
    int at = CursorRow(page) * columns + CursorColumn(page);
    int end = std::min(at + int(regs.ECX & 0xFFFF), screen.rows * columns);
    int attribute = (with_attribute || screen.graphics) ? LowByte(regs.EBX) : -1;
    for (; at < end; ++at) {
        PutCell(screen, page, at % columns, at / columns, LowByte(regs.EAX), attribute);
    }
}

// AH=13h: write a string. AL mode: b0 the cursor moves to the string's end (else it stays),
// b1 the string holds character, attribute pairs (else BL is the attribute or colour for
// all); BH page, CX characters, DH row, DL column, ES:BP the string. BEL, BS, LF and CR act as
// controls; the screen scrolls past the last row. Nothing is done for AL above 3, a position
// off the screen or a string out of the caller's memory.
void WriteString(const MachineRegisters& regs, bool real_mode) {
    Screen screen = CurrentScreen();
    uint8_t al = LowByte(regs.EAX);
    int page = 0;
    uint32_t count = regs.ECX & 0xFFFF;
    uint8_t row = HighByte(regs.EDX), column = LowByte(regs.EDX);
    bool pairs = al & 0x02;
    uint32_t linear = 0;
    if (al > 3 || !PageOf(regs, screen, &page) || row >= screen.rows || column >= screen.columns ||
        !CallerAddress(regs.ES, regs.EBP, real_mode, count * (pairs ? 2 : 1), &linear)) {
        return;
    }
    uint8_t saved_column = CursorColumn(page), saved_row = CursorRow(page);
    CursorColumn(page) = column;
    CursorRow(page) = row;
    const uint8_t* string = ConventionalMemory + linear;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t ch = pairs ? string[size_t(i) * 2] : string[i];
        uint8_t attribute = pairs ? string[size_t(i) * 2 + 1] : LowByte(regs.EBX);
        PlaceTeletype(ch, page, attribute, true);
    }
    if (!(al & 0x01)) {
        CursorColumn(page) = saved_column;
        CursorRow(page) = saved_row;
    }
}

}  // namespace

// What the C library writes to the console: a newline also returns the carriage, a tab moves
// to the next multiple of 8 columns.
void BiosTeletype(uint8_t c) {
    if (c == '\n') {
        PlaceTeletype(0x0D);
        PlaceTeletype(0x0A);
    } else if (c == '\t') {
        do PlaceTeletype(' ');
        while (ConventionalMemory[BdaCursorPosition] % 8 != 0);
    } else {
        PlaceTeletype(c);
    }
}

void BiosCursor(int* column, int* row) {
    *column = ConventionalMemory[BdaCursorPosition];
    *row = ConventionalMemory[BdaCursorPosition + 1];
}

// The functions above, by AH; false when AH is none of them.
bool BiosVideoText(MachineRegisters* regs, bool real_mode) {
    uint8_t ah = HighByte(regs->EAX);
    switch (ah) {
        case 0x02: {  // BH page (0-7), DH row, DL column
            int page = HighByte(regs->EBX);
            if (page > 7) return true;
            CursorColumn(page) = LowByte(regs->EDX);
            CursorRow(page) = HighByte(regs->EDX);
            return true;
        }
        case 0x03: {  // BH page: DH row, DL column; CX the cursor's shape (scan lines 6-7)
            int page = HighByte(regs->EBX);
            SetDx(regs, page > 7 ? 0 : uint16_t(CursorRow(page) << 8 | CursorColumn(page)));
            SetCx(regs, 0x0607);
            return true;
        }
        case 0x09:
        case 0x0A:
            WriteCharacters(*regs, ah == 0x09);
            return true;
        case 0x0E:  // AL character, BL colour in graphics modes
            Teletype(LowByte(regs->EAX), LowByte(regs->EBX));
            return true;
        case 0x13:
            WriteString(*regs, real_mode);
            return true;
        default:
            return false;
    }
}

}  // namespace pc
