// Frontends show the stand-in PC's monitor and feed it input. One is chosen at start-up by
// ZENTAR_DISPLAY: "window" (SDL2, built when ZENTAR_HAVE_WINDOW=1) or "headless" (the
// reference driver: no display, frames optionally captured as PNG).
//
// The machine calls a frontend on the program's thread only:
//   Open          once, after the settings are read
//   FrameBegan    at the start of every vertical retrace, with the picture the monitor shows
//   PumpInput     after every frame and while DOS waits for a key; the frontend hands input to
//                 the machine with pc::InjectScanCodes (set-1 bytes, E0 prefixes included, key
//                 repeat as repeated make codes) and pc::TypeCharacter, and answers quit when
//                 the user closed it: the machine then ends the program (exit status 0)
//   Close         once, at exit
// Pacing: in the realtime clock the machine itself sleeps until the wall clock reaches each
// retrace, so a frontend never has to wait; PreferredClock tells which clock it wants when
// ZENTAR_CLOCK is not set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../pc.h"

namespace pc {

struct FrameView {
    uint64_t frame = 0;    // the retrace number: 1 for the first retrace
    uint16_t mode = 0x03;  // the displayed BIOS or VESA mode
    int width = 0;         // 0 in text mode
    int height = 0;
    const uint8_t* pixels = nullptr;  // width x height palette indices
    const uint8_t* dac = nullptr;     // 256 x 3 entries of 6 bits
    uint8_t pel_mask = 0xFF;          // ANDed with every pixel before the DAC
    bool dac_changed = false;         // the DAC or mask was written since the last frame
    bool text_mode() const { return width == 0; }
};

// The picture through the DAC as 8-bit RGB (6-bit values expanded as round(v * 255 / 63)).
void ExpandFrame(const FrameView& frame, std::vector<uint8_t>* rgb);
// Writes an 8-bit RGB picture as PNG; false with a message on failure.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string* error);

// Which frame numbers to capture: empty means all.
struct FrameSet {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;  // inclusive
    bool Contains(uint64_t frame) const;
};
bool ParseFrameSet(const std::string& text, FrameSet* set, std::string* error);

struct FrontendSettings {
    std::string capture_dir;  // empty: no capture
    FrameSet capture_frames;
};

enum class PumpResult { keep_running, quit };

class Frontend {
public:
    virtual ~Frontend() = default;
    virtual const char* Name() const = 0;
    virtual bool Open(std::string* error) = 0;
    virtual void FrameBegan(const FrameView& frame) = 0;
    virtual PumpResult PumpInput() = 0;
    virtual bool SuppliesInput() const = 0;  // the user can still type, so waiting is worth it
    virtual ClockMode PreferredClock() const = 0;
    virtual void Close() = 0;
};

std::unique_ptr<Frontend> CreateHeadlessFrontend(const FrontendSettings& settings);
#if defined(ZENTAR_HAVE_WINDOW) && ZENTAR_HAVE_WINDOW
std::unique_ptr<Frontend> CreateWindowFrontend(const FrontendSettings& settings);
#endif

}  // namespace pc
