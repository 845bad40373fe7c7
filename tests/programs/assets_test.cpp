// The demos' data files as the build leaves them in build/bin: the sizes the demos rely on,
// well-formed PCX and SPR data, one palette for every picture, a background that tiles and a
// font sheet with every glyph drawn.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zentar.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string DataFile(const char* name) { return std::string(ZENTAR_BIN_DIR) + "/" + name; }

struct Picture {
    int width = 0;
    int height = 0;
    Bytes pixels;
    Bytes palette;             // 768 bytes
    bool well_formed = false;  // header as written, and the data ends right at the marker
};

int Word(const Bytes& f, size_t at) { return f[at] | (f[at + 1] << 8); }

// Decodes the PCX the way the demos' loaders do, and checks the layout our generator promises:
// version 5, run-length coded, 8 bits in one plane, even bytes per line, runs that stay within
// their line, and the 0Ch marker right before the 768-byte palette.
Picture DecodePcx(const std::string& path) {
    Picture p;
    Bytes f = ReadFile(path);
    if (f.size() < 128 + 769) return p;
    p.width = Word(f, 8) + 1;
    p.height = Word(f, 10) + 1;
    int bytes_per_line = Word(f, 66);
    size_t end = f.size() - 769;
    p.pixels.assign((size_t)p.width * p.height, 0);
    size_t at = 128;
    bool runs_within_lines = true;
    for (int r = 0; r < p.height; r++) {
        int count = 0;
        while (count < bytes_per_line && at < end) {
            uint8_t code = f[at++];
            int run = 1;
            uint8_t value = code;
            if (code >= 192) {
                run = code - 192;
                value = f[at++];
            }
            for (int k = 0; k < run; k++, count++)
                if (count < p.width) p.pixels[(size_t)r * p.width + count] = value;
        }
        if (count != bytes_per_line) runs_within_lines = false;
    }
    p.palette.assign(f.end() - 768, f.end());
    p.well_formed = f[0] == 10 && f[1] == 5 && f[2] == 1 && f[3] == 8 && f[65] == 1 &&
                    Word(f, 4) == 0 && Word(f, 6) == 0 && bytes_per_line % 2 == 0 &&
                    bytes_per_line >= p.width && bytes_per_line <= p.width + 1 &&
                    runs_within_lines && at == end && f[end] == 0x0C;
    return p;
}

struct Sprite {
    int width = 0;
    int height = 0;
    Bytes pixels;  // colour 0 where the sprite is transparent
    bool valid = false;
};

// Decodes an SPR file and checks every rule the drawer relies on: runs of at least one pixel
// that alternate and cover each row exactly, only codes 0, 1 and 2, exactly height rows.
Sprite DecodeSpr(const std::string& path) {
    Sprite s;
    Bytes f = ReadFile(path);
    if (f.size() < 2) return s;
    s.width = f[0];
    s.height = f[1];
    s.pixels.assign((size_t)s.width * s.height, 0);
    size_t at = 2;
    for (int r = 0; r < s.height; r++) {
        int x = 0, last_code = -1;
        for (;;) {
            if (at >= f.size()) return s;
            uint8_t code = f[at++];
            if (code == 2) break;
            if (code > 2 || code == last_code || at >= f.size()) return s;
            int n = f[at++];
            if (n < 1 || x + n > s.width) return s;
            if (code == 1) {
                if (at + n > f.size()) return s;
                for (int k = 0; k < n; k++) {
                    if (f[at] == 0) return s;  // a copy run holds no colour 0
                    s.pixels[(size_t)r * s.width + x + k] = f[at++];
                }
            }
            x += n;
            last_code = code;
        }
        if (x != s.width) return s;
    }
    s.valid = at == f.size();
    return s;
}

double Luminance(const Bytes& palette, int i) {
    return 0.299 * palette[i * 3] + 0.587 * palette[i * 3 + 1] + 0.114 * palette[i * 3 + 2];
}

double ColourDistance(const Bytes& palette, int a, int b) {
    double d = 0;
    for (int c = 0; c < 3; c++) d += std::abs(palette[a * 3 + c] - palette[b * 3 + c]);
    return d;
}

TEST(DataFiles, PicturesHaveTheSizesTheDemosUse) {
    struct Case {
        const char* name;
        int min_width, max_width, min_height, max_height;
    };
    const Case cases[] = {
        {"backt.pcx", 320, 320, 200, 200},    // tiled at 320-column and 200-line steps
        {"tm.pcx", 64, 64, 64, 32767},        // a texture of 64 texels a row
        {"sc.pcx", 1, 320, 1, 200},           // zoomed and stretched on a 320 x 200 screen
        {"plane.pcx", 128, 128, 128, 32767},  // floor and ceiling texture
        {"text.pcx", 351, 32767, 9, 32767},   // 39 glyphs of 8 x 8 with separators
    };
    Picture background = DecodePcx(DataFile("backt.pcx"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p = DecodePcx(DataFile(c.name));
        EXPECT_TRUE(p.well_formed);
        EXPECT_GE(p.width, c.min_width);
        EXPECT_LE(p.width, c.max_width);
        EXPECT_GE(p.height, c.min_height);
        EXPECT_LE(p.height, c.max_height);
        // Only the background's palette is ever loaded; every picture is drawn in it.
        EXPECT_EQ(p.palette, background.palette);
    }
}

TEST(DataFiles, PaletteHasBlackWhiteAndShadingRamps) {
    Picture p = DecodePcx(DataFile("backt.pcx"));
    ASSERT_EQ(p.palette.size(), 768u);
    EXPECT_EQ(Bytes(p.palette.begin(), p.palette.begin() + 3), (Bytes{0, 0, 0}));
    EXPECT_EQ(Bytes(p.palette.end() - 3, p.palette.end()), (Bytes{255, 255, 255}));
    // Ramps: stretches of 16 or more entries growing steadily brighter.
    int ramps = 0, length = 1;
    for (int i = 2; i < 256; i++) {
        if (Luminance(p.palette, i) > Luminance(p.palette, i - 1)) {
            length++;
        } else {
            if (length >= 16) ramps++;
            length = 1;
        }
    }
    if (length >= 16) ramps++;
    EXPECT_GE(ramps, 6);
    // Every colour is distinct from its neighbour, so no entry is wasted.
    for (int i = 1; i < 256; i++) EXPECT_GT(ColourDistance(p.palette, i, i - 1), 0) << i;
}

// The scroll demo stacks copies at 200-line steps and, on SVGA, puts two side by side: the
// colour change across each seam is no larger than between neighbouring lines inside.
TEST(DataFiles, BackgroundTilesWithoutSeams) {
    Picture p = DecodePcx(DataFile("backt.pcx"));
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    auto pixel = [&](int x, int y) { return p.pixels[(size_t)y * p.width + x]; };
    auto column_step = [&](int a, int b) {
        double sum = 0;
        for (int y = 0; y < p.height; y++)
            sum += ColourDistance(p.palette, pixel(a, y), pixel(b, y));
        return sum / p.height;
    };
    auto row_step = [&](int a, int b) {
        double sum = 0;
        for (int x = 0; x < p.width; x++)
            sum += ColourDistance(p.palette, pixel(x, a), pixel(x, b));
        return sum / p.width;
    };
    double inside_columns = 0, inside_rows = 0, largest_column = 0, largest_row = 0;
    for (int x = 1; x < p.width; x++) {
        double step = column_step(x - 1, x);
        inside_columns += step / (p.width - 1);
        largest_column = std::max(largest_column, step);
    }
    for (int y = 1; y < p.height; y++) {
        double step = row_step(y - 1, y);
        inside_rows += step / (p.height - 1);
        largest_row = std::max(largest_row, step);
    }
    EXPECT_LE(column_step(p.width - 1, 0), largest_column);
    EXPECT_LE(column_step(p.width - 1, 0), 1.5 * inside_columns);
    EXPECT_LE(row_step(p.height - 1, 0), largest_row);
    EXPECT_LE(row_step(p.height - 1, 0), 1.5 * inside_rows);
    // And it is a picture, not a flat fill: many colours in use.
    std::vector<bool> used(256, false);
    for (uint8_t v : p.pixels) used[v] = true;
    EXPECT_GE(std::count(used.begin(), used.end(), true), 24);
}

// Both sprites were made by our sprmake from the generator's PCX: valid SPR data whose pixels
// are exactly the PCX picture's, with a transparent surround.
TEST(DataFiles, SpritesAreOurConvertedPictures) {
    struct Case {
        const char* spr;
        const char* pcx;
        int max_size;
    };
    const Case cases[] = {
        {"32.spr", "ball.pcx", 63},  // the scroll demo grabs 63 x 63 under it
        {"test.spr", "ship.pcx", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spr);
        Sprite s = DecodeSpr(DataFile(c.spr));
        ASSERT_TRUE(s.valid);
        EXPECT_GE(s.width, 8);
        EXPECT_LE(s.width, c.max_size);
        EXPECT_GE(s.height, 8);
        EXPECT_LE(s.height, c.max_size);
        Picture source = DecodePcx(std::string(ZENTAR_BUILD_DIR) + "/assets/" + c.pcx);
        EXPECT_TRUE(source.well_formed);
        EXPECT_EQ(source.width, s.width);
        EXPECT_EQ(source.height, s.height);
        EXPECT_EQ(source.pixels, s.pixels);
        // An object on a transparent surround: corners clear, a solid body in the middle.
        auto pixel = [&](int x, int y) { return s.pixels[(size_t)y * s.width + x]; };
        EXPECT_EQ(pixel(0, 0), 0);
        EXPECT_EQ(pixel(s.width - 1, 0), 0);
        EXPECT_EQ(pixel(0, s.height - 1), 0);
        EXPECT_EQ(pixel(s.width - 1, s.height - 1), 0);
        EXPECT_NE(pixel(s.width / 2, s.height / 2), 0);
        size_t opaque = s.pixels.size() - std::count(s.pixels.begin(), s.pixels.end(), 0);
        EXPECT_GT(opaque, s.pixels.size() / 3);
    }
}

TEST(DataFiles, FontSheetHasEveryGlyph) {
    Picture p = DecodePcx(DataFile("text.pcx"));
    ASSERT_GE(p.width, 351);
    ASSERT_GE(p.height, 9);
    auto pixel = [&](int x, int y) { return p.pixels[(size_t)y * p.width + x]; };
    for (int x = 0; x < 351; x++) EXPECT_EQ(pixel(x, 0), 0) << "separator row, column " << x;
    for (int g = 0; g < 39; g++) {
        int left = 1 + g * 9;
        EXPECT_EQ(pixel(left - 1, 4), 0) << "separator before glyph " << g;
        int ink = 0;
        for (int r = 1; r <= 8; r++)
            for (int k = 0; k < 8; k++) ink += pixel(left + k, r) != 0;
        EXPECT_GE(ink, 4) << "glyph " << g;
    }
    // Glyphs are told apart by their shapes: no two cells are the same.
    for (int a = 0; a < 39; a++)
        for (int b = a + 1; b < 39; b++) {
            bool same = true;
            for (int r = 1; r <= 8 && same; r++)
                for (int k = 0; k < 8 && same; k++)
                    same = (pixel(1 + a * 9 + k, r) != 0) == (pixel(1 + b * 9 + k, r) != 0);
            EXPECT_FALSE(same) << "glyphs " << a << " and " << b;
        }
}

// The squares' texture must show how far it has turned: a quarter, half or three-quarter turn
// of it changes most of its pixels.
TEST(DataFiles, SquareTextureShowsItsRotation) {
    Picture p = DecodePcx(DataFile("tm.pcx"));
    ASSERT_EQ(p.width, 64);
    ASSERT_GE(p.height, 64);
    auto pixel = [&](int x, int y) { return p.pixels[(size_t)y * 64 + x]; };
    for (int quarter = 1; quarter <= 3; quarter++) {
        int changed = 0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                int rx = x, ry = y;
                for (int q = 0; q < quarter; q++) {
                    int t = rx;
                    rx = 63 - ry;
                    ry = t;
                }
                changed += pixel(x, y) != pixel(rx, ry);
            }
        EXPECT_GT(changed, 64 * 64 / 5) << quarter << " quarter turns";
    }
}

// The library's own loaders read every file as the demos load it, to the same pixels.
TEST(DataFiles, TheLibraryLoadsThemAsTheDemosDo) {
    const char* const pictures[] = {"backt.pcx", "tm.pcx", "sc.pcx", "plane.pcx"};
    int32_t slot = 0;
    for (const char* name : pictures) {
        SCOPED_TRACE(name);
        ASSERT_EQ(LoadPCX(DataFile(name).c_str(), slot), 0);
        Picture p = DecodePcx(DataFile(name));
        ASSERT_EQ(LibraryState.SpriteSize[slot].Width, p.width);
        ASSERT_EQ(LibraryState.SpriteSize[slot].Height, p.height);
        EXPECT_EQ(Bytes(LibraryState.SpriteData[slot],
                        LibraryState.SpriteData[slot] + p.pixels.size()),
                  p.pixels);
        slot++;
    }
    ASSERT_EQ(LoadPCXPalette(DataFile("backt.pcx").c_str(), slot), 0);
    Picture background = DecodePcx(DataFile("backt.pcx"));
    EXPECT_EQ(Bytes(&LibraryState.StoredPalette[0][0], &LibraryState.StoredPalette[0][0] + 768),
              background.palette);
    for (const char* name : {"32.spr", "test.spr"}) {
        SCOPED_TRACE(name);
        Bytes file = ReadFile(DataFile(name));
        ASSERT_EQ(LoadSPR(DataFile(name).c_str(), ++slot), 0);
        EXPECT_EQ(LibraryState.SpriteSize[slot].Width, file[0]);
        EXPECT_EQ(LibraryState.SpriteSize[slot].Height, file[1]);
        EXPECT_EQ(Bytes(LibraryState.SpriteData[slot],
                        LibraryState.SpriteData[slot] + file.size() - 2),
                  Bytes(file.begin() + 2, file.end()));
    }
    ASSERT_EQ(LoadFont(DataFile("text.pcx").c_str(), 0, 8, 8), 0);
    EXPECT_GE(LibraryState.Fonts[0].SheetWidth, 351);
    EXPECT_GE(LibraryState.Fonts[0].SheetHeight, 9);
}

}  // namespace
