// Gamepads as joysticks, through SDL's virtual game controllers (no device or display needed).
// Only the window build has the gamepad code; elsewhere the tests report themselves skipped.
#include <gtest/gtest.h>

#include "pc/pc.h"

#if defined(ZENTAR_HAVE_WINDOW) && ZENTAR_HAVE_WINDOW
#include <SDL.h>

#include <cstdlib>

#include "pc/frontends/gamepad.h"
#endif

namespace {

#if defined(ZENTAR_HAVE_WINDOW) && ZENTAR_HAVE_WINDOW

// Reads until the axis bit falls after one write: 24 + 1.1 per position step.
int Count(uint8_t bit) {
    PortOut(0x201, 0);
    int reads = 0;
    while ((PortIn(0x201) & bit) && reads < 3000) ++reads;
    return reads;
}

int CountFor(int position) { return int(24.2 + 1.1 * position); }

class Gamepad : public ::testing::Test {
protected:
    void SetUp() override {
        pc::PowerOnReset();
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        pc::PollGamepads();  // starts the controller subsystem
    }
    void TearDown() override {
        for (int i = 0; i < 2; ++i) {
            if (handle_[i]) Unplug(i);
        }
        pc::CloseGamepads();
        SDL_Quit();
        unsetenv("ZENTAR_JOYSTICK");
    }
    // Plugs in a virtual gamepad with the standard layout; returns its joystick handle.
    SDL_Joystick* Plug(int n) {
        device_[n] =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(device_[n], 0) << SDL_GetError();
        handle_[n] = SDL_JoystickOpen(device_[n]);
        EXPECT_NE(handle_[n], nullptr) << SDL_GetError();
        return handle_[n];
    }
    // Device indexes move down when an earlier device goes: the virtual one is found by its
    // instance.
    void Unplug(int n) {
        SDL_JoystickID id = SDL_JoystickInstanceID(handle_[n]);
        SDL_JoystickClose(handle_[n]);
        handle_[n] = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                EXPECT_EQ(SDL_JoystickDetachVirtual(i), 0);
            }
        }
        device_[n] = -1;
    }
    void Frame() {
        SDL_PumpEvents();
        pc::PollGamepads();
    }
    int device_[2] = {-1, -1};
    SDL_Joystick* handle_[2] = {nullptr, nullptr};
};

TEST_F(Gamepad, LeftStickDpadAndButtonsDriveStick1) {
    Frame();
    EXPECT_EQ(PortIn(0x201), 0xFF);  // nothing plugged in yet
    SDL_Joystick* pad = Plug(0);
    ASSERT_NE(pad, nullptr);
    Frame();
    ASSERT_TRUE(SDL_IsGameController(device_[0]));
    struct Case {
        Sint16 x, y;
        int dpad;  // a d-pad button held, or -1
        int want_x, want_y;
    };
    const Case cases[] = {
        {-32768, 32767, -1, 0, 1000},
        {0, 0, -1, 500, 500},
        {16384, -16384, -1, 750, 250},
        {0, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 500},
        {-32768, 0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1000, 500},  // the d-pad wins
        {0, 32767, SDL_CONTROLLER_BUTTON_DPAD_UP, 500, 0},
        {0, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 500, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " dpad " << c.dpad);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, c.x);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, c.y);
        for (int b = SDL_CONTROLLER_BUTTON_DPAD_UP; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++b) {
            SDL_JoystickSetVirtualButton(pad, b, b == c.dpad);
        }
        Frame();
        EXPECT_EQ(Count(0x01), CountFor(c.want_x));
        EXPECT_EQ(Count(0x02), CountFor(c.want_y));
    }
    struct Buttons {
        bool a, b;
        uint8_t bits;  // 4-7, 0 while pressed
    };
    for (Buttons c : {Buttons{true, false, 0xE0}, Buttons{false, true, 0xD0},
                      Buttons{true, true, 0xC0}, Buttons{false, false, 0xF0}}) {
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, c.a);
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, c.b);
        Frame();
        EXPECT_EQ(PortIn(0x201) & 0xF0, c.bits) << c.a << c.b;
    }
}

TEST_F(Gamepad, HotPlugFillsTheLowestFreeStick) {
    Plug(0);
    Frame();
    SDL_Joystick* second = Plug(1);
    Frame();
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 1);
    Frame();
    EXPECT_EQ(PortIn(0x201) & 0xF0, 0xB0);  // the second gamepad is stick 2
    Unplug(0);
    Frame();
    EXPECT_EQ(Count(0x01), 3000);  // stick 1's socket is empty again
    EXPECT_EQ(PortIn(0x201) & 0x30, 0x30);
    Unplug(1);
    Frame();
    EXPECT_EQ(PortIn(0x201), 0xFF);
    SDL_Joystick* again = Plug(0);
    SDL_JoystickSetVirtualButton(again, SDL_CONTROLLER_BUTTON_B, 1);
    Frame();
    EXPECT_EQ(PortIn(0x201) & 0xF0, 0xD0);  // back in as stick 1
}

TEST_F(Gamepad, SdlShutDownUnderneathStartsAfresh) {
    Plug(0);
    Frame();
    EXPECT_NE(PortIn(0x201), 0xFF);
    Unplug(0);
    SDL_Quit();  // as a window closing without CloseGamepads would
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    Frame();  // the old handles are dropped, not used
    EXPECT_EQ(PortIn(0x201), 0xFF);
    SDL_Joystick* pad = Plug(0);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    Frame();
    EXPECT_EQ(PortIn(0x201) & 0xF0, 0xE0);
}

TEST_F(Gamepad, HiddenJoysticksLeaveGamepadsAlone) {
    setenv("ZENTAR_JOYSTICK", "none", 1);
    pc::ApplySettingsFromEnvironment();
    SDL_Joystick* pad = Plug(0);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    Frame();
    EXPECT_EQ(PortIn(0x201), 0xFF);
    unsetenv("ZENTAR_JOYSTICK");
    pc::ApplySettingsFromEnvironment();
    Frame();
    EXPECT_EQ(PortIn(0x201) & 0x10, 0x00);
}

#else

TEST(Gamepad, NeedsTheWindowBuild) { GTEST_SKIP() << "built without the SDL2 window frontend"; }

#endif

}  // namespace
