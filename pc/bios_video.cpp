// More of the video BIOS: display combination (AX=1A00h), the cursor and teletype output
// (AH=02h, 03h, 0Eh) and the DAC functions of AH=10h, which go to the card through its DAC
// ports as the BIOS's own code does.
#include <cstddef>
#include <cstdio>

#include "bios.h"
#include "bus.h"
#include "console_output.h"
#include "processor.h"

namespace pc {
namespace {

constexpr uint32_t VideoModeByte = 0x449;
constexpr uint32_t ColumnsWord = 0x44A;
constexpr uint32_t CursorPosition = 0x450;  // page 0: column, then row
constexpr uint32_t TextBase = 0xB8000;
constexpr int TextRows = 25;

void SetBx(MachineRegisters* regs, uint16_t v) { regs->EBX = (regs->EBX & 0xFFFF0000u) | v; }
void SetCx(MachineRegisters* regs, uint16_t v) { regs->ECX = (regs->ECX & 0xFFFF0000u) | v; }
void SetDx(MachineRegisters* regs, uint16_t v) { regs->EDX = (regs->EDX & 0xFFFF0000u) | v; }

int Columns() { return ConventionalMemory[ColumnsWord] ? ConventionalMemory[ColumnsWord] : 80; }
bool TextMode() { return ConventionalMemory[VideoModeByte] == 0x03; }

void ScrollUp() {
    int columns = Columns();
    uint8_t* text = ConventionalMemory + TextBase;
    for (int i = 0; i < (TextRows - 1) * columns * 2; ++i) text[i] = text[i + columns * 2];
    for (int c = 0; c < columns; ++c) {
        const ptrdiff_t cell = ptrdiff_t((TextRows - 1) * columns + c) * 2;
        text[cell] = ' ';
        text[cell + 1] = 0x07;
    }
}

// The teletype's screen side: the character at the cursor, which moves on; BEL, BS, LF and CR
// act as controls; past the last row the text screen scrolls up. In graphics modes the cursor
// moves but this BIOS draws no glyphs.
void PlaceTeletype(uint8_t ch) {
    int columns = Columns();
    int column = ConventionalMemory[CursorPosition];
    int row = ConventionalMemory[CursorPosition + 1];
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
            if (TextMode() && row < TextRows && column < columns) {
                ConventionalMemory[TextBase + uint32_t(row * columns + column) * 2] = ch;
            }
            if (++column >= columns) {
                column = 0;
                ++row;
            }
            break;
    }
    if (row >= TextRows) {
        if (TextMode()) ScrollUp();
        row = TextRows - 1;
    }
    ConventionalMemory[CursorPosition] = uint8_t(column);
    ConventionalMemory[CursorPosition + 1] = uint8_t(row);
}

// AH=0Eh: the screen side, and in text mode the terminal too (mode 03h is the terminal).
void Teletype(uint8_t ch) {
    PlaceTeletype(ch);
    if (TextMode() && ch != 0x07) EchoToTerminal(ch);
}

// ES:DX for whoever called: a real-mode segment, or a selector with EDX.
bool TableAddress(const MachineRegisters& regs, bool real_mode, uint32_t size, uint32_t* linear) {
    if (real_mode) {
        uint32_t a = uint32_t(regs.ES) * 16 + (regs.EDX & 0xFFFF);
        if (a + size > ConventionalMemorySize) return false;
        *linear = a;
        return true;
    }
    return SelectorToLinear(regs.ES, regs.EDX, size, linear);
}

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
            SetCx(regs, uint16_t(green << 8 | blue));
            return;
        }
        case 0x12:
        case 0x17: {
            uint32_t linear = 0;
            if (first + count > 0x100 || !TableAddress(*regs, real_mode, 3u * count, &linear)) {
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

}  // namespace

// What the C library writes to the console: a newline also returns the carriage, a tab moves
// to the next multiple of 8 columns.
void BiosTeletype(uint8_t c) {
    if (c == '\n') {
        PlaceTeletype(0x0D);
        PlaceTeletype(0x0A);
    } else if (c == '\t') {
        do PlaceTeletype(' ');
        while (ConventionalMemory[CursorPosition] % 8 != 0);
    } else {
        PlaceTeletype(c);
    }
}

void BiosCursor(int* column, int* row) {
    *column = ConventionalMemory[CursorPosition];
    *row = ConventionalMemory[CursorPosition + 1];
}

// The functions above, by AH; false when AH is none of them.
bool BiosVideoExtras(MachineRegisters* regs, bool real_mode) {
    uint8_t ah = HighByte(regs->EAX);
    switch (ah) {
        case 0x02:  // BH page (0), DH row, DL column
            ConventionalMemory[CursorPosition] = LowByte(regs->EDX);
            ConventionalMemory[CursorPosition + 1] = HighByte(regs->EDX);
            return true;
        case 0x03:  // DH row, DL column; CX the cursor's shape (scan lines 6-7)
            SetDx(regs, uint16_t(ConventionalMemory[CursorPosition + 1] << 8 |
                                 ConventionalMemory[CursorPosition]));
            SetCx(regs, 0x0607);
            return true;
        case 0x0E:
            Teletype(LowByte(regs->EAX));
            return true;
        case 0x10:
            DacFunctions(regs, real_mode);
            return true;
        case 0x1A:
            if (LowByte(regs->EAX) == 0x00) {  // AL=1Ah: supported; BL=08h VGA with colour
                regs->EAX = WithLowByte(regs->EAX, 0x1A);  // analogue display, BH=00h none
                SetBx(regs, 0x0008);
            }
            return true;
        default:
            return false;
    }
}

}  // namespace pc
