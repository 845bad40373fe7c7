// The code of the frontend interface (frontends/frontend.h): pictures of the monitor (DAC
// expansion) and frame sets, shared by the drivers. PNG files are in png_file.cpp.
#include <cstdlib>
#include <cstring>

#include "frontend.h"

namespace pc {

void BuildColourTable(const FrameView& frame, ColourTable& table) {
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c)
            table[i][c] = ExpandDacComponent(frame.dac[(i & frame.pel_mask) * 3 + c]);
    }
}

void ExpandFrame(const FrameView& frame, std::vector<uint8_t>* rgb) {
    size_t n = size_t(frame.width) * size_t(frame.height);
    rgb->resize(n * 3);
    ColourTable lut;
    BuildColourTable(frame, lut);
    uint8_t* out = rgb->data();
    for (size_t i = 0; i < n; ++i, out += 3) {
        const uint8_t* c = lut[frame.pixels[i]];
        out[0] = c[0], out[1] = c[1], out[2] = c[2];
    }
}

bool FrameSet::Contains(uint64_t frame) const {
    if (ranges.empty()) return true;
    for (const auto& r : ranges) {
        if (frame >= r.first && frame <= r.second) return true;
    }
    return false;
}

}  // namespace pc
