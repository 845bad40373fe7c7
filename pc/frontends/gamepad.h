// Gamepads as the game port's joysticks, for the window frontend (SDL2). The first gamepad
// plugged in is joystick 1, the second joystick 2; pulling one out unplugs its stick, and a
// gamepad plugged in later takes the lowest free stick. The left stick and the d-pad drive X
// and Y (the d-pad wins while held: it pushes the axis to its end), A is button 1, B button 2.
// ZENTAR_JOYSTICK=none leaves SDL's game controllers alone altogether.
#pragma once

namespace pc {

// Once a frame, after the frontend has pumped SDL's events. The first call starts SDL's game
// controller subsystem (SDL must be initialised already).
void PollGamepads();
// Before SDL_Quit: closes the gamepads and unplugs their sticks.
void CloseGamepads();

}  // namespace pc
