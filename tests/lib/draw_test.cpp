// Clip test and drawing primitives on a small virtual screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "support/machine.h"
#include "zentar.h"

namespace {

// Fixture for a 12 by 8 screen, small enough that a test can write out whole rows by hand and scan
// the entire buffer for stray pixels. Pixel (x, y) sits at y * kWidth + x in VirtualScreen.
class Draw : public zentar_test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test draws on a screen
        // that was not set up.
        ASSERT_EQ(InitLibrary(kWidth, kHeight), 0);
        ClearScreen(0);
    }

    // The screen as rows of characters: '.' for colour 0, '#' for anything else.
    static std::vector<std::string> Picture(int32_t rows) {
        // Each row covers exactly kWidth columns, so expected strings must be 12 characters long
        // and rows must not exceed kHeight.
        std::vector<std::string> out;
        for (int32_t y = 0; y < rows; y++) {
            std::string row;
            for (int32_t x = 0; x < kWidth; x++) row += GetPixel(x, y) ? '#' : '.';
            out.push_back(row);
        }
        return out;
    }

    // Width and height differ so that swapping x and y shows up. The tests also use kWidth as the
    // row length, which holds only until a test resizes the screen.
    static constexpr int32_t kWidth = 12;
    static constexpr int32_t kHeight = 8;
};

// ---- clip test --------------------------------------------------------------------------

struct ClipCase {
    int32_t x, y, w, h;
    // 0 when nothing is visible, 1 when the rectangle lies wholly inside, 2 when it is partly cut.
    uint8_t result;
    int32_t left, right, top, bottom;  // expected cuts when the result is 2
};

TEST(ClipTest, ClassifiesAgainstTheWholeVgaScreen) {
    // Cuts count the columns or rows beyond each inclusive edge. For the last case, left is 0 -
    // (-10) = 10, right is -10 + 400 - 320 = 70, top is 20 and bottom is -20 + 300 - 200 = 80.
    const ClipCase cases[] = {
        {0, 0, 32, 32, 1, 0, 0, 0, 0},
        {288, 168, 32, 32, 1, 0, 0, 0, 0},  // x + w = X2 + 1 still fits
        {289, 168, 32, 32, 2, 0, 1, 0, 0},
        {-32, 10, 32, 32, 0, 0, 0, 0, 0},  // x + w = X1 touches nothing
        {-31, 10, 32, 32, 2, 31, 0, 0, 0},
        {320, 0, 32, 32, 0, 0, 0, 0, 0},
        {10, -40, 32, 32, 0, 0, 0, 0, 0},
        {10, 190, 32, 32, 2, 0, 0, 0, 22},
        {10, -5, 32, 32, 2, 0, 0, 5, 0},
        {319, 199, 1, 1, 1, 0, 0, 0, 0},
        {-10, -20, 400, 300, 2, 10, 70, 20, 80},  // bigger than the rectangle on every side
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rect " << c.x << "," << c.y << " " << c.w << "x" << c.h);
        SetClip(0, 0, 319, 199);
        // Four different values that no case expects as a cut, set again for each case because a
        // partial result overwrites them. They reveal both a field left unwritten and two fields
        // swapped.
        LibraryState.ClipRect.CutLeft = 91;
        LibraryState.ClipRect.CutRight = 92;
        LibraryState.ClipRect.CutTop = 93;
        LibraryState.ClipRect.CutBottom = 94;
        EXPECT_EQ(ClipTest(c.x, c.y, c.w, c.h), c.result);
        const ClipRectangle& r = LibraryState.ClipRect;
        // A partial result must write all four amounts: a side that is not cut becomes 0 instead
        // of keeping its old value.
        if (c.result == 2) {
            EXPECT_EQ(r.CutLeft, c.left);
            EXPECT_EQ(r.CutRight, c.right);
            EXPECT_EQ(r.CutTop, c.top);
            EXPECT_EQ(r.CutBottom, c.bottom);
        } else {  // the amounts of the last partial test survive
            EXPECT_EQ(r.CutLeft, 91);
            EXPECT_EQ(r.CutRight, 92);
            EXPECT_EQ(r.CutTop, 93);
            EXPECT_EQ(r.CutBottom, 94);
        }
    }
}

TEST(ClipTest, HonoursAnInnerRectangleAndSetClipStoresAsGiven) {
    SetClip(100, 50, 199, 149);
    EXPECT_EQ(LibraryState.ClipRect.X1, 100);
    EXPECT_EQ(LibraryState.ClipRect.Y2, 149);
    EXPECT_EQ(ClipTest(68, 60, 32, 10), 0);  // ends at column 99
    // Columns 69 to 100: only the last one is visible, so 100 - 69 = 31 are cut.
    EXPECT_EQ(ClipTest(69, 60, 32, 10), 2);
    EXPECT_EQ(LibraryState.ClipRect.CutLeft, 31);
    // X2 and Y2 are inclusive, so 100 to 199 holds exactly 100 columns and this fits.
    EXPECT_EQ(ClipTest(100, 50, 100, 100), 1);
    EXPECT_EQ(ClipTest(190, 140, 20, 20), 2);
    EXPECT_EQ(LibraryState.ClipRect.CutRight, 10);
    EXPECT_EQ(LibraryState.ClipRect.CutBottom, 10);
    // The 31 from the earlier partial test outlived the full fit in between, and this partial test
    // resets it.
    EXPECT_EQ(LibraryState.ClipRect.CutLeft, 0);
    EXPECT_EQ(ClipTest(120, 150, 5, 5), 0);  // below Y2
}

// ---- clear, pixels, lines ---------------------------------------------------------------

TEST_F(Draw, ClearScreenFillsEveryLine) {
    ClearScreen(0xA5);
    for (int32_t i = 0; i < kWidth * kHeight; i++)
        ASSERT_EQ(LibraryState.VirtualScreen[i], 0xA5) << i;
    PutPixel(3, 2, 7);
    // Reading the buffer directly, at offset 27, catches an addressing error that PutPixel and
    // GetPixel might share.
    EXPECT_EQ(LibraryState.VirtualScreen[2 * kWidth + 3], 7);
    EXPECT_EQ(GetPixel(3, 2), 7);
}

struct LineCase {
    int32_t x1, y1, x2, y2;
    std::vector<std::pair<int32_t, int32_t>> pixels;  // every pixel set, in drawing order
};

TEST_F(Draw, DrawLineSetsExactlyThePixelsOfItsCounts) {
    // Both endpoints are drawn, with one pixel per step along the longer axis. Direction matters:
    // (0,0)-(4,1) passes through (2,0), but (4,1)-(0,0) passes through (2,1), because the middle
    // pixel stays on the starting row. Redrawing a line backwards therefore need not cover the
    // same pixels.
    const LineCase cases[] = {
        {5, 5, 5, 5, {{5, 5}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0,
         0,
         9,
         1,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}},
        {0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}},
        {6, 7, 6, 3, {{6, 7}, {6, 6}, {6, 5}, {6, 4}, {6, 3}}},
        {11, 2, 8, 2, {{11, 2}, {10, 2}, {9, 2}, {8, 2}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
        ClearScreen(0);
        DrawLine(c.x1, c.y1, c.x2, c.y2, 9);
        int32_t set = 0;
        // The count together with the check of each listed pixel proves the exact set, since no
        // case lists a pixel twice.
        for (int32_t i = 0; i < kWidth * kHeight; i++) set += LibraryState.VirtualScreen[i] != 0;
        EXPECT_EQ(set, (int32_t)c.pixels.size());
        for (auto [x, y] : c.pixels) EXPECT_EQ(GetPixel(x, y), 9) << x << "," << y;
    }
}

// ---- boxes ------------------------------------------------------------------------------

struct BoxCase {
    int32_t x, y, w, h;
    // Only 1 fills: the 4x4 case with 2 expects the same outline as with 0.
    uint8_t filled;
    std::vector<std::string> rows;  // the top rows of the screen afterwards
};

TEST_F(Draw, DrawBoxOutlinesAndFills) {
    // Boxes one or two pixels thick have no interior, so their outline is solid. A height of 0 or
    // below draws nothing, even when filled.
    const BoxCase cases[] = {
        {1,
         0,
         1,
         5,
         0,
         {".#..........", ".#..........", ".#..........", ".#..........", ".#..........",
          "............"}},
        {1, 1, 5, 1, 0, {"............", ".#####......", "............"}},
        {1, 1, 5, 2, 0, {"............", ".#####......", ".#####......", "............"}},
        {0,
         0,
         4,
         4,
         0,
         {"####........", "#..#........", "#..#........", "####........", "............"}},
        {0,
         0,
         4,
         4,
         2,
         {"####........", "#..#........", "#..#........", "####........", "............"}},
        {2,
         1,
         3,
         3,
         1,
         {"............", "..###.......", "..###.......", "..###.......", "............"}},
        {2, 1, 3, 0, 1, {"............", "............"}},
        {2, 1, 3, -4, 1, {"............", "............"}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " filled=" << int(c.filled));
        ClearScreen(0);
        DrawBox(c.x, c.y, c.w, c.h, 4, c.filled);
        EXPECT_EQ(Picture((int32_t)c.rows.size()), c.rows);
        // Picture stops at the listed rows, so the whole buffer is counted to catch pixels drawn
        // further down.
        int32_t set = 0;
        for (int32_t i = 0; i < kWidth * kHeight; i++) set += LibraryState.VirtualScreen[i] != 0;
        int32_t expected = 0;
        for (const std::string& r : c.rows)
            for (char ch : r) expected += ch == '#';
        EXPECT_EQ(set, expected) << "pixels outside the rows shown";
    }
    ClearScreen(0);
    // Picture tells only zero from non-zero, so the colour itself is checked here, at the corner
    // farthest from the origin.
    DrawBox(0, 0, 2, 2, 0x33, 1);
    EXPECT_EQ(GetPixel(1, 1), 0x33);
}

// ---- grab and put -----------------------------------------------------------------------

TEST_F(Draw, PutAreaRestoresAGrabElsewhereColourZeroIncluded) {
    // 7 shares no factor with 256, so all 96 pixels differ and a shifted copy cannot match by
    // chance. None of them is 0xFF, the background used later.
    for (int32_t i = 0; i < kWidth * kHeight; i++)
        LibraryState.VirtualScreen[i] = (uint8_t)(i * 7 + 1);
    PutPixel(2, 3, 0);  // opaque: the grab's colour 0 must overwrite what lies below
    // The caller supplies the buffer: two size bytes, then width * height pixels row by row, here
    // 14 bytes.
    std::vector<uint8_t> grab(2 + 4 * 3, 0xEE);
    GrabArea(1, 2, 4, 3, grab.data());
    EXPECT_EQ(grab[0], 4);
    EXPECT_EQ(grab[1], 3);
    for (int32_t r = 0; r < 3; r++)
        for (int32_t c = 0; c < 4; c++) EXPECT_EQ(grab[2 + r * 4 + c], GetPixel(1 + c, 2 + r));

    ClearScreen(0xFF);
    PutArea(7, 4, grab.data());
    for (int32_t y = 0; y < kHeight; y++) {
        for (int32_t x = 0; x < kWidth; x++) {
            const bool inside = x >= 7 && x < 11 && y >= 4 && y < 7;
            // For (8, 5) the index is 2 + 1 * 4 + 1 = 7, which is the pixel grabbed from (2, 3).
            const uint8_t want = inside ? grab[2 + (y - 4) * 4 + (x - 7)] : 0xFF;
            EXPECT_EQ(GetPixel(x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(GetPixel(8, 5), 0);
}

TEST_F(Draw, GrabHeaderKeepsLowBytesAndEmptyHeightCopiesNothing) {
    ASSERT_EQ(ResizeScreen(320, 12), 0);
    // 320 is not a multiple of 251, so each row starts 69 values after the one above and a wrong
    // row length shows.
    for (int32_t i = 0; i < 320 * 12; i++) LibraryState.VirtualScreen[i] = (uint8_t)(i % 251);
    // The extra last byte is a guard: it must still be 0xEE after 3000 pixels are stored.
    std::vector<uint8_t> grab(2 + 300 * 10 + 1, 0xEE);
    GrabArea(10, 1, 300, 10, grab.data());
    EXPECT_EQ(grab[0], 44);  // 300 mod 256: this size does not come back from PutArea
    EXPECT_EQ(grab[1], 10);
    for (int32_t r = 0; r < 10; r++)
        for (int32_t c = 0; c < 300; c++)
            ASSERT_EQ(grab[2 + r * 300 + c], GetPixel(10 + c, 1 + r)) << c << "," << r;
    EXPECT_EQ(grab[2 + 3000], 0xEE);

    // The size bytes are written even when no rows are copied; -3 is stored as 253.
    for (int32_t h : {0, -3}) {
        std::vector<uint8_t> empty(8, 0xEE);
        GrabArea(0, 0, 5, h, empty.data());
        EXPECT_EQ(empty[0], 5);
        EXPECT_EQ(empty[1], (uint8_t)h);
        for (size_t i = 2; i < empty.size(); i++) EXPECT_EQ(empty[i], 0xEE);
    }
}

}  // namespace
