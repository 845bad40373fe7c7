// Sprite blits: the three clipped drawers against the clip rectangle on every side, run-coded
// streams that break the format, refused slots, and the straight-to-VGA blit.
#include <climits>
#include <ostream>

#include "support/picture_files.h"

namespace {

using pictures::Bytes;
using pictures::ScreenBytes;
using pictures::WriteFile;

constexpr int SpriteW = 20;
constexpr int SpriteH = 12;
constexpr int32_t Plain = 1;
constexpr int32_t Runs = 2;

// Pixel (c, r): stretches of colour 0 of several lengths among non-zero colours.
uint8_t SpritePixel(int c, int r) {
    if ((c * 3 + r * 5) % 7 == 0 || (r % 4 == 1 && c >= 6 && c < 13)) return 0;
    return static_cast<uint8_t>(1 + (c + r * SpriteW) % 250);
}

Bytes SpritePixels() {
    Bytes p;
    for (int r = 0; r < SpriteH; ++r)
        for (int c = 0; c < SpriteW; ++c) p.push_back(SpritePixel(c, r));
    return p;
}

class BlitTest : public pictures::PicturesTest {
protected:
    void SetUp() override {
        PicturesTest::SetUp();
        ASSERT_EQ(LoadPCX(WriteFile("sprite.pcx",
                                    pictures::EncodePcx(SpriteW, SpriteH, SpritePixels()))
                              .c_str(),
                          Plain),
                  0);
        ASSERT_EQ(LoadSPR(WriteFile("sprite.spr",
                                    pictures::EncodeSpr(SpriteW, SpriteH, SpritePixels()))
                              .c_str(),
                          Runs),
                  0);
    }

    static void Clear() { memset(LibraryState.VirtualScreen, Marker, 320 * 200); }

    // The screen after drawing the test sprite at (x, y): only pixels inside the clip rectangle
    // change, to the sprite's pixel (opaque) or to its non-zero pixels (transparent).
    static Bytes Expected(int32_t x, int32_t y, bool opaque) {
        Bytes screen(320 * 200, Marker);
        const ClipRectangle& clip = LibraryState.ClipRect;
        for (int r = 0; r < SpriteH; ++r)
            for (int c = 0; c < SpriteW; ++c) {
                int64_t sx = int64_t{x} + c, sy = int64_t{y} + r;
                if (sx < clip.X1 || sx > clip.X2 || sy < clip.Y1 || sy > clip.Y2) continue;
                uint8_t p = SpritePixel(c, r);
                if (opaque || p != 0) screen[sy * 320 + sx] = p;
            }
        return screen;
    }

    // A run-coded slot straight from its stream bytes (after the two size bytes).
    static void LoadRuns(int32_t slot, uint8_t w, uint8_t h, const Bytes& stream) {
        Bytes file{w, h};
        file.insert(file.end(), stream.begin(), stream.end());
        ASSERT_EQ(LoadSPR(WriteFile("hostile.spr", file).c_str(), slot), 0);
    }

    // Marker everywhere except the listed pixels.
    static Bytes With(std::initializer_list<std::tuple<int, int, uint8_t>> pixels) {
        Bytes screen(320 * 200, Marker);
        for (auto [x, y, v] : pixels) screen[y * 320 + x] = v;
        return screen;
    }
};

struct Placement {
    const char* name;
    int32_t x1, y1, x2, y2;  // clip rectangle
    int32_t x, y;            // sprite position
    uint8_t result;
};
// ctest and failure messages name the case by what it is, not by its raw bytes.
void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.name << ": sprite at (" << p.x << ", " << p.y << "), clip (" << p.x1 << ", " << p.y1
        << ")-(" << p.x2 << ", " << p.y2 << ")";
}

class BlitPlacementTest : public BlitTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(BlitPlacementTest, OnlyTheClippedPartIsDrawn) {
    const Placement& p = GetParam();
    SetClip(p.x1, p.y1, p.x2, p.y2);
    {
        SCOPED_TRACE("DrawSprite");
        Clear();
        EXPECT_EQ(DrawSprite(Plain, p.x, p.y), p.result);
        EXPECT_EQ(ScreenBytes(), Expected(p.x, p.y, false));
    }
    {
        SCOPED_TRACE("DrawSpriteOpaque");
        Clear();
        EXPECT_EQ(DrawSpriteOpaque(Plain, p.x, p.y), p.result);
        EXPECT_EQ(ScreenBytes(), Expected(p.x, p.y, true));
    }
    {
        SCOPED_TRACE("DrawSPRSprite");
        Clear();
        EXPECT_EQ(DrawSPRSprite(Runs, p.x, p.y), p.result);
        EXPECT_EQ(ScreenBytes(), Expected(p.x, p.y, false));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clip, BlitPlacementTest,
    ::testing::Values(Placement{"inside", 30, 20, 289, 179, 100, 50, 0},
                      Placement{"touching_right_and_bottom", 30, 20, 289, 179, 289 - SpriteW + 1,
                                179 - SpriteH + 1, 0},
                      Placement{"touching_left_and_top", 30, 20, 289, 179, 30, 20, 0},
                      Placement{"left", 30, 20, 289, 179, 23, 50, 0},
                      Placement{"right", 30, 20, 289, 179, 280, 50, 0},
                      Placement{"top", 30, 20, 289, 179, 100, 15, 0},
                      Placement{"bottom", 30, 20, 289, 179, 100, 175, 0},
                      Placement{"top_left", 30, 20, 289, 179, 13, 10, 0},
                      Placement{"bottom_right", 30, 20, 289, 179, 285, 170, 0},
                      Placement{"one_column_left", 30, 20, 289, 179, 30 - SpriteW + 1, 60, 0},
                      Placement{"one_row_bottom", 30, 20, 289, 179, 60, 179, 0},
                      // Narrower and lower than the sprite: cut on all four sides at once.
                      Placement{"all_four_sides", 104, 53, 111, 57, 100, 50, 0},
                      Placement{"whole_screen_corner", 0, 0, 319, 199, -5, -3, 0},
                      Placement{"ends_on_left_edge", 30, 20, 289, 179, 30 - SpriteW, 50, 1},
                      Placement{"beyond_right_edge", 30, 20, 289, 179, 290, 50, 1},
                      Placement{"ends_on_top_edge", 30, 20, 289, 179, 100, 20 - SpriteH, 1},
                      Placement{"beyond_bottom_edge", 30, 20, 289, 179, 100, 180, 1},
                      Placement{"far_away", 30, 20, 289, 179, -100000, 1000000, 1},
                      // Empty and inverted rectangles draw nothing.
                      Placement{"inverted", 120, 60, 100, 50, 100, 50, 1},
                      Placement{"inverted_rows", 100, 60, 130, 50, 100, 50, 1}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

TEST_F(BlitTest, ZeroBytesAreCopiedOnlyByTheOpaqueAndRunCopies) {
    // A copy run holding a 0 writes it; DrawSprite never writes a 0.
    LoadRuns(3, 3, 1, {1, 3, 5, 0, 6, 2});
    EXPECT_EQ(DrawSPRSprite(3, 10, 10), 0);
    EXPECT_EQ(ScreenBytes(), With({{10, 10, 5}, {11, 10, 0}, {12, 10, 6}}));
    Clear();
    ASSERT_EQ(LoadPCX(WriteFile("zeros.pcx", pictures::PcxFile(2, 0, 4, {0, 9, 0, 0})).c_str(), 4),
              0);
    EXPECT_EQ(DrawSprite(4, 10, 10), 0);
    EXPECT_EQ(ScreenBytes(), With({{11, 10, 9}}));
}

TEST_F(BlitTest, RunCutAtTheClipEdgesTakesTheMatchingBytes) {
    // One copy run of 8 over columns 0 to 7, then a skip run and a copy run of 2.
    LoadRuns(3, 12, 1, {1, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0, 2, 1, 2, 9, 10, 2});
    SetClip(13, 0, 17, 199);  // sprite columns 3 to 7 visible
    EXPECT_EQ(DrawSPRSprite(3, 10, 5), 0);
    EXPECT_EQ(ScreenBytes(), With({{13, 5, 4}, {14, 5, 5}, {15, 5, 6}, {16, 5, 7}, {17, 5, 8}}));
    Clear();
    SetClip(15, 0, 21, 199);  // columns 5 to 11: the run's tail, the skip, the last run whole
    EXPECT_EQ(DrawSPRSprite(3, 10, 5), 0);
    EXPECT_EQ(ScreenBytes(), With({{15, 5, 6}, {16, 5, 7}, {17, 5, 8}, {20, 5, 9}, {21, 5, 10}}));
}

TEST_F(BlitTest, CopyRunsOfEveryLengthLandWhole) {
    for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 254, 255}) {
        SCOPED_TRACE(n);
        Bytes stream{0, 3, 1, static_cast<uint8_t>(n)};
        for (int i = 0; i < n; ++i) stream.push_back(static_cast<uint8_t>(1 + i % 200));
        stream.push_back(2);
        LoadRuns(6, static_cast<uint8_t>(n + 3 > 255 ? 255 : n + 3), 1, stream);
        int w = LibraryState.SpriteSize[6].Width;
        // Whole, then with the run's first and last columns cut off by the clip rectangle.
        for (int cut : {0, 1}) {
            SetClip(10 + 3 + cut, 0, 10 + 3 + n - 1 - cut, 199);
            Clear();
            EXPECT_EQ(DrawSPRSprite(6, 10, 4), n - 2 * cut > 0 ? 0 : 1);
            Bytes expected(320 * 200, Marker);
            for (int i = cut; i < n - cut && 3 + i < w; ++i)
                expected[4 * 320 + 13 + i] = static_cast<uint8_t>(1 + i % 200);
            EXPECT_EQ(ScreenBytes(), expected) << "cut " << cut;
        }
    }
}

struct HostileStream {
    const char* name;
    uint8_t w, h;
    Bytes stream;
    std::vector<std::tuple<int, int, uint8_t>> pixels;  // sprite (column, row, value) expected
};
void PrintTo(const HostileStream& s, std::ostream* os) {
    *os << s.name << ": " << int(s.w) << " x " << int(s.h) << ", " << s.stream.size() << " bytes";
}

class HostileStreamTest : public BlitTest, public ::testing::WithParamInterface<HostileStream> {};

// Drawn inside the clip rectangle and hanging over each of its edges: never a byte read past the
// block (AddressSanitizer watches the block's end), never a pixel written outside the sprite's
// rectangle cut by the clip rectangle.
TEST_P(HostileStreamTest, DrawsOnlyWhatTheBlockHoldsInsideTheClip) {
    const HostileStream& s = GetParam();
    LoadRuns(5, s.w, s.h, s.stream);
    struct {
        int32_t x, y;
    } const places[] = {{40, 40}, {36, 40},       {56 - s.w, 40}, {54, 40},
                        {40, 37}, {40, 60 - s.h}, {40, 57}};
    for (const auto& at : places) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        SetClip(38, 39, 55, 59);
        Clear();
        bool outside = at.x + s.w <= 38 || at.x > 55 || at.y + s.h <= 39 || at.y > 59;
        EXPECT_EQ(DrawSPRSprite(5, at.x, at.y), outside ? 1 : 0);
        Bytes expected(320 * 200, Marker);
        for (auto [c, r, v] : s.pixels) {
            int x = at.x + c, y = at.y + r;
            if (x >= 38 && x <= 55 && y >= 39 && y <= 59) expected[y * 320 + x] = v;
        }
        EXPECT_EQ(ScreenBytes(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, HostileStreamTest,
    ::testing::Values(
        HostileStream{"too_few_rows",
                      3,
                      6,
                      {1, 3, 1, 2, 3, 2, 0, 1, 1, 2, 4, 5, 2},
                      {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {1, 1, 4}, {2, 1, 5}}},
        // Runs covering more than the width are cut at it; the next row starts below the first.
        HostileStream{"overrun_width",
                      4,
                      2,
                      {1, 6, 1, 2, 3, 4, 5, 6, 2, 0, 250, 1, 2, 7, 8, 2, 1, 1, 9, 2},
                      {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}}},
        // Runs covering fewer: the next row still starts at column 0.
        HostileStream{
            "short_rows", 4, 2, {1, 1, 1, 2, 1, 2, 6, 7, 2}, {{0, 0, 1}, {0, 1, 6}, {1, 1, 7}}},
        HostileStream{
            "cut_in_a_copy_run", 4, 3, {1, 2, 1, 2, 2, 1, 200, 3, 4}, {{0, 0, 1}, {1, 0, 2}}},
        HostileStream{"cut_after_a_copy_code", 4, 3, {1, 2, 1, 2, 2, 1}, {{0, 0, 1}, {1, 0, 2}}},
        HostileStream{"cut_after_a_skip_code", 4, 3, {0, 1, 1, 1, 3, 2, 0}, {{1, 0, 3}}},
        HostileStream{"no_end_codes", 2, 3, {1, 2, 1, 2, 1, 2, 3, 4}, {{0, 0, 1}, {1, 0, 2}}},
        HostileStream{"other_codes_passed_over",
                      4,
                      1,
                      {7, 1, 2, 1, 2, 3, 255, 1, 1, 3, 2},
                      {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}}},
        HostileStream{"empty_stream", 5, 5, {}, {}}),
    [](const ::testing::TestParamInfo<HostileStream>& info) {
        return std::string(info.param.name);
    });

TEST_F(BlitTest, RowsAboveTheClipAreWalkedEvenWhenBroken) {
    // Row 0 overruns the width, row 1 is short; with two rows cut at the top, row 2 is drawn
    // at y + 2.
    LoadRuns(5, 3, 3, {1, 5, 1, 1, 1, 1, 1, 0, 250, 2, 1, 1, 2, 2, 1, 3, 7, 8, 9, 2});
    SetClip(0, 12, 319, 199);
    EXPECT_EQ(DrawSPRSprite(5, 10, 10), 0);
    EXPECT_EQ(ScreenBytes(), With({{10, 12, 7}, {11, 12, 8}, {12, 12, 9}}));
}

TEST_F(BlitTest, SlotsOutsideTheTableOrOfTheOtherKindAreRefused) {
    for (int32_t slot : {-1, 300, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(DrawSprite(slot, 10, 10), 1);
        EXPECT_EQ(DrawSpriteOpaque(slot, 10, 10), 1);
        EXPECT_EQ(DrawSPRSprite(slot, 10, 10), 1);
        DrawSpriteToVGA(slot, 10, 10);
    }
    EXPECT_EQ(DrawSprite(Runs, 10, 10), 1);
    EXPECT_EQ(DrawSpriteOpaque(Runs, 10, 10), 1);
    EXPECT_EQ(DrawSPRSprite(Plain, 10, 10), 1);
    DrawSpriteToVGA(Runs, 10, 10);
    EXPECT_EQ(ScreenBytes(), Bytes(320 * 200, Marker));
    const uint8_t* vga = LibraryState.DisplayMemory;
    EXPECT_EQ(Bytes(vga, vga + 64000), Bytes(64000, 0));
}

TEST_F(BlitTest, ToVGAWritesDisplayRowsOf320WhateverTheScreen) {
    ASSERT_EQ(ResizeScreen(640, 480), 0);
    SetClip(300, 300, 310, 310);
    uint8_t* vga = LibraryState.DisplayMemory;
    ASSERT_EQ(vga, LinearPointer(0xA0000));
    memset(vga, 0xAB, 64000);
    DrawSpriteToVGA(Plain, 0, 0);
    DrawSpriteToVGA(Plain, 320 - SpriteW, 200 - SpriteH);
    Bytes expected(64000, 0xAB);
    for (int r = 0; r < SpriteH; ++r)
        for (int c = 0; c < SpriteW; ++c) {
            expected[r * 320 + c] = SpritePixel(c, r);
            expected[(200 - SpriteH + r) * 320 + 320 - SpriteW + c] = SpritePixel(c, r);
        }
    EXPECT_EQ(Bytes(vga, vga + 64000), expected);
}

TEST_F(BlitTest, ToVGADrawsNothingThatDoesNotFitTheDisplay) {
    uint8_t* vga = LibraryState.DisplayMemory;
    struct {
        int32_t x, y;
    } const cases[] = {
        {-1, 0},        {0, -1},       {320 - SpriteW + 1, 0}, {0, 200 - SpriteH + 1},
        {INT32_MAX, 0}, {0, INT32_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        DrawSpriteToVGA(Plain, c.x, c.y);
        EXPECT_EQ(Bytes(vga, vga + 65536), Bytes(65536, 0));
    }
}

}  // namespace
