// The frontend interface: what a frontend may see of the stand-in PC. A frontend includes this
// header and pc.h (which it brings), nothing else of pc/; the interface's code is beside it
// (frontend.cpp, frontend_drivers.cpp, png_file.cpp). Frontends show the machine's monitor and feed
// it input. One is chosen at start-up from the driver table below by ZENTAR_DISPLAY: "window"
// (SDL2, built when ZENTAR_HAVE_WINDOW=1), "browser" (a web page's canvas, in the browser build
// of web/, ZENTAR_HAVE_BROWSER=1) or "headless" (the reference driver: no display, frames
// optionally captured as PNG).
//
// The machine calls a frontend on the program's thread only:
//   Open          once, after the settings are read
//   FrameBegan    at the start of every vertical retrace, with the picture the monitor shows
//   AudioReady    at every retrace once the machine has made a sound: the frames of machine
//                 time since the last call (optional: the default drops them)
//   PumpInput     after every frame and while DOS waits for a key; the frontend hands input to
//                 the machine through the input door below (set-1 bytes, E0 prefixes included;
//                 no repeats: the PC's keyboard repeats held keys itself), and answers quit
//                 when the user closed it:
//                 the machine then ends the program (ExitFrontendClosed, pc.h)
//   Close         once, at exit
// Pacing: in the realtime clock the machine itself sleeps until the wall clock reaches each
// retrace, so a frontend never has to wait; PreferredClock tells which clock it wants when
// ZENTAR_CLOCK is not set.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../pc.h"

namespace pc {

// The picture a frontend is handed at every retrace is a FrameView (pc.h): read-only, valid
// during FrameBegan.

// ---- colours (frontend.cpp) --------------------------------------------------------------------
// A 6-bit DAC component as the monitor shows it in 8 bits: round(v * 255 / 63).
inline uint8_t ExpandDacComponent(uint8_t v) {
    return uint8_t((unsigned(v & 0x3F) * 255 + 31) / 63);
}
// The colour table of a frame: for each palette index, the 8-bit red, green and blue of the DAC
// entry the PEL mask leaves it.
using ColourTable = uint8_t[256][3];
void BuildColourTable(const FrameView& frame, ColourTable& table);
// The picture through the colour table as 8-bit RGB, width x height x 3 bytes.
void ExpandFrame(const FrameView& frame, std::vector<uint8_t>* rgb);
// Writes an 8-bit RGB picture as PNG; false with "PATH: reason" on failure, and no file left.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string* error);
// Writes a graphics frame as it shows, as an indexed-colour PNG (its pixels with the colour
// table as the palette): it decodes to the same RGB as the expanded picture, and is written
// three times faster.
bool WriteFramePng(const std::string& path, const FrameView& frame, std::string* error);

// Which frame numbers to capture: empty means all.
struct FrameSet {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;  // inclusive
    bool Contains(uint64_t frame) const;
};

// What the settings (pc/settings.cpp, the one place they are read) hand a frontend.
struct FrontendSettings {
    std::string capture_dir;  // ZENTAR_CAPTURE; empty: no capture
    FrameSet capture_frames;  // ZENTAR_CAPTURE_FRAMES
    // ZENTAR_SCALING and ZENTAR_ASPECT as given (empty: the default), for a driver that shows
    // the picture; its check_settings says whether it takes them.
    std::string scaling;
    std::string aspect;
    // ZENTAR_START_DIR: the directory the user started the program from (the installed
    // launchers set it before they change to the data directory); screenshots go to its
    // capture/ folder. Empty: the current directory.
    std::string start_dir;
    bool host_has_display = false;  // DISPLAY or WAYLAND_DISPLAY is set
    bool sdl_driver_named = false;  // SDL_VIDEODRIVER is set: SDL's own choice is wanted
};

// ---- the input door, as a frontend uses it ---------------------------------------------------
// Key bytes go in with pc::InjectScanCodes, sticks with pc::SetJoystickAttached,
// pc::SetJoystickAxis and pc::SetJoystickButton (pc.h); the machine takes them from there.
// ZENTAR_JOYSTICK=none: sticks are hidden, so a frontend leaves the host's gamepads alone.
bool JoysticksHidden();
// The mouse goes in with pc::MoveMouse, pc::PointMouse and pc::SetMouseButton. MouseWanted: a
// mouse driver is loaded and the program has reset it (int 33h 0000h), so a frontend may take
// the host's pointer for it.
bool MouseWanted();

// The machine's sound since the last block: 16-bit stereo frames (left, right) at pc::AudioRate,
// frame n covering machine time from n / AudioRate on. Blocks follow each other without gaps;
// the first starts at the frame of the machine's first sound (the ones before are silent).
struct AudioBlock {
    uint64_t first_frame = 0;
    const int16_t* samples = nullptr;  // 2 x frames values, valid during AudioReady
    size_t frames = 0;
};

enum class PumpResult { keep_running, quit };

class Frontend {
public:
    virtual ~Frontend() = default;
    virtual const char* Name() const = 0;
    virtual bool Open(std::string* error) = 0;
    virtual void FrameBegan(const FrameView& frame) = 0;
    virtual void AudioReady(const AudioBlock& block) { (void)block; }
    virtual PumpResult PumpInput() = 0;
    virtual bool SuppliesInput() const = 0;  // the user can still type, so waiting is worth it
    virtual ClockMode PreferredClock() const = 0;
    virtual void Close() = 0;
};

// ---- the driver table (frontend_drivers.cpp) -------------------------------------------------
// One entry per frontend this project has, in the order the default is chosen: the first whose
// build has it and whose available() says it can run here. The last entry is headless, which
// needs nothing and is always there.
struct FrontendDriver {
    const char* name;   // the ZENTAR_DISPLAY value
    const char* needs;  // what a build without it lacked, for the message
    // nullptr: not in this build. Otherwise whether it can run on this host now.
    bool (*available)(const FrontendSettings& settings);
    std::unique_ptr<Frontend> (*create)(const FrontendSettings& settings);
    bool shows_picture = false;  // it shows the monitor: text mode is drawn for it
    // nullptr: the driver reads no settings of its own. Otherwise false with the variable and
    // the message when one of its settings (ZENTAR_SCALING, ZENTAR_ASPECT) is not valid.
    bool (*check_settings)(const FrontendSettings& settings, std::string* variable,
                           std::string* message) = nullptr;
};
std::span<const FrontendDriver> FrontendDrivers();
const FrontendDriver* FindFrontendDriver(const std::string& name);  // nullptr: no such name
const FrontendDriver& HeadlessDriver();

// The drivers' own files.
std::unique_ptr<Frontend> CreateHeadlessFrontend(const FrontendSettings& settings);
#if defined(ZENTAR_HAVE_WINDOW) && ZENTAR_HAVE_WINDOW
std::unique_ptr<Frontend> CreateWindowFrontend(const FrontendSettings& settings);
bool WindowFrontendAvailable(const FrontendSettings& settings);
bool CheckWindowSettings(const FrontendSettings& settings, std::string* variable,
                         std::string* message);
#endif
#if defined(ZENTAR_HAVE_BROWSER) && ZENTAR_HAVE_BROWSER
std::unique_ptr<Frontend> CreateBrowserFrontend(const FrontendSettings& settings);
bool BrowserFrontendAvailable(const FrontendSettings& settings);
#endif

}  // namespace pc
