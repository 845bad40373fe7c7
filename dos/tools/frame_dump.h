// Reading the DOS build's frame dump (FRAMES.DMP, written by dos/machine/record.cpp): "ZFD1",
// then records. 'F': frame number (u32), width, height (u16), PEL mask (u8), the 256 DAC
// entries (768 bytes of 6-bit values), then one line record per row: tag 0 and width bytes of
// pixels, tag 1 and a line number of the previous picture (u16) to repeat, or another tag and a
// line number of this picture above (u16). 'T': the program ran out of memory for frames. 'E':
// the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace framedump {

struct Picture {
    uint32_t frame = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;   // width x height indices
    std::vector<uint8_t> palette;  // 768 bytes: the 6-bit DAC entry each index shows
};

struct DumpSummary {
    bool truncated = false;  // a 'T' record: later frames are missing
};

// Calls `picture` for each frame in order; false (and no further calls) when it returns false,
// then *error is what it left there. A frame of more than pixel_limit pixels, a frame of no
// pixels, or a damaged record ends the reading with false and a message in *error.
bool ReadFrameDump(const uint8_t* data, size_t size, int64_t pixel_limit, DumpSummary* summary,
                   const std::function<bool(const Picture&)>& picture, std::string* error);

}  // namespace framedump
