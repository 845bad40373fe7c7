// The machine's side of the frontends: the settings read from the environment, the choice of
// driver, and what happens at each retrace (the picture handed out, the frame limit).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clock.h"
#include "display.h"
#include "frontends/frontend.h"
#include "gameport.h"
#include "vga.h"

namespace pc {
namespace {

struct FrontendGlue {
    std::unique_ptr<Frontend> frontend;
    uint64_t frame_limit = 0;  // 0: none
    bool close_registered = false;
};

FrontendGlue& Glue() {
    static FrontendGlue glue;
    return glue;
}

[[noreturn]] void BadSetting(const char* variable, const std::string& message) {
    std::fprintf(stderr, "zentar: %s: %s\n", variable, message.c_str());
    std::exit(2);
}

std::string Setting(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

void CloseFrontend() {
    FrontendGlue& glue = Glue();
    if (glue.frontend) {
        glue.frontend->Close();
        glue.frontend.reset();
    }
}

bool HaveDisplay() { return !Setting("DISPLAY").empty() || !Setting("WAYLAND_DISPLAY").empty(); }

}  // namespace

void ApplySettingsFromEnvironment() {
    FrontendGlue& glue = Glue();
    FrontendSettings settings;
    settings.capture_dir = Setting("ZENTAR_CAPTURE");
    std::string error;
    if (!ParseFrameSet(Setting("ZENTAR_CAPTURE_FRAMES"), &settings.capture_frames, &error)) {
        if (!Setting("ZENTAR_CAPTURE_FRAMES").empty()) BadSetting("ZENTAR_CAPTURE_FRAMES", error);
    }

    std::string display = Setting("ZENTAR_DISPLAY");
    bool display_chosen = !display.empty();
#if defined(ZENTAR_HAVE_WINDOW) && ZENTAR_HAVE_WINDOW
    bool window_built = true;
#else
    bool window_built = false;
#endif
    if (display.empty()) display = window_built && HaveDisplay() ? "window" : "headless";
    if (display != "window" && display != "headless")
        BadSetting("ZENTAR_DISPLAY", "\"" + display + "\" is not window or headless");
    if (display == "window" && !window_built)
        BadSetting("ZENTAR_DISPLAY", "this build has no window frontend (SDL2)");

    uint64_t limit = 0;
    std::string limit_text = Setting("ZENTAR_FRAME_LIMIT");
    if (!limit_text.empty()) {
        char* end = nullptr;
        unsigned long long v = std::strtoull(limit_text.c_str(), &end, 10);
        if (*end != '\0' || v == 0 || limit_text[0] == '-')
            BadSetting("ZENTAR_FRAME_LIMIT",
                       "\"" + limit_text + "\" is not a positive number of frames");
        limit = v;
    }

    CloseFrontend();
    std::unique_ptr<Frontend> frontend;
#if defined(ZENTAR_HAVE_WINDOW) && ZENTAR_HAVE_WINDOW
    if (display == "window") frontend = CreateWindowFrontend(settings);
#endif
    if (frontend && !frontend->Open(&error)) {
        // Asked for by name it must work; picked by default, headless will do.
        if (display_chosen)
            BadSetting("ZENTAR_DISPLAY", std::string(frontend->Name()) + ": " + error);
        std::fprintf(stderr, "zentar: no window (%s); running headless\n", error.c_str());
        frontend.reset();
    }
    if (!frontend) {
        frontend = CreateHeadlessFrontend(settings);
        if (!frontend->Open(&error)) BadSetting("ZENTAR_CAPTURE", error);
    }

    std::string clock = Setting("ZENTAR_CLOCK");
    if (clock.empty()) SetClock(frontend->PreferredClock());
    else if (clock == "realtime") SetClock(ClockMode::realtime);
    else if (clock == "fast") SetClock(ClockMode::fast);
    else BadSetting("ZENTAR_CLOCK", "\"" + clock + "\" is not realtime or fast");

    if (!ApplyJoystickSetting(Setting("ZENTAR_JOYSTICK"), &error))
        BadSetting("ZENTAR_JOYSTICK", error);

    std::string input = Setting("ZENTAR_INPUT");
    if (!input.empty()) {
        if (!LoadInputScript(input, &error)) BadSetting("ZENTAR_INPUT", error);
    } else {
        ClearInputScript();
    }

    glue.frontend = std::move(frontend);
    glue.frame_limit = limit;
    if (!glue.close_registered) {
        glue.close_registered = true;
        std::atexit(CloseFrontend);
    }
}

void PowerOnDisplay() { OnRetraceStarted(FrontendRetraceStarted); }

void FrontendRetraceStarted(uint64_t frame) {
    FrontendGlue& glue = Glue();
    if (glue.frontend) {
        DisplayedFrame shown = VgaDisplayedFrame(true);
        FrameView view;
        view.frame = frame;
        view.mode = shown.mode;
        view.width = shown.pixels ? shown.width : 0;
        view.height = shown.pixels ? shown.height : 0;
        view.pixels = shown.pixels;
        view.dac = shown.dac;
        view.pel_mask = shown.pel_mask;
        view.dac_changed = shown.dac_changed;
        glue.frontend->FrameBegan(view);
        FrontendPumpInput();
    }
    if (glue.frame_limit != 0 && frame >= glue.frame_limit) {
        std::fprintf(stderr, "zentar: frame limit reached: %llu frames\n",
                     static_cast<unsigned long long>(frame));
        std::exit(3);
    }
}

void FrontendPumpInput() {
    FrontendGlue& glue = Glue();
    if (glue.frontend && glue.frontend->PumpInput() == PumpResult::quit) std::exit(0);
}

bool FrontendSuppliesInput() {
    FrontendGlue& glue = Glue();
    return glue.frontend && glue.frontend->SuppliesInput();
}

}  // namespace pc
