// Kept apart from window.cpp because the X headers define macros (None, Bool, Status) that
// clash with ordinary names.
#include "window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace pc::window {
namespace {

Display* watched_display = nullptr;
::Window watched_window = 0;
bool window_gone = false;
XErrorHandler previous_handler = nullptr;

// Requests on a window that no longer exists fail with BadWindow or BadDrawable (GLX and the
// software renderer both draw straight into it); those are expected once it is gone.
int OnXError(Display* display, XErrorEvent* error) {
    bool about_window = error->resourceid == watched_window &&
                        (error->error_code == BadWindow || error->error_code == BadDrawable ||
                         error->error_code == BadMatch);
    if (window_gone || about_window) {
        window_gone = true;
        return 0;
    }
    return previous_handler ? previous_handler(display, error) : 0;
}

}  // namespace

void WatchX11Window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watched_display = info.info.x11.display;
    watched_window = info.info.x11.window;
    window_gone = false;
    XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError) previous_handler = previous;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void NoteX11Event(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watched_window &&
        watched_window != 0) {
        window_gone = true;
    }
}

bool X11WindowGone() { return window_gone; }

}  // namespace pc::window
