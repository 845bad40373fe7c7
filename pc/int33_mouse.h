// The mouse driver (int 33h), resident as a loaded driver is: the program asks it for the
// pointer's position and buttons; the input door (input.cpp) hands it the mouse's motion in
// mickeys, points to put the pointer on and button changes.
#pragma once

namespace pc {

// Power-on: the driver's state as after its own reset, int 33h registered for protected mode
// and for the extender's real-mode calls, the real-mode vector 33h pointing at the driver.
void PowerOnMouseDriver();

// ZENTAR_MOUSE: no driver loaded (kept across power-ons). Int 33h then leaves every register
// as it was, as an interrupt vector that only returns does, so 0000h answers AX = 0.
void SetMouseDriverLoaded(bool loaded);
bool MouseDriverLoaded();
// A program has reset the driver (0000h) since power-on: it wants the mouse.
bool MouseDriverInUse();

// ---- the input door's side ------------------------------------------------------------------
void MouseMotion(int dx_mickeys, int dy_mickeys);
// A point in pixels of the displayed mode's screen (MouseScreenPixels), clamped to the ranges.
void MousePointAt(int x, int y);
void MouseButtonChanged(int button, bool pressed);  // 0 left, 1 right, 2 middle
// The screen as the driver measures it in the displayed mode, in the units of MousePointAt.
void MouseScreenPixels(int* width, int* height);

}  // namespace pc
