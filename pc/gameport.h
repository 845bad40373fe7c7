// The game port at 201h and its two sockets. The input door (input.cpp) is what plugs sticks
// into the sockets; the program reads them through the port.
#pragma once

#include <cstdint>

namespace pc {

// Power-on: no stick plugged in, axes centred; registers 201h. Hidden joysticks stay hidden.
void PowerOnGamePort();

// ZENTAR_JOYSTICK=none: 201h reads FFh whatever is plugged in (kept across power-on).
void SetJoysticksHidden(bool hidden);
bool JoysticksHidden();

// The sockets: stick 0 or 1, axis 0 (X) or 1 (Y), button 0 or 1; anything else is ignored.
// A potentiometer is 0-100 kohm over its sweep (100 ohms a position step); values past that
// stand for a worn stick, up to 10 Mohm.
inline constexpr uint32_t OhmsPerPositionStep = 100;
void PlugStick(int stick, bool attached);
void SetStickResistance(int stick, int axis, uint32_t ohms);
void SetStickButton(int stick, int button, bool pressed);

}  // namespace pc
