// The frontend interface: what a frontend may see of the stand-in PC, and the only header of pc/
// a frontend includes (with pc.h, which it brings). Frontends show the machine's monitor and feed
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
//                 the machine then ends the program (exit status 0)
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
#include "window_layout.h"

namespace pc {

// The one view a frontend has of the card's picture: read-only, valid during FrameBegan.
struct FrameView {
    uint64_t frame = 0;    // the retrace number: 1 for the first retrace
    uint16_t mode = 0x03;  // the displayed BIOS or VESA mode
    // In text mode, for a frontend that shows the picture (its driver's shows_picture), the
    // text screen drawn as a VGA monitor shows it: 720x400, DAC indices 0-15, cursor and blink
    // included (pc/text_mode.h); for other frontends width is 0. Capture never writes it.
    bool text = false;
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;  // width x height palette indices
    const uint8_t* dac = nullptr;     // 256 x 3 entries of 6 bits
    uint8_t pel_mask = 0xFF;          // ANDed with every pixel before the DAC
    bool dac_changed = false;         // the DAC or mask was written since the last frame
    bool text_mode() const { return text || width == 0; }
};

// ---- colours (pc/frontend.cpp) -----------------------------------------------------------------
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

// The exit status of a run whose capture could not write a frame (2 is a bad setting, 3 the
// frame limit).
inline constexpr int CaptureFailedStatus = 4;

// Which frame numbers to capture: empty means all.
struct FrameSet {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;  // inclusive
    bool Contains(uint64_t frame) const;
};

// What the settings (pc/settings.cpp, the one place they are read) hand a frontend.
struct FrontendSettings {
    std::string capture_dir;                                // ZENTAR_CAPTURE; empty: no capture
    FrameSet capture_frames;                                // ZENTAR_CAPTURE_FRAMES
    window::Scaling scaling = window::Scaling::sharp;       // ZENTAR_SCALING
    window::Aspect aspect = window::Aspect::four_by_three;  // ZENTAR_ASPECT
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

// ---- the driver table (pc/frontend_drivers.cpp) ----------------------------------------------
// One entry per frontend this project has, in the order the default is chosen: the first whose
// build has it and whose available() says it can run here. The last entry is headless, which
// needs nothing and is always there.
struct FrontendDriver {
    const char* name;   // the ZENTAR_DISPLAY value
    const char* needs;  // what a build without it lacked, for the message
    // nullptr: not in this build. Otherwise whether it can run on this host now.
    bool (*available)(const FrontendSettings& settings);
    std::unique_ptr<Frontend> (*create)(const FrontendSettings& settings);
    bool shows_picture = false;  // ZENTAR_SCALING and ZENTAR_ASPECT apply to it
};
std::span<const FrontendDriver> FrontendDrivers();
const FrontendDriver* FindFrontendDriver(const std::string& name);  // nullptr: no such name
const FrontendDriver& HeadlessDriver();

// The drivers' own files.
std::unique_ptr<Frontend> CreateHeadlessFrontend(const FrontendSettings& settings);
#if defined(ZENTAR_HAVE_WINDOW) && ZENTAR_HAVE_WINDOW
std::unique_ptr<Frontend> CreateWindowFrontend(const FrontendSettings& settings);
bool WindowFrontendAvailable(const FrontendSettings& settings);
#endif
#if defined(ZENTAR_HAVE_BROWSER) && ZENTAR_HAVE_BROWSER
std::unique_ptr<Frontend> CreateBrowserFrontend(const FrontendSettings& settings);
bool BrowserFrontendAvailable(const FrontendSettings& settings);
#endif

}  // namespace pc
