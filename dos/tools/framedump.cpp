// Turns the DOS build's frame dump (FRAMES.DMP, see dos/machine/record.cpp) into PNG files
// named as the stand-in PC's headless capture names them: frame-NNNNNN.png, the picture at the
// mode's own size in the colours the monitor shows (each 6-bit DAC value v as
// round(v x 255 / 63), after the PEL mask) as an indexed PNG, a picture equal to the last one
// written not written again. The PNG settings are the stand-in's, so equal pictures give equal
// files.
//
//   framedump FRAMES.DMP OUTDIR
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// An indexed picture with the colours each index shows as its palette, zlib level 1, rows
// unfiltered: the stand-in's capture settings, so equal pictures give equal files.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              const std::vector<uint8_t>& rgb_palette) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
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
    return std::fclose(file) == 0;
}

int Fail(const char* what) {
    std::fprintf(stderr, "framedump: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: framedump FRAMES.DMP OUTDIR");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return Fail("cannot read the dump");
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
    if (d.size() < 5 || std::memcmp(d.data(), "ZFD1", 4) != 0) return Fail("not a frame dump");
    std::filesystem::create_directories(argv[2]);

    size_t at = 4;
    std::vector<uint8_t> previous, current, rgb;
    std::vector<uint8_t> last_pixels, last_palette;
    int last_width = 0, last_height = 0, prev_width = 0, prev_height = 0;
    int written = 0;
    auto need = [&](size_t n) { return at + n <= d.size(); };
    for (;;) {
        if (!need(1)) return Fail("the dump ends without its end mark");
        const uint8_t kind = d[at++];
        if (kind == 'E') break;
        if (kind == 'T') {
            std::fprintf(stderr,
                         "framedump: the DOS program ran out of memory for frames; later ones are "
                         "missing\n");
            continue;
        }
        if (kind != 'F' || !need(9 + 768)) return Fail("a damaged record");
        uint32_t frame = d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
        const int width = d[at + 4] | d[at + 5] << 8;
        const int height = d[at + 6] | d[at + 7] << 8;
        const uint8_t mask = d[at + 8];
        const uint8_t* dac = &d[at + 9];
        at += 9 + 768;
        current.assign(size_t(width) * size_t(height), 0);
        for (int y = 0; y < height; y++) {
            if (!need(1)) return Fail("a damaged line");
            const uint8_t tag = d[at++];
            uint8_t* row = current.data() + size_t(y) * size_t(width);
            if (tag == 0) {
                if (!need(size_t(width))) return Fail("a damaged line");
                std::memcpy(row, &d[at], size_t(width));
                at += size_t(width);
            } else {
                if (!need(2)) return Fail("a damaged line");
                const int line = d[at] | d[at + 1] << 8;
                at += 2;
                const bool from_previous = tag == 1;
                if (from_previous &&
                    (width != prev_width || height != prev_height || line >= prev_height))
                    return Fail("a line of no earlier picture");
                if (!from_previous && line >= y) return Fail("a line of no earlier line");
                const uint8_t* source = (from_previous ? previous.data() : current.data()) +
                                        size_t(line) * size_t(width);
                std::memcpy(row, source, size_t(width));
            }
        }
        // The colours each index shows, then the same comparison as the stand-in's capture.
        std::vector<uint8_t> palette(768);
        for (int i = 0; i < 256; i++) std::memcpy(&palette[i * 3], dac + (i & mask) * 3, 3);
        const bool same = written > 0 && width == last_width && height == last_height &&
                          palette == last_palette && current == last_pixels;
        if (!same) {
            rgb.resize(768);
            for (size_t i = 0; i < 768; i++)
                rgb[i] = uint8_t(((palette[i] & 0x3F) * 255 + 31) / 63);
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06u.png", frame);
            if (!WritePng((std::filesystem::path(argv[2]) / name).string(), width, height, current,
                          rgb))
                return Fail("cannot write a PNG file");
            written++;
            last_width = width, last_height = height;
            last_pixels = current;
            last_palette = palette;
        }
        previous.swap(current);
        prev_width = width, prev_height = height;
    }
    std::printf("%d pictures\n", written);
    return 0;
}
