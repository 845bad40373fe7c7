// The code of the frontend interface (frontends/frontend.h): pictures of the monitor (DAC
// expansion, PNG files) and frame sets, shared by the drivers.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/frontend.h"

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

namespace {

// libpng's errors end the write (through its jump buffer) without a message of its own on
// stderr: the caller reports the failure once, naming the file.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string* error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // A failed write leaves no half-written file behind, and says why it failed.
    auto fail = [&](int error_number) {
        std::remove(path.c_str());
        *error =
            path + ": " + (error_number != 0 ? std::strerror(error_number) : "cannot write PNG");
        return false;
    };
    errno = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        int error_number = errno;
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return fail(error_number);
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);  // runs write many frames: speed over size
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) return fail(errno);
    return true;
}

bool FrameSet::Contains(uint64_t frame) const {
    if (ranges.empty()) return true;
    for (const auto& r : ranges) {
        if (frame >= r.first && frame <= r.second) return true;
    }
    return false;
}

}  // namespace pc
