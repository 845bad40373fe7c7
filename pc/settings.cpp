// The settings, read and checked in one place (see settings.h).
#include "settings.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "bios.h"
#include "console_output.h"
#include "display.h"
#include "frontends/frontend.h"
#include "gameport.h"
#include "input.h"
#include "int33_mouse.h"
#include "sound_blaster.h"
#include "vga.h"

namespace pc {
namespace {

[[noreturn]] void BadSetting(const char* variable, const std::string& message) {
    std::fprintf(stderr, "zentar: %s: %s\n", variable, message.c_str());
    std::exit(ExitBadSetting);
}

// An unset variable and one set to nothing both give "", so callers test for empty and need no
// null check.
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
    // The order of the driver table decides the default. An entry without an available function is
    // passed over, and headless is the last resort.
    if (display.empty()) {
        for (const FrontendDriver& driver : FrontendDrivers()) {
            if (driver.available && driver.available(settings)) return driver;
        }
        return HeadlessDriver();
    }
    const FrontendDriver* driver = FindFrontendDriver(display);
    if (!driver) BadSetting("ZENTAR_DISPLAY", Quoted(display) + " is not " + DriverNames());
    // For a driver asked for by name, available is checked for presence but not called; whether it
    // can really run shows when ApplySettingsFromEnvironment opens it.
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

// ZENTAR_START_TIME: "YYYY-MM-DD HH:MM:SS" (or with a T between the date and the time).
bool ParseClockStart(const std::string& text, ClockStart* start) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' ||
        (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
        return false;
    int* fields[] = {&start->year, &start->month,  &start->day,
                     &start->hour, &start->minute, &start->second};
    const size_t at[] = {0, 5, 8, 11, 14, 17}, length[] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        uint64_t v = 0;
        if (!ParseDecimal(text.substr(at[i], length[i]), &v)) return false;
        *fields[i] = int(v);
    }
    return ValidClockStart(*start);
}

// One number of a BLASTER field: hexadecimal for the port, decimal for the others.
bool ParseBlasterNumber(const std::string& text, int base, int* value) {
    if (text.empty() || text.size() > 4) return false;
    int v = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : 99;
        if (digit >= base) return false;
        v = v * base + digit;
    }
    *value = v;
    return true;
}

bool OneOf(int value, std::initializer_list<int> allowed) {
    for (int a : allowed) {
        if (a == value) return true;
    }
    return false;
}

// "A220 I7 D1 H5 T6" as the card's setting: A port (hex), I IRQ, D 8-bit DMA, H 16-bit DMA, T
// type; P (MPU-401 port) and fields of other letters are allowed and ignored. A, I and D must be
// there; T defaults to 6 and H to 5.
bool ParseBlaster(const std::string& text, SoundBlasterSetting* setting, std::string* error) {
    SoundBlasterSetting s;
    bool seen_a = false, seen_i = false, seen_d = false;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string field = text.substr(at, end - at);
        at = end;
        const char letter = char(field[0] & ~0x20);
        const std::string digits = field.substr(1);
        int value = 0;
        if (!ParseBlasterNumber(digits, letter == 'A' || letter == 'P' ? 16 : 10, &value)) {
            *error = Quoted(field) + " is not a letter and a number";
            return false;
        }
        switch (letter) {
            case 'A':
                if (!OneOf(value, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x280})) {
                    *error = Quoted(field) + ": the port is 210 to 280";
                    return false;
                }
                s.base = uint16_t(value);
                seen_a = true;
                break;
            case 'I':
                if (!OneOf(value, {2, 5, 7})) {
                    *error = Quoted(field) +
                             ": the IRQ is 2, 5 or 7 (this PC has one interrupt controller)";
                    return false;
                }
                s.irq = value;
                seen_i = true;
                break;
            case 'D':
                if (!OneOf(value, {0, 1, 3})) {
                    *error = Quoted(field) + ": the 8-bit DMA channel is 0, 1 or 3";
                    return false;
                }
                s.dma8 = value;
                seen_d = true;
                break;
            case 'H':
                if (!OneOf(value, {5, 6, 7})) {
                    *error = Quoted(field) + ": the 16-bit DMA channel is 5, 6 or 7";
                    return false;
                }
                s.dma16 = value;
                break;
            case 'T':
                if (!OneOf(value, {1, 2, 3, 4, 6})) {
                    *error = Quoted(field) + ": the type is 1, 2, 3, 4 or 6";
                    return false;
                }
                s.type = value;
                break;
            default:
                break;
        }
    }
    if (!seen_a || !seen_i || !seen_d) {
        *error = Quoted(text) + " is not none or a setting such as \"A220 I7 D1 H5 T6\"";
        return false;
    }
    *setting = s;
    return true;
}

// The BLASTER variable the machine's environment offers for a setting.
std::string BlasterVariable(const SoundBlasterSetting& s) {
    char text[40];
    if (s.type == 6) {
        std::snprintf(text, sizeof text, "A%X I%d D%d H%d T6", s.base, s.irq, s.dma8, s.dma16);
    } else {
        std::snprintf(text, sizeof text, "A%X I%d D%d T%d", s.base, s.irq, s.dma8, s.type);
    }
    return text;
}

}  // namespace

bool SetSoundBlaster(const std::string& text, std::string* error) {
    SoundBlasterSetting setting;
    if (text == "none") {
        setting.fitted = false;
    } else if (!ParseBlaster(text.empty() ? "A220 I7 D1 H5 T6" : text, &setting, error)) {
        return false;
    }
    SetSoundBlasterSetting(setting);
    if (setting.fitted) {
        setenv("BLASTER", BlasterVariable(setting).c_str(), 1);
    } else {
        unsetenv("BLASTER");
    }
    return true;
}

// ZENTAR_CAPTURE_FRAMES: numbers and ranges "a-b", comma-separated.
bool ParseFrameSet(const std::string& text, FrameSet* set, std::string* error) {
    // Ranges are kept in the order written, neither sorted nor merged. On failure the set is left
    // empty.
    set->ranges.clear();
    size_t start = 0;
    // The test is <= so that a trailing comma is noticed: for "5," the second round has an empty
    // item, which ParseDecimal refuses.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t dash = item.find('-');
        uint64_t a = 0, b = 0;
        // A single number is stored as a range of one, "7" as 7 to 7. "10-20" gives 10 to 20,
        // while "20-10" fails on a <= b and "1-2-3" fails because "2-3" is no number.
        bool ok = dash == std::string::npos ? ParseDecimal(item, &a) && ParseDecimal(item, &b)
                                            : ParseDecimal(item.substr(0, dash), &a) &&
                                                  ParseDecimal(item.substr(dash + 1), &b) && a <= b;
        if (!ok) {
            *error = Quoted(item) + " is not a frame number or a range a-b";
            set->ranges.clear();
            return false;
        }
        set->ranges.emplace_back(a, b);
        // This has to come before the step below: npos + 1 wraps round to 0 and would start the
        // text over.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

bool ParseDecimal(const std::string& text, uint64_t* value) {
    // 18 digits reach at most 10^18 - 1, which fits in 64 bits, so the sum below cannot overflow.
    // *value is written only on success.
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
    EndTerminalLineAtExit();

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

    std::string start_time = Setting("ZENTAR_START_TIME");
    ClockStart start;
    if (!start_time.empty() && !ParseClockStart(start_time, &start))
        BadSetting("ZENTAR_START_TIME", Quoted(start_time) +
                                            " is not a date and time YYYY-MM-DD HH:MM:SS from "
                                            "1980 to 2099");
    SetClockStart(start);

    std::string mouse = Setting("ZENTAR_MOUSE");
    if (mouse.empty() || mouse == "auto") SetMouseDriverLoaded(true);
    else if (mouse == "none") SetMouseDriverLoaded(false);
    else BadSetting("ZENTAR_MOUSE", Quoted(mouse) + " is not auto or none");

    std::string blaster = Setting("ZENTAR_BLASTER");
    if (!SetSoundBlaster(blaster, &error)) BadSetting("ZENTAR_BLASTER", error);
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

// Run headless from a terminal, with nothing else to end the run (no capture, no script, no
// frame limit), a game would show nothing at all after its first lines: once it reads keys, a
// line says what is going on.
bool WantsTerminalHint(const Chosen& chosen) {
    return isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1 && chosen.frame_limit == 0 &&
           chosen.settings.capture_dir.empty() && Setting("ZENTAR_INPUT").empty();
}

void OpenChosenFrontend() {
    Chosen& chosen = TheChosen();
    if (!chosen.driver || chosen.opened) return;  // never read, or opened already
    chosen.opened = true;
    const FrontendDriver& driver = *chosen.driver;
    bool headless = &driver == &HeadlessDriver();
    std::string error;
    if (!OpenFrontend(driver, chosen.settings, &error)) {
        // Asked for by name it must work; picked by default, headless will do.
        if (&driver == &HeadlessDriver()) BadSetting("ZENTAR_CAPTURE", error);
        if (chosen.display_named)
            BadSetting("ZENTAR_DISPLAY", std::string(driver.name) + ": " + error);
        std::fprintf(stderr, "zentar: no %s (%s); running headless\n", driver.name, error.c_str());
        if (!OpenFrontend(HeadlessDriver(), chosen.settings, &error))
            BadSetting("ZENTAR_CAPTURE", error);
        headless = true;
    }
    SetTerminalHint(headless && WantsTerminalHint(chosen)
                        ? "zentar: running headless: no picture is shown; keys come from this "
                          "terminal, Esc ends the game"
                        : nullptr);
    SetFrameLimit(chosen.frame_limit);
    SetClock(chosen.clock_named ? chosen.clock : FrontendPreferredClock());
}

void ApplySettingsFromEnvironment() {
    ReadSettingsFromEnvironment();
    OpenChosenFrontend();
}

}  // namespace pc
