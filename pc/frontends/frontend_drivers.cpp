// The frontend driver table: every frontend the stand-in PC can show its monitor on. To add one,
// write its file (a Frontend subclass, a create function and an availability check), declare
// the two functions in frontend.h and add a line here, before headless; guard it with
// the build's macro the way the window is guarded.
#include <iterator>

#include "frontend.h"

namespace pc {
namespace {

bool AlwaysAvailable(const FrontendSettings&) { return true; }

// Constant-initialised: the settings read it from a static initialiser (the power switch).
constexpr FrontendDriver Drivers[] = {
#if defined(ZENTAR_HAVE_WINDOW) && ZENTAR_HAVE_WINDOW
    {"window", "SDL2", WindowFrontendAvailable, CreateWindowFrontend, true, CheckWindowSettings},
#else
    {"window", "SDL2", nullptr, nullptr, true, nullptr},
#endif
#if defined(ZENTAR_HAVE_BROWSER) && ZENTAR_HAVE_BROWSER
    // The canvas of a web page (the browser build, web/).
    {"browser", "a web page", BrowserFrontendAvailable, CreateBrowserFrontend, false, nullptr},
#endif
    // The dummy driver: no display, no SDL; frames captured as PNG on request.
    {"headless", "", AlwaysAvailable, CreateHeadlessFrontend, false, nullptr},
};

}  // namespace

std::span<const FrontendDriver> FrontendDrivers() { return Drivers; }

const FrontendDriver* FindFrontendDriver(const std::string& name) {
    for (const FrontendDriver& driver : Drivers) {
        if (name == driver.name) return &driver;
    }
    return nullptr;
}

const FrontendDriver& HeadlessDriver() { return Drivers[std::size(Drivers) - 1]; }

}  // namespace pc
