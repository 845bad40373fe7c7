// Calls on slots the loaders did not fill as expected: a slot emptied by a failed load, which
// keeps its old width and height, and a run-coded slot that a program filled itself without a
// block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

class SaferCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ResizeScreen(W, H), 0);
        SetClip(0, 0, W - 1, H - 1);
        memset(LibraryState.VirtualScreen, Marker, W * H);
    }
    void TearDown() override { FreeAll(); }
};

// A PCX header of w x h with bytes per line w, and one literal per pixel.
Bytes Pcx(int w, int h) {
    Bytes f(128, 0);
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    f[8] = uint8_t(w - 1), f[9] = uint8_t((w - 1) >> 8);
    f[10] = uint8_t(h - 1), f[11] = uint8_t((h - 1) >> 8);
    f[66] = uint8_t(w), f[67] = uint8_t(w >> 8);
    for (int i = 0; i < w * h; ++i) f.push_back(uint8_t(1 + i % 150));
    return f;
}

// Each way a load fails after releasing the slot's block leaves the slot empty with the old
// width and height; every drawer then draws nothing and reports the slot refused.
TEST_F(SaferCallsTest, SlotEmptiedByAFailedLoadDrawsNothing) {
    Bytes zeroWidth = Pcx(8, 8);
    zeroWidth[8] = 0xFF, zeroWidth[9] = 0xFF;  // x-max 65535: width 0
    struct Failure {
        const char* name;
        uint8_t (*load)(const char* path, int32_t slot);
        Bytes file;
    } const failures[] = {
        {"LoadPCX", [](const char* p, int32_t s) { return LoadPCX(p, s); }, zeroWidth},
        {"LoadPCXArea", [](const char* p, int32_t s) { return LoadPCXArea(p, s, 4, 4, 8, 8); },
         Pcx(8, 8)},
        {"LoadSPR", [](const char* p, int32_t s) { return LoadSPR(p, s); }, Bytes{7}},
    };
    const uint8_t* vga = LibraryState.DisplayMemory;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(LoadPCX(WriteFile("good.pcx", Pcx(16, 10)).c_str(), 20), 0);
        ASSERT_EQ(LoadSPR(WriteFile("good.spr", {2, 1, 1, 2, 5, 6, 2}).c_str(), 21), 0);
        ASSERT_EQ(f.load(WriteFile("bad", f.file).c_str(), 20), 1);
        ASSERT_EQ(f.load(WriteFile("bad", f.file).c_str(), 21), 1);
        for (int32_t slot : {20, 21}) {
            ASSERT_EQ(LibraryState.SpriteData[slot], nullptr);
            ASSERT_EQ(LibraryState.SpriteLoaded[slot], 0);
        }
        EXPECT_EQ(LibraryState.SpriteSize[20].Width, 16);  // the old size stays
        memset(LibraryState.DisplayMemory, Marker, 64000);
        EXPECT_EQ(DrawSprite(20, 10, 10), 1);
        EXPECT_EQ(DrawSpriteOpaque(20, 10, 10), 1);
        DrawSpriteToVGA(20, 10, 10);
        EXPECT_EQ(DrawSPRSprite(21, 10, 10), 1);
        // The scaled drawers, which refused such a slot already, give the same result.
        EXPECT_EQ(StretchSpriteOpaque(20, 10, 10, 32, 20), 1);
        EXPECT_EQ(ZoomSpriteOpaque(20, 100, 100, 2.0f), 1);
        EXPECT_EQ(ScreenBytes(), Bytes(W * H, Marker));
        EXPECT_EQ(Bytes(vga, vga + 64000), Bytes(64000, Marker));
    }
}

// A slot a program fills with a width or height below 1 holds no pixels: every drawer leaves
// the screen alone and reports nothing drawn. (A width of -1 once passed the clip test as
// wholly inside and became a copy of SIZE_MAX bytes a row.)
TEST_F(SaferCallsTest, SlotOfNoPixelsDrawsNothing) {
    static uint8_t block[64] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        int32_t w, h;
    } shapes[] = {{-1, 4}, {4, -1}, {-1, -1}, {0, 4}, {4, 0}, {INT32_MIN, 4}, {-200, 300}};
    for (const auto& shape : shapes) {
        for (uint8_t runCoded : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << shape.w << " x " << shape.h << " run-coded " << int(runCoded));
            LibraryState.SpriteData[40] = block;
            LibraryState.SpriteSize[40] = {shape.w, shape.h};
            LibraryState.SpriteRunCoded[40] = runCoded;
            LibraryState.SpriteLoaded[40] = 0;  // the program keeps the block
            LibraryState.SpriteBlockSize[40] = runCoded ? int32_t(sizeof block) : 0;
            memset(LibraryState.VirtualScreen, Marker, W * H);
            for (int32_t x : {0, 10, 100}) {
                if (runCoded) {
                    EXPECT_EQ(DrawSPRSprite(40, x, 10), 1);
                } else {
                    EXPECT_EQ(DrawSprite(40, x, 10), 1);
                    EXPECT_EQ(DrawSpriteOpaque(40, x, 10), 1);
                    EXPECT_EQ(StretchSpriteOpaque(40, x, 10, 32, 20), 1);
                }
            }
            EXPECT_EQ(ScreenBytes(), Bytes(W * H, Marker));
        }
    }
    LibraryState.SpriteData[40] = nullptr;
}

// A run-coded slot a program filled through the public tables, with no block size: its rows
// are drawn as the format lays them out, the same as the same stream loaded from a file, whole
// and cut by the clip rectangle.
TEST_F(SaferCallsTest, ProgramFilledRunCodedSlotWithoutBlockSizeIsDrawn) {
    // 5 x 3: (0, 7, 7, 0, 0), (3, 3, 3, 3, 3), (0, 0, 0, 0, 9).
    const Bytes stream = {0, 1, 1, 2, 7, 7, 0, 2, 2, 1, 5, 3, 3, 3, 3, 3, 2, 0, 4, 1, 1, 9, 2};
    Bytes file(2 + stream.size());
    file[0] = 5, file[1] = 3;
    std::copy(stream.begin(), stream.end(), file.begin() + 2);
    ASSERT_EQ(LoadSPR(WriteFile("same.spr", file).c_str(), 30), 0);

    uint8_t* block = static_cast<uint8_t*>(malloc(stream.size()));
    ASSERT_NE(block, nullptr);
    memcpy(block, stream.data(), stream.size());
    LibraryState.SpriteData[31] = block;
    LibraryState.SpriteSize[31] = {5, 3};
    LibraryState.SpriteRunCoded[31] = 1;
    LibraryState.SpriteLoaded[31] = 1;
    LibraryState.SpriteBlockSize[31] = 0;

    struct {
        int32_t x1, y1, x2, y2, x, y;
    } const places[] = {{0, 0, W - 1, H - 1, 40, 50},    // wholly inside
                        {42, 51, W - 1, H - 1, 40, 50},  // cut at the left and top
                        {0, 0, 43, 50, 40, 50}};         // cut at the right and bottom
    for (const auto& p : places) {
        SCOPED_TRACE(testing::Message() << p.x1 << "," << p.y1 << " " << p.x2 << "," << p.y2);
        SetClip(p.x1, p.y1, p.x2, p.y2);
        memset(LibraryState.VirtualScreen, Marker, W * H);
        EXPECT_EQ(DrawSPRSprite(30, p.x, p.y), 0);
        const Bytes fromFile = ScreenBytes();
        memset(LibraryState.VirtualScreen, Marker, W * H);
        EXPECT_EQ(DrawSPRSprite(31, p.x, p.y), 0);
        EXPECT_EQ(ScreenBytes(), fromFile);
        EXPECT_NE(fromFile, Bytes(W * H, Marker));
    }
    // Wholly inside, pixel by pixel.
    SetClip(0, 0, W - 1, H - 1);
    memset(LibraryState.VirtualScreen, Marker, W * H);
    DrawSPRSprite(31, 40, 50);
    Bytes expected(W * H, Marker);
    const uint8_t picture[3][5] = {{0, 7, 7, 0, 0}, {3, 3, 3, 3, 3}, {0, 0, 0, 0, 9}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            if (picture[r][c] != 0) expected[(50 + r) * W + 40 + c] = picture[r][c];
    EXPECT_EQ(ScreenBytes(), expected);
}

// Such a slot's rows are still cut at its width: a row whose runs cover more than it writes
// nothing past the sprite's last column.
TEST_F(SaferCallsTest, ProgramFilledRowsAreCutAtTheSpriteWidth) {
    const Bytes stream = {1, 6, 1, 2, 3, 4, 5, 6, 2, 0, 250, 1, 2, 8, 9, 2};
    uint8_t* block = static_cast<uint8_t*>(malloc(stream.size()));
    ASSERT_NE(block, nullptr);
    memcpy(block, stream.data(), stream.size());
    LibraryState.SpriteData[32] = block;
    LibraryState.SpriteSize[32] = {4, 2};
    LibraryState.SpriteRunCoded[32] = 1;
    LibraryState.SpriteLoaded[32] = 1;
    LibraryState.SpriteBlockSize[32] = 0;
    EXPECT_EQ(DrawSPRSprite(32, 10, 20), 0);
    Bytes expected(W * H, Marker);
    for (int c = 0; c < 4; ++c) expected[20 * W + 10 + c] = uint8_t(1 + c);
    EXPECT_EQ(ScreenBytes(), expected);
}

}  // namespace
