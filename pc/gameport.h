// The game port at 201h. Its sockets (SetJoystickAttached, SetJoystickAxis, ... in pc.h) are
// where the input door plugs sticks in.
#pragma once

#include <string>

namespace pc {

// Power-on: no stick plugged in, axes centred; registers 201h. ZENTAR_JOYSTICK is kept.
void PowerOnGamePort();

// ZENTAR_JOYSTICK: "auto" (or empty) or "none"; false with a message for anything else.
bool ApplyJoystickSetting(const std::string& value, std::string* error);
bool JoysticksHidden();

}  // namespace pc
