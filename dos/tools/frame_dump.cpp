/*
 * Walks a dump held in memory from front to back, checking the bytes left before each read, and
 * hands every decoded picture to the callback. Rows may repeat earlier rows, so two pictures are
 * kept, the one being built and its predecessor, swapped after each accepted callback. Pictures
 * delivered before an error are not taken back.
 */
#include "frame_dump.h"

#include <cstring>

namespace framedump {

bool ReadFrameDump(const uint8_t* d, size_t size, int64_t pixel_limit, DumpSummary* summary,
                   const std::function<bool(const Picture&)>& picture, std::string* error) {
    auto fail = [&](const std::string& message) {
        *error = message;
        return false;
    };
    if (size < 5 || std::memcmp(d, "ZFD1", 4) != 0) return fail("not a frame dump");
    size_t at = 4;
    Picture current, previous;
    // at never passes size, so this subtraction cannot wrap, where at + n could.
    auto need = [&](size_t n) { return n <= size - at; };
    for (;;) {
        if (!need(1)) return fail("the dump ends without its end mark");
        const uint8_t kind = d[at++];
        if (kind == 'E') return true;
        if (kind == 'T') {
            summary->truncated = true;
            continue;
        }
        if (kind != 'F' || !need(9 + 768)) return fail("a damaged record");
        current.frame = d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
        current.width = d[at + 4] | d[at + 5] << 8;
        current.height = d[at + 6] | d[at + 7] << 8;
        const uint8_t mask = d[at + 8];
        const uint8_t* dac = &d[at + 9];
        at += 9 + 768;
        const int width = current.width, height = current.height;
        if (width == 0 || height == 0)
            return fail("a damaged record (a frame of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels)");
        // Multiplied in 64 bits, since 65535 x 65535 overflows an int, and tested before the
        // pixels are allocated.
        if (int64_t(width) * height > pixel_limit)
            return fail("a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels, more than the limit of " + std::to_string(pixel_limit) +
                        " (--max-pixels raises it)");
        current.pixels.assign(size_t(width) * size_t(height), 0);
        for (int y = 0; y < height; y++) {
            if (!need(1)) return fail("a damaged line");
            const uint8_t tag = d[at++];
            uint8_t* row = current.pixels.data() + size_t(y) * size_t(width);
            if (tag == 0) {
                if (!need(size_t(width))) return fail("a damaged line");
                std::memcpy(row, &d[at], size_t(width));
                at += size_t(width);
                continue;
            }
            if (!need(2)) return fail("a damaged line");
            const int line = d[at] | d[at + 1] << 8;
            at += 2;
            const bool from_previous = tag == 1;
            // Before the first picture previous is 0 x 0, so the size test also rejects a repeat
            // there.
            if (from_previous &&
                (width != previous.width || height != previous.height || line >= previous.height))
                return fail("a line of no earlier picture");
            // Only rows above y are filled in already; row 0 can therefore never use this form.
            if (!from_previous && line >= y) return fail("a line of no earlier line");
            const uint8_t* source =
                (from_previous ? previous.pixels.data() : current.pixels.data()) +
                size_t(line) * size_t(width);
            std::memcpy(row, source, size_t(width));
        }
        // The colours each index shows, through the PEL mask.
        current.palette.resize(768);
        // With a mask of 0x0F, index 0x13 shows DAC entry 3; the masked index stays within 0 to
        // 255.
        for (int i = 0; i < 256; i++) std::memcpy(&current.palette[i * 3], dac + (i & mask) * 3, 3);
        if (!picture(current)) return false;
        // The old buffers are reused: the next frame record sets every field of current again.
        std::swap(previous, current);
    }
}

}  // namespace framedump
