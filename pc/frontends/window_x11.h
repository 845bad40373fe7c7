// The window under X11: another client may destroy it outright (no window manager asks first).
// The X library's default answer to the errors that follow is to end the process at once, with
// the terminal still raw; instead the loss is noticed and the program is ended as if the window
// had been closed. Built when the X11 development files are there (ZENTAR_HAVE_X11).
#pragma once

#include <SDL.h>

namespace pc::window {

// Starts watching the window (does nothing unless it is an X11 window).
void WatchX11Window(SDL_Window* window);
// Looks at one SDL event (system window-manager events are switched on by WatchX11Window).
void NoteX11Event(const SDL_Event& event);
// True once the window was destroyed by someone else: nothing may be drawn in it any more.
bool X11WindowGone();

}  // namespace pc::window
