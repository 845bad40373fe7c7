// The least window manager the window tests need: it maps and configures windows as asked and
// honours the fullscreen request of _NET_WM_STATE (the window covers the screen, and gets its
// old place back when the request is withdrawn). Runs until killed. Usage: tiny_wm
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <map>

namespace {

// Takes over the root window's map and configure requests, publishes the hints clients look for,
// then answers one event at a time in an endless loop. The loop's one lasting record is a map from
// window to old place: an entry means the window is fullscreen now. Setup order matters: the error
// handler comes before the claim on the root window, and the hints before "ready".
struct Place {
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
};

bool other_wm = false;
int OnError(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) other_wm = true;
    return 0;  // windows may vanish between an event and our answer
}

}  // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "tiny_wm: cannot open the display\n");
        return 1;
    }
    // Xlib's default handler ends the process on an error, so this one must be in place before the
    // next request can fail.
    XSetErrorHandler(OnError);
    Window root = DefaultRootWindow(d);
    // The server grants SubstructureRedirectMask on a window to one client at a time; a second
    // gets BadAccess. SubstructureNotifyMask brings the DestroyNotify events.
    XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
    // Errors arrive asynchronously; the round trip makes sure other_wm is settled before it is
    // tested.
    XSync(d, False);
    if (other_wm) {
        std::fprintf(stderr, "tiny_wm: another window manager runs\n");
        return 1;
    }
    Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    // What clients look for to know that a window manager with these hints is there.
    Window self = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(d, root, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&self), 1);
    XChangeProperty(d, self, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&self), 1);
    XChangeProperty(d, self, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("tiny_wm"), 7);
    Atom hints[] = {state, fullscreen};
    XChangeProperty(d, root, supported, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 2);
    // The server has handled the hints before a waiting test can read "ready".
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);

    const int screen_w = DisplayWidth(d, DefaultScreen(d)),
              screen_h = DisplayHeight(d, DefaultScreen(d));
    std::map<Window, Place> before_fullscreen;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapRequest) {
            XMapWindow(d, e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
            const XConfigureRequestEvent& r = e.xconfigurerequest;
            // Every field is filled in, but value_mask makes the server use just those the client
            // asked to change.
            XWindowChanges c = {r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
            XConfigureWindow(d, r.window, unsigned(r.value_mask), &c);
        } else if (e.type == ClientMessage && e.xclient.message_type == state &&
                   (Atom(e.xclient.data.l[1]) == fullscreen ||
                    Atom(e.xclient.data.l[2]) == fullscreen)) {
            // One message may change two states, so the atom can be in either slot.
            Window w = e.xclient.window;
            long action = e.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
            bool is_full = before_fullscreen.count(w) != 0;
            // Toggling a window that has an entry gives false and restores it. Adding when already
            // full matches neither branch below, so the saved place is not overwritten with the
            // screen's size.
            bool want = action == 1 || (action == 2 && !is_full);
            if (want && !is_full) {
                Window child;
                XWindowAttributes a;
                XGetWindowAttributes(d, w, &a);
                Place p;
                // Attributes give a position relative to the parent; this gives it relative to the
                // root.
                XTranslateCoordinates(d, w, root, 0, 0, &p.x, &p.y, &child);
                p.w = unsigned(a.width);
                p.h = unsigned(a.height);
                before_fullscreen[w] = p;
                XMoveResizeWindow(d, w, 0, 0, unsigned(screen_w), unsigned(screen_h));
                XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&fullscreen), 1);
            } else if (!want && is_full) {
                Place p = before_fullscreen[w];
                before_fullscreen.erase(w);
                XMoveResizeWindow(d, w, p.x, p.y, p.w, p.h);
                XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
            }
        } else if (e.type == DestroyNotify) {
            // The server can reuse an id, and a leftover entry would make a new window count as
            // fullscreen.
            before_fullscreen.erase(e.xdestroywindow.window);
        }
        XFlush(d);
    }
}
