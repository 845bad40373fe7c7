// Flat and textured polygons, the back-face wrappers and point rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "lib/zentar.h"

namespace {

constexpr uint8_t Background = 0xEE;

// Textures 64 texels wide whose texels tell their column (u + 1) or their row (v + 1).
std::vector<uint8_t> ColumnTexture(int32_t rows = 64) {
    std::vector<uint8_t> t(64 * size_t(rows));
    for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i % 64 + 1);
    return t;
}
std::vector<uint8_t> RowTexture(int32_t rows = 64) {
    std::vector<uint8_t> t(64 * size_t(rows));
    for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i / 64 + 1);
    return t;
}

const TexturePoint Corners[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
const PolyPoint Square[4] = {{10, 10}, {73, 10}, {73, 73}, {10, 73}};

class PolyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitLibrary(320, 200), 0); }

    void SetUp() override { UseScreen(320, 200); }

    void UseScreen(int32_t width, int32_t height) {
        ASSERT_EQ(ResizeScreen(width, height), 0);
        memset(LibraryState.VirtualScreen, Background, size_t(width) * height);
    }

    static uint8_t Screen(int32_t x, int32_t y) {
        return LibraryState.VirtualScreen[y * LibraryState.ScreenWidth + x];
    }
    static std::vector<uint8_t> Snapshot() {
        const uint8_t* s = LibraryState.VirtualScreen;
        return {s, s + size_t(LibraryState.ScreenWidth) * LibraryState.ScreenHeight};
    }
    static std::vector<uint8_t> Blank() {
        return std::vector<uint8_t>(size_t(LibraryState.ScreenWidth) * LibraryState.ScreenHeight,
                                    Background);
    }
    // The drawn columns of one line, as (first, last); (-1, -1) for none.
    static std::pair<int32_t, int32_t> Covered(int32_t y) {
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < LibraryState.ScreenWidth; ++x)
            if (Screen(x, y) != Background) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }

    // The three per-line tables as bytes, to see whether a call wrote any entry.
    static std::vector<uint8_t> Tables() {
        const auto* begin = reinterpret_cast<const uint8_t*>(LibraryState.SpanTable);
        const auto* end =
            reinterpret_cast<const uint8_t*>(LibraryState.RightEdgeTable + PolygonLines);
        return {begin, end};
    }
    static void MarkTables() {
        for (int32_t y = 0; y < PolygonLines; ++y) {
            LibraryState.SpanTable[y] = {-7, -7};
            LibraryState.LeftEdgeTable[y] = {-7, -7, -7, -7};
            LibraryState.RightEdgeTable[y] = {-7, -7, -7, -7};
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Textured polygons

TEST_F(PolyTest, TexturedSquareMapsRowsAndStepsColumnsBy64512) {
    const std::vector<uint8_t> columns = ColumnTexture(), rows = RowTexture();
    EXPECT_EQ(TextureQuad(Square, Corners, columns.data()), 1);
    for (int32_t y = 10; y <= 73; ++y) {
        ASSERT_EQ(Covered(y), std::make_pair(10, 73)) << y;
        // du = 63 x 65536 / 64: texel columns 0, 0, 1, ..., 62; column 63 is never reached.
        ASSERT_EQ(Screen(10, y), 1);
        for (int32_t k = 1; k < 64; ++k) ASSERT_EQ(Screen(10 + k, y), k) << k << ", " << y;
    }
    EXPECT_EQ(Covered(9).first, -1);
    EXPECT_EQ(Covered(74).first, -1);

    UseScreen(320, 200);
    EXPECT_EQ(DrawTexturedQuad(10, 10, 73, 10, 73, 73, 10, 73, rows.data()), 1);
    for (int32_t y = 10; y <= 73; ++y)
        for (int32_t x = 10; x <= 73; ++x) ASSERT_EQ(Screen(x, y), y - 10 + 1) << x << ", " << y;
}

TEST_F(PolyTest, AnticlockwiseSquareIsScannedButCoversNothing) {
    const std::vector<uint8_t> texture = ColumnTexture();
    const PolyPoint twin[4] = {{10, 10}, {10, 73}, {73, 73}, {73, 10}};
    MarkTables();
    EXPECT_EQ(TextureQuad(twin, Corners, texture.data()), 1);
    EXPECT_EQ(Snapshot(), Blank());
    for (int32_t y = 10; y <= 73; ++y) {
        ASSERT_EQ(LibraryState.SpanTable[y].Left, 73);
        ASSERT_EQ(LibraryState.SpanTable[y].Right, 10);
    }

    // The wrapper finds c = -3969 and returns before scanning.
    MarkTables();
    const std::vector<uint8_t> marked = Tables();
    EXPECT_EQ(DrawTexturedQuad(10, 10, 10, 73, 73, 73, 73, 10, texture.data()), 1);
    EXPECT_EQ(Tables(), marked);
    EXPECT_EQ(Snapshot(), Blank());
}

TEST_F(PolyTest, TexturedTriangleCoversFromTheDiagonal) {
    const std::vector<uint8_t> rows = RowTexture(), columns = ColumnTexture();
    EXPECT_EQ(DrawTexturedTriangle(10, 10, 73, 10, 73, 73, rows.data()), 1);
    for (int32_t y = 10; y <= 73; ++y) {
        ASSERT_EQ(Covered(y), std::make_pair(y, 73)) << y;
        for (int32_t x = y; x <= 73; ++x) ASSERT_EQ(Screen(x, y), y - 10 + 1) << x << ", " << y;
    }
    // The left end of each line meets the texture column of the edge exactly.
    UseScreen(320, 200);
    EXPECT_EQ(DrawTexturedTriangle(10, 10, 73, 10, 73, 73, columns.data()), 1);
    for (int32_t y = 10; y <= 73; ++y) ASSERT_EQ(Screen(y, y), y - 10 + 1) << y;
}

TEST_F(PolyTest, TransparentFillsKeepTheBackgroundUnderTexelZero) {
    std::vector<uint8_t> texture = ColumnTexture();
    for (size_t i = 0; i < texture.size(); ++i)
        if ((i % 64) % 4 < 2) texture[i] = 0;
    const std::vector<uint8_t> opaque_reference = [&] {
        TextureQuad(Square, Corners, texture.data());
        return Snapshot();
    }();
    auto expect_over_background = [](const std::vector<uint8_t>& opaque) {
        const std::vector<uint8_t> screen = Snapshot();
        int32_t kept = 0;
        for (size_t i = 0; i < opaque.size(); ++i) {
            kept += opaque[i] == 0;
            ASSERT_EQ(screen[i], opaque[i] == 0 ? Background : opaque[i]) << i;
        }
        EXPECT_GT(kept, 500);
    };
    UseScreen(320, 200);
    EXPECT_EQ(TextureQuadTransparent(Square, Corners, texture.data()), 1);
    expect_over_background(opaque_reference);

    const PolyPoint triangle[3] = {{10, 10}, {73, 10}, {73, 73}};
    UseScreen(320, 200);
    TextureTriangle(triangle, Corners, texture.data());
    const std::vector<uint8_t> opaque_triangle = Snapshot();
    UseScreen(320, 200);
    EXPECT_EQ(DrawTexturedTriangleTransparent(10, 10, 73, 10, 73, 73, texture.data()), 1);
    expect_over_background(opaque_triangle);
    UseScreen(320, 200);
    EXPECT_EQ(DrawTexturedQuadTransparent(10, 10, 73, 10, 73, 73, 10, 73, texture.data()), 1);
    expect_over_background(opaque_reference);
}

// Each textured routine, a square turned by 30 degrees about (150, 100).
struct TexturedDraw {
    const char* name;
    uint8_t (*draw)(const PolyPoint*, const TexturePoint*, const uint8_t*);
    int32_t vertices;
};
const TexturedDraw TexturedDraws[] = {
    {"quad", TextureQuad, 4},
    {"quad transparent", TextureQuadTransparent, 4},
    {"triangle", TextureTriangle, 3},
    {"triangle transparent", TextureTriangleTransparent, 3},
};

void TurnedSquare(int32_t dx, int32_t dy, PolyPoint* points) {
    const int32_t corners[4][2] = {{-45, -45}, {45, -45}, {45, 45}, {-45, 45}};
    for (int32_t k = 0; k < 4; ++k) {
        RotatePoint(30, corners[k][0], corners[k][1], &points[k].X, &points[k].Y);
        points[k].X += 150 + dx;
        points[k].Y += 100 + dy;
    }
}

// Clipping, by the clip rectangle at any side or by the top of the screen, leaves every
// visible pixel as the unclipped polygon had it.
TEST_F(PolyTest, ClippingAtEveryEdgeSamplesAsUnclipped) {
    std::vector<uint8_t> texture(4096);
    for (size_t i = 0; i < texture.size(); ++i) texture[i] = uint8_t((i * 37 + i / 64 * 11) % 251);
    struct Clip {
        int32_t x1, y1, x2, y2;
    };
    const Clip clips[] = {{120, 0, 319, 199},
                          {0, 90, 319, 199},
                          {0, 0, 170, 199},
                          {0, 0, 319, 110},
                          {130, 80, 160, 120}};
    PolyPoint points[4];
    TurnedSquare(0, 0, points);
    for (const TexturedDraw& d : TexturedDraws) {
        UseScreen(320, 200);
        ASSERT_EQ(d.draw(points, Corners, texture.data()), 1);
        const std::vector<uint8_t> whole = Snapshot();
        for (const Clip& c : clips) {
            SCOPED_TRACE(testing::Message() << d.name << " clip " << c.x1 << "," << c.y1 << " "
                                            << c.x2 << "," << c.y2);
            UseScreen(320, 200);
            SetClip(c.x1, c.y1, c.x2, c.y2);
            EXPECT_EQ(d.draw(points, Corners, texture.data()), 1);
            int32_t wrong = 0;
            for (int32_t y = 0; y < 200; ++y)
                for (int32_t x = 0; x < 320; ++x) {
                    const bool inside = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
                    wrong += Screen(x, y) != (inside ? whole[y * 320 + x] : Background);
                }
            EXPECT_EQ(wrong, 0);
        }
        // 90 lines higher, the polygon starts above line 0; each visible line is line y + 90
        // of the whole one.
        SCOPED_TRACE(d.name);
        UseScreen(320, 200);
        PolyPoint high[4];
        TurnedSquare(0, -90, high);
        EXPECT_EQ(d.draw(high, Corners, texture.data()), 1);
        for (int32_t y = 0; y + 90 < 200; ++y)
            for (int32_t x = 0; x < 320; ++x) ASSERT_EQ(Screen(x, y), whole[(y + 90) * 320 + x]);
    }
}

// Lines from 480 on are never drawn, whatever the screen's height.
TEST_F(PolyTest, PolygonsStopAtLine480OnATallScreen) {
    const std::vector<uint8_t> texture = RowTexture(201);
    const PolyPoint tall[4] = {{100, 400}, {300, 400}, {300, 600}, {100, 600}};
    const TexturePoint corners[4] = {{0, 0}, {63, 0}, {63, 200}, {0, 200}};
    UseScreen(640, 960);
    EXPECT_EQ(TextureQuad(tall, corners, texture.data()), 1);
    for (int32_t y = 0; y < 960; ++y) {
        const bool drawn = y >= 400 && y < 480;
        ASSERT_EQ(Covered(y), drawn ? std::make_pair(100, 300) : std::make_pair(-1, -1)) << y;
        if (drawn) {
            ASSERT_EQ(Screen(200, y), y - 400 + 1);
        }
    }
    UseScreen(640, 960);
    EXPECT_EQ(FillQuad(tall, 5), 1);
    EXPECT_EQ(Covered(479), std::make_pair(100, 300));
    EXPECT_EQ(Covered(480), std::make_pair(-1, -1));
}

// A texture taller than 64 rows serves whatever rows its corners name; corners outside a
// 64-wide texture, or above its first row, draw nothing.
TEST_F(PolyTest, TextureCornersMustLieInsideTheTexture) {
    const std::vector<uint8_t> tall = RowTexture(128);
    const TexturePoint down[4] = {{0, 64}, {63, 64}, {63, 127}, {0, 127}};
    EXPECT_EQ(TextureQuad(Square, down, tall.data()), 1);
    EXPECT_EQ(Screen(40, 10), 64 + 1);
    EXPECT_EQ(Screen(40, 73), 127 + 1);

    const std::vector<uint8_t> texture = ColumnTexture();
    const TexturePoint outside[][4] = {{{0, 0}, {64, 0}, {63, 63}, {0, 63}},
                                       {{-1, 0}, {63, 0}, {63, 63}, {0, 63}},
                                       {{0, 0}, {63, -1}, {63, 63}, {0, 63}},
                                       {{0, 0}, {63, 0}, {63, 40000}, {0, 63}}};
    const PolyPoint triangle[3] = {{10, 10}, {73, 10}, {73, 73}};
    for (const auto& corners : outside) {
        UseScreen(320, 200);
        MarkTables();
        const std::vector<uint8_t> marked = Tables();
        for (const TexturedDraw& d : TexturedDraws)
            EXPECT_EQ(d.draw(d.vertices == 4 ? Square : triangle, corners, texture.data()), 0)
                << d.name;
        EXPECT_EQ(Snapshot(), Blank());
        EXPECT_EQ(Tables(), marked);
    }
}

// ---------------------------------------------------------------------------------------------
// Rejection, back faces and stale lines

TEST_F(PolyTest, BoundingBoxOutsideTheClipRectangleWritesNothing) {
    const std::vector<uint8_t> texture = ColumnTexture();
    SetClip(20, 20, 299, 179);
    struct Placement {
        int32_t dx, dy;
    };
    // Right of X2, left of X1, above Y1, below Y2.
    const Placement placements[] = {{290, 0}, {-74, 0}, {0, -64}, {0, 170}};
    for (const Placement& p : placements) {
        SCOPED_TRACE(testing::Message() << p.dx << ", " << p.dy);
        PolyPoint quad[4], triangle[3];
        for (int32_t k = 0; k < 4; ++k) quad[k] = {Square[k].X + p.dx, Square[k].Y + p.dy};
        for (int32_t k = 0; k < 3; ++k) triangle[k] = quad[k];
        MarkTables();
        const std::vector<uint8_t> marked = Tables();
        EXPECT_EQ(FillQuad(quad, 3), 0);
        EXPECT_EQ(FillTriangle(triangle, 3), 0);
        for (const TexturedDraw& d : TexturedDraws)
            EXPECT_EQ(d.draw(d.vertices == 4 ? quad : triangle, Corners, texture.data()), 0);
        EXPECT_EQ(Tables(), marked);
        EXPECT_EQ(Snapshot(), Blank());
    }
}

TEST_F(PolyTest, WrappersRejectBackFacesAndDrawCollinearStarts) {
    const std::vector<uint8_t> texture = ColumnTexture();
    MarkTables();
    const std::vector<uint8_t> marked = Tables();
    // Anticlockwise on the screen: every wrapper returns 1 before scanning.
    EXPECT_EQ(DrawQuad(10, 10, 10, 73, 73, 73, 73, 10, 4), 1);
    EXPECT_EQ(DrawTriangle(10, 10, 10, 73, 73, 73, 4), 1);
    EXPECT_EQ(DrawTexturedTriangle(10, 10, 10, 73, 73, 73, texture.data()), 1);
    EXPECT_EQ(DrawTexturedQuadTransparent(10, 10, 10, 73, 73, 73, 73, 10, texture.data()), 1);
    EXPECT_EQ(DrawTexturedTriangleTransparent(10, 10, 10, 73, 73, 73, texture.data()), 1);
    EXPECT_EQ(Tables(), marked);
    EXPECT_EQ(Snapshot(), Blank());

    // First three vertices on one line (c = 0): a front face, drawn.
    EXPECT_EQ(DrawQuad(10, 10, 20, 10, 30, 10, 20, 30, 9), 1);
    EXPECT_EQ(Covered(10), std::make_pair(10, 30));
    EXPECT_EQ(Covered(30), std::make_pair(20, 20));
    // A wrapper's result for a front face is its fill routine's: 0 off the clip rectangle.
    EXPECT_EQ(DrawTriangle(400, 10, 450, 10, 450, 50, 9), 0);
}

TEST_F(PolyTest, FlatTopTakesItsEndsFromTheEdgesThatMeetIt) {
    const PolyPoint trapezoid[4] = {{20, 10}, {40, 10}, {50, 30}, {10, 30}};
    EXPECT_EQ(FillQuad(trapezoid, 0x1C7), 1);  // colour is its low 8 bits
    EXPECT_EQ(Screen(30, 20), 0xC7);
    EXPECT_EQ(Covered(10), std::make_pair(20, 40));
    EXPECT_EQ(Covered(30), std::make_pair(10, 50));
    // Both edges rise one column per two lines; their error terms start at dy / 2 = 10.
    EXPECT_EQ(Covered(20), std::make_pair(15, 45));
    EXPECT_EQ(Covered(11), std::make_pair(20, 41));
    // Both start half a step in, so the left edge leaves its bottom vertex one line early.
    EXPECT_EQ(Covered(29), std::make_pair(11, 50));
    EXPECT_EQ(Covered(9), std::make_pair(-1, -1));
    EXPECT_EQ(Covered(31), std::make_pair(-1, -1));
}

TEST_F(PolyTest, FlatFillsClipEachSpan) {
    SetClip(30, 15, 45, 25);
    const PolyPoint trapezoid[4] = {{20, 10}, {40, 10}, {50, 30}, {10, 30}};
    EXPECT_EQ(FillQuad(trapezoid, 3), 1);
    for (int32_t y = 0; y < 200; ++y) {
        // Right edge (40, 10) to (50, 30): x = 40 + (10 + 10 k) / 20 on its line k.
        const int32_t right = 40 + (10 + 10 * (y - 10)) / 20;
        const bool drawn = y >= 15 && y <= 25;
        EXPECT_EQ(Covered(y),
                  drawn ? std::make_pair(30, std::min(right, 45)) : std::make_pair(-1, -1))
            << y;
    }
    SetClip(0, 0, 319, 199);
    const PolyPoint left_of_line[3] = {{0, 0}, {319, 199}, {0, 199}};
    EXPECT_EQ(FillTriangle(left_of_line, 7), 1);
    EXPECT_EQ(Covered(199), std::make_pair(0, 319));
}

// A polygon on one line has only horizontal edges: it writes no entry and draws nothing,
// rather than filling that line from what an earlier polygon left in the tables.
TEST_F(PolyTest, PolygonOnOneLineDrawsNothing) {
    const std::vector<uint8_t> texture = ColumnTexture();
    EXPECT_EQ(TextureQuad(Square, Corners, texture.data()), 1);
    const std::vector<uint8_t> before = Snapshot();
    const std::vector<uint8_t> tables = Tables();
    const PolyPoint line4[4] = {{5, 40}, {90, 40}, {60, 40}, {30, 40}};
    const PolyPoint line3[3] = {{5, 40}, {90, 40}, {60, 40}};
    // Drawn from another texture, so that a fill from the stale entries would show.
    const std::vector<uint8_t> other = RowTexture();
    FillQuad(line4, 9);
    EXPECT_EQ(Snapshot(), before);
    FillTriangle(line3, 9);
    EXPECT_EQ(Snapshot(), before);
    for (const TexturedDraw& d : TexturedDraws) {
        d.draw(d.vertices == 4 ? line4 : line3, Corners, other.data());
        EXPECT_EQ(Snapshot(), before) << d.name;
    }
    EXPECT_EQ(Tables(), tables);
}

// A clip rectangle reaching past the screen, or above line 0, keeps every write inside the
// screen and the line tables. The screen sits inside a larger block to show stray writes.
TEST_F(PolyTest, ClipRectangleBeyondTheScreenStaysInside) {
    const std::vector<uint8_t> texture = ColumnTexture();
    std::vector<uint8_t> block(3 * 64000, Background);
    uint8_t* const own_screen = LibraryState.VirtualScreen;
    LibraryState.VirtualScreen = block.data() + 64000;
    const TexturePoint corners_before[4] = {LibraryState.DefaultTextureCorners[0],
                                            LibraryState.DefaultTextureCorners[1],
                                            LibraryState.DefaultTextureCorners[2],
                                            LibraryState.DefaultTextureCorners[3]};
    const float cos_last = LibraryState.CosTable[359];
    int32_t keys[128];
    memcpy(keys, LibraryState.KeyTable, sizeof keys);

    const PolyPoint huge[4] = {{-500, -300}, {900, -300}, {900, 700}, {-500, 700}};
    const TexturePoint corners[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
    SetClip(-100, -100, 1000, 800);
    EXPECT_EQ(FillQuad(huge, 4), 1);
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(block[i], i >= 64000 && i < 128000 ? 4 : Background) << i;
    for (const TexturedDraw& d : TexturedDraws) {
        std::fill(block.begin(), block.end(), Background);
        EXPECT_EQ(d.draw(huge, corners, texture.data()), 1) << d.name;
        for (size_t i = 0; i < 64000; ++i) ASSERT_EQ(block[i], Background) << d.name;
        for (size_t i = 128000; i < block.size(); ++i) ASSERT_EQ(block[i], Background) << d.name;
    }
    // Inside the lines of the screen but above line 0 of the rectangle: the polygon is wholly
    // within the clip rectangle's lines, yet must not be scanned without the line test.
    SetClip(0, -1000, 319, 199);
    const PolyPoint above[4] = {{10, -40}, {60, -40}, {60, 20}, {10, 20}};
    std::fill(block.begin(), block.end(), Background);
    EXPECT_EQ(FillQuad(above, 6), 1);
    for (size_t i = 0; i < 64000; ++i) ASSERT_EQ(block[i], Background);
    EXPECT_EQ(block[64000 + 20 * 320 + 10], 6);
    // Likewise below the screen's last line, within the rectangle and above line 480.
    SetClip(0, 0, 319, 400);
    const PolyPoint below[4] = {{10, 150}, {60, 150}, {60, 250}, {10, 250}};
    std::fill(block.begin(), block.end(), Background);
    EXPECT_EQ(FillQuad(below, 6), 1);
    for (size_t i = 128000; i < block.size(); ++i) ASSERT_EQ(block[i], Background);
    EXPECT_EQ(block[64000 + 199 * 320 + 60], 6);

    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(LibraryState.DefaultTextureCorners[k].U, corners_before[k].U);
        EXPECT_EQ(LibraryState.DefaultTextureCorners[k].V, corners_before[k].V);
    }
    EXPECT_EQ(LibraryState.CosTable[359], cos_last);
    EXPECT_EQ(memcmp(keys, LibraryState.KeyTable, sizeof keys), 0);
    LibraryState.VirtualScreen = own_screen;
    SetClip(0, 0, 319, 199);
}

// Vertices anywhere in 32 bits. An edge's span ends on the screen lie where the true edge
// crosses each line (within the column the error term rounds to), however far off the screen
// its vertices are; a textured edge taller than 2^31 lines still samples half way along it at
// its middle; and a quad at the integer limits stays inside the screen (this once stepped past
// 2^31 lines in 32 bits, and took seconds for a far triangle).
TEST_F(PolyTest, FarVerticesAreScannedOnlyWhereTheyCrossTheScreen) {
    // The left edge of this triangle runs from (20, 2e9) up to (10, -2e9).
    DrawTriangle(10, -2000000000, 300, 100, 20, 2000000000, 5);
    for (int32_t y = 0; y < 200; ++y) {
        const auto [first, last] = Covered(y);
        // x on the edge at line y: 20 - 10 (2e9 - y) / 4e9, about 15.
        const double exact = 20.0 - 10.0 * (2000000000.0 - y) / 4000000000.0;
        EXPECT_NEAR(first, exact, 1.0) << y;
        // The right ends come from the edges through (300, 100).
        const double right = y <= 100 ? 10.0 + 290.0 * (y + 2000000000.0) / 2000000100.0
                                      : 300.0 - 280.0 * (y - 100.0) / (2000000000.0 - 100.0);
        EXPECT_NEAR(last, right, 1.0) << y;
    }

    // Taller than 2^31 lines: corner 2 (63, 63) at the bottom to corner 0 (0, 0) at the top,
    // so every screen line lies half way along it, u about 31.
    const std::vector<uint8_t> texture = ColumnTexture();
    const TexturePoint corners[3] = {{0, 0}, {63, 0}, {63, 63}};
    const PolyPoint tall[3] = {{10, -2147483647}, {300, 100}, {20, 2147483647}};
    UseScreen(320, 200);
    EXPECT_EQ(TextureTriangle(tall, corners, texture.data()), 1);
    for (int32_t y = 0; y < 200; ++y) {
        const auto [first, last] = Covered(y);
        ASSERT_GE(first, 0) << y;
        EXPECT_GE(Screen(first, y), 31 + 1) << y;
        EXPECT_LE(Screen(first, y), 32 + 1) << y;
    }

    // The integer limits, flat and textured, with the screen inside a larger block.
    std::vector<uint8_t> block(3 * 64000, Background);
    uint8_t* const own_screen = LibraryState.VirtualScreen;
    LibraryState.VirtualScreen = block.data() + 64000;
    const int32_t lo = std::numeric_limits<int32_t>::min(),
                  hi = std::numeric_limits<int32_t>::max();
    const PolyPoint limits[][4] = {{{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}},
                                   {{lo, lo}, {hi, 0}, {hi, hi}, {0, 100}},
                                   {{0, lo}, {hi, 50}, {0, hi}, {lo, 50}},
                                   {{-5, lo}, {5, lo}, {319, hi}, {0, hi}}};
    const TexturePoint square[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
    for (const auto& quad : limits) {
        FillQuad(quad, 9);
        TextureQuad(quad, square, texture.data());
        TextureQuadTransparent(quad, square, texture.data());
        for (size_t i = 0; i < 64000; ++i) ASSERT_EQ(block[i], Background);
        for (size_t i = 128000; i < block.size(); ++i) ASSERT_EQ(block[i], Background);
    }
    // The first covers the whole screen.
    FillQuad(limits[0], 9);
    EXPECT_EQ(std::count(block.begin() + 64000, block.begin() + 128000, 9), 64000);
    LibraryState.VirtualScreen = own_screen;
}

// ---------------------------------------------------------------------------------------------
// Rotation

TEST_F(PolyTest, RotatePointTruncatesTowardZero) {
    struct Case {
        int32_t angle, x, y, want_x, want_y;
    };
    // At 45 degrees y' is -45.25; at 90 the table's cosine is about -2.05e-10, not 0, so y'
    // is -31.99999999 and truncates to -31; at 180 the sine is about -4.1e-10, so 3 comes out
    // as 2.99999999 and truncates to 2. Growing angles turn clockwise on the screen.
    const Case cases[] = {{0, -32, -32, -32, -32}, {45, -32, -32, 0, -45},
                          {90, -32, -32, 32, -31}, {90, 10, 0, 0, 10},
                          {180, 7, -3, -7, 2},     {0, 2147483647, -5, 2147483647, -5}};
    for (const Case& c : cases) {
        int32_t x = 1234, y = 1234;
        RotatePoint(c.angle, c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.want_x) << c.angle << ": " << c.x << ", " << c.y;
        EXPECT_EQ(y, c.want_y) << c.angle << ": " << c.x << ", " << c.y;
    }
}

TEST_F(PolyTest, RotatePointTakesAnglesModulo360) {
    struct Case {
        int32_t angle, same_as;
    };
    const Case cases[] = {{360, 0},
                          {405, 45},
                          {-315, 45},
                          {-1, 359},
                          {720, 0},
                          {std::numeric_limits<int32_t>::min(), 232},
                          {std::numeric_limits<int32_t>::max(), 127}};
    for (const Case& c : cases) {
        int32_t x = 0, y = 0, want_x = 1, want_y = 1;
        RotatePoint(c.angle, 100, -37, &x, &y);
        RotatePoint(c.same_as, 100, -37, &want_x, &want_y);
        EXPECT_EQ(x, want_x) << c.angle;
        EXPECT_EQ(y, want_y) << c.angle;
    }
}

}  // namespace
