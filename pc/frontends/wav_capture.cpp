// The WAV capture (see wav_capture.h).
#include "wav_capture.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace pc {
namespace {

// Stores the low 16 bits of v, low byte first, and drops the rest; Put32 relies on that when it
// passes its whole value for the lower half.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
// A chunk's four-letter name (no terminating zero).
void PutTag(uint8_t* p, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(tag[i]);
}

// One frame is a left and a right sample of two bytes each.
constexpr uint32_t FrameBytes = 4;
// A RIFF file's lengths are 32 bits: past about 6.7 hours the file stops growing.
constexpr uint64_t MaxFrames = (0xFFFFFFFFull - 36) / FrameBytes;

}  // namespace

// Rewrites the 44-byte header in place from frames_written_, then seeks back to the end so that
// the next block is appended. On a new file it also reserves the header's space, with a data
// length of 0.
bool WavCapture::WriteHeader() {
    // The cast cannot lose bits, because Add stops frames_written_ at MaxFrames.
    const uint32_t data = uint32_t(frames_written_ * FrameBytes);
    uint8_t h[44];
    PutTag(h, "RIFF");
    // The RIFF length leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    Put32(h + 4, 36 + data);
    PutTag(h + 8, "WAVE");
    PutTag(h + 12, "fmt ");
    Put32(h + 16, 16);
    Put16(h + 20, 1);  // PCM
    Put16(h + 22, 2);
    Put32(h + 24, AudioRate);
    Put32(h + 28, AudioRate * FrameBytes);
    Put16(h + 32, FrameBytes);
    Put16(h + 34, 16);
    PutTag(h + 36, "data");
    Put32(h + 40, data);
    return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h &&
           std::fseek(file_, 0, SEEK_END) == 0;
}

bool WavCapture::Add(const AudioBlock& block, std::string* error) {
    if (!file_) {
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_) {
            *error = path_ + ": " + std::strerror(errno);
            return false;
        }
        if (!WriteHeader()) {
            *error = path_ + ": " + std::strerror(errno);
            return false;
        }
    }
    // Silence up to the block, then the block; little-endian samples as the file wants them.
    std::vector<uint8_t> bytes;
    // With 100 frames written, a block of 50 starting at frame 150 gives end = 200: 50 frames of
    // silence, then the block's 50.
    uint64_t end = block.first_frame + block.frames;
    if (end > MaxFrames) end = MaxFrames;
    // A block that adds nothing, being already covered or past the limit, counts as success.
    if (end <= frames_written_) return true;
    bytes.reserve(size_t(end - frames_written_) * FrameBytes);
    for (uint64_t n = frames_written_; n < end; ++n) {
        int16_t left = 0, right = 0;
        if (n >= block.first_frame) {
            left = block.samples[2 * (n - block.first_frame)];
            right = block.samples[2 * (n - block.first_frame) + 1];
        }
        for (int16_t s : {left, right}) {
            bytes.push_back(uint8_t(uint16_t(s)));
            bytes.push_back(uint8_t(uint16_t(s) >> 8));
        }
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        *error = path_ + ": " + std::strerror(errno);
        return false;
    }
    // Must come before WriteHeader, which takes the new length from it.
    frames_written_ = end;
    if (!WriteHeader() || std::fflush(file_) != 0) {
        *error = path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void WavCapture::Close() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace pc
