// Turns the DOS build's frame dump (FRAMES.DMP, see dos/machine/record.cpp) into PNG files
// named as the stand-in PC's headless capture names them: frame-NNNNNN.png, the picture at the
// mode's own size in the colours the monitor shows (each 6-bit DAC value v as
// round(v x 255 / 63), after the PEL mask) as an indexed PNG, a picture equal to the last one
// written not written again. The PNG settings are the stand-in's, so equal pictures give equal
// files.
//
//   framedump [--max-pixels N] FRAMES.DMP OUTDIR
//
// A frame larger than N pixels (4096 x 4096 unless given) is refused as damaged, before any
// memory is taken for it; each PNG is written under a temporary name and renamed into place.
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "../../host/replace_file.h"
#include "frame_dump.h"

namespace {

constexpr int64_t DefaultPixelLimit = int64_t{4096} * 4096;

// An indexed picture with the colours each index shows as its palette, zlib level 1, rows
// unfiltered: the stand-in's capture settings, so equal pictures give equal files.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              const std::vector<uint8_t>& rgb_palette) {
    host::FileReplacement output(path, "framedump", {.sync = false, .clean_stale = false});
    if (!output.Open()) return false;
    FILE* file = output.File();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color plte[256];
    for (int i = 0; i < 256; ++i)
        plte[i] = png_color{rgb_palette[size_t(i) * 3], rgb_palette[size_t(i) * 3 + 1],
                            rgb_palette[size_t(i) * 3 + 2]};
    png_set_PLTE(png, info, plte, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + size_t(y) * size_t(width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return output.Commit();
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "framedump: %s\n", what.c_str());
    return 1;
}

int Run(int argc, char** argv) {
    int64_t pixel_limit = DefaultPixelLimit;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--max-pixels" && i + 1 < argc) {
            char* end = nullptr;
            const long long n = std::strtoll(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || n < 1)
                return Fail(std::string("--max-pixels ") + argv[i] + ": a number of pixels");
            pixel_limit = n;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return Fail("usage: framedump [--max-pixels N] FRAMES.DMP OUTDIR");
    const std::string& dump = files[0];
    std::ifstream in(dump, std::ios::binary);
    if (!in) return Fail(dump + ": cannot read the dump");
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
    if (d.size() < 5 || std::memcmp(d.data(), "ZFD1", 4) != 0)
        return Fail(dump + ": not a frame dump");
    std::error_code ec;
    std::filesystem::create_directories(files[1], ec);
    if (ec) return Fail(files[1] + ": " + ec.message());

    // A picture equal to the last one written is not written again.
    framedump::Picture last;
    int written = 0;
    std::vector<uint8_t> rgb(768);
    std::string error;
    framedump::DumpSummary summary;
    const bool read = framedump::ReadFrameDump(
        d.data(), d.size(), pixel_limit, &summary,
        [&](const framedump::Picture& p) {
            if (written > 0 && p.width == last.width && p.height == last.height &&
                p.palette == last.palette && p.pixels == last.pixels)
                return true;
            for (size_t i = 0; i < 768; i++)
                rgb[i] = uint8_t(((p.palette[i] & 0x3F) * 255 + 31) / 63);
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06u.png", p.frame);
            const std::string path = (std::filesystem::path(files[1]) / name).string();
            if (!WritePng(path, p.width, p.height, p.pixels, rgb)) {
                error = path + ": cannot write a PNG file: " + std::strerror(errno);
                return false;
            }
            written++;
            last = p;
            return true;
        },
        &error);
    if (summary.truncated)
        std::fprintf(stderr,
                     "framedump: the DOS program ran out of memory for frames; later ones are "
                     "missing\n");
    if (!read) return Fail(dump + ": " + error);
    std::printf("%d pictures\n", written);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory (a smaller --max-pixels refuses such frames at once)");
    }
}
