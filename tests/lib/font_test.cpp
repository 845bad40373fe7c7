// Font slots and text: sheet layout, the character table, colours, centring, and text that
// reaches past the screen or past a small sheet.
#include <sys/mman.h>

#include <climits>
#include <string>

#include "support/picture_files.h"

namespace {

using pictures::Bytes;
using pictures::ScreenBytes;
using pictures::WriteFile;

constexpr uint8_t Separator = 200;  // row 0, column 0 and the column after each glyph
constexpr uint8_t Below = 201;      // what lies under the glyph band

// Ink of glyph g at column k, row r, or 0 for background: distinct per glyph.
uint8_t GlyphInk(int g, int k, int r) {
    return (k + 2 * r + g) % 3 == 0 ? 0 : static_cast<uint8_t>(10 + g);
}

struct Sheet {
    int width;
    int height;
    Bytes pixels;
};

// A sheet for glyphs of gw x gh, cut to glyphCount glyphs wide and the given number of rows.
Sheet MakeSheet(int gw, int gh, int glyphCount = 39, int rows = -1) {
    Sheet s{glyphCount * (gw + 1) + 1, rows < 0 ? gh + 2 : rows, {}};
    s.pixels.assign(static_cast<size_t>(s.width) * s.height, Below);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            uint8_t& p = s.pixels[y * s.width + x];
            if (y == 0 || x % (gw + 1) == 0) p = Separator;
            else if (y <= gh) p = GlyphInk((x - 1) / (gw + 1), (x - 1) % (gw + 1), y - 1);
        }
    return s;
}

std::string SheetFile(const std::string& name, const Sheet& s) {
    return WriteFile(name, pictures::EncodePcx(s.width, s.height, s.pixels));
}

int GlyphOf(char ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= '0' && ch <= '9') return 26 + ch - '0';
    if (ch == '.') return 36;
    if (ch == ',') return 37;
    if (ch == '?') return 38;
    return -1;
}

class FontTest : public pictures::PicturesTest {
protected:
    // What the screen must hold after drawing text (already upper case) at (x, y): pixel by pixel
    // from the sheet, nothing outside the screen and nothing the sheet does not hold.
    static Bytes Expected(const Sheet& s, int gw, int gh, const std::string& text, uint8_t colour,
                          int64_t x, int64_t y, Bytes screen) {
        for (size_t i = 0; i < text.size(); ++i) {
            int g = GlyphOf(text[i]);
            if (g < 0) continue;
            for (int r = 0; r < gh; ++r)
                for (int k = 0; k < gw; ++k) {
                    int64_t sx = 1 + static_cast<int64_t>(g) * (gw + 1) + k, sy = 1 + r;
                    if (sx >= s.width || sy >= s.height) continue;
                    uint8_t ink = s.pixels[sy * s.width + sx];
                    int64_t cx = x + static_cast<int64_t>(i) * gw + k, cy = y + r;
                    if (ink == 0 || cx < 0 || cx >= 320 || cy < 0 || cy >= 200) continue;
                    screen[cy * 320 + cx] = colour != 0 ? colour : ink;
                }
        }
        return screen;
    }

    static Bytes Blank() { return Bytes(320 * 200, Marker); }

    void LoadStandard(int font = 0, int gw = 8, int gh = 8) {
        sheet_ = MakeSheet(gw, gh);
        ASSERT_EQ(LoadFont(SheetFile("font.pcx", sheet_).c_str(), font, gw, gh), 0);
    }

    Sheet sheet_{};
};

TEST_F(FontTest, LoadFontKeepsSheetAndGlyphSize) {
    LoadStandard(2, 7, 9);
    const FontRecord& f = LibraryState.Fonts[2];
    EXPECT_EQ(f.Loaded, 1);
    EXPECT_EQ(f.SheetWidth, sheet_.width);
    EXPECT_EQ(f.SheetHeight, sheet_.height);
    EXPECT_EQ(f.GlyphWidth, 7);
    EXPECT_EQ(f.GlyphHeight, 9);
    EXPECT_EQ(Bytes(LibraryState.FontSheet[2], LibraryState.FontSheet[2] + sheet_.pixels.size()),
              sheet_.pixels);
}

TEST_F(FontTest, MixedCaseTextIsDrawnAndComesBackUpperCase) {
    LoadStandard();
    char text[] = "Hello, world?";
    DrawText(0, text, 0, 16, 40);
    EXPECT_STREQ(text, "HELLO, WORLD?");
    EXPECT_EQ(ScreenBytes(), Expected(sheet_, 8, 8, "HELLO, WORLD?", 0, 16, 40, Blank()));
    // Glyph 0 comes from sheet columns 1 to 8; the comma (cell 5) is glyph 37.
    char a[] = "A";
    DrawText(0, a, 0, 0, 100);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(Screen(k, 100 + 1), GlyphInk(0, k, 1) ? GlyphInk(0, k, 1) : Marker);
    EXPECT_EQ(Screen(16 + 5 * 8 + 1, 40), GlyphInk(37, 1, 0));
}

TEST_F(FontTest, UpperCaseTextIsNotWrittenTo) {
    LoadStandard();
    // The text sits on a read-only page: any store into it would fault.
    long page = sysconf(_SC_PAGESIZE);
    void* memory = mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    char* text = static_cast<char*>(memory);
    strcpy(text, "ZENTAR 2.0, OK?");
    ASSERT_EQ(mprotect(memory, static_cast<size_t>(page), PROT_READ), 0);
    DrawText(0, text, 0, 4, 4);
    DrawTextCentred(0, text, 0, 20);
    EXPECT_EQ(ScreenBytes(), Expected(sheet_, 8, 8, text, 0, (320 - 15 * 8) / 2, 20,
                                      Expected(sheet_, 8, 8, text, 0, 4, 4, Blank())));
    munmap(memory, static_cast<size_t>(page));
}

TEST_F(FontTest, BytesWithoutAGlyphTakeACellAndDrawNothing) {
    LoadStandard();
    for (int byte : {64, 91, 47, 58, 32, 96, 123, 45, 0x80, 0xFF}) {
        SCOPED_TRACE(byte);
        memset(LibraryState.VirtualScreen, Marker, 320 * 200);
        char text[] = {static_cast<char>(byte), 'B', 0};
        DrawText(0, text, 0, 10, 10);
        EXPECT_EQ(ScreenBytes(), Expected(sheet_, 8, 8, " B", 0, 10, 10, Blank()));
    }
    memset(LibraryState.VirtualScreen, Marker, 320 * 200);
    char empty[] = "";
    DrawText(0, empty, 0, 10, 10);
    EXPECT_EQ(ScreenBytes(), Blank());
}

TEST_F(FontTest, ColourZeroKeepsTheInkAndAnyOtherReplacesIt) {
    LoadStandard();
    char text[] = "0.9";
    DrawText(0, text, 0, 0, 0);
    DrawText(0, text, 255, 0, 20);
    EXPECT_EQ(ScreenBytes(), Expected(sheet_, 8, 8, "0.9", 255, 0, 20,
                                      Expected(sheet_, 8, 8, "0.9", 0, 0, 0, Blank())));
    ASSERT_NE(GlyphInk(26, 0, 0), 0);
    ASSERT_EQ(GlyphInk(26, 1, 0), 0);
    EXPECT_EQ(Screen(0, 0), GlyphInk(26, 0, 0));
    EXPECT_EQ(Screen(0, 20), 255);
    EXPECT_EQ(Screen(1, 20), Marker);  // background of the glyph
}

TEST_F(FontTest, CentredTextStartsAtHalfTheSpareWidth) {
    struct {
        int gw;
        const char* text;
        int x;
    } const cases[] = {{8, "ABCDEFGHIJKLMNOPQR", 88}, {7, "ABC", 149}, {8, "A B", 148}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LoadStandard(1, c.gw, 8);
        memset(LibraryState.VirtualScreen, Marker, 320 * 200);
        std::string text = c.text;
        DrawTextCentred(1, text.data(), 0, 50);
        EXPECT_EQ(ScreenBytes(), Expected(sheet_, c.gw, 8, c.text, 0, c.x, 50, Blank()));
    }
}

TEST_F(FontTest, TextIsCutAtEveryEdgeOfTheScreen) {
    LoadStandard();
    struct {
        int32_t x, y;
    } const cases[] = {{-5, 10},
                       {-20, 10},
                       {300, 10},
                       {316, 199},
                       {10, -3},
                       {10, 196},
                       {-4, -4},
                       {320, 0},
                       {0, 200},
                       {-1000, 5},
                       {INT32_MAX - 10, 0},
                       {INT32_MIN, 0},
                       {0, INT32_MIN},
                       {0, INT32_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        memset(LibraryState.VirtualScreen, Marker, 320 * 200);
        char text[] = "WIDE TEXT";
        DrawText(0, text, 0, c.x, c.y);
        EXPECT_EQ(ScreenBytes(), Expected(sheet_, 8, 8, "WIDE TEXT", 0, c.x, c.y, Blank()));
    }
    // Wider than the screen: x comes out negative and both ends are cut.
    memset(LibraryState.VirtualScreen, Marker, 320 * 200);
    std::string wide(50, 'M');
    DrawTextCentred(0, wide.data(), 0, 100);
    EXPECT_EQ(ScreenBytes(), Expected(sheet_, 8, 8, wide, 0, (320 - 50 * 8) / 2, 100, Blank()));
}

TEST_F(FontTest, SheetSmallerThanItsGlyphsIsNeverReadOutside) {
    // Ten glyphs wide, and only four rows of the eight-row glyphs.
    sheet_ = MakeSheet(8, 8, 10, 5);
    ASSERT_EQ(LoadFont(SheetFile("small.pcx", sheet_).c_str(), 3, 8, 8), 0);
    char text[] = "AJKZ?";
    DrawText(3, text, 0, 8, 8);
    EXPECT_EQ(ScreenBytes(), Expected(sheet_, 8, 8, "AJKZ?", 0, 8, 8, Blank()));
    EXPECT_NE(Screen(8 + 1, 8), Marker);  // A is drawn, from the rows the sheet has
}

TEST_F(FontTest, FontsOutOfRangeOrNotLoadedDrawNothing) {
    LoadStandard(0);
    for (int32_t font : {-1, 5, 1, 4}) {
        SCOPED_TRACE(font);
        char text[] = "abc";
        DrawText(font, text, 0, 0, 0);
        DrawTextCentred(font, text, 0, 0);
        EXPECT_EQ(ScreenBytes(), Blank());
    }
}

TEST_F(FontTest, LoadFontFailures) {
    std::string good = SheetFile("good.pcx", MakeSheet(8, 8));
    EXPECT_EQ(LoadFont(good.c_str(), 5, 8, 8), 1);
    EXPECT_EQ(LoadFont(good.c_str(), -1, 8, 8), 1);

    // Before the release: the font stays loaded with its sheet.
    ASSERT_EQ(LoadFont(good.c_str(), 4, 8, 8), 0);
    uint8_t* sheet = LibraryState.FontSheet[4];
    EXPECT_EQ(LoadFont(pictures::TempPath("missing.pcx").c_str(), 4, 6, 6), 1);
    Bytes header = pictures::PcxHeader(4, 4, 6);
    EXPECT_EQ(LoadFont(WriteFile("short.pcx", Bytes(header.begin(), header.begin() + 60)).c_str(),
                       4, 6, 6),
              1);
    EXPECT_EQ(LibraryState.Fonts[4].Loaded, 1);
    EXPECT_EQ(LibraryState.FontSheet[4], sheet);
    EXPECT_EQ(LibraryState.Fonts[4].GlyphWidth, 8);

    // After it: a size out of range empties the font.
    for (uint16_t xMax : {uint16_t{65535}, uint16_t{32767}}) {
        ASSERT_EQ(LoadFont(good.c_str(), 4, 8, 8), 0);
        EXPECT_EQ(LoadFont(WriteFile("huge.pcx", pictures::PcxFile(xMax, 3, 4, {1})).c_str(), 4, 8,
                           8),
                  1);
        EXPECT_EQ(LibraryState.Fonts[4].Loaded, 0);
        EXPECT_EQ(LibraryState.FontSheet[4], nullptr);
    }
}

TEST_F(FontTest, ReloadReplacesTheSheet) {
    LoadStandard(0, 8, 8);
    Sheet other = MakeSheet(6, 5);
    for (uint8_t& p : other.pixels)
        if (p != 0 && p != Separator && p != Below) p = 77;
    ASSERT_EQ(LoadFont(SheetFile("other.pcx", other).c_str(), 0, 6, 5), 0);
    char text[] = "OK";
    DrawText(0, text, 0, 0, 0);
    EXPECT_EQ(ScreenBytes(), Expected(other, 6, 5, "OK", 0, 0, 0, Blank()));
}

// A const text (a literal, or a const view of the caller's buffer) draws the glyphs that the
// char* form draws, lower case as upper case, and is never written to.
TEST_F(FontTest, ConstTextDrawsTheSameGlyphsAndIsLeftAlone) {
    LoadStandard();
    char writable[] = "Hello, world? z9.";
    DrawText(0, writable, 0, 3, 7);
    DrawTextCentred(0, writable, 255, 150);
    const Bytes byCharForm = ScreenBytes();
    EXPECT_STREQ(writable, "HELLO, WORLD? Z9.");

    memset(LibraryState.VirtualScreen, Marker, 320 * 200);
    DrawText(0, "Hello, world? z9.", 0, 3, 7);
    DrawTextCentred(0, "Hello, world? z9.", 255, 150);
    EXPECT_EQ(ScreenBytes(), byCharForm);

    // Through a const pointer to memory the caller could write: still not written.
    char mine[] = "Hello, world? z9.";
    const char* view = mine;
    memset(LibraryState.VirtualScreen, Marker, 320 * 200);
    DrawText(0, view, 0, 3, 7);
    DrawTextCentred(0, view, 255, 150);
    EXPECT_EQ(ScreenBytes(), byCharForm);
    EXPECT_STREQ(mine, "Hello, world? z9.");
}

}  // namespace

namespace {

// An ASCII sheet: six rows of 16 cells of gw x gh, character c in cell c - 32, with the same
// separators; ink distinct per character. Character 127's cell (the last) is left as ink too,
// to show that it is never drawn.
Sheet MakeASCIISheet(int gw, int gh) {
    Sheet s{16 * (gw + 1) + 1, 6 * (gh + 1) + 1, {}};
    s.pixels.assign(static_cast<size_t>(s.width) * s.height, Below);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            uint8_t& p = s.pixels[y * s.width + x];
            if (y % (gh + 1) == 0 || x % (gw + 1) == 0) {
                p = Separator;
                continue;
            }
            const int cell = (y - 1) / (gh + 1) * 16 + (x - 1) / (gw + 1);
            const int k = (x - 1) % (gw + 1), r = (y - 1) % (gh + 1);
            p = (k + 2 * r + cell) % 3 == 0 ? 0 : static_cast<uint8_t>(1 + cell);
        }
    return s;
}

// The screen after an ASCII text at (x, y), worked out from the sheet's cells.
Bytes ExpectedASCII(const Sheet& s, int gw, int gh, const std::string& text, uint8_t colour, int x,
                    int y, Bytes screen) {
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<uint8_t>(text[i]);
        if (c < 32 || c > 126) continue;
        const int cell = c - 32;
        for (int r = 0; r < gh; ++r)
            for (int k = 0; k < gw; ++k) {
                const int sx = 1 + cell % 16 * (gw + 1) + k, sy = 1 + cell / 16 * (gh + 1) + r;
                const uint8_t ink = s.pixels[sy * s.width + sx];
                const int cx = x + static_cast<int>(i) * gw + k, cy = y + r;
                if (ink == 0 || cx < 0 || cx >= 320 || cy < 0 || cy >= 200) continue;
                screen[cy * 320 + cx] = colour != 0 ? colour : ink;
            }
    }
    return screen;
}

using ASCIIFontTest = FontTest;

// Both cases and the punctuation a score line needs, each character its own glyph; the text is
// never changed; bytes outside 32 to 126 take their cell and draw nothing.
TEST_F(ASCIIFontTest, EveryPrintableCharacterHasItsOwnGlyph) {
    const Sheet s = MakeASCIISheet(6, 9);
    ASSERT_EQ(LoadFontASCII(SheetFile("ascii.pcx", s).c_str(), 3, 6, 9), 0);
    EXPECT_EQ(LibraryState.Fonts[3].Layout, FontLayoutASCII);
    char text[] = "Score: 10! Game-over 'ok' ~{}\x7f\x80\t|";
    const std::string before = text;
    DrawText(3, text, 0, 2, 30);
    EXPECT_EQ(std::string(text), before);
    EXPECT_EQ(ScreenBytes(), ExpectedASCII(s, 6, 9, before, 0, 2, 30, Blank()));

    // Lower and upper case differ; a colour recolours every ink pixel.
    memset(LibraryState.VirtualScreen, Marker, 320 * 200);
    DrawText(3, "aA", 77, 0, 0);
    EXPECT_EQ(ScreenBytes(), ExpectedASCII(s, 6, 9, "aA", 77, 0, 0, Blank()));
    EXPECT_NE(Bytes(LibraryState.VirtualScreen, LibraryState.VirtualScreen + 6),
              Bytes(LibraryState.VirtualScreen + 6, LibraryState.VirtualScreen + 12));

    // Centred by the same rule as a classic font: (320 - 11 x 6) / 2 = 127.
    memset(LibraryState.VirtualScreen, Marker, 320 * 200);
    DrawTextCentred(3, "Game Over!!", 0, 150);
    EXPECT_EQ(ScreenBytes(), ExpectedASCII(s, 6, 9, "Game Over!!", 0, 127, 150, Blank()));
}

// A classic font stays classic in a slot that held an ASCII one, and the other way round.
TEST_F(ASCIIFontTest, ReloadingASlotTakesTheNewLayout) {
    const Sheet ascii = MakeASCIISheet(8, 8);
    const std::string asciiName = SheetFile("ascii8.pcx", ascii);
    ASSERT_EQ(LoadFontASCII(asciiName.c_str(), 0, 8, 8), 0);
    LoadStandard(0, 8, 8);
    EXPECT_EQ(LibraryState.Fonts[0].Layout, FontLayoutClassic);
    char text[] = "ok?";
    DrawText(0, text, 0, 0, 0);
    EXPECT_STREQ(text, "OK?");
    EXPECT_EQ(ScreenBytes(), Expected(sheet_, 8, 8, "OK?", 0, 0, 0, Blank()));
    ASSERT_EQ(LoadFontASCII(asciiName.c_str(), 0, 8, 8), 0);
    memset(LibraryState.VirtualScreen, Marker, 320 * 200);
    char again[] = "ok?";
    DrawText(0, again, 0, 0, 0);
    EXPECT_STREQ(again, "ok?");
    EXPECT_EQ(ScreenBytes(), ExpectedASCII(ascii, 8, 8, "ok?", 0, 0, 0, Blank()));
}

// A sheet too small for the lower rows draws what it holds and reads nothing beyond it.
TEST_F(ASCIIFontTest, ASheetCutShortIsReadOnlyAsFarAsItGoes) {
    Sheet s = MakeASCIISheet(5, 5);
    s.height = 2 * 6 + 1;  // rows of characters 32 to 63 only
    s.pixels.resize(static_cast<size_t>(s.width) * s.height);
    ASSERT_EQ(LoadFontASCII(SheetFile("ascii-short.pcx", s).c_str(), 1, 5, 5), 0);
    DrawText(1, "09z~", 0, 10, 10);
    Bytes expected = Blank();
    expected = ExpectedASCII(s, 5, 5, "09", 0, 10, 10, expected);
    EXPECT_EQ(ScreenBytes(), expected);
}

TEST_F(ASCIIFontTest, TextWidthIsOneCellACharacter) {
    LoadStandard(0, 7, 8);
    ASSERT_EQ(LoadFontASCII(SheetFile("ascii-w.pcx", MakeASCIISheet(6, 9)).c_str(), 1, 6, 9), 0);
    const struct {
        int32_t font;
        const char* text;
        int32_t width;
    } cases[] = {
        {0, "SCORE 10", 56}, {0, "", 0},           {0, "a:b", 21}, {1, "Score: 10!", 60},
        {1, "\t", 6},        {2, "not loaded", 0}, {-1, "out", 0}, {5, "out", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextWidth(c.font, c.text), c.width);
    }
    EXPECT_EQ(TextWidth(0, nullptr), 0);
    // The width a centred text is laid out by: x = (320 - width) / 2.
    DrawTextCentred(1, "Score: 10!", 0, 0);
    memset(LibraryState.VirtualScreen + 320 * 9, Marker, 320 * (200 - 9));
    EXPECT_EQ(ScreenBytes(), ExpectedASCII(MakeASCIISheet(6, 9), 6, 9, "Score: 10!", 0,
                                           (320 - TextWidth(1, "Score: 10!")) / 2, 0, Blank()));
}

}  // namespace
