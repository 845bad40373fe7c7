// 16-bit stereo sound for the music tests: reading a WAV file, and how closely two renderings
// of one module agree.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wavcmp {

struct Sound {
    uint32_t rate = 0;
    std::vector<int16_t> frames;  // left, right
    size_t Frames() const { return frames.size() / 2; }
};

// A PCM WAV file of 16-bit stereo; false for anything else.
inline bool ReadWav(const std::string& path, Sound* sound) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        return (uint32_t)(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    auto u16 = [&](size_t at) { return (uint32_t)(b[at] | b[at + 1] << 8); };
    if (b.size() < 12 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    bool format = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        uint32_t size = u32(at + 4);
        size_t body = at + 8;
        if (size > b.size() - body) size = (uint32_t)(b.size() - body);
        if (memcmp(&b[at], "fmt ", 4) == 0 && size >= 16) {
            if (u16(body) != 1 || u16(body + 2) != 2 || u16(body + 14) != 16) return false;
            sound->rate = u32(body + 4);
            format = true;
        } else if (memcmp(&b[at], "data", 4) == 0 && format) {
            sound->frames.resize(size / 4 * 2);
            if (!sound->frames.empty())
                memcpy(sound->frames.data(), &b[body], sound->frames.size() * 2);
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
}

// How one side (0 left, 1 right) of `ours` matches the same side of `theirs` over the frames
// both have: the correlation, and the RMS of the difference after `theirs` is scaled by the
// least-squares gain, relative to the RMS of ours. Silence on both sides agrees exactly.
struct Agreement {
    double correlation = 1;
    double error = 0;  // relative RMS error after gain normalisation
    double gain = 1;   // theirs x gain ~ ours
};

inline Agreement Compare(const Sound& ours, const Sound& theirs, int side) {
    const size_t n = ours.Frames() < theirs.Frames() ? ours.Frames() : theirs.Frames();
    double aa = 0, bb = 0, ab = 0;
    for (size_t i = 0; i < n; ++i) {
        double a = ours.frames[i * 2 + side], b = theirs.frames[i * 2 + side];
        aa += a * a;
        bb += b * b;
        ab += a * b;
    }
    Agreement r;
    if (n == 0 && ours.Frames() + theirs.Frames() > 0) {  // one of them made no sound at all
        r.correlation = 0;
        r.error = 1;
        return r;
    }
    if (aa == 0 && bb == 0) return r;
    if (aa == 0 || bb == 0) {
        r.correlation = 0;
        r.error = 1;
        return r;
    }
    r.correlation = ab / std::sqrt(aa * bb);
    r.gain = ab / bb;
    double residual = aa - 2 * r.gain * ab + r.gain * r.gain * bb;
    r.error = std::sqrt(residual > 0 ? residual / aa : 0);
    return r;
}

}  // namespace wavcmp
