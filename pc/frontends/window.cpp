// The window frontend: the card's picture in an SDL2 window, the host keyboard as a PC keyboard.
//
// Each retrace the rows of the displayed mode's palette indices that differ from the picture
// last shown (all of them when the DAC was written) go through a 256-entry colour table; a
// picture that did not change is not drawn again. On a graphics card the changed rows go into
// a streaming texture, and sharp scaling draws it with nearest-neighbour sampling into a render
// target a whole multiple of its size, then smoothly into the picture's rectangle; integer
// scaling draws it straight at whole multiples.
//
// Without a graphics card (a software GL driver, as under Xvfb, on virtual machines and remote
// desktops) every pass through GL, and every clear and copy of SDL's software renderer, costs
// the processor dearly: there the picture is scaled here (the same nearest-neighbour prescale
// and smooth pass in one, with the sampling of a GL linear filter) straight into the window's
// own surface, and only the output rows that the changed picture rows reach are scaled again
// and sent to the display. The black around the picture is painted when the layout changes.
//
// Nothing here waits for the monitor: the renderer is made without vsync, since the machine's
// own clock paces the program (the realtime clock sleeps until each retrace is due).
//
// Settings (read in pc/settings.cpp, handed over in FrontendSettings): ZENTAR_SCALING=sharp|
// integer, ZENTAR_ASPECT=4:3|none.
// Hotkeys, never passed to the program: Alt+Enter fullscreen, Ctrl+F5 screenshot, Ctrl+F10
// gives the mouse back.
//
// The mouse: once the program has reset the mouse driver, a click in the window takes the host's
// pointer for it (the click itself is not passed on) and the title says so, with the key that
// gives it back; while held, relative motion goes to the driver as mickeys, one per host pixel,
// and the buttons as they change. Losing the focus or Ctrl+F10 gives the pointer back.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend.h"
#include "gamepad.h"
#include "window_audio.h"
#include "window_keys.h"
#include "window_layout.h"
#if defined(ZENTAR_HAVE_X11) && ZENTAR_HAVE_X11
#include "window_x11.h"
#endif

// SDL's scancodes are the USB HID keyboard usages that window_keys.h is written in.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_RETURN == pc::window::hid::Enter &&
              SDL_SCANCODE_F5 == pc::window::hid::F5 && SDL_SCANCODE_F10 == pc::window::hid::F10 &&
              SDL_SCANCODE_PAUSE == pc::window::hid::Pause &&
              SDL_SCANCODE_PRINTSCREEN == pc::window::hid::PrintScreen &&
              SDL_SCANCODE_KP_ENTER == pc::window::hid::KeypadEnter && SDL_SCANCODE_RGUI == 231 &&
              SDL_SCANCODE_APPLICATION == 101 && SDL_SCANCODE_INTERNATIONAL1 == 135);

namespace pc {
namespace {

using window::Aspect;
using window::Scaling;

// The program's own name, for the title and screenshot names; only safe file name characters.
std::string ProgramName() {
#if defined(__GLIBC__)
    std::string name = program_invocation_short_name ? program_invocation_short_name : "";
#else
    std::string name;
#endif
    std::string safe;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.';
        safe += ok ? c : '_';
    }
    if (safe.empty() || safe[0] == '.') safe = "zentar" + safe;
    return safe;
}

// True when another program destroyed the window under us: nothing can be drawn any more.
bool WindowDestroyed() {
#if defined(ZENTAR_HAVE_X11) && ZENTAR_HAVE_X11
    return window::X11WindowGone();
#else
    return false;
#endif
}

class WindowFrontend final : public Frontend {
public:
    explicit WindowFrontend(const FrontendSettings& settings) : settings_(settings) {}
    ~WindowFrontend() override { Close(); }

    const char* Name() const override { return "window"; }

    bool Open(std::string* error) override {
        // Checked when the settings were read (CheckWindowSettings): a bad value never gets here.
        window::ParseScaling(settings_.scaling, &scaling_);
        window::ParseAspect(settings_.aspect, &aspect_);
        if (!settings_.capture_dir.empty()) {
            // Frames are written exactly as a headless run writes them.
            capture_ = CreateHeadlessFrontend(settings_);
            if (!capture_->Open(error)) return false;
        }

        // Ctrl+C and SIGTERM keep their usual meaning: the machine restores the terminal itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS,
                    "0");  // switching away leaves it on show
        // Without XDG_RUNTIME_DIR no Wayland compositor can be reached, and trying one only
        // prints the Wayland library's complaint on stderr before headless takes over: then only
        // X11 is tried, unless SDL_VIDEODRIVER names a driver.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!settings_.sdl_driver_named && (runtime == nullptr || *runtime == '\0'))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            *error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        video_started_ = true;
        // Without a display SDL falls back on drivers that draw nowhere: a window nobody can see,
        // type into or close is no window. Asked for by name (SDL_VIDEODRIVER) they are kept.
        const char* driver = SDL_GetCurrentVideoDriver();
        std::string name = driver ? driver : "";
        if (!settings_.sdl_driver_named &&
            (name == "offscreen" || name == "dummy" || name == "evdev")) {
            *error = "cannot open a window: no display to show it on";
            Close();
            return false;
        }

        SDL_Rect desktop{0, 0, 1024, 768};
        if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) {
            SDL_DisplayMode mode;
            if (SDL_GetDesktopDisplayMode(0, &mode) == 0) desktop = SDL_Rect{0, 0, mode.w, mode.h};
        }
        int w = 0, h = 0;
        window::InitialWindowSize(desktop.w, desktop.h, aspect_, &w, &h);
        program_ = ProgramName();
        window_ = SDL_CreateWindow(program_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            *error = std::string("cannot open a window: ") + SDL_GetError();
            Close();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 160, 120);
        renderer_ =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        // Without a graphics card, drawn on the window's own surface: SDL's software renderer
        // would only add a clear and a copy of the whole window to every picture.
        const bool driver_named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
        SDL_RendererInfo info{};
        const bool on_processor =
            !renderer_ || SoftwareGl(renderer_) ||
            (SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE));
        if (!driver_named && on_processor) {
            if (renderer_) SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            // The window's surface straight to the X server, not through GL again.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            SDL_Surface* surface = SDL_GetWindowSurface(window_);
            if (surface && ByteLanes(surface->format)) {
                on_surface_ = true;
                pixel_format_ = surface->format->format;
            } else {
                renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
            }
        }
        if (!renderer_ && !on_surface_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_ && !on_surface_) {
            *error = std::string("cannot draw in the window: ") + SDL_GetError();
            Close();
            return false;
        }
        if (renderer_) {
            info = SDL_RendererInfo{};
            if (SDL_GetRendererInfo(renderer_, &info) == 0) {
                max_texture_ = std::min(info.max_texture_width, info.max_texture_height);
            }
            targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
            cpu_scaling_ = SoftwareGl(renderer_) || (info.flags & SDL_RENDERER_SOFTWARE);
        }
#if defined(ZENTAR_HAVE_X11) && ZENTAR_HAVE_X11
        window::WatchX11Window(window_);
#endif
        SDL_StopTextInput();  // keys only: no input method composing characters
        Render();
        return true;
    }

    void AudioReady(const AudioBlock& block) override {
        if (capture_) capture_->AudioReady(block);
        audio_.Play(block);
    }

    void FrameBegan(const FrameView& frame) override {
        if (capture_) capture_->FrameBegan(frame);
        // The pixels are the last frame's, and that one was compared with the picture shown.
        const bool nothing_new = frame.same_pixels && compared_last_;
        compared_last_ = false;
        if (!Drawing() || WindowDestroyed()) return;
        if (frame.width == 0) {
            // No picture to show (text mode not drawn): a blank screen.
            bool was_graphics = picture_w_ != 0;
            picture_w_ = picture_h_ = 0;
            if (was_graphics) Render();
            return;
        }
        const size_t n = size_t(frame.width) * size_t(frame.height);
        if (frame.width != picture_w_ || frame.height != picture_h_ || (renderer_ && !texture_)) {
            picture_w_ = frame.width;
            picture_h_ = frame.height;
            shown_.assign(n, 0);
            argb_.assign(n, 0);
            all_stale_ = true;
            if (renderer_ && !MakeTexture()) return;
        }
        palette_pending_ = palette_pending_ || frame.dac_changed;
        // The fast clock can run thousands of frames a second: show at most one every 10 ms.
        auto now = std::chrono::steady_clock::now();
        if (Clock() == ClockMode::fast && now - last_present_ < std::chrono::milliseconds(10)) {
            return;
        }
        if (palette_pending_ || all_stale_) {
            BuildColourTable(frame, colours_);
            MapColours();
            palette_pending_ = false;
            all_stale_ = true;
        }
        if (nothing_new && !all_stale_) {
            compared_last_ = true;
            return;
        }
        // Only the rows that differ from the picture shown are coloured and scaled again; a
        // still picture is not drawn at all (a program waiting for a key, a paused game).
        const size_t width = size_t(frame.width);
        int first = frame.height, last = -1;
        for (int row = 0; row < frame.height; ++row) {
            const size_t at = size_t(row) * width;
            if (!all_stale_ && std::memcmp(shown_.data() + at, frame.pixels + at, width) == 0)
                continue;
            std::memcpy(shown_.data() + at, frame.pixels + at, width);
            for (size_t i = at; i < at + width; ++i) argb_[i] = palette_[shown_[i]];
            scaler_.RowChanged(row);
            first = std::min(first, row);
            last = row;
        }
        if (all_stale_) scaler_.AllChanged();
        all_stale_ = false;
        compared_last_ = true;
        if (last < 0) return;
        if (renderer_) {
            SDL_Rect rows{0, first, frame.width, last - first + 1};
            SDL_UpdateTexture(texture_, &rows, argb_.data() + size_t(first) * width,
                              frame.width * 4);
            Render();
        } else {
            DrawOnSurface(false);
        }
        last_present_ = now;
    }

    PumpResult PumpInput() override {
        if (!video_started_) return PumpResult::keep_running;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
#if defined(ZENTAR_HAVE_X11) && ZENTAR_HAVE_X11
            window::NoteX11Event(event);
#endif
            switch (event.type) {
                case SDL_QUIT:
                    quit_ = true;
                    break;
                case SDL_WINDOWEVENT:
                    WindowEvent(event.window);
                    break;
                case SDL_KEYDOWN:
                    KeyDown(event.key);
                    break;
                case SDL_KEYUP:
                    Send(keys_.Release(event.key.keysym.scancode));
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    MouseButton(event.button);
                    break;
                case SDL_MOUSEMOTION:
                    if (mouse_held_) MoveMouse(event.motion.xrel, event.motion.yrel);
                    break;
                case SDL_RENDER_TARGETS_RESET:
                    DropTarget();
                    redraw_ = true;
                    break;
                case SDL_RENDER_DEVICE_RESET:
                    // Every texture is gone: make them again from the last picture.
                    DropTarget();
                    if (texture_) SDL_DestroyTexture(texture_);
                    texture_ = nullptr;
                    if (renderer_ && picture_w_ && MakeTexture() &&
                        argb_.size() == size_t(picture_w_) * size_t(picture_h_)) {
                        SDL_UpdateTexture(texture_, nullptr, argb_.data(), picture_w_ * 4);
                    }
                    redraw_ = true;
                    break;
                default:
                    break;
            }
        }
        if (WindowDestroyed()) quit_ = true;  // as good as closed
        PollGamepads();
        UpdateTitle();
        if (redraw_) Render();
        return quit_ ? PumpResult::quit : PumpResult::keep_running;
    }

    bool SuppliesInput() const override { return true; }
    ClockMode PreferredClock() const override { return ClockMode::realtime; }

    void Close() override {
        audio_.Close();
        if (capture_) {
            capture_->Close();
            capture_.reset();
        }
        if (WindowDestroyed()) {
            // Its resources went with it; tearing down the rest would only talk to a dead window.
            texture_ = target_ = scaled_ = nullptr;
            renderer_ = nullptr;
            on_surface_ = false;
            surface_ = nullptr;
            window_ = nullptr;
            video_started_ = false;
            return;
        }
        CloseGamepads();
        DropTarget();
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        if (renderer_) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        on_surface_ = false;  // the surface goes with the window
        surface_ = nullptr;
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (video_started_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_Quit();
            video_started_ = false;
        }
    }

private:
    void WindowEvent(const SDL_WindowEvent& e) {
        switch (e.event) {
            case SDL_WINDOWEVENT_CLOSE:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                Send(keys_.ReleaseAll());
                ReleaseMouse();
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                redraw_ = true;
                break;
            default:
                break;
        }
    }

    void KeyDown(const SDL_KeyboardEvent& e) {
        int usage = e.keysym.scancode;
        bool repeat = e.repeat != 0;
        uint16_t mods = e.keysym.mod;
        bool alt = mods & KMOD_ALT, ctrl = mods & KMOD_CTRL;
        // A hotkey is a fresh press of its key; a key the program already holds keeps repeating.
        bool hotkey_free = !keys_.Down(usage);
        if (hotkey_free && alt && !ctrl &&
            (usage == window::hid::Enter || usage == window::hid::KeypadEnter)) {
            keys_.Swallow(usage);
            if (!repeat) ToggleFullscreen();
            return;
        }
        if (hotkey_free && ctrl && !alt && usage == window::hid::F10 && mouse_held_) {
            keys_.Swallow(usage);
            ReleaseMouse();
            return;
        }
        if (hotkey_free && ctrl && usage == window::hid::F5) {
            keys_.Swallow(usage);
            if (!repeat) Screenshot();
            return;
        }
        Send(keys_.Press(usage, repeat));
    }

    // A click takes the pointer when the program wants a mouse; while held, the buttons go on.
    void MouseButton(const SDL_MouseButtonEvent& e) {
        int button = e.button == SDL_BUTTON_LEFT     ? 0
                     : e.button == SDL_BUTTON_RIGHT  ? 1
                     : e.button == SDL_BUTTON_MIDDLE ? 2
                                                     : -1;
        if (button < 0) return;
        bool pressed = e.state == SDL_PRESSED;
        if (!mouse_held_) {
            if (pressed && MouseWanted() && SDL_SetRelativeMouseMode(SDL_TRUE) == 0) {
                mouse_held_ = true;
                UpdateTitle();
            }
            return;
        }
        uint8_t bit = uint8_t(1u << button);
        buttons_held_ = uint8_t(pressed ? buttons_held_ | bit : buttons_held_ & ~bit);
        SetMouseButton(button, pressed);
    }

    // The pointer back to the host, with every button the program saw held let go.
    void ReleaseMouse() {
        if (!mouse_held_) return;
        SDL_SetRelativeMouseMode(SDL_FALSE);
        mouse_held_ = false;
        for (int b = 0; b < 3; ++b) {
            if (buttons_held_ & (1u << b)) SetMouseButton(b, false);
        }
        buttons_held_ = 0;
        UpdateTitle();
    }

    // The program's name, and what the mouse does: held (and the key that frees it), or waiting
    // for a click.
    void UpdateTitle() {
        if (!window_) return;
        std::string title = program_;
        if (mouse_held_) title += " - mouse captured, Ctrl+F10 releases it";
        else if (MouseWanted()) title += " - click to use the mouse";
        if (title == title_) return;
        title_ = title;
        SDL_SetWindowTitle(window_, title.c_str());
    }

    static void Send(const window::Bytes& bytes) {
        if (!bytes.empty()) InjectScanCodes(bytes);
    }

    void ToggleFullscreen() {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            std::fprintf(stderr, "zentar: fullscreen: %s\n", SDL_GetError());
            return;
        }
        SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);  // a DOS screen has no pointer on it
        redraw_ = true;
    }

    // What the monitor shows, at the mode's own size, as capture/PROGRAM-NNNN.png under the
    // directory the user started from: the first number whose file does not exist yet, taken
    // with O_EXCL so no file is ever replaced. One line on stderr names the file written.
    void Screenshot() {
        if (picture_w_ == 0 || shown_.size() != size_t(picture_w_) * size_t(picture_h_)) {
            std::fprintf(stderr, "zentar: screenshot: no picture to capture\n");
            return;
        }
        std::error_code ec;
        const std::filesystem::path folder =
            std::filesystem::path(settings_.start_dir.empty() ? "." : settings_.start_dir) /
            "capture";
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "zentar: screenshot: %s: %s\n", folder.c_str(),
                         ec.message().c_str());
            return;
        }
        std::string path;
        for (;; ++next_shot_) {
            if (next_shot_ > 999999) {
                std::fprintf(stderr, "zentar: screenshot: capture is full\n");
                return;
            }
            char name[32];
            std::snprintf(name, sizeof name, "-%04d.png", next_shot_);
            path = (folder / (program_ + name)).lexically_normal().string();
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            if (errno != EEXIST) {
                std::fprintf(stderr, "zentar: screenshot: %s: %s\n", path.c_str(),
                             std::strerror(errno));
                return;
            }
        }
        ++next_shot_;
        std::vector<uint8_t> rgb(shown_.size() * 3);
        for (size_t i = 0; i < shown_.size(); ++i) std::memcpy(&rgb[i * 3], colours_[shown_[i]], 3);
        std::string error;
        if (!WritePng(path, picture_w_, picture_h_, rgb.data(), &error)) {
            std::fprintf(stderr, "zentar: screenshot: %s\n", error.c_str());
            std::remove(path.c_str());
            return;
        }
        std::fprintf(stderr, "zentar: screenshot saved: %s\n",
                     std::filesystem::absolute(path, ec).lexically_normal().c_str());
    }

    bool MakeTexture() {
        if (texture_) SDL_DestroyTexture(texture_);
        DropTarget();
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, picture_w_, picture_h_);
        if (!texture_) {
            std::fprintf(stderr, "zentar: window: %s\n", SDL_GetError());
            return false;
        }
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        return true;
    }

    void DropTarget() {
        if (target_) SDL_DestroyTexture(target_);
        target_ = nullptr;
        target_w_ = target_h_ = 0;
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaled_ = nullptr;
        scaled_w_ = scaled_h_ = 0;
    }

    // True when the renderer draws through a GL driver that runs on the processor.
    static bool SoftwareGl(SDL_Renderer* renderer) {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
        if (std::strncmp(info.name, "opengl", 6) != 0) return false;
        using GetString = const unsigned char* (*)(unsigned int);
        auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* name = get_string ? get_string(0x1F01) : nullptr;  // GL_RENDERER
        if (!name) return false;
        std::string text(reinterpret_cast<const char*>(name));
        for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
            if (text.find(soft) != std::string::npos) return true;
        }
        return false;
    }

    // The sharp scaling of the picture into `rect`'s size (see the top), set up again (and then
    // true) when the window's or the picture's size changes.
    bool ConfigureScaler(const window::Rect& rect, bool integer) {
        window::Factors f = integer ? window::Factors{rect.w / picture_w_, rect.h / picture_h_}
                                    : window::PrescaleFactors(picture_w_, picture_h_, rect, 0);
        if (scaler_.ConfiguredFor(picture_w_, picture_h_, f, rect.w, rect.h)) return false;
        scaler_.Configure(picture_w_, picture_h_, f, rect.w, rect.h);
        return true;
    }

    // The picture scaled on the processor into a texture of `rect`'s size: the rows that
    // changed since the last time, written as one band (a locked texture keeps no old pixels).
    SDL_Texture* ScaledOnProcessor(const window::Rect& rect, bool integer) {
        if (argb_.size() != size_t(picture_w_) * size_t(picture_h_)) return nullptr;
        if (!scaled_ || rect.w != scaled_w_ || rect.h != scaled_h_) {
            if (scaled_) SDL_DestroyTexture(scaled_);
            scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, rect.w, rect.h);
            if (!scaled_) return nullptr;
            SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeNearest);
            scaled_w_ = rect.w;
            scaled_h_ = rect.h;
            scaler_.AllChanged();
        }
        ConfigureScaler(rect, integer);
        const std::vector<window::RowBand>& bands = scaler_.Update(argb_.data());
        if (bands.empty()) return scaled_;
        SDL_Rect rows{0, bands.front().first, rect.w, bands.back().end - bands.front().first};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(scaled_, &rows, &pixels, &pitch) != 0) return nullptr;
        for (int y = 0; y < rows.h; ++y) {
            scaler_.WriteRow(rows.y + y, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) +
                                                                     size_t(y) * size_t(pitch)));
        }
        SDL_UnlockTexture(scaled_);
        return scaled_;
    }

    // The picture on the window's own surface: the output rows the changed picture rows reach,
    // and only those sent to the display; `full` (and a new surface, after a resize) paints it
    // all, the black around the picture too.
    void DrawOnSurface(bool full) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        if (surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_ ||
            surface->format->format != pixel_format_) {
            full = true;
            surface_ = surface;
            surface_w_ = surface->w;
            surface_h_ = surface->h;
            if (surface->format->format != pixel_format_) {
                // (A window keeps its visual: never seen, and then nothing more is drawn.)
                if (!ByteLanes(surface->format)) return;
                pixel_format_ = surface->format->format;
                MapColours();
                for (size_t i = 0; i < shown_.size(); ++i) argb_[i] = palette_[shown_[i]];
            }
        }
        window::Rect rect;
        if (picture_w_) {
            rect = window::PictureRect(picture_w_, picture_h_, scaling_, aspect_, surface->w,
                                       surface->h);
            window::Factors whole;
            const bool integer = scaling_ == Scaling::integer &&
                                 window::IntegerFactors(picture_w_, picture_h_, aspect_, surface->w,
                                                        surface->h, &whole);
            if (ConfigureScaler(rect, integer)) full = true;
            if (full) scaler_.AllChanged();
        }
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        if (full) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        rects_.clear();
        if (picture_w_ && argb_.size() == size_t(picture_w_) * size_t(picture_h_)) {
            auto* pixels = static_cast<uint8_t*>(surface->pixels);
            const size_t pitch = size_t(surface->pitch);
            for (const window::RowBand& band : scaler_.Update(argb_.data())) {
                for (int y = band.first; y < band.end; ++y) {
                    scaler_.WriteRow(y,
                                     reinterpret_cast<uint32_t*>(
                                         pixels + size_t(rect.y + y) * pitch + size_t(rect.x) * 4));
                }
                // Bands a few rows apart go to the display as one.
                if (!rects_.empty() &&
                    rect.y + band.first - (rects_.back().y + rects_.back().h) <= 8) {
                    rects_.back().h = rect.y + band.end - rects_.back().y;
                } else {
                    rects_.push_back(
                        SDL_Rect{rect.x, rect.y + band.first, rect.w, band.end - band.first});
                }
            }
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (full) {
            SDL_UpdateWindowSurface(window_);
        } else if (!rects_.empty()) {
            SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
        }
    }

    // The colour table in the pixels of the texture (0xAARRGGBB) or of the window's surface.
    void MapColours() {
        SDL_PixelFormat* format = on_surface_ ? SDL_AllocFormat(pixel_format_) : nullptr;
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = colours_[i];
            palette_[i] = format ? SDL_MapRGB(format, c[0], c[1], c[2])
                                 : 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
        if (format) SDL_FreeFormat(format);
    }

    // A surface of 32-bit pixels whose colours are whole bytes: the scaler blends byte by byte.
    static bool ByteLanes(const SDL_PixelFormat* format) {
        if (!format || format->BytesPerPixel != 4) return false;
        for (uint32_t mask : {format->Rmask, format->Gmask, format->Bmask}) {
            if (mask != 0xFFu && mask != 0xFF00u && mask != 0xFF0000u && mask != 0xFF000000u)
                return false;
        }
        return true;
    }

    bool Drawing() const { return renderer_ != nullptr || on_surface_; }

    // The nearest-neighbour prescale of the picture, made again when its size changes.
    SDL_Texture* Prescaled(const window::Rect& rect) {
        if (!targets_) return nullptr;
        window::Factors f = window::PrescaleFactors(picture_w_, picture_h_, rect, max_texture_);
        int w = picture_w_ * f.x, h = picture_h_ * f.y;
        if (!target_ || w != target_w_ || h != target_h_) {
            DropTarget();
            target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, w, h);
            if (!target_) return nullptr;
            SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
            target_w_ = w;
            target_h_ = h;
        }
        if (SDL_SetRenderTarget(renderer_, target_) != 0) return nullptr;
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        return target_;
    }

    void Render() {
        redraw_ = false;
        if (!Drawing() || WindowDestroyed()) return;
        if (on_surface_) {
            DrawOnSurface(true);
            return;
        }
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
        SDL_Texture* source = nullptr;
        window::Rect rect;
        if (picture_w_ && texture_) {
            rect = window::PictureRect(picture_w_, picture_h_, scaling_, aspect_, out_w, out_h);
            window::Factors whole;
            bool integer =
                scaling_ == Scaling::integer &&
                window::IntegerFactors(picture_w_, picture_h_, aspect_, out_w, out_h, &whole);
            if (cpu_scaling_) source = ScaledOnProcessor(rect, integer);
            if (!source) source = integer ? texture_ : Prescaled(rect);
            if (!source) source = texture_;  // no render targets: nearest-neighbour all the way
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (source) {
            SDL_Rect dst{rect.x, rect.y, rect.w, rect.h};
            SDL_RenderCopy(renderer_, source, nullptr, &dst);
        }
        SDL_RenderPresent(renderer_);
    }

    FrontendSettings settings_;
    std::unique_ptr<Frontend> capture_;
    WindowAudio audio_;
    Scaling scaling_ = Scaling::sharp;
    Aspect aspect_ = Aspect::four_by_three;
    std::string program_;
    bool video_started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;  // the picture at its own size, streaming
    SDL_Texture* target_ = nullptr;   // its nearest-neighbour prescale
    int target_w_ = 0;
    int target_h_ = 0;
    bool cpu_scaling_ = false;       // scaled here, not by the renderer (see the top)
    SDL_Texture* scaled_ = nullptr;  // the picture at its rectangle's size, streaming
    int scaled_w_ = 0;
    int scaled_h_ = 0;
    window::SharpScaler scaler_;  // for scaled_ or the window's surface
    bool on_surface_ = false;     // drawn on the window's own surface, no renderer (see the top)
    uint32_t pixel_format_ = SDL_PIXELFORMAT_ARGB8888;  // of the surface drawn on
    SDL_Surface* surface_ = nullptr;                    // as last drawn on, to see a new one
    int surface_w_ = 0;
    int surface_h_ = 0;
    std::vector<SDL_Rect> rects_;  // the parts of the surface sent to the display
    bool targets_ = false;
    int max_texture_ = 0;
    int picture_w_ = 0;  // 0 in text mode
    int picture_h_ = 0;
    ColourTable colours_ = {};     // the DAC as the picture shown was coloured
    uint32_t palette_[256] = {};   // the same in the pixels drawn (see MapColours)
    bool palette_pending_ = true;  // the DAC was written since the picture shown
    bool all_stale_ = true;        // every row to be coloured and scaled again
    bool compared_last_ = false;   // shown_ holds the pixels of the last frame handed over
    std::vector<uint8_t> shown_;   // the palette indices of the last picture shown
    // The last picture shown in colour: 0xAARRGGBB for a texture, the surface's own pixels.
    std::vector<uint32_t> argb_;
    std::chrono::steady_clock::time_point last_present_{};
    window::KeyState keys_;
    bool mouse_held_ = false;  // relative mouse mode: the host's pointer is the program's
    uint8_t buttons_held_ = 0;
    std::string title_;  // as last set
    bool redraw_ = false;
    bool quit_ = false;
    int next_shot_ = 1;
};

}  // namespace

// A window needs a display to show it on.
bool WindowFrontendAvailable(const FrontendSettings& settings) { return settings.host_has_display; }

bool CheckWindowSettings(const FrontendSettings& settings, std::string* variable,
                         std::string* message) {
    Scaling scaling = Scaling::sharp;
    Aspect aspect = Aspect::four_by_three;
    if (!window::ParseScaling(settings.scaling, &scaling)) {
        *variable = "ZENTAR_SCALING";
        *message = "\"" + settings.scaling + "\" is not sharp or integer";
        return false;
    }
    if (!window::ParseAspect(settings.aspect, &aspect)) {
        *variable = "ZENTAR_ASPECT";
        *message = "\"" + settings.aspect + "\" is not 4:3 or none";
        return false;
    }
    return true;
}

std::unique_ptr<Frontend> CreateWindowFrontend(const FrontendSettings& settings) {
    return std::make_unique<WindowFrontend>(settings);
}

}  // namespace pc
