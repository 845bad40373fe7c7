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
