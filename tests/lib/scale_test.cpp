// Zoomed and stretched sprites and the perspective floor and ceiling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "lib/zentar.h"

namespace {

constexpr uint8_t Background = 0xEE;

// A pixel value that tells neighbouring source pixels apart in both directions, never 0.
uint8_t Pattern(int32_t c, int32_t r) { return uint8_t(1 + (c * 7 + r * 31) % 251); }

class ScaleTest : public ::testing::Test {
protected:
    void SetUp() override { UseScreen(320, 200); }

    void TearDown() override {
        for (int32_t slot : filled_) {
            free(LibraryState.SpriteData[slot]);
            LibraryState.SpriteData[slot] = nullptr;
            LibraryState.SpriteLoaded[slot] = 0;
            LibraryState.SpriteRunCoded[slot] = 0;
            LibraryState.SpriteSize[slot] = {0, 0};
        }
    }

    void UseScreen(int32_t width, int32_t height) {
        ASSERT_EQ(ResizeScreen(width, height), 0);
        memset(LibraryState.VirtualScreen, Background, size_t(width) * height);
    }

    // Fills a slot the way a loader would: a plain block of w x h pixels from the pattern,
    // with every pixel for which hole() holds set to 0.
    template <typename Hole>
    void FillSlot(int32_t slot, int32_t w, int32_t h, Hole hole) {
        auto* data = static_cast<uint8_t*>(malloc(size_t(w) * h));
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) data[r * w + c] = hole(c, r) ? 0 : Pattern(c, r);
        LibraryState.SpriteData[slot] = data;
        LibraryState.SpriteLoaded[slot] = 1;
        LibraryState.SpriteRunCoded[slot] = 0;
        LibraryState.SpriteSize[slot] = {w, h};
        filled_.push_back(slot);
    }
    void FillSlot(int32_t slot, int32_t w, int32_t h) {
        FillSlot(slot, w, h, [](int32_t, int32_t) { return false; });
    }

    static uint8_t Screen(int32_t x, int32_t y) {
        return LibraryState.VirtualScreen[y * LibraryState.ScreenWidth + x];
    }
    static std::vector<uint8_t> Snapshot() {
        const uint8_t* s = LibraryState.VirtualScreen;
        return {s, s + size_t(LibraryState.ScreenWidth) * LibraryState.ScreenHeight};
    }

    // Every screen pixel: inside the target rectangle (and the clip rectangle) the source pixel
    // that the steps sample, elsewhere the background. This restates the 9-bit sampling rule
    // (target c shows source floor(c x step / 512)) for whole-screen sweeps; the zoom cases pin
    // the rule itself with spots worked out by hand.
    static void ExpectScaled(int32_t slot, int32_t left, int32_t top, int32_t tw, int32_t th,
                             int32_t hs, int32_t vs) {
        const uint8_t* data = LibraryState.SpriteData[slot];
        const int32_t w = LibraryState.SpriteSize[slot].Width;
        const ClipRectangle& clip = LibraryState.ClipRect;
        int32_t wrong = 0;
        for (int32_t y = 0; y < LibraryState.ScreenHeight; ++y) {
            for (int32_t x = 0; x < LibraryState.ScreenWidth; ++x) {
                const int32_t c = x - left, r = y - top;
                const bool drawn = c >= 0 && c < tw && r >= 0 && r < th && x >= clip.X1 &&
                                   x <= clip.X2 && y >= clip.Y1 && y <= clip.Y2;
                const uint8_t want =
                    drawn ? data[((r * vs) >> 9) * w + ((c * hs) >> 9)] : Background;
                if (Screen(x, y) != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(Screen(x, y))
                                  << ", want " << int(want);
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    std::vector<int32_t> filled_;
};

// ---------------------------------------------------------------------------------------------
// Zoom

TEST_F(ScaleTest, ZoomSizesAndStepsFollowTheFloatFactor) {
    struct Spot {
        int32_t col, row;  // the source pixel shown
    };
    struct Case {
        float factor;
        int32_t tw, th, step;
        Spot centre;  // at screen (160, 100), the zoom's centre
        Spot first;   // at the top-left screen pixel the target covers
        Spot last;    // at its bottom-right one
    };
    // The floats nearest 1/3 and 0.1 lie a little above them: their sizes and steps truncate
    // below the exact values. The spots were worked out by hand from the 9-bit sampling: target
    // pixel c shows source column floor(c x step / 512). E.g. at 3.0 (step 170, target 960 x 600
    // at (-320, -200)) screen x 160 is c = 480: 81600 / 512 = 159.4, column 159; the truncated
    // step never reaches column 319 (screen x 319 is c = 639: 108630 / 512 = 212.2).
    const Case cases[] = {
        {0.5f, 160, 100, 1024, {160, 100}, {0, 0}, {318, 198}},
        {2.0f, 640, 400, 256, {160, 100}, {80, 50}, {239, 149}},
        {3.0f, 960, 600, 170, {159, 99}, {106, 66}, {212, 132}},
        {1.0f / 3.0f, 106, 66, 1535, {158, 98}, {0, 0}, {314, 194}},  // 53 x 1535 / 512 = 158.9
        {0.1f, 32, 20, 5119, {159, 99}, {0, 0}, {309, 189}},          // 31 x 5119 / 512 = 309.9
        {1.0f, 320, 200, 512, {160, 100}, {0, 0}, {319, 199}},
    };
    FillSlot(7, 320, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        memset(LibraryState.VirtualScreen, Background, 64000);
        EXPECT_EQ(ZoomSpriteOpaque(7, 160, 100, c.factor), 0);
        const int32_t left = 160 - (c.tw >> 1), top = 100 - (c.th >> 1);
        EXPECT_EQ(Screen(160, 100), Pattern(c.centre.col, c.centre.row));
        EXPECT_EQ(Screen(std::max(left, 0), std::max(top, 0)), Pattern(c.first.col, c.first.row));
        EXPECT_EQ(Screen(std::min(left + c.tw - 1, 319), std::min(top + c.th - 1, 199)),
                  Pattern(c.last.col, c.last.row));
        // And every other pixel by the same sampling rule (the spots above pin the rule).
        ExpectScaled(7, left, top, c.tw, c.th, c.step, c.step);
    }
}

TEST_F(ScaleTest, ZoomOfOddSlotCentresOnItsMiddlePixel) {
    FillSlot(0, 5, 5);
    EXPECT_EQ(ZoomSpriteOpaque(0, 50, 40, 0.5f), 0);
    // 2 x 2 target from source pixels 0 and 2 of rows 0 and 2, top-left at the centre - 1.
    EXPECT_EQ(Screen(49, 39), Pattern(0, 0));
    EXPECT_EQ(Screen(50, 39), Pattern(2, 0));
    EXPECT_EQ(Screen(49, 40), Pattern(0, 2));
    EXPECT_EQ(Screen(50, 40), Pattern(2, 2));
    ExpectScaled(0, 49, 39, 2, 2, 1024, 1024);
}

TEST_F(ScaleTest, ZoomResultsWhenWhollyOutside) {
    FillSlot(1, 20, 20);
    EXPECT_EQ(ZoomSpriteOpaque(1, 400, 100, 1.0f), 1);
    EXPECT_EQ(ZoomSprite(1, 400, 100, 1.0f), 0);
    EXPECT_EQ(ZoomSpriteOpaque(1, 160, -11, 1.0f), 1);
    EXPECT_EQ(Snapshot(), std::vector<uint8_t>(64000, Background));
}

TEST_F(ScaleTest, TransparentBlitsKeepTheBackgroundUnderColourZero) {
    FillSlot(2, 40, 30, [](int32_t c, int32_t r) { return (c / 3 + r / 2) % 2 == 0; });
    const uint8_t* data = LibraryState.SpriteData[2];
    struct Case {
        bool zoom;
        int32_t left, top, tw, th, hs, vs;
    };
    // Zoom by 1.5 about (100, 80): 60 x 45, step 341. Stretch to 70 x 20 at (5, 150).
    const Case cases[] = {{true, 70, 58, 60, 45, 341, 341}, {false, 5, 150, 70, 20, 292, 768}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zoom ? "zoom" : "stretch");
        memset(LibraryState.VirtualScreen, Background, 64000);
        if (k.zoom) EXPECT_EQ(ZoomSprite(2, 100, 80, 1.5f), 0);
        else EXPECT_EQ(StretchSprite(2, 5, 150, 70, 20), 0);
        int32_t kept = 0;
        for (int32_t r = 0; r < k.th; ++r) {
            for (int32_t c = 0; c < k.tw; ++c) {
                const uint8_t source = data[((r * k.vs) >> 9) * 40 + ((c * k.hs) >> 9)];
                const uint8_t want = source == 0 ? Background : source;
                kept += source == 0;
                ASSERT_EQ(Screen(k.left + c, k.top + r), want) << c << ", " << r;
            }
        }
        EXPECT_GT(kept, 100);
        EXPECT_EQ(Screen(k.left - 1, k.top), Background);
        EXPECT_EQ(Screen(k.left + k.tw, k.top), Background);
    }
}

// ---------------------------------------------------------------------------------------------
// Stretch

TEST_F(ScaleTest, StretchStepsAreSourceOverTargetTimes512) {
    struct Case {
        int32_t x, y, tw, th, hs, vs;
    };
    // Own size (unscaled), 200 x 200, twice the width, half the width and height.
    const Case cases[] = {{0, 0, 320, 200, 512, 512},
                          {60, 0, 200, 200, 819, 512},
                          {-100, 10, 640, 150, 256, 682},
                          {13, 17, 160, 100, 1024, 1024}};
    FillSlot(9, 320, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tw);
        memset(LibraryState.VirtualScreen, Background, 64000);
        EXPECT_EQ(StretchSpriteOpaque(9, c.x, c.y, c.tw, c.th), 0);
        ExpectScaled(9, c.x, c.y, c.tw, c.th, c.hs, c.vs);
    }
    // Twice the width repeats each column; half takes every second one.
    EXPECT_EQ(StretchSpriteOpaque(9, 0, 0, 640, 200), 0);
    for (int32_t x = 0; x < 320; ++x) ASSERT_EQ(Screen(x, 5), Pattern(x / 2, 5));
    EXPECT_EQ(StretchSpriteOpaque(9, 0, 0, 160, 200), 0);
    for (int32_t x = 0; x < 160; ++x) ASSERT_EQ(Screen(x, 5), Pattern(2 * x, 5));
}

// Clipping at any edge must leave every visible pixel as the unclipped draw had it.
TEST_F(ScaleTest, ClippingAtEveryEdgeSamplesAsUnclipped) {
    UseScreen(400, 300);
    FillSlot(3, 57, 43, [](int32_t c, int32_t r) { return c % 5 == 0 && r % 3 == 0; });
    using Draw = uint8_t (*)();
    // Targets about 97 x 73 at (150, 110), drawn through each of the four blits.
    const Draw draws[] = {
        [] { return ZoomSpriteOpaque(3, 198, 146, 1.7f); },
        [] { return ZoomSprite(3, 198, 146, 1.7f); },
        [] { return StretchSpriteOpaque(3, 150, 110, 97, 73); },
        [] { return StretchSprite(3, 150, 110, 97, 73); },
    };
    struct Clip {
        int32_t x1, y1, x2, y2;
    };
    const Clip clips[] = {{170, 0, 399, 299}, {0, 130, 399, 299},   {0, 0, 230, 299},
                          {0, 0, 399, 170},   {160, 120, 220, 160}, {200, 150, 200, 150}};
    for (const Draw& draw : draws) {
        memset(LibraryState.VirtualScreen, Background, 400 * 300);
        SetClip(0, 0, 399, 299);
        draw();
        const std::vector<uint8_t> whole = Snapshot();
        for (const Clip& c : clips) {
            SCOPED_TRACE(testing::Message() << "clip " << c.x1 << "," << c.y1 << " " << c.x2 << ","
                                            << c.y2 << " draw " << (&draw - draws));
            memset(LibraryState.VirtualScreen, Background, 400 * 300);
            SetClip(c.x1, c.y1, c.x2, c.y2);
            EXPECT_EQ(draw(), 0);
            int32_t wrong = 0;
            for (int32_t y = 0; y < 300; ++y)
                for (int32_t x = 0; x < 400; ++x) {
                    const bool inside = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
                    wrong += Screen(x, y) != (inside ? whole[y * 400 + x] : Background);
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Arguments the blits cannot honour draw nothing: slots they cannot read, factors and sizes
// of 0 or less, and sizes or steps that do not fit in 32 bits.
TEST_F(ScaleTest, UnusableArgumentsDrawNothing) {
    FillSlot(4, 16, 16);
    FillSlot(5, 16, 16);
    LibraryState.SpriteRunCoded[5] = 1;
    FillSlot(6, 16, 16);
    LibraryState.SpriteLoaded[6] = 0;
    FillSlot(8, 16, 16);
    LibraryState.SpriteSize[8] = {0, 16};
    // 5,000,000 x 1: stretched to one pixel its step would be 2.56e9.
    FillSlot(10, 5000000, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Zoom {
        int32_t slot, x, y;
        float factor;
    };
    const Zoom zooms[] = {{-1, 100, 100, 1.0f}, {300, 100, 100, 1.0f},     {5, 100, 100, 1.0f},
                          {6, 100, 100, 1.0f},  {8, 100, 100, 1.0f},       {4, 100, 100, 0.0f},
                          {4, 100, 100, -2.0f}, {4, 100, 100, nan},        {4, 100, 100, inf},
                          {4, 100, 100, 1e12f}, {4, 2147483647, 100, 1.0f}};
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(testing::Message() << z.slot << " " << z.factor << " " << z.x);
        EXPECT_EQ(ZoomSpriteOpaque(z.slot, z.x, z.y, z.factor), 1);
        EXPECT_EQ(ZoomSprite(z.slot, z.x, z.y, z.factor), 0);
    }
    struct Stretch {
        int32_t slot, x, y, w, h;
    };
    const Stretch stretches[] = {{-1, 0, 0, 10, 10},         {300, 0, 0, 10, 10},
                                 {5, 0, 0, 10, 10},          {6, 0, 0, 10, 10},
                                 {8, 0, 0, 10, 10},          {4, 0, 0, 0, 10},
                                 {4, 0, 0, 10, 0},           {4, 0, 0, -10, 10},
                                 {10, 0, 0, 1, 1},           {4, 2147483647, 0, 100, 10},
                                 {4, 0, 2147483647, 10, 100}};
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(testing::Message() << s.slot << " " << s.w << "x" << s.h);
        EXPECT_EQ(StretchSpriteOpaque(s.slot, s.x, s.y, s.w, s.h), 1);
        EXPECT_EQ(StretchSprite(s.slot, s.x, s.y, s.w, s.h), 1);
    }
    EXPECT_EQ(Snapshot(), std::vector<uint8_t>(64000, Background));
}

// ---------------------------------------------------------------------------------------------
// Floor and ceiling

class PlaneTest : public ScaleTest {
protected:
    void SetUp() override {
        ScaleTest::SetUp();
        texture_.resize(16384);
        for (int32_t v = 0; v < 128; ++v)
            for (int32_t u = 0; u < 128; ++u) texture_[v * 128 + u] = uint8_t(u + 128 * (v % 2));
    }

    // The texel that column k of row i shows: (across x 256 + (k - 160) x d) / 512 across and
    // (along + d) / 2 down, both modulo 128, with d = height x 256 / (i + 1).
    uint8_t PlaneSample(int32_t i, int32_t k, int32_t across, int32_t along, int32_t height) const {
        const int64_t d = int32_t(uint32_t(height) << 8) / (i + 1);
        auto floor_mod = [](int64_t a, int64_t b, int64_t m) {
            int64_t q = a / b;
            if (a % b != 0 && (a < 0)) --q;
            return ((q % m) + m) % m;
        };
        const int64_t u = floor_mod(int64_t(across) * 256 + (k - 160) * d, 512, 128);
        const int64_t v = floor_mod(int64_t(along) + d, 2, 128);
        return texture_[v * 128 + u];
    }

    std::vector<uint8_t> texture_;
};

TEST_F(PlaneTest, FloorRowsSampleThePlaneAtTheirDepth) {
    struct Case {
        int32_t across, along, height;
    };
    // Heights 110 (d from 28160 at the horizon to 281 at the bottom) and 37, positions that
    // wrap as a long run grows them.
    const Case cases[] = {{0, 0, 110},
                          {128, 57, 110},
                          {-300, -77, 37},
                          {2147483000, 2147483600, 110},
                          {-2147483647, 5, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.across << " " << c.along << " " << c.height);
        memset(LibraryState.VirtualScreen, Background, 64000);
        DrawFloor(c.across, c.along, c.height, texture_.data());
        int32_t wrong = 0;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 320; ++x) {
                const uint8_t want =
                    y < 100 ? Background : PlaneSample(y - 100, x, c.across, c.along, c.height);
                wrong += Screen(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
    // At height 110 and along 0 the horizon row is texture row 0 (28160 AND 255 = 0).
    DrawFloor(0, 0, 110, texture_.data());
    for (int32_t x = 0; x < 320; ++x) ASSERT_LT(Screen(x, 100), 128);
}

TEST_F(PlaneTest, FloorAtHeightZeroShowsOneTexel) {
    struct Case {
        int32_t across, along;
        uint8_t texel;
    };
    // Column ((across x 256) AND 65535) >> 9, row (along AND 255) >> 1.
    const Case cases[] = {{0, 0, 0}, {6, 3, 3 + 128}, {255, 255, 127 + 128}, {-2, 4, 127}};
    for (const Case& c : cases) {
        DrawFloor(c.across, c.along, 0, texture_.data());
        const std::vector<uint8_t> screen = Snapshot();
        EXPECT_EQ(std::vector<uint8_t>(screen.begin() + 32000, screen.end()),
                  std::vector<uint8_t>(32000, c.texel))
            << c.across << ", " << c.along;
    }
}

TEST_F(PlaneTest, CeilingMirrorsTheFloorAboutTheHorizon) {
    DrawCeiling(77, 1234, 110, texture_.data());
    for (int32_t y = 100; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) ASSERT_EQ(Screen(x, y), Background);
    DrawFloor(77, 1234, 110, texture_.data());
    for (int32_t j = 0; j < 100; ++j)
        for (int32_t x = 0; x < 320; ++x) {
            ASSERT_EQ(Screen(x, 99 - j), Screen(x, 100 + j)) << x << ", " << j;
            ASSERT_EQ(Screen(x, 99 - j), PlaneSample(j, x, 77, 1234, 110));
        }
}

// A screen that is not 320 wide, or holds fewer than 200 rows, gets nothing. The short screen
// lies inside a larger block, so a write past its end would show.
TEST_F(PlaneTest, PlanesNeedA320By200Screen) {
    UseScreen(640, 480);
    DrawFloor(0, 0, 110, texture_.data());
    DrawCeiling(0, 0, 110, texture_.data());
    EXPECT_EQ(Snapshot(), std::vector<uint8_t>(640 * 480, Background));

    LibraryState.ScreenWidth = 320;
    LibraryState.ScreenHeight = 199;
    DrawFloor(0, 0, 110, texture_.data());
    DrawCeiling(0, 0, 110, texture_.data());
    const uint8_t* block = LibraryState.VirtualScreen;
    EXPECT_EQ(std::vector<uint8_t>(block, block + 640 * 480),
              std::vector<uint8_t>(640 * 480, Background));
    ResizeScreen(320, 200);
}

}  // namespace
