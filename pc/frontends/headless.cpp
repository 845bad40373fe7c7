// The headless frontend: no display. With a capture directory it writes each new picture of a
// graphics mode as frame-NNNNNN.png (NNNNNN the retrace number), skipping frames that show
// the same as the last one written. A frame that cannot be written ends the program with a
// message naming the file and the reason, exit status ExitCaptureFailed (pc.h). The machine's
// sound, once it has made one, goes to sound.wav beside the frames (wav_capture.h), under the
// same rule.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "frontend.h"
#include "wav_capture.h"

namespace pc {
namespace {

class HeadlessFrontend final : public Frontend {
public:
    explicit HeadlessFrontend(const FrontendSettings& settings) : settings_(settings) {}

    const char* Name() const override { return "headless"; }

    bool Open(std::string* error) override {
        if (settings_.capture_dir.empty()) return true;
        std::error_code ec;
        std::filesystem::create_directories(settings_.capture_dir, ec);
        if (ec) {
            *error = settings_.capture_dir + ": " + ec.message();
            return false;
        }
        return true;
    }

    void FrameBegan(const FrameView& frame) override {
        if (settings_.capture_dir.empty() || frame.text_mode()) return;
        if (!settings_.capture_frames.Contains(frame.frame)) return;
        // The picture is the pixels and the colours they get: compare both with the last one.
        uint8_t palette[256 * 3];
        for (int i = 0; i < 256; ++i)
            std::memcpy(palette + size_t(i) * 3, frame.dac + size_t(i & frame.pel_mask) * 3, 3);
        size_t n = size_t(frame.width) * size_t(frame.height);
        if (have_last_ && frame.width == last_width_ && frame.height == last_height_ &&
            std::memcmp(palette, last_palette_, sizeof palette) == 0 &&
            std::memcmp(frame.pixels, last_pixels_.data(), n) == 0) {
            return;
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png",
                      static_cast<unsigned long long>(frame.frame));
        std::string error;
        if (!WriteFramePng((std::filesystem::path(settings_.capture_dir) / name).string(), frame,
                           &error)) {
            // The run was for its frames: it ends at the first one that could not be written.
            std::fprintf(stderr, "zentar: capture failed: %s\n", error.c_str());
            std::exit(ExitCaptureFailed);
        }
        have_last_ = true;
        last_width_ = frame.width;
        last_height_ = frame.height;
        last_pixels_.assign(frame.pixels, frame.pixels + n);
        std::memcpy(last_palette_, palette, sizeof palette);
    }

    void AudioReady(const AudioBlock& block) override {
        if (settings_.capture_dir.empty()) return;
        if (!sound_) {
            sound_ = std::make_unique<WavCapture>(
                (std::filesystem::path(settings_.capture_dir) / "sound.wav").string());
        }
        std::string error;
        if (!sound_->Add(block, &error)) {
            std::fprintf(stderr, "zentar: capture failed: %s\n", error.c_str());
            std::exit(ExitCaptureFailed);
        }
    }

    PumpResult PumpInput() override { return PumpResult::keep_running; }
    bool SuppliesInput() const override { return false; }
    ClockMode PreferredClock() const override { return ClockMode::fast; }
    void Close() override { sound_.reset(); }

private:
    FrontendSettings settings_;
    bool have_last_ = false;
    int last_width_ = 0;
    int last_height_ = 0;
    std::vector<uint8_t> last_pixels_;
    uint8_t last_palette_[256 * 3] = {};
    std::unique_ptr<WavCapture> sound_;
};

}  // namespace

std::unique_ptr<Frontend> CreateHeadlessFrontend(const FrontendSettings& settings) {
    return std::make_unique<HeadlessFrontend>(settings);
}

}  // namespace pc
