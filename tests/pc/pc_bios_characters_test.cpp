// The video BIOS's character output: teletype (AH=0Eh), write character (09h, 0Ah) and write
// string (13h) in text mode and drawn as glyphs in mode 13h (8x8) and the VESA modes (8x16),
// called with the registers a program passes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/testing/hooks.h"
#include "support/machine.h"

namespace {

// The glyphs of 'A' as the two fonts draw them, one byte a row (bit 7 leftmost).
const uint8_t A8[8] = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};
const uint8_t A16[16] = {0x00, 0x00, 0x00, 0x00, 0x18, 0x24, 0x24, 0x42,
                         0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x00, 0x00};

class BiosCharacters : public ::testing::Test {
protected:
    void SetUp() override { pc::PowerOnReset(); }
};

MachineRegisters Int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0,
                       uint16_t es = 0, uint32_t ebp = 0) {
    MachineRegisters r;
    r.EAX = eax;
    r.EBX = ebx;
    r.ECX = ecx;
    r.EDX = edx;
    r.ES = es;
    r.EBP = ebp;
    CallInterrupt(0x10, &r);
    return r;
}

uint16_t Cursor() { return uint16_t(Int10(0x0300).EDX); }  // row << 8 | column

// Whether the cell at (x, y) of a screen `width` dots wide shows `glyph` in `colour` on 0.
::testing::AssertionResult ShowsGlyph(const uint8_t* pixels, int width, int x, int y,
                                      const uint8_t* glyph, int height, uint8_t colour) {
    for (int row = 0; row < height; ++row) {
        for (int dot = 0; dot < 8; ++dot) {
            uint8_t want = (glyph[row] & (0x80 >> dot)) ? colour : 0;
            uint8_t got = pixels[(y + row) * width + x + dot];
            if (got != want) {
                return ::testing::AssertionFailure() << "dot " << dot << " of row " << row << " is "
                                                     << int(got) << ", not " << int(want);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

const uint8_t* Mode13() { return ConventionalMemory + 0xA0000; }

TEST_F(BiosCharacters, TeletypeDrawsGlyphsInMode13h) {
    Int10(0x0013);
    std::memset(ConventionalMemory + 0xA0000, 0x55, 64000);  // a picture under the text
    Int10(0x0E41, 0x002C);                                   // 'A' in colour 2Ch
    EXPECT_TRUE(ShowsGlyph(Mode13(), 320, 0, 0, A8, 8, 0x2C));
    EXPECT_EQ(Cursor(), 0x0001);
    Int10(0x0EC1, 0x00FF);  // the upper half of the table, in colour FFh (no XOR here)
    EXPECT_EQ(Mode13()[8 + 7 * 320], 0x00);  // the cell is drawn whole: its last row is clear
    EXPECT_EQ(Mode13()[11], 0xFF);           // the vertical bar of C1h

    // 40 cells a row: the 40th character wraps to the next row; BS and CR move back.
    Int10(0x0200, 0, 0, 0x0027);  // row 0, column 39
    Int10(0x0E41, 0x0007);
    EXPECT_TRUE(ShowsGlyph(Mode13(), 320, 39 * 8, 0, A8, 8, 0x07));
    EXPECT_EQ(Cursor(), 0x0100);
    Int10(0x0E41, 0x0001);
    Int10(0x0E08);
    Int10(0x0E41, 0x0003);  // over the same cell
    EXPECT_TRUE(ShowsGlyph(Mode13(), 320, 0, 8, A8, 8, 0x03));
    Int10(0x0E0D);
    EXPECT_EQ(Cursor(), 0x0100);

    // A line feed on the last row scrolls the picture up by a cell's height.
    uint8_t* screen = ConventionalMemory + 0xA0000;
    screen[8 * 320 + 100] = 0x77;
    screen[199 * 320] = 0x66;
    Int10(0x0200, 0, 0, 0x1800);
    Int10(0x0E0A);
    EXPECT_EQ(Cursor(), 0x1800);
    EXPECT_EQ(screen[100], 0x77);
    EXPECT_EQ(screen[191 * 320], 0x66);
    EXPECT_EQ(screen[199 * 320], 0x00);  // the new bottom line is blank
}

TEST_F(BiosCharacters, TeletypeDrawsThroughTheBankWindowInVesaModes) {
    pc::SetWindowGranularityKB(4);
    Int10(0x4F02, 0x0101);
    Int10(0x4F05, 0, 0, 3);  // the program's own window position, which the BIOS puts back
    // Row 6 of cells is dots 96-111: the 64 KB boundary falls inside it (line 102.4).
    Int10(0x0200, 0, 0, 0x0605);
    Int10(0x0E41, 0x0009);
    EXPECT_EQ(pc::WindowPosition(), 3u);
    std::vector<uint8_t> frame = pc::FrameMemory();
    EXPECT_TRUE(ShowsGlyph(frame.data(), 640, 5 * 8, 6 * 16, A16, 16, 0x09));
    EXPECT_EQ(Cursor(), 0x0606);

    // 80 x 30 cells in 640x480: row 29 is the last; a line feed there scrolls by 16 lines.
    Int10(0x0200, 0, 0, 0x1D00);
    Int10(0x0E41, 0x0004);
    Int10(0x0E0A);
    EXPECT_EQ(Cursor(), 0x1D01);
    frame = pc::FrameMemory();
    EXPECT_TRUE(ShowsGlyph(frame.data(), 640, 5 * 8, 5 * 16, A16, 16, 0x09));
    EXPECT_TRUE(ShowsGlyph(frame.data(), 640, 0, 28 * 16, A16, 16, 0x04));
    for (int x = 0; x < 640; ++x) ASSERT_EQ(frame[479 * 640 + x], 0) << x;
    EXPECT_EQ(pc::WindowPosition(), 3u);

    // 640x400: 25 rows.
    Int10(0x4F02, 0x0100);
    Int10(0x0200, 0, 0, 0x1800);
    Int10(0x0E0A);
    EXPECT_EQ(Cursor(), 0x1800);
    EXPECT_EQ(Int10(0x0F00).EAX >> 8 & 0xFF, 80u);  // columns, as 0Fh reports them
}

TEST_F(BiosCharacters, WriteCharacterRepeatsAtTheCursorWhichStays) {
    uint8_t* text = ConventionalMemory + 0xB8000;
    Int10(0x0200, 0, 0, 0x0102);  // row 1, column 2
    Int10(0x0958, 0x001E, 3);     // 'X' in yellow on blue, 3 times
    Int10(0x0A59, 0x0000, 1);     // 'Y' over the first, attribute kept
    EXPECT_EQ(Cursor(), 0x0102);
    const uint8_t* cells = text + 160 + 4;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cells), 6), std::string("Y\x1eX\x1eX\x1e"));
    EXPECT_EQ(cells[6], ' ');

    // The copies stop at the end of the page; page 1 has its own cells and cursor.
    Int10(0x0200, 0, 0, 0x184F);  // the last cell of page 0
    Int10(0x0921, 0x0007, 5);
    EXPECT_EQ(text[(24 * 80 + 79) * 2], '!');
    EXPECT_EQ(text[0x1000], ' ');  // page 1's first cell untouched
    Int10(0x0200, 0x0100, 0, 0x0000);
    Int10(0x0923, 0x0170, 2);  // BH page 1
    EXPECT_EQ(Int10(0x0300, 0x0100).EDX & 0xFFFF, 0x0000u);
    EXPECT_EQ(text[0x1000], '#');
    EXPECT_EQ(text[0x1001], 0x70);
    EXPECT_EQ(text[0x1002], '#');
    EXPECT_EQ(Cursor(), 0x184F);  // page 0's cursor
    Int10(0x0924, 0x0807, 1);     // page 8 does not exist: nothing
    for (int p = 0; p < 8; ++p) EXPECT_NE(text[p * 0x1000 + 0], '$');

    // Mode 13h: glyphs in colour BL, control codes drawn as glyphs; one page only.
    Int10(0x0013);
    Int10(0x0200, 0, 0, 0x0203);
    Int10(0x0941, 0x000C, 2);
    EXPECT_TRUE(ShowsGlyph(Mode13(), 320, 24, 16, A8, 8, 0x0C));
    EXPECT_TRUE(ShowsGlyph(Mode13(), 320, 32, 16, A8, 8, 0x0C));
    EXPECT_EQ(Mode13()[16 * 320 + 40 + 2], 0);  // the third cell is untouched
    Int10(0x0A41, 0x010C, 1);                   // page 1 in mode 13h: nothing
    EXPECT_EQ(Mode13()[16 * 320 + 40 + 2], 0);
    EXPECT_EQ(Cursor(), 0x0203);
}

TEST_F(BiosCharacters, WriteStringWithAndWithoutAttributes) {
    uint8_t* text = ConventionalMemory + 0xB8000;
    uint8_t* string = ConventionalMemory + 0x30000;
    std::memcpy(string, "ab\r\ncd", 6);
    // AL=1: attribute BL for all, the cursor ends after the string.
    Int10(0x1301, 0x002F, 6, 0x0304, pc::FlatDataSelector, 0x30000);
    EXPECT_EQ(text[(3 * 80 + 4) * 2], 'a');
    EXPECT_EQ(text[(3 * 80 + 4) * 2 + 1], 0x2F);
    EXPECT_EQ(text[(3 * 80 + 5) * 2], 'b');
    EXPECT_EQ(text[(4 * 80 + 0) * 2], 'c');  // CR LF acted as controls
    EXPECT_EQ(text[(4 * 80 + 1) * 2 + 1], 0x2F);
    EXPECT_EQ(Cursor(), 0x0402);

    // AL=2: character and attribute pairs; the cursor stays.
    std::memcpy(string, "P\x1fQ\x4e", 4);
    Int10(0x1302, 0, 2, 0x0A00, pc::FlatDataSelector, 0x30000);
    EXPECT_EQ(text[(10 * 80) * 2 + 1], 0x1F);
    EXPECT_EQ(text[(10 * 80 + 1) * 2], 'Q');
    EXPECT_EQ(text[(10 * 80 + 1) * 2 + 1], 0x4E);
    EXPECT_EQ(Cursor(), 0x0402);

    // Refused whole: AL above 3, a row or column off the screen, a string out of memory.
    std::memcpy(string, "zz", 2);
    Int10(0x1304, 0x0007, 2, 0x0000, pc::FlatDataSelector, 0x30000);
    Int10(0x1301, 0x0007, 2, 0x1900, pc::FlatDataSelector, 0x30000);
    Int10(0x1301, 0x0007, 2, 0x0050, pc::FlatDataSelector, 0x30000);
    Int10(0x1301, 0x0007, 2, 0x0000, pc::FlatDataSelector, 0xFFFFFFFFu);
    Int10(0x1301, 0x0007, 2, 0x0000, 0x0123, 0);  // no such selector
    EXPECT_NE(text[0], 'z');
    EXPECT_EQ(Cursor(), 0x0402);

    // Mode 13h: the colour from BL.
    Int10(0x0013);
    string[0] = 'A';
    Int10(0x1301, 0x0021, 1, 0x0102, pc::FlatDataSelector, 0x30000);
    EXPECT_TRUE(ShowsGlyph(Mode13(), 320, 16, 8, A8, 8, 0x21));
    EXPECT_EQ(Cursor(), 0x0103);
}

// Through DPMI 0300h ES:BP is a real-mode segment and offset.
TEST_F(BiosCharacters, WriteStringFromRealMode) {
    const zentar_test::DosBlock dos = zentar_test::AllocateDosBlock(4);
    ASSERT_TRUE(dos.allocated);
    uint16_t segment = dos.segment, selector = dos.selector;
    uint8_t* block = dos.bytes;
    std::memset(block, 0, 64);
    std::memcpy(block + 0x32, "Hi", 2);  // the string after the 50-byte call structure
    auto put = [&](int at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) block[at + i] = uint8_t(v >> (8 * i));
    };
    put(0x1C, 0x1301, 4);   // EAX: AL=1, the cursor moves
    put(0x10, 0x0007, 4);   // EBX
    put(0x18, 2, 4);        // ECX
    put(0x14, 0x0500, 4);   // EDX: row 5, column 0
    put(0x08, 0x32, 4);     // EBP
    put(0x22, segment, 2);  // ES
    MachineRegisters r;
    r.EAX = 0x0300;
    r.EBX = 0x10;
    r.ES = selector;
    CallInterrupt(0x31, &r);
    EXPECT_EQ(r.Flags & CarryFlag, 0u);
    const uint8_t* text = ConventionalMemory + 0xB8000;
    EXPECT_EQ(text[5 * 160], 'H');
    EXPECT_EQ(text[5 * 160 + 2], 'i');
    EXPECT_EQ(Cursor(), 0x0502);
}

}  // namespace
