// PNG files of the monitor's pictures (frontends/frontend.h), written with libpng: the one part
// of the frontend interface that needs a host library, kept apart so that a build without
// libpng (the browser's) can put its own in its place.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../../host/replace_file.h"
#include "frontend.h"

namespace pc {

namespace {

// libpng's errors end the write (through its jump buffer) without a message of its own on
// stderr: the caller reports the failure once, naming the file.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// One PNG file of 8-bit samples: `rows` gives row y; `palette` is the PLTE of an indexed
// picture (nullptr for RGB).
// The picture goes to a temporary file renamed over `path` once complete, so a failed write (or
// a signal that ends the run meanwhile) leaves no partial file and whatever an earlier run left
// under that name. Captures are for the run's own use: no sync to the disk for each one.
bool WritePngFile(const std::string& path, int width, int height, int colour_type,
                  const ColourTable* palette, const uint8_t* pixels, size_t row_bytes,
                  std::string* error) {
    host::FileReplacement output(path, "zentar", {.sync = false, .clean_stale = false});
    if (!output.Open()) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    FILE* file = output.File();
    auto fail = [&](int error_number) {
        output.Abandon();
        *error =
            path + ": " + (error_number != 0 ? std::strerror(error_number) : "cannot write PNG");
        return false;
    };
    errno = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // NOLINTNEXTLINE(cert-err52-cpp): libpng's error handling requires it (PngError longjmps here)
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        int error_number = errno;
        png_destroy_write_struct(&png, &info);
        return fail(error_number);
    }
    png_init_io(png, file);
    // Runs write many frames: speed over size. Rows go unfiltered (choosing a filter per row
    // costs more than it saves here).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color plte[256];
    if (palette) {
        for (int i = 0; i < 256; ++i)
            plte[i] = png_color{(*palette)[i][0], (*palette)[i][1], (*palette)[i][2]};
        png_set_PLTE(png, info, plte, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + size_t(y) * row_bytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (!output.Commit()) return fail(errno);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string* error) {
    return WritePngFile(path, width, height, PNG_COLOR_TYPE_RGB, nullptr, rgb, size_t(width) * 3,
                        error);
}

bool WriteFramePng(const std::string& path, const FrameView& frame, std::string* error) {
    ColourTable table;
    BuildColourTable(frame, table);
    return WritePngFile(path, frame.width, frame.height, PNG_COLOR_TYPE_PALETTE, &table,
                        frame.pixels, size_t(frame.width), error);
}

}  // namespace pc
