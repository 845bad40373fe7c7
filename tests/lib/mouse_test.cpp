// The library's mouse routines on the stand-in's mouse driver: virtual-screen pixels in mode 13h
// and in a VESA mode, ranges, clicks, a sprite slot as the cursor, and no driver at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "support/machine.h"

namespace {

class Mouse : public zentar_test::QuietMachineTest {
protected:
    void TearDown() override {
        RemoveMouse();
        QuietMachineTest::TearDown();
    }
    static void VgaScreen() {
        testing::internal::CaptureStdout();
        ASSERT_EQ(InitLibrary(320, 200), 0);
        testing::internal::GetCapturedStdout();
        SetVGAMode();
    }
    static void Expect(int32_t x, int32_t y, int32_t buttons) {
        int32_t at_x = -1, at_y = -1;
        EXPECT_EQ(ReadMouse(&at_x, &at_y), buttons);
        EXPECT_EQ(at_x, x);
        EXPECT_EQ(at_y, y);
    }
};

TEST_F(Mouse, PositionInVirtualScreenPixelsInMode13h) {
    VgaScreen();
    Expect(0, 0, 0);  // not installed: nothing
    ASSERT_EQ(InstallMouse(), 0);
    Expect(160, 100, 0);
    pc::PointMouse(300, 150);
    Expect(300, 150, 0);
    pc::PointMouse(319, 199);
    Expect(319, 199, 0);
    pc::MoveMouse(-6, 0);  // 6 driver units: 3 pixels
    Expect(316, 199, 0);
    pc::SetMouseButton(0, true);
    pc::SetMouseButton(2, true);
    Expect(316, 199, 5);
    EXPECT_EQ(ReadMouse(nullptr, nullptr), 5);
    pc::SetMouseButton(0, false);
    pc::SetMouseButton(0, true);
    pc::SetMouseButton(0, false);
    EXPECT_EQ(MouseClicks(0), 2);
    EXPECT_EQ(MouseClicks(0), 0);
    EXPECT_EQ(MouseClicks(2), 1);
    EXPECT_EQ(MouseClicks(3), 0);
    EXPECT_EQ(MouseClicks(-1), 0);
    SetMousePosition(50, 30);
    Expect(50, 30, 4);
}

TEST_F(Mouse, RangeAndPositionAreClamped) {
    VgaScreen();
    ASSERT_EQ(InstallMouse(), 0);
    SetMouseRange(100, 50, 10, 20);  // corners in either order
    pc::PointMouse(0, 0);
    Expect(10, 20, 0);
    pc::PointMouse(319, 199);
    Expect(100, 50, 0);
    SetMousePosition(-5, 500);
    Expect(10, 50, 0);
    pc::MoveMouse(1000, -1000);
    Expect(100, 20, 0);
}

TEST_F(Mouse, VesaModeHasNoDoubling) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(InitLibrary(640, 480), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(SetVESAMode(0x101), 0);
    ASSERT_EQ(InstallMouse(), 0);
    Expect(320, 240, 0);
    pc::PointMouse(639, 10);
    Expect(639, 10, 0);
    pc::MoveMouse(-8, 32);  // 8 units across, 16 down at the driver's ratio
    Expect(631, 26, 0);
}

TEST_F(Mouse, CursorSpriteDrawnWithItsHotSpot) {
    VgaScreen();
    ClearScreen(0);
    EXPECT_EQ(DrawMouseCursor(), 1);  // not installed, no cursor
    ASSERT_EQ(InstallMouse(), 0);
    EXPECT_EQ(DrawMouseCursor(), 1);  // no cursor set
    // A 3 x 2 plain slot filled by hand: colour 0 transparent.
    const int slot = 5;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(6));
    const uint8_t picture[6] = {7, 0, 7, 8, 8, 8};
    std::memcpy(pixels, picture, 6);
    LibraryState.SpriteData[slot] = pixels;
    LibraryState.SpriteLoaded[slot] = 1;
    LibraryState.SpriteRunCoded[slot] = 0;
    LibraryState.SpriteSize[slot] = SpriteDimensions{3, 2};
    SetMouseCursor(slot, 1, 1);
    pc::PointMouse(40, 30);
    PutPixel(40, 29, 3);
    EXPECT_EQ(DrawMouseCursor(), 0);
    EXPECT_EQ(GetPixel(39, 29), 7);
    EXPECT_EQ(GetPixel(40, 29), 3);  // the transparent pixel leaves what was there
    EXPECT_EQ(GetPixel(41, 29), 7);
    EXPECT_EQ(GetPixel(39, 30), 8);
    EXPECT_EQ(GetPixel(41, 30), 8);
    EXPECT_EQ(GetPixel(42, 30), 0);
    EXPECT_EQ(GetPixel(39, 31), 0);
    SetMouseCursor(SpriteSlotCount, 0, 0);  // no such slot
    EXPECT_EQ(DrawMouseCursor(), 1);
    SetMouseCursor(slot, 0, 0);
    pc::PointMouse(319, 199);  // at the corner: clipped, not past the screen
    EXPECT_EQ(DrawMouseCursor(), 0);
    EXPECT_EQ(GetPixel(319, 199), 7);
}

TEST_F(Mouse, NoDriverAnswersStatus1) {
    setenv("ZENTAR_MOUSE", "none", 1);
    pc::ApplySettingsFromEnvironment();
    unsetenv("ZENTAR_MOUSE");
    zentar_test::ResetMachineAndLibrary();
    pc::SetClock(pc::ClockMode::fast);
    VgaScreen();
    EXPECT_EQ(InstallMouse(), 1);
    EXPECT_EQ(LibraryState.MouseInstalled, 0);
    pc::MoveMouse(10, 10);
    Expect(0, 0, 0);
    // A vector that is there but a driver that does not answer: status 1 too.
    ConventionalMemory[0xCC] = 0x34;
    EXPECT_EQ(InstallMouse(), 1);
    FreeAll();  // the reset below forgets the record's blocks
    pc::ApplySettingsFromEnvironment();
    zentar_test::ResetMachineAndLibrary();
    pc::SetClock(pc::ClockMode::fast);
    VgaScreen();
    EXPECT_EQ(InstallMouse(), 0);
}

TEST_F(Mouse, RemoveLeavesTheDriverResetAndTheRoutinesQuiet) {
    VgaScreen();
    ASSERT_EQ(InstallMouse(), 0);
    SetMouseRange(0, 0, 10, 10);
    RemoveMouse();
    EXPECT_EQ(LibraryState.MouseInstalled, 0);
    Expect(0, 0, 0);
    MachineRegisters r;
    r.EAX = 0x0004;
    r.ECX = 600;
    r.EDX = 150;
    CallInterrupt(0x33, &r);  // the whole screen again
    r = MachineRegisters{};
    r.EAX = 0x0003;
    CallInterrupt(0x33, &r);
    EXPECT_EQ(uint16_t(r.ECX), 600);
    EXPECT_EQ(uint16_t(r.EDX), 150);
}

}  // namespace
