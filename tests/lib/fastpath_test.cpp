// The drawers' and loader's fast paths against plain definitions of what they must produce: the
// wholly-inside run-coded path beside the clipped path at every cut amount, wide row copies at
// every width class and alignment, scaled rows copied from the row above, texture spans four
// texels at a time, and the block-buffered PCX reads on whole, cut-short and padded files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "support/picture_bytes.h"

namespace {

using pictures::Bytes;

constexpr uint8_t Marker = 0xEE;
constexpr int32_t W = 320, H = 200;

using pictures::ScreenBytes;
using pictures::WriteFile;

class FastPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ResizeScreen(W, H), 0);
        Clear();
    }
    void TearDown() override { FreeAll(); }
    static void Clear() {
        SetClip(0, 0, W - 1, H - 1);
        memset(LibraryState.VirtualScreen, Marker, W * H);
    }
};

// ---------------------------------------------------------------------------------------------
// Run-coded sprites

// A 40 x 30 sprite with every kind of row: one opaque stretch between margins (the commonest
// shape), stretches touching either edge, several stretches, a wholly transparent row, a wholly
// opaque one, and runs of 1 to 40 pixels. Colour 0 is transparent; the values run through 1..250.
constexpr int SprW = 40, SprH = 30;

uint8_t SprPixel(int c, int r) {
    switch (r % 6) {
        case 0:
            return c >= 3 + r % 5 && c < SprW - 2 - r % 7 ? uint8_t(1 + (c * 7 + r) % 250) : 0;
        case 1:
            return c < 17 + r % 4 ? uint8_t(1 + (c + r * 3) % 250) : 0;
        case 2:
            return c >= 5 + r % 3 ? uint8_t(1 + (c * 5 + r) % 250) : 0;
        case 3:
            return (c / (1 + r % 4)) % 2 == 0 ? uint8_t(1 + (c + r) % 250) : 0;
        case 4:
            return r == 4 ? 0 : uint8_t(1 + (c * 11 + r) % 250);
        default:
            return c == r ? uint8_t(9) : 0;
    }
}

// The SPR coding of a picture: maximal skip and copy runs, an end code after each row.
Bytes EncodeRows(int w, int h, uint8_t (*pixel)(int, int)) {
    Bytes out = {uint8_t(w), uint8_t(h)};
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w;) {
            bool skip = pixel(c, r) == 0;
            int n = 0;
            while (c + n < w && (pixel(c + n, r) == 0) == skip) ++n;
            out.push_back(skip ? 0 : 1);
            out.push_back(uint8_t(n));
            for (int k = 0; !skip && k < n; ++k) out.push_back(pixel(c + k, r));
            c += n;
        }
        out.push_back(2);
    }
    return out;
}

// The screen after drawing the picture at (x, y) within the current clip rectangle.
Bytes Expected(int x, int y, int w, int h, uint8_t (*pixel)(int, int)) {
    Bytes screen(W * H, Marker);
    const ClipRectangle& clip = LibraryState.ClipRect;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int sx = x + c, sy = y + r;
            if (sx < clip.X1 || sx > clip.X2 || sy < clip.Y1 || sy > clip.Y2) continue;
            if (pixel(c, r) != 0) screen[sy * W + sx] = pixel(c, r);
        }
    return screen;
}

TEST_F(FastPathTest, WhollyInsideRunsMatchTheClippedPathAtEveryCut) {
    ASSERT_EQ(LoadSPR(WriteFile("rows.spr", EncodeRows(SprW, SprH, SprPixel)).c_str(), 3), 0);
    const int x = 100, y = 80;
    EXPECT_EQ(DrawSPRSprite(3, x, y), 0);
    EXPECT_EQ(ScreenBytes(), Expected(x, y, SprW, SprH, SprPixel)) << "wholly inside";
    // Every cut of each side, from one column or row up to all but one.
    for (int cut = 1; cut < SprW; ++cut) {
        struct Side {
            const char* name;
            int x1, y1, x2, y2;
        } const sides[] = {{"left", x + cut, 0, W - 1, H - 1},
                           {"right", 0, 0, x + SprW - 1 - cut, H - 1},
                           {"top", 0, y + cut, W - 1, H - 1},
                           {"bottom", 0, 0, W - 1, y + SprH - 1 - cut}};
        for (const Side& s : sides) {
            if ((s.name[0] == 't' || s.name[0] == 'b') && cut >= SprH) continue;
            SCOPED_TRACE(testing::Message() << s.name << " cut " << cut);
            Clear();
            SetClip(s.x1, s.y1, s.x2, s.y2);
            EXPECT_EQ(DrawSPRSprite(3, x, y), 0);
            EXPECT_EQ(ScreenBytes(), Expected(x, y, SprW, SprH, SprPixel));
        }
    }
}

// A program may change a run-coded slot between draws: its stream in place, its block, its size
// fields. Whatever it changed, a draw wholly inside must come out as the first draw of the same
// bytes does in a slot that was never drawn. Row 0 of the sprite is the commonest shape: skip,
// copy, skip, end.
struct SlotChange {
    const char* name;
    void (*apply)(int32_t slot);
};

void PrintTo(const SlotChange& c, std::ostream* os) { *os << c.name; }

uint8_t* Block(int32_t slot) { return LibraryState.SpriteData[slot]; }
size_t RowZeroLength(int32_t slot) { return 7u + Block(slot)[3]; }

// Where row r begins in the slot's stream, found by walking the rows before it.
size_t RowStart(int32_t slot, int r) {
    const uint8_t* b = Block(slot);
    size_t at = 0;
    for (int k = 0; k < r; ++k) {
        while (b[at] != 2) at += 2 + (b[at] == 1 ? b[at + 1] : 0);
        ++at;
    }
    return at;
}

const SlotChange SlotChanges[] = {
    {"pixels_rewritten", [](int32_t s) { memset(Block(s) + 4, 77, Block(s)[3]); }},
    {"copy_run_grown", [](int32_t s) { Block(s)[3] += 1; }},
    {"margin_widened", [](int32_t s) { Block(s)[1] = 30; }},
    {"margins_swapped",
     [](int32_t s) {
         const size_t tail = RowZeroLength(s) - 3;
         std::swap(Block(s)[1], Block(s)[tail + 1]);
     }},
    {"end_code_lost", [](int32_t s) { Block(s)[RowZeroLength(s) - 1] = 9; }},
    {"trailing_skip_made_a_copy", [](int32_t s) { Block(s)[RowZeroLength(s) - 3] = 1; }},
    {"copy_pixel_made_colour_0", [](int32_t s) { Block(s)[4] = 0; }},
    {"pixel_of_a_row_of_several_runs", [](int32_t s) { Block(s)[RowStart(s, 3) + 2 + 1] = 77; }},
    {"run_of_a_row_of_several_runs_moved",
     [](int32_t s) {
         // Row 3 starts with a copy run of 1 (c / 4 even for c < 4: 4 pixels) then a skip.
         uint8_t* row = Block(s) + RowStart(s, 3);
         ASSERT_EQ(row[0], 1);
         row[2 + row[1] + 1] -= 1;  // the skip after it one shorter
     }},
    {"pixel_of_the_last_row", [](int32_t s) { Block(s)[RowStart(s, SprH - 1) + 4] = 61; }},
    {"block_size_halved", [](int32_t s) { LibraryState.SpriteBlockSize[s] /= 2; }},
    {"narrower", [](int32_t s) { LibraryState.SpriteSize[s].Width = 20; }},
    {"taller", [](int32_t s) { LibraryState.SpriteSize[s].Height = SprH + 9; }},
    {"another_block_of_the_same_size",
     [](int32_t s) {
         const size_t size = size_t(LibraryState.SpriteBlockSize[s]);
         uint8_t* other = static_cast<uint8_t*>(malloc(size));
         memcpy(other, Block(s), size);
         std::swap(other[1], other[RowZeroLength(s) - 2]);  // row 0's margins swapped
         free(Block(s));
         LibraryState.SpriteData[s] = other;
     }},
};

class GuidedDrawTest : public FastPathTest, public ::testing::WithParamInterface<SlotChange> {};

TEST_P(GuidedDrawTest, DrawAfterTheProgramChangedTheSlotMatchesAFirstDraw) {
    constexpr int32_t Drawn = 3, Fresh = 4;  // slots whose guides are apart
    const int x = 100, y = 80;
    ASSERT_EQ(LoadSPR(WriteFile("guided.spr", EncodeRows(SprW, SprH, SprPixel)).c_str(), Drawn), 0);
    // The third draw is from the plain form that the first two made.
    for (int k = 0; k < 3; ++k) {
        Clear();
        EXPECT_EQ(DrawSPRSprite(Drawn, x, y), 0);
        EXPECT_EQ(ScreenBytes(), Expected(x, y, SprW, SprH, SprPixel)) << "draw " << k;
    }
    GetParam().apply(Drawn);
    Clear();
    EXPECT_EQ(DrawSPRSprite(Drawn, x, y), 0);
    const Bytes guided = ScreenBytes();

    // The same bytes and fields in a slot never drawn.
    const size_t size = size_t(LibraryState.SpriteBlockSize[Drawn]);
    uint8_t* copy = static_cast<uint8_t*>(malloc(size));
    memcpy(copy, Block(Drawn), size);
    LibraryState.SpriteData[Fresh] = copy;
    LibraryState.SpriteBlockSize[Fresh] = int32_t(size);
    LibraryState.SpriteSize[Fresh] = LibraryState.SpriteSize[Drawn];
    LibraryState.SpriteRunCoded[Fresh] = 1;
    LibraryState.SpriteLoaded[Fresh] = 1;
    Clear();
    EXPECT_EQ(DrawSPRSprite(Fresh, x, y), 0);
    EXPECT_EQ(guided, ScreenBytes());
    // And drawn again, by the guide made from the changed slot.
    Clear();
    EXPECT_EQ(DrawSPRSprite(Drawn, x, y), 0);
    EXPECT_EQ(guided, ScreenBytes()) << "second draw after the change";
}

INSTANTIATE_TEST_SUITE_P(Changes, GuidedDrawTest, ::testing::ValuesIn(SlotChanges),
                         [](const ::testing::TestParamInfo<SlotChange>& info) {
                             return std::string(info.param.name);
                         });

struct Stream {
    const char* name;
    uint8_t w, h;
    Bytes runs;
    std::vector<std::tuple<int, int, uint8_t>> pixels;  // (column, row, value) drawn
};

void PrintTo(const Stream& s, std::ostream* os) { *os << s.name; }

class DamagedRowTest : public FastPathTest, public ::testing::WithParamInterface<Stream> {};

// Rows that look like the commonest shape but are not, drawn wholly inside: each must come out as
// the format's rules cut it (at the sprite's width, at the block's end), never more.
TEST_P(DamagedRowTest, WhollyInsideDrawsOnlyWhatTheRulesAllow) {
    const Stream& s = GetParam();
    Bytes file = {s.w, s.h};
    file.insert(file.end(), s.runs.begin(), s.runs.end());
    ASSERT_EQ(LoadSPR(WriteFile("damaged.spr", file).c_str(), 4), 0);
    EXPECT_EQ(DrawSPRSprite(4, 50, 60), 0);
    Bytes expected(W * H, Marker);
    for (auto [c, r, v] : s.pixels) expected[(60 + r) * W + 50 + c] = v;
    EXPECT_EQ(ScreenBytes(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedRowTest,
    ::testing::Values(
        // Margin and copy run together wider than the sprite: cut at its last column.
        Stream{"margin_plus_run_too_wide",
               4,
               2,
               {0, 2, 1, 3, 7, 8, 9, 0, 1, 2, 0, 1, 1, 1, 5, 2},
               {{2, 0, 7}, {3, 0, 8}, {1, 1, 5}}},
        // A skip run after the copy run that is not followed by the end code.
        Stream{"skip_then_copy_again",
               6,
               1,
               {0, 1, 1, 2, 4, 5, 0, 1, 1, 1, 6, 2},
               {{1, 0, 4}, {2, 0, 5}, {4, 0, 6}}},
        // A skip run after the copy run followed by a code that is not a code.
        Stream{"skip_then_other_code",
               6,
               1,
               {0, 1, 1, 2, 4, 5, 0, 1, 9, 1, 1, 6, 2},
               {{1, 0, 4}, {2, 0, 5}, {4, 0, 6}}},
        // The block ends inside the shape's trailing skip run.
        Stream{"block_ends_in_the_last_skip", 6, 2, {0, 1, 1, 2, 4, 5, 0}, {{1, 0, 4}, {2, 0, 5}}},
        // The block ends inside the copy run: nothing of that run is drawn.
        Stream{"block_ends_in_the_copy_run", 6, 2, {0, 1, 1, 4, 4, 5}, {}},
        // A zero-length copy run in the middle of the shape.
        Stream{"empty_copy_run", 5, 1, {0, 1, 1, 0, 0, 2, 1, 1, 3, 2}, {{3, 0, 3}}}),
    [](const ::testing::TestParamInfo<Stream>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Sprites with holes through both transparent drawers, against a plain reference drawer: odd
// widths, holes at the starts and ends of rows, runs cut by every edge of the clip rectangle,
// with the wide pieces and without, and DrawSPRSprite drawn four times (the walk that notes the
// rows, the walk that copies the block, the draw that makes the plain form and one from it).

// Pixel (c, r) of a w x h sprite with holes. Row kinds by r % 6: holes at the start and end and
// between runs; holes between runs only; a hole at the start only; one at the end only; wholly
// transparent; wholly opaque. Holes are 1 to 9 pixels, runs 1 to 40; colours run through 1..250.
uint8_t HoledPixel(int w, int c, int r) {
    const uint8_t colour = uint8_t(1 + (c * 13 + r * 7) % 250);
    const bool between = (c + r) % (3 + (r * 7) % 41) < 1 + r % 9;
    switch (r % 6) {
        case 0:
            return c < 1 + r % 5 || c >= w - 1 - r % 3 || between ? 0 : colour;
        case 1:
            return between ? 0 : colour;
        case 2:
            return c < 2 + r % 7 ? 0 : colour;
        case 3:
            return c >= w - 3 - r % 4 ? 0 : colour;
        case 4:
            return 0;
        default:
            return colour;
    }
}

Bytes HoledPicture(int w, int h) {
    Bytes p(size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) p[size_t(r) * w + c] = HoledPixel(w, c, r);
    return p;
}

Bytes EncodePicture(int w, int h, const Bytes& p) {
    Bytes out = {uint8_t(w), uint8_t(h)};
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w;) {
            const bool skip = p[size_t(r) * w + c] == 0;
            int n = 0;
            while (c + n < w && (p[size_t(r) * w + c + n] == 0) == skip) ++n;
            out.push_back(skip ? 0 : 1);
            out.push_back(uint8_t(n));
            for (int k = 0; !skip && k < n; ++k) out.push_back(p[size_t(r) * w + c + k]);
            c += n;
        }
        out.push_back(2);
    }
    return out;
}

// The reference: every non-zero pixel inside the clip rectangle, one at a time.
Bytes ReferenceDraw(const Bytes& p, int w, int h, int x, int y) {
    Bytes screen(W * H, Marker);
    const ClipRectangle& clip = LibraryState.ClipRect;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int sx = x + c, sy = y + r;
            const uint8_t v = p[size_t(r) * w + c];
            if (v != 0 && sx >= clip.X1 && sx <= clip.X2 && sy >= clip.Y1 && sy <= clip.Y2)
                screen[sy * W + sx] = v;
        }
    return screen;
}

void PutPlainSlot(int32_t slot, int w, int h, const Bytes& p) {
    uint8_t* block = static_cast<uint8_t*>(malloc(p.size()));
    memcpy(block, p.data(), p.size());
    LibraryState.SpriteData[slot] = block;
    LibraryState.SpriteSize[slot] = {w, h};
    LibraryState.SpriteRunCoded[slot] = 0;
    LibraryState.SpriteLoaded[slot] = 1;
}

TEST_F(FastPathTest, HoledSpritesMatchThePlainReferenceAtEveryEdgeAndWidth) {
    constexpr int32_t Plain = 10, Runs = 11;
    struct Clip {
        int x1, y1, x2, y2;
    } const clips[] = {{0, 0, W - 1, H - 1}, {13, 9, W - 14, H - 8}};
    // 255 x 70 is larger than a plain form may be: it is walked at every draw.
    const std::pair<int, int> sizes[] = {{1, 7},   {2, 7},   {3, 12},  {7, 12},  {8, 12},  {15, 12},
                                         {16, 12}, {17, 12}, {31, 12}, {32, 12}, {33, 12}, {47, 12},
                                         {63, 13}, {64, 12}, {65, 12}, {100, 9}, {127, 8}, {128, 8},
                                         {129, 8}, {200, 7}, {255, 7}, {255, 70}};
    for (auto [w, h] : sizes) {
        const Bytes picture = HoledPicture(w, h);
        PutPlainSlot(Plain, w, h, picture);
        ASSERT_EQ(LoadSPR(WriteFile("holed.spr", EncodePicture(w, h, picture)).c_str(), Runs), 0);
        for (const Clip& k : clips) {
            SetClip(k.x1, k.y1, k.x2, k.y2);
            // Inside, across each edge by one pixel, by about a third and by all but one, and
            // across two edges at once.
            std::vector<std::pair<int, int>> places = {{50, 40}};
            for (int cut : {1, std::max(1, w / 3), std::max(1, w - 1)}) {
                places.push_back({k.x1 - cut, 40});
                places.push_back({k.x2 + 1 - w + cut, 40});
            }
            for (int cut : {1, std::max(1, h / 2), std::max(1, h - 1)}) {
                places.push_back({50, k.y1 - cut});
                places.push_back({50, k.y2 + 1 - h + cut});
            }
            places.push_back({k.x1 - w / 2, k.y1 - h / 2});
            places.push_back({k.x2 + 1 - w / 2, k.y2 + 1 - h / 2});
            for (auto [x, y] : places) {
                SCOPED_TRACE(testing::Message() << w << " x " << h << " at " << x << "," << y
                                                << " clip " << k.x1 << "," << k.y1);
                const Bytes expected = ReferenceDraw(picture, w, h, x, y);
                for (int narrow : {0, 1}) {
                    LibraryState.NarrowRowsOnly = narrow;
                    memset(LibraryState.VirtualScreen, Marker, W * H);
                    DrawSprite(Plain, x, y);
                    ASSERT_EQ(ScreenBytes(), expected) << "DrawSprite, narrow " << narrow;
                    for (int draw = 0; draw < 4; ++draw) {
                        memset(LibraryState.VirtualScreen, Marker, W * H);
                        DrawSPRSprite(Runs, x, y);
                        ASSERT_EQ(ScreenBytes(), expected)
                            << "DrawSPRSprite draw " << draw << ", narrow " << narrow;
                    }
                }
                LibraryState.NarrowRowsOnly = 0;
            }
        }
        free(LibraryState.SpriteData[Plain]);
        LibraryState.SpriteData[Plain] = nullptr;
        LibraryState.SpriteLoaded[Plain] = 0;
    }
}

// Two slots that share a guide entry, drawn in turns and each changed in place between draws:
// every draw shows the slot as it now is.
TEST_F(FastPathTest, SlotsSharingAGuideEntryDrawAsTheyNowAre) {
    constexpr int32_t A = 5, B = 5 + RunGuideEntries;
    constexpr int w = 33, h = 14;
    Bytes pictures[2] = {HoledPicture(w, h), HoledPicture(w, h)};
    for (uint8_t& v : pictures[1])
        if (v != 0) v = uint8_t(251 - v);
    ASSERT_EQ(LoadSPR(WriteFile("a.spr", EncodePicture(w, h, pictures[0])).c_str(), A), 0);
    ASSERT_EQ(LoadSPR(WriteFile("b.spr", EncodePicture(w, h, pictures[1])).c_str(), B), 0);
    const int32_t slots[2] = {A, B};
    for (int round = 0; round < 16; ++round) {
        // A, A, A, A, B, B, B, B, A, ...: each changed before the fourth draw of its turn (its
        // plain form made at the third) and before the first draw of a later turn.
        const int k = (round / 4) % 2;
        if (round % 4 == 3 || (round >= 4 && round % 4 == 0)) {
            // Each copy run's first pixel takes a new colour, in the stream and the picture.
            uint8_t* stream = LibraryState.SpriteData[slots[k]];
            size_t at = 0;
            for (int r = 0; r < h; ++r) {
                int col = 0;
                while (stream[at] != 2) {
                    const int n = stream[at + 1];
                    if (stream[at] == 1 && n > 0) {
                        stream[at + 2] = uint8_t(1 + (round * 31 + r) % 250);
                        pictures[k][size_t(r) * w + col] = stream[at + 2];
                    }
                    col += n;
                    at += 2 + (stream[at] == 1 ? n : 0);
                }
                ++at;
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        Clear();
        EXPECT_EQ(DrawSPRSprite(slots[k], 60, 50), 0);
        EXPECT_EQ(ScreenBytes(), ReferenceDraw(pictures[k], w, h, 60, 50));
    }
}

// ---------------------------------------------------------------------------------------------
// Opaque rows: every width class of the wide copies, at every alignment, with nothing written
// beside the row.

TEST_F(FastPathTest, OpaqueRowsOfEveryWidthLandExactlyAtEveryAlignment) {
    constexpr int Rows = 3;
    for (int w = 1; w <= 80; ++w) {
        Bytes pixels(w * Rows);
        for (int i = 0; i < w * Rows; ++i) pixels[i] = uint8_t(i % 7 == 3 ? 0 : 1 + i % 250);
        uint8_t* block = static_cast<uint8_t*>(malloc(pixels.size()));
        ASSERT_NE(block, nullptr);
        memcpy(block, pixels.data(), pixels.size());
        LibraryState.SpriteData[6] = block;
        LibraryState.SpriteSize[6] = {w, Rows};
        LibraryState.SpriteRunCoded[6] = 0;
        LibraryState.SpriteLoaded[6] = 1;
        for (int x = 5; x < 5 + 16; ++x) {
            SCOPED_TRACE(testing::Message() << "width " << w << " at x " << x);
            Clear();
            EXPECT_EQ(DrawSpriteOpaque(6, x, 7), 0);
            Bytes expected(W * H, Marker);
            for (int r = 0; r < Rows; ++r)
                for (int c = 0; c < w; ++c) expected[(7 + r) * W + x + c] = pixels[r * w + c];
            ASSERT_EQ(ScreenBytes(), expected);
        }
        // The display copy takes the same rows, 320 bytes apart.
        uint8_t* vga = LibraryState.DisplayMemory;
        memset(vga, Marker, 64000);
        DrawSpriteToVGA(6, 3, 2);
        for (int r = 0; r < Rows; ++r) {
            ASSERT_EQ(vga[(2 + r) * 320 + 2], Marker) << "width " << w;
            ASSERT_EQ(memcmp(vga + (2 + r) * 320 + 3, pixels.data() + r * w, w), 0) << w;
            ASSERT_EQ(vga[(2 + r) * 320 + 3 + w], Marker) << "width " << w;
        }
        FreeAll();
        ASSERT_EQ(ResizeScreen(W, H), 0);
    }
}

// Transparent rows: every width, with transparent stretches of 16 and more (passed over), bytes
// with the top bit set and lone zeros among colours, in the wide and the word-sized pieces.
TEST_F(FastPathTest, TransparentRowsOfEveryWidthKeepTheScreenUnderEveryZero) {
    constexpr int Rows = 3;
    for (int w = 1; w <= 80; ++w) {
        Bytes pixels(w * Rows);
        for (int i = 0; i < w * Rows; ++i) {
            const int c = i % w, r = i / w;
            const bool hole = (c >= 16 && c < 34 && r != 1) || (c * 5 + r) % 7 == 2;
            pixels[i] = hole ? 0 : uint8_t(r == 2 ? 0x80 + (c % 128) : 1 + (i * 11) % 250);
        }
        uint8_t* block = static_cast<uint8_t*>(malloc(pixels.size()));
        ASSERT_NE(block, nullptr);
        memcpy(block, pixels.data(), pixels.size());
        LibraryState.SpriteData[6] = block;
        LibraryState.SpriteSize[6] = {w, Rows};
        LibraryState.SpriteRunCoded[6] = 0;
        LibraryState.SpriteLoaded[6] = 1;
        for (int x = 5; x < 5 + 9; ++x) {
            SCOPED_TRACE(testing::Message() << "width " << w << " at x " << x);
            Clear();
            EXPECT_EQ(DrawSprite(6, x, 7), 0);
            Bytes expected(W * H, Marker);
            for (int r = 0; r < Rows; ++r)
                for (int c = 0; c < w; ++c)
                    if (pixels[r * w + c] != 0) expected[(7 + r) * W + x + c] = pixels[r * w + c];
            ASSERT_EQ(ScreenBytes(), expected);
        }
        FreeAll();
        ASSERT_EQ(ResizeScreen(W, H), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Scaled opaque rows: target pixel (c, r) is source pixel ((c x hs) >> 9, (r x vs) >> 9), also
// where a row is copied from the one above and where the eight-pixel stores end.

constexpr int PicW = 23, PicH = 9;

void LoadPicture(int32_t slot) {
    uint8_t* block = static_cast<uint8_t*>(malloc(PicW * PicH));
    for (int i = 0; i < PicW * PicH; ++i) block[i] = uint8_t(1 + (i * 37) % 251);
    LibraryState.SpriteData[slot] = block;
    LibraryState.SpriteSize[slot] = {PicW, PicH};
    LibraryState.SpriteRunCoded[slot] = 0;
    LibraryState.SpriteLoaded[slot] = 1;
}

TEST_F(FastPathTest, StretchedRowsSampleTheirSourceRowsAtEverySize) {
    LoadPicture(8);
    const uint8_t* source = LibraryState.SpriteData[8];
    for (int tw : {1, 7, 8, 9, 15, 16, 17, 23, 46, 61, 100})
        for (int th : {1, 5, 9, 18, 31}) {
            for (bool clipped : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << tw << " x " << th << (clipped ? " clipped" : ""));
                Clear();
                const int x = 30, y = 40;
                if (clipped) SetClip(x + 3, y + 2, W - 1, H - 1);
                const int32_t hs = int32_t(double(PicW) / tw * 512.0);
                const int32_t vs = int32_t(double(PicH) / th * 512.0);
                const uint8_t result = StretchSpriteOpaque(8, x, y, tw, th);
                Bytes expected(W * H, Marker);
                const ClipRectangle& clip = LibraryState.ClipRect;
                bool any = false;
                for (int r = 0; r < th; ++r)
                    for (int c = 0; c < tw; ++c) {
                        if (x + c < clip.X1 || y + r < clip.Y1) continue;
                        any = true;
                        expected[(y + r) * W + x + c] =
                            source[((r * vs) >> 9) * PicW + ((c * hs) >> 9)];
                    }
                EXPECT_EQ(result, any ? 0 : 1);
                EXPECT_EQ(ScreenBytes(), expected);
            }
        }
}

// ---------------------------------------------------------------------------------------------
// Texture spans: the opaque fill, four texels at a time, against the transparent fill (texel by
// texel) of a texture without colour 0, which must give the same pixels.

TEST_F(FastPathTest, OpaqueTextureSpansMatchTheTexelByTexelFill) {
    Bytes texture(64 * 64);
    for (int i = 0; i < 64 * 64; ++i) texture[i] = uint8_t(1 + (i * 13 + i / 64) % 250);
    const TexturePoint corners[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
    const PolyPoint quads[][4] = {
        {{120, 20}, {190, 45}, {160, 110}, {95, 80}},    // turned
        {{10, 10}, {73, 10}, {73, 73}, {10, 73}},        // square, spans of 64
        {{200, 30}, {207, 31}, {205, 150}, {199, 149}},  // narrow: spans of 1 to 9
        {{-20, 60}, {60, 70}, {50, 130}, {-30, 120}},    // cut at the left edge
    };
    for (const auto& quad : quads) {
        SCOPED_TRACE(testing::Message() << quad[0].X << "," << quad[0].Y);
        Clear();
        TextureQuad(quad, corners, texture.data());
        Bytes opaque = ScreenBytes();
        Clear();
        TextureQuadTransparent(quad, corners, texture.data());
        EXPECT_EQ(opaque, ScreenBytes());
        EXPECT_NE(opaque, Bytes(W * H, Marker));
    }
}

// ---------------------------------------------------------------------------------------------
// PCX reads, a block at a time: the same pixels as the format's one-byte-at-a-time definition on
// whole files, files cut at every length and files with bytes after the pixel data.

void Word(Bytes& b, size_t at, int v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// A picture of literals, runs of 2 to 63 and literals of 192 and up coded as runs of 1.
Bytes PcxFile(int w, int h, int bytesPerLine) {
    Bytes f(128, 0);
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    Word(f, 8, w - 1);
    Word(f, 10, h - 1);
    Word(f, 66, bytesPerLine);
    for (int r = 0; r < h; ++r) {
        int c = 0;
        while (c < bytesPerLine) {
            int kind = (c + r) % 5;
            if (kind == 0) {
                int n = 2 + (c * 7 + r) % (r % 3 == 0 ? 62 : 5);
                f.push_back(uint8_t(192 + n));
                f.push_back(uint8_t((c + r * 3) % 256));
                c += n;
            } else if (kind == 1) {
                f.push_back(193);
                f.push_back(uint8_t(192 + (c + r) % 64));
                c += 1;
            } else {
                f.push_back(uint8_t((c * 3 + r) % 192));
                c += 1;
            }
        }
    }
    return f;
}

// The format's decoder, byte by byte: past the end every byte reads as 255.
Bytes Decode(const Bytes& file, int w, int h, int bytesPerLine, size_t* used) {
    Bytes picture(size_t(w) * h, 0);
    size_t at = 128;
    auto next = [&]() -> int { return at < file.size() ? file[at++] : (at++, 255); };
    for (int r = 0; r < h; ++r) {
        int produced = 0;
        do {
            int code = next(), count = 1, value = code;
            if (code >= 192) count = code - 192, value = next();
            for (int k = 0; k < count; ++k, ++produced)
                if (produced < w) picture[size_t(r) * w + produced] = uint8_t(value);
        } while (produced < bytesPerLine);
    }
    *used = at < file.size() ? at : file.size();
    return picture;
}

TEST_F(FastPathTest, PictureReadsMatchTheByteByByteDecoderWholeAndCutShort) {
    struct {
        int w, h, perLine;
    } const shapes[] = {{320, 200, 320}, {37, 300, 38}, {64, 200, 60}};
    for (const auto& shape : shapes) {
        const Bytes whole = PcxFile(shape.w, shape.h, shape.perLine);
        ASSERT_GT(whole.size(), 5000u);  // more than one block of reads
        std::vector<size_t> lengths;
        for (size_t n = 128; n < whole.size(); n += 97) lengths.push_back(n);
        for (size_t n : {size_t(128 + 4095), size_t(128 + 4096), size_t(128 + 4097), whole.size()})
            lengths.push_back(n);
        for (size_t n : lengths) {
            SCOPED_TRACE(testing::Message() << shape.w << "x" << shape.h << " cut at " << n);
            Bytes file(whole.begin(), whole.begin() + long(n));
            size_t used = 0;
            Bytes expected = Decode(file, shape.w, shape.h, shape.perLine, &used);
            ASSERT_EQ(LoadPCX(WriteFile("cut.pcx", file).c_str(), 9), 0);
            ASSERT_EQ(LibraryState.SpriteSize[9].Width, shape.w);
            const uint8_t* data = LibraryState.SpriteData[9];
            ASSERT_EQ(Bytes(data, data + expected.size()), expected);
        }
    }
}

// The decoder leaves the stream just after the last byte it used, as single reads would, so a
// caller can go on reading what follows the pixel data.
TEST_F(FastPathTest, DecoderLeavesTheFileJustAfterThePixelData) {
    for (int h : {1, 3, 40, 150}) {
        SCOPED_TRACE(h);
        Bytes file = PcxFile(50, h, 50);
        size_t used = 0;
        Bytes expected = Decode(file, 50, h, 50, &used);
        ASSERT_EQ(used, file.size());
        const Bytes trailer = {12, 1, 2, 3, 4, 5, 6, 7};
        file.insert(file.end(), trailer.begin(), trailer.end());
        for (int i = 0; i < 6000; ++i) file.push_back(uint8_t(i));
        FILE* f = fopen(WriteFile("trailer.pcx", file).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseek(f, 128, SEEK_SET), 0);
        Bytes picture(50 * h, Marker);
        DecodePCXToBuffer(f, 50, h, picture.data(), 50);
        EXPECT_EQ(picture, expected);
        EXPECT_EQ(ftell(f), long(used));
        for (uint8_t b : trailer) EXPECT_EQ(fgetc(f), b);
        EXPECT_EQ(feof(f), 0);
        fclose(f);
    }
}

}  // namespace
