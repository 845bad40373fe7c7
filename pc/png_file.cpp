// PNG files of the monitor's pictures (frontends/frontend.h), written with libpng: the one part
// of the frontend interface that needs a host library, kept apart so that a build without
// libpng (the browser's) can put its own in its place.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontends/frontend.h"

namespace pc {

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string* error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        *error = path + ": cannot write PNG";
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);  // runs write many frames: speed over size
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace pc
