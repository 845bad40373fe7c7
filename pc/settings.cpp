// The settings, read and checked in one place (see settings.h).
#include "settings.h"

#include <cstdio>
#include <cstdlib>

#include "console_output.h"
#include "display.h"
#include "frontends/frontend.h"
#include "gameport.h"
#include "input.h"
#include "vga.h"

namespace pc {
namespace {

[[noreturn]] void BadSetting(const char* variable, const std::string& message) {
    std::fprintf(stderr, "zentar: %s: %s\n", variable, message.c_str());
    std::exit(ExitBadSetting);
}

std::string Setting(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// "window or headless", "window, headless or browser": the names of the driver table.
std::string DriverNames() {
    std::string names;
    auto drivers = FrontendDrivers();
    for (size_t i = 0; i < drivers.size(); ++i) {
        if (i > 0) names += i + 1 == drivers.size() ? " or " : ", ";
        names += drivers[i].name;
    }
    return names;
}

// The driver ZENTAR_DISPLAY names, or by default the first that is built and can run here.
const FrontendDriver& ChooseDriver(const std::string& display, const FrontendSettings& settings) {
    if (display.empty()) {
        for (const FrontendDriver& driver : FrontendDrivers()) {
            if (driver.available && driver.available(settings)) return driver;
        }
        return HeadlessDriver();
    }
    const FrontendDriver* driver = FindFrontendDriver(display);
    if (!driver) BadSetting("ZENTAR_DISPLAY", Quoted(display) + " is not " + DriverNames());
    if (!driver->available) {
        BadSetting("ZENTAR_DISPLAY", std::string("this build has no ") + driver->name +
                                         " frontend (" + driver->needs + ")");
    }
    return *driver;
}

// What was read and checked at power-on, for the frontend to be opened with at the first use of
// the machine.
struct Chosen {
    const FrontendDriver* driver = nullptr;
    FrontendSettings settings;
    bool display_named = false;  // ZENTAR_DISPLAY named it: it must open
    uint64_t frame_limit = 0;    // 0: none
    bool clock_named = false;    // ZENTAR_CLOCK gave the clock; otherwise the frontend's choice
    ClockMode clock = ClockMode::fast;
    bool opened = false;  // OpenChosenFrontend has run for these settings
};
// Read from the power switch, a static initialiser: constructed at its first use.
Chosen& TheChosen() {
    static Chosen chosen;
    return chosen;
}

}  // namespace

bool ParseFrameSet(const std::string& text, FrameSet* set, std::string* error) {
    set->ranges.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t dash = item.find('-');
        uint64_t a = 0, b = 0;
        bool ok = dash == std::string::npos ? ParseDecimal(item, &a) && ParseDecimal(item, &b)
                                            : ParseDecimal(item.substr(0, dash), &a) &&
                                                  ParseDecimal(item.substr(dash + 1), &b) && a <= b;
        if (!ok) {
            *error = Quoted(item) + " is not a frame number or a range a-b";
            set->ranges.clear();
            return false;
        }
        set->ranges.emplace_back(a, b);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

bool ParseDecimal(const std::string& text, uint64_t* value) {
    if (text.empty() || text.size() > 18) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    *value = v;
    return true;
}

void ReadSettingsFromEnvironment() {
    Chosen& chosen = TheChosen();
    chosen = Chosen{};
    FrontendSettings& settings = chosen.settings;
    settings.capture_dir = Setting("ZENTAR_CAPTURE");
    std::string frames = Setting("ZENTAR_CAPTURE_FRAMES"), error;
    if (!frames.empty() && !ParseFrameSet(frames, &settings.capture_frames, &error))
        BadSetting("ZENTAR_CAPTURE_FRAMES", error);
    settings.start_dir = Setting("ZENTAR_START_DIR");
    settings.host_has_display = !Setting("DISPLAY").empty() || !Setting("WAYLAND_DISPLAY").empty();
    settings.sdl_driver_named = !Setting("SDL_VIDEODRIVER").empty();

    std::string display = Setting("ZENTAR_DISPLAY");
    const FrontendDriver& driver = ChooseDriver(display, settings);
    chosen.driver = &driver;
    chosen.display_named = !display.empty();
    // What the program prints before its first use of the machine reaches the text screen of a
    // frontend that shows it, opened only then.
    if (driver.shows_picture) TeeStandardOutputToTextScreen();

    uint64_t& frame_limit = chosen.frame_limit;
    std::string limit = Setting("ZENTAR_FRAME_LIMIT");
    if (!limit.empty() && (!ParseDecimal(limit, &frame_limit) || frame_limit == 0))
        BadSetting("ZENTAR_FRAME_LIMIT", Quoted(limit) + " is not a positive number of frames");

    if (driver.check_settings) {
        settings.scaling = Setting("ZENTAR_SCALING");
        settings.aspect = Setting("ZENTAR_ASPECT");
        std::string variable;
        if (!driver.check_settings(settings, &variable, &error))
            BadSetting(variable.c_str(), error);
    }

    SetNoInputHint(frame_limit == 0);  // a frame limit ends the run anyway

    std::string clock = Setting("ZENTAR_CLOCK");
    chosen.clock_named = !clock.empty();
    if (clock == "realtime") chosen.clock = ClockMode::realtime;
    else if (clock == "fast") chosen.clock = ClockMode::fast;
    else if (!clock.empty()) BadSetting("ZENTAR_CLOCK", Quoted(clock) + " is not realtime or fast");

    std::string joystick = Setting("ZENTAR_JOYSTICK");
    if (joystick.empty() || joystick == "auto") SetJoysticksHidden(false);
    else if (joystick == "none") SetJoysticksHidden(true);
    else BadSetting("ZENTAR_JOYSTICK", Quoted(joystick) + " is not auto or none");

    std::string vbe = Setting("ZENTAR_VBE");
    if (vbe.empty() || vbe == "2.0") VgaSetCardOffersLinearFrameBuffer(true);
    else if (vbe == "1.2") VgaSetCardOffersLinearFrameBuffer(false);
    else BadSetting("ZENTAR_VBE", Quoted(vbe) + " is not 2.0 or 1.2");

    std::string input = Setting("ZENTAR_INPUT");
    if (!input.empty()) {
        if (!LoadInputScript(input, &error)) BadSetting("ZENTAR_INPUT", error);
    } else {
        ClearInputScript();
    }
}

void OpenChosenFrontend() {
    Chosen& chosen = TheChosen();
    if (!chosen.driver || chosen.opened) return;  // never read, or opened already
    chosen.opened = true;
    const FrontendDriver& driver = *chosen.driver;
    std::string error;
    if (!OpenFrontend(driver, chosen.settings, &error)) {
        // Asked for by name it must work; picked by default, headless will do.
        if (&driver == &HeadlessDriver()) BadSetting("ZENTAR_CAPTURE", error);
        if (chosen.display_named)
            BadSetting("ZENTAR_DISPLAY", std::string(driver.name) + ": " + error);
        std::fprintf(stderr, "zentar: no %s (%s); running headless\n", driver.name, error.c_str());
        if (!OpenFrontend(HeadlessDriver(), chosen.settings, &error))
            BadSetting("ZENTAR_CAPTURE", error);
    }
    SetFrameLimit(chosen.frame_limit);
    SetClock(chosen.clock_named ? chosen.clock : FrontendPreferredClock());
}

void ApplySettingsFromEnvironment() {
    ReadSettingsFromEnvironment();
    OpenChosenFrontend();
}

}  // namespace pc
