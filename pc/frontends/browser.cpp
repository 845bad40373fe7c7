// The browser frontend: the card's picture in a canvas of the page, the page's keys and
// gamepads as the PC's keyboard and game port. The page (web/shell/page.js) does the drawing
// and collects the events; this side turns the display into pixels once a retrace and takes the
// events when the machine pumps input, so the page never calls into a running program.
//
// Each retrace: the palette indices of the displayed mode go to the page as they are, with the
// DAC's colours as 256 RGBA entries whenever those changed, at the mode's own size; the page
// turns them into colours (on the GPU where it has WebGL) and scales them. A still picture is
// not sent again; in the fast clock at most one picture every 10 ms is, and the program gives
// the page a turn of its event loop every 10 ms, so the page stays alive however fast it runs.
// ZENTAR_CAPTURE and ZENTAR_CAPTURE_FRAMES keep frames as the headless driver writes them, in
// the page instead of files: the canvas's pixels of each captured frame (window.zentar).
//
// Sound: the machine's frames go to Web Audio, each block an AudioBuffer scheduled right after
// the one before, 30 ms ahead of the page's audio clock (a block that would start later than
// 100 ms ahead, or already late, starts the schedule again at 30 ms). Browsers start sound only
// after the user's gesture: the context is the page's window.zentarAudioContext if its start
// screen made one, else the page's own, made and resumed at the first click, touch or key (a
// note on the page says so until then); blocks before that are dropped. With ZENTAR_CAPTURE
// the page also keeps every frame (window.zentarAudio.kept), to compare with the native run's
// sound.wav.
//
// Keys arrive by KeyboardEvent.code and go through the same table and state tracker as the
// window's; Alt+Enter is the page's fullscreen key and never reaches the program. Gamepads:
// the first plugged in is joystick 1, the next joystick 2; left stick and d-pad are X and Y
// (the d-pad wins while held), A is button 1 and B button 2, as in the window. The mouse: once
// the program has reset the driver, the page locks the pointer on a click and sends its motion
// (mickeys) and buttons; a touch is a point on the picture with the left button held.
#include <emscripten.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "browser.h"
#include "frontend.h"
#include "window_keys.h"

EM_JS(int, zentar_page_present, (), { return Module.zentarPage ? 1 : 0; });
EM_JS(void, zentar_page_mode, (int width, int height), {
    if (Module.zentarPage) Module.zentarPage.mode(width, height);
});
EM_JS(void, zentar_page_retrace, (double frame, double seen), {
    if (Module.zentarPage) Module.zentarPage.retrace(frame, seen);
});
// The palette is null when it is the one sent last.
EM_JS(void, zentar_page_picture,
      (const uint8_t* indices, int width, int height, const uint8_t* palette), {
          if (Module.zentarPage)
              Module.zentarPage.picture(HEAPU8.subarray(indices, indices + width * height), width,
                                        height,
                                        palette ? HEAPU8.subarray(palette, palette + 1024) : null);
      });
EM_JS(void, zentar_page_capture, (double frame), {
    if (Module.zentarPage) Module.zentarPage.capture(frame);
});
EM_JS(void, zentar_page_audio, (const int16_t* samples, int frames, double first, int keep), {
    var z = window.zentarAudio;
    if (!z) {
        z = window.zentarAudio = {first : first, frames : 0, kept : keep ? [] : null, next : 0};
        var start = function() {
            if (!z.context) {
                var Context = window.AudioContext || window.webkitAudioContext;
                z.context = window.zentarAudioContext || (Context ? new Context() : null);
            }
            if (z.context && z.context.state != "running") z.context.resume();
            if (z.note) {
                z.note.remove();
                z.note = null;
            }
        };
        if (window.zentarAudioContext) start();
        if (!z.context || z.context.state != "running") {
            z.note = document.createElement("div");
            z.note.id = "sound-note";
            z.note.textContent = "Sound starts with your first click or key.";
            z.note.style.cssText = "position:fixed;bottom:4px;left:4px;font:12px sans-serif;" +
                                   "color:#ccc;background:rgba(0,0,0,.6);padding:2px 6px";
            document.body.appendChild(z.note);
        }
        [ "pointerdown", "keydown", "touchstart" ].forEach(
            function(e) { window.addEventListener(e, start, true); });
    }
    if (first != z.first + z.frames) {  // not the next block: the program was run again
        z.first = first;
        z.frames = 0;
        if (z.kept) z.kept = [];
    }
    var data = HEAP16.slice(samples >> 1, (samples >> 1) + 2 * frames);
    z.frames += frames;
    if (z.kept) z.kept.push(data);
    var c = z.context;
    if (!c || c.state != "running") return;
    var buffer = c.createBuffer(2, frames, 44100);
    var left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    for (var i = 0; i < frames; i++) {
        left[i] = data[2 * i] / 32768;
        right[i] = data[2 * i + 1] / 32768;
    }
    var now = c.currentTime;
    if (z.next < now + 0.005 || z.next > now + 0.1) z.next = now + 0.03;
    var source = c.createBufferSource();
    source.buffer = buffer;
    source.connect(c.destination);
    source.start(z.next);
    z.next += frames / 44100;
});
EM_JS(int, zentar_page_next_event, (char* code, int size), {
    var e = Module.zentarPage ? Module.zentarPage.nextEvent() : undefined;
    if (!e) return 0;
    stringToUTF8(e.code, code, size);
    return e.kind;
});
EM_JS(void, zentar_page_mouse_wanted, (int wanted), {
    if (Module.zentarPage && Module.zentarPage.mouseWanted) Module.zentarPage.mouseWanted(!!wanted);
});
EM_JS(int, zentar_page_next_mouse, (int32_t * record), {
    var e = Module.zentarPage && Module.zentarPage.nextMouse ? Module.zentarPage.nextMouse()
                                                             : undefined;
    if (!e) return 0;
    HEAP32[record >> 2] = e.a;
    HEAP32[(record >> 2) + 1] = e.b;
    return e.kind;
});
EM_JS(int, zentar_page_gamepads, (int32_t * records, int max), {
    if (!Module.zentarPage) return 0;
    return Module.zentarPage.gamepads(HEAP32.subarray(records >> 2, (records >> 2) + max * 10),
                                      max);
});

namespace pc {
namespace {

// The page's event kinds (page.js).
enum EventKind : int { Down = 1, Repeat = 2, Up = 3, ReleaseAll = 4 };
enum MouseEventKind : int { MouseMove = 1, MousePoint = 2, MouseButtonEvent = 3, MouseRelease = 4 };
constexpr int32_t PointScale = 65536;  // a point's coordinates: fractions of the picture
constexpr int HotkeyFlag = 8;

constexpr int Sticks = 2;
constexpr int FullScale = 1000;
constexpr int MaxPads = 4;
constexpr int PadRecordInts = 10;

using HostClock = std::chrono::steady_clock;

uint8_t Expand6(uint8_t v) { return uint8_t((unsigned(v & 0x3F) * 255 + 31) / 63); }

// The axis range -32768..32767 onto 0..1000, as for SDL's controllers.
int AxisPosition(int32_t value) { return int((value + 32768) * FullScale / 65535); }

class BrowserFrontend final : public Frontend {
public:
    explicit BrowserFrontend(const FrontendSettings& settings) : settings_(settings) {}

    const char* Name() const override { return "browser"; }

    bool Open(std::string* error) override {
        if (!zentar_page_present()) {
            *error = "no page to show it in";
            return false;
        }
        // The page has no terminal: keys typed in it reach DOS through the keyboard.
        SetConsoleInput(-1);
        capture_ = !settings_.capture_dir.empty();
        zentar_page_mode(0, 0);
        last_yield_ = HostClock::now();
        return true;
    }

    void FrameBegan(const FrameView& frame) override {
        zentar_page_retrace(double(frame.frame), double(RetracesSeen()));
        if (frame.text_mode()) {
            if (width_ != 0) {
                width_ = height_ = 0;
                shown_.clear();
                zentar_page_mode(0, 0);
            }
        } else {
            Show(frame);
        }
        // The fast clock never waits: hand the page a turn now and then.
        auto now = HostClock::now();
        if (Clock() == ClockMode::fast && now - last_yield_ >= std::chrono::milliseconds(10)) {
            browser::YieldToPage();
            last_yield_ = HostClock::now();
        }
    }

    void AudioReady(const AudioBlock& block) override {
        zentar_page_audio(block.samples, int(block.frames), double(block.first_frame),
                          capture_ ? 1 : 0);
    }

    PumpResult PumpInput() override {
        char code[32];
        int kind = 0;
        while ((kind = zentar_page_next_event(code, int(sizeof code))) != 0) {
            int base = kind & 7;
            if (base == ReleaseAll) {
                Send(keys_.ReleaseAll());
                continue;
            }
            const keys::Key* key = keys::ByCode(code);
            if (!key) continue;
            if (base == Up) {
                Send(keys_.Release(key->usage));
            } else if ((kind & HotkeyFlag) && !keys_.Down(key->usage)) {
                keys_.Swallow(key->usage);  // the page took it (fullscreen)
            } else {
                Send(keys_.Press(key->usage, base == Repeat));
            }
        }
        PollGamepads();
        PumpMouse();
        return PumpResult::keep_running;
    }

    bool SuppliesInput() const override { return true; }
    ClockMode PreferredClock() const override { return ClockMode::realtime; }
    void Close() override {}

private:
    void Show(const FrameView& frame) {
        bool resized = frame.width != width_ || frame.height != height_;
        if (resized) {
            width_ = frame.width;
            height_ = frame.height;
            zentar_page_mode(width_, height_);
            palette_dirty_ = true;
            shown_.clear();
        }
        bool palette_changed = frame.dac_changed || palette_dirty_;
        if (palette_changed) {
            for (int i = 0; i < 256; ++i) {
                const uint8_t* c = frame.dac + (i & frame.pel_mask) * 3;
                palette_[i] = uint32_t(Expand6(c[0])) | uint32_t(Expand6(c[1])) << 8 |
                              uint32_t(Expand6(c[2])) << 16 | 0xFF000000u;
            }
            palette_dirty_ = false;
            palette_sent_ = false;
            stale_ = true;
        }
        size_t n = size_t(frame.width) * size_t(frame.height);
        bool same =
            !stale_ && shown_.size() == n && std::memcmp(shown_.data(), frame.pixels, n) == 0;
        bool capture = capture_ && settings_.capture_frames.Contains(frame.frame);
        auto now = HostClock::now();
        bool throttled =
            Clock() == ClockMode::fast && now - last_present_ < std::chrono::milliseconds(10);
        if (!same && (!throttled || capture)) {
            shown_.assign(frame.pixels, frame.pixels + n);
            stale_ = false;
            zentar_page_picture(shown_.data(), width_, height_,
                                palette_sent_ ? nullptr
                                              : reinterpret_cast<const uint8_t*>(palette_));
            palette_sent_ = true;
            last_present_ = now;
            same = true;
        }
        if (capture && same && !SameAsLastCapture(frame)) {
            // The canvas now holds this frame: the page keeps its pixels.
            zentar_page_capture(double(frame.frame));
        }
    }

    // Frames whose picture equals the last one kept are skipped, as headless capture does.
    bool SameAsLastCapture(const FrameView& frame) {
        size_t n = size_t(frame.width) * size_t(frame.height);
        bool same = have_captured_ && captured_width_ == frame.width &&
                    captured_height_ == frame.height &&
                    std::memcmp(captured_palette_, palette_, sizeof palette_) == 0 &&
                    std::memcmp(captured_.data(), frame.pixels, n) == 0;
        if (!same) {
            have_captured_ = true;
            captured_width_ = frame.width;
            captured_height_ = frame.height;
            captured_.assign(frame.pixels, frame.pixels + n);
            std::memcpy(captured_palette_, palette_, sizeof palette_);
        }
        return same;
    }

    void PumpMouse() {
        zentar_page_mouse_wanted(MouseWanted() ? 1 : 0);
        int32_t r[2] = {0, 0};
        int kind = 0;
        while ((kind = zentar_page_next_mouse(r)) != 0) {
            switch (kind) {
                case MouseMove:
                    MoveMouse(r[0], r[1]);
                    break;
                case MousePoint: {
                    int w = 0, h = 0;
                    MouseScreenSize(&w, &h);
                    PointMouse(int(int64_t(r[0]) * w / PointScale),
                               int(int64_t(r[1]) * h / PointScale));
                    break;
                }
                case MouseButtonEvent:
                    if (r[0] < 0 || r[0] > 2) break;
                    buttons_held_ = uint8_t(r[1] ? buttons_held_ | (1u << r[0])
                                                 : buttons_held_ & ~(1u << r[0]));
                    SetMouseButton(r[0], r[1] != 0);
                    break;
                case MouseRelease:
                    for (int b = 0; b < 3; ++b) {
                        if (buttons_held_ & (1u << b)) SetMouseButton(b, false);
                    }
                    buttons_held_ = 0;
                    break;
                default:
                    break;
            }
        }
    }

    static void Send(const window::Bytes& bytes) {
        if (!bytes.empty()) InjectScanCodes(bytes);
    }

    // The page lists the pads it sees, each with a serial number that lasts while it stays
    // plugged in; a stick whose pad is gone is unplugged, and a new pad takes the lowest free
    // stick.
    void PollGamepads() {
        if (JoysticksHidden()) return;
        int32_t records[MaxPads * PadRecordInts] = {};
        int count = zentar_page_gamepads(records, MaxPads);
        for (int stick = 0; stick < Sticks; ++stick) {
            if (pad_[stick] == 0) continue;
            bool present = false;
            for (int i = 0; i < count; ++i) present |= records[i * PadRecordInts] == pad_[stick];
            if (!present) {
                pad_[stick] = 0;
                SetJoystickButton(stick, 0, false);
                SetJoystickButton(stick, 1, false);
                SetJoystickAttached(stick, false);
            }
        }
        for (int i = 0; i < count; ++i) {
            const int32_t* r = records + i * PadRecordInts;
            int stick = 0;
            while (stick < Sticks && pad_[stick] != r[0]) ++stick;
            if (stick == Sticks) {
                stick = 0;
                while (stick < Sticks && pad_[stick] != 0) ++stick;
                if (stick == Sticks) continue;  // the port has two sockets
                pad_[stick] = r[0];
            }
            SetJoystickAttached(stick, true);  // again each frame: a machine reset unplugs it
            int x = r[5] ? 0 : r[6] ? FullScale : AxisPosition(r[1]);
            int y = r[3] ? 0 : r[4] ? FullScale : AxisPosition(r[2]);
            SetJoystickAxis(stick, 0, x);
            SetJoystickAxis(stick, 1, y);
            SetJoystickButton(stick, 0, r[7] != 0);
            SetJoystickButton(stick, 1, r[8] != 0);
        }
    }

    FrontendSettings settings_;
    bool capture_ = false;
    int width_ = 0;  // 0 in text mode
    int height_ = 0;
    uint32_t palette_[256] = {};
    bool palette_dirty_ = true;
    bool palette_sent_ = false;   // the page has palette_
    bool stale_ = true;           // the page's picture does not have the current colours
    std::vector<uint8_t> shown_;  // palette indices of the picture last sent
    HostClock::time_point last_present_{};
    HostClock::time_point last_yield_{};
    bool have_captured_ = false;
    int captured_width_ = 0;
    int captured_height_ = 0;
    std::vector<uint8_t> captured_;
    uint32_t captured_palette_[256] = {};
    window::KeyState keys_;
    uint8_t buttons_held_ = 0;      // mouse buttons the page pressed and has not released
    int32_t pad_[Sticks] = {0, 0};  // the page's serial of the pad in each socket, 0: none
};

}  // namespace

// In a page made by web/page.sh; a program of the browser build run without one (by node, say)
// gets the headless driver.
bool BrowserFrontendAvailable(const FrontendSettings&) { return zentar_page_present() != 0; }

std::unique_ptr<Frontend> CreateBrowserFrontend(const FrontendSettings& settings) {
    return std::make_unique<BrowserFrontend>(settings);
}

}  // namespace pc
