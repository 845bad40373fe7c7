/*
 * Opens the file, has libpng decode it into tightly packed RGB rows, and returns either a complete
 * image with ok set or an empty one.
 */
#include "support/png_image.h"

#include <png.h>

#include <cstdio>

namespace {

bool Decode(FILE* file, PngImage* image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so failed creation and a broken file
    // share one cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // These conversions bring each pixel to three 8-bit samples; the buffer size and row pointers
    // below count on width x 3 bytes a row.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    image->width = int(png_get_image_width(png, info));
    image->height = int(png_get_image_height(png, info));
    image->rgb.resize(size_t(image->width) * size_t(image->height) * 3);
    std::vector<png_bytep> rows(size_t(image->height));
    for (int y = 0; y < image->height; ++y)
        rows[size_t(y)] = image->rgb.data() + size_t(y) * size_t(image->width) * 3;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

PngImage ReadPng(const std::string& path) {
    PngImage image;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return image;
    image.ok = Decode(file, &image);
    std::fclose(file);
    if (!image.ok) image = PngImage{};
    return image;
}
