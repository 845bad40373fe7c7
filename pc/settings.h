// The stand-in PC's settings. settings.cpp is the one place that reads the environment: every
// ZENTAR_* variable (and the host's DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER) is read and
// checked there, in ApplySettingsFromEnvironment (pc.h), and handed to the parts that use it:
//
//   ZENTAR_DISPLAY         which frontend driver the display glue opens (frontend driver table)
//   ZENTAR_CAPTURE, ZENTAR_CAPTURE_FRAMES, ZENTAR_SCALING, ZENTAR_ASPECT, ZENTAR_START_DIR
//                          the frontend, in its FrontendSettings
//   ZENTAR_FRAME_LIMIT     the display glue
//   ZENTAR_CLOCK           the clock (SetClock); unset: the frontend's preferred clock
//   ZENTAR_JOYSTICK        the game port (SetJoysticksHidden)
//   ZENTAR_MOUSE           the mouse driver (SetMouseDriverLoaded)
//   ZENTAR_START_TIME      the fast clock's date and time at power-on (SetClockStart)
//   ZENTAR_INPUT           the input script (LoadInputScript)
//   ZENTAR_BLASTER         the sound card (SetSoundBlaster), and the BLASTER variable of the
//                          environment the program sees
//   ZENTAR_VBE             the card (VgaSetCardOffersLinearFrameBuffer): 2.0 with a linear
//                          frame buffer (unset), or 1.2 without one
//
// A bad value prints "zentar: VARIABLE: message" on stderr and ends the program with ExitBadSetting (pc.h).
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The two halves of ApplySettingsFromEnvironment (pc.h), for the power switch: every variable
// read and checked (a bad one ends the program), the joystick setting and the input script
// applied; then, at the first use of the machine, the chosen frontend opened (falling back on
// headless when it was not named and cannot open), the frame limit and the clock set.
void ReadSettingsFromEnvironment();
void OpenChosenFrontend();

// The one number parser of pc/: 1 to 18 decimal digits, nothing else (no sign, no spaces).
bool ParseDecimal(const std::string& text, uint64_t* value);

struct FrameSet;
// ZENTAR_CAPTURE_FRAMES: numbers and ranges "a-b", comma-separated; false with a message (and
// an empty set) when an item is neither.
bool ParseFrameSet(const std::string& text, FrameSet* set, std::string* error);

}  // namespace pc
