// Writes the seed corpora of the fuzz targets: our own data files (given on the command line)
// and pictures built here byte by byte with the tests' fixture builders, among them the shapes
// that trouble PCX readers: bytes per line below the width or far above it (up to 0xFFFF, read
// as signed), x-max and y-max near 65535 and 32767, count bytes of 192, runs across the end of a
// line, files cut short in the header, the data or the palette, several planes.
//
//   make_seeds OUTPUT_DIR [DATA_FILE...]
//
// OUTPUT_DIR gets one directory per target: pcx, spr, font, sprmake, script, settings, png,
// palette and framedump. Each seed is laid out as its target reads inputs (see the targets' own
// comments).
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/picture_bytes.h"

namespace fs = std::filesystem;
using pictures::Bytes;

namespace {

struct Seed {
    std::string name;
    Bytes bytes;
};

void Put16(Bytes* out, int32_t value) {
    out->push_back(static_cast<uint8_t>(value & 0xFF));
    out->push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

Bytes Cut(const Bytes& bytes, size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

Bytes Gradient(int width, int height, bool withZeros) {
    Bytes pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int v = (x * 7 + y * 13) & 0xFF;
            if (!withZeros && v == 0) v = 1;
            if (withZeros && (x + y) % 5 == 0) v = 0;
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
        }
    }
    return pixels;
}

Bytes Palette() {
    Bytes palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5);
    return palette;
}

// PCX files, each named for the trouble it holds.
std::vector<Seed> TroublePcx() {
    std::vector<Seed> seeds;
    const Bytes small = pictures::EncodePcx(16, 12, Gradient(16, 12, true), Palette());
    seeds.push_back({"gradient-16x12", small});
    seeds.push_back({"odd-width-padded", pictures::EncodePcx(5, 3, Gradient(5, 3, true))});
    seeds.push_back({"no-colour-0", pictures::EncodePcx(9, 4, Gradient(9, 4, false))});
    seeds.push_back({"colour-0-only", pictures::EncodePcx(9, 4, Bytes(36, 0))});
    seeds.push_back({"one-pixel-colour-7", pictures::EncodePcx(1, 1, Bytes{7})});
    seeds.push_back(
        {"largest-sprite-255x255", pictures::EncodePcx(255, 255, Gradient(255, 255, true))});
    seeds.push_back({"too-wide-256x1", pictures::EncodePcx(256, 1, Gradient(256, 1, true))});
    seeds.push_back({"too-tall-1x256", pictures::EncodePcx(1, 256, Gradient(1, 256, true))});

    // Bytes per line against the width.
    seeds.push_back(
        {"bpl-below-width",
         pictures::PcxFile(7, 3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})});
    seeds.push_back({"bpl-zero", pictures::PcxFile(3, 2, 0, {1, 2, 3, 4, 5, 6})});
    seeds.push_back({"bpl-ffff", pictures::PcxFile(5, 2, 0xFFFF, {0xC3, 9, 0xC3, 8, 0xC2, 7})});
    seeds.push_back({"bpl-8000", pictures::PcxFile(5, 2, 0x8000, {0xC6, 9, 0xC6, 8})});
    seeds.push_back({"bpl-7fff", pictures::PcxFile(3, 1, 0x7FFF, {0xFF, 4, 0xFF, 5})});
    seeds.push_back(
        {"bpl-far-above", pictures::PcxFile(3, 3, 200, {0xFF, 4, 0xFF, 5, 0xFF, 6, 0xCB, 7})});

    // x-max and y-max at the ends of the 16-bit ranges.
    for (uint16_t word :
         {uint16_t{65535}, uint16_t{65534}, uint16_t{32767}, uint16_t{32766}, uint16_t{32768}}) {
        seeds.push_back(
            {"xmax-" + std::to_string(word), pictures::PcxFile(word, 0, 4, {0xC4, 3, 1, 2})});
        seeds.push_back(
            {"ymax-" + std::to_string(word), pictures::PcxFile(0, word, 2, {0xC2, 3, 1, 2})});
    }
    seeds.push_back({"both-max-32766", pictures::PcxFile(32766, 32766, 2, {0xC2, 3})});

    // Count bytes: 192 gives nothing, 193 gives one pixel, 191 is a pixel of its own.
    seeds.push_back(
        {"count-192", pictures::PcxFile(3, 1, 4, {0xC0, 9, 0xC0, 0, 191, 0xC1, 0, 5, 6})});
    seeds.push_back({"count-192-only", pictures::PcxFile(3, 1, 4, Bytes(40, 0xC0))});
    // Runs that go past the end of a line, one of them over the line's padding.
    seeds.push_back(
        {"run-crosses-line", pictures::PcxFile(4, 2, 6, {1, 2, 3, 0xFF, 4, 0xC8, 5, 6, 0xC3, 7})});
    seeds.push_back({"run-past-width", pictures::PcxFile(9, 2, 10, {0xC4, 1, 0xFF, 2, 0xCA, 3})});

    // Files cut short: in the header, just after it, inside a run, inside the palette.
    for (size_t size : {0, 1, 8, 9, 10, 11, 12, 66, 67, 68, 100, 127, 128}) {
        seeds.push_back({"cut-header-" + std::to_string(size), Cut(small, size)});
    }
    const Bytes unpadded = pictures::EncodePcx(16, 12, Gradient(16, 12, true));
    seeds.push_back({"cut-data", Cut(unpadded, 128 + (unpadded.size() - 128) / 2)});
    seeds.push_back({"cut-after-count-byte", pictures::PcxFile(5, 3, 6, {1, 2, 0xC5})});
    seeds.push_back({"cut-palette", Cut(small, small.size() - 300)});
    seeds.push_back({"palette-without-picture", Concat(pictures::PcxHeader(0, 0, 1), Palette())});

    // Three planes of 6 bytes per line, as a 24-bit PCX has: read as one plane of 8 bits.
    Bytes planes = pictures::PcxHeader(5, 2, 6);
    planes[65] = 3;
    for (int line = 0; line < 3; ++line) {
        for (int plane = 0; plane < 3; ++plane) {
            planes.push_back(0xC6);
            planes.push_back(static_cast<uint8_t>(40 * plane + line + 1));
        }
    }
    seeds.push_back({"three-planes", planes});
    // A header that says 1 bit per pixel and no coding: neither is looked at.
    Bytes oneBit = pictures::PcxFile(7, 1, 1, {0xAA, 0x55});
    oneBit[2] = 0;
    oneBit[3] = 1;
    seeds.push_back({"one-bit-per-pixel", oneBit});
    return seeds;
}

// SPR files, each named for what it holds.
std::vector<Seed> TroubleSpr() {
    std::vector<Seed> seeds;
    seeds.push_back({"worked-example", {3, 2, 0, 1, 1, 2, 5, 5, 2, 1, 1, 7, 0, 2, 2}});
    seeds.push_back({"one-pixel", {1, 1, 1, 1, 7, 2}});
    seeds.push_back({"size-only", {3, 2}});
    seeds.push_back({"one-byte", {3}});
    seeds.push_back({"empty", {}});
    seeds.push_back({"zero-width", {0, 3, 2, 2, 2}});
    seeds.push_back({"row-too-wide", {2, 2, 1, 5, 9, 9, 9, 9, 9, 2, 0, 2, 2}});
    seeds.push_back({"row-too-narrow", {4, 2, 1, 1, 9, 2, 1, 1, 8, 2}});
    seeds.push_back({"too-few-rows", {3, 5, 1, 3, 1, 2, 3, 2}});
    seeds.push_back({"too-many-rows", {1, 1, 1, 1, 4, 2, 1, 1, 5, 2, 1, 1, 6, 2}});
    seeds.push_back({"not-codes", {3, 1, 3, 200, 1, 3, 1, 2, 3, 255, 2}});
    seeds.push_back({"copy-past-end", {8, 1, 1, 200, 1, 2, 3}});
    seeds.push_back({"cut-inside-skip", {8, 2, 0}});
    seeds.push_back({"long-skip", {255, 1, 0, 255, 2}});
    Bytes large{255, 255};
    for (int r = 0; r < 255; ++r) {
        large.push_back(1);
        large.push_back(255);
        for (int c = 0; c < 255; ++c) large.push_back(static_cast<uint8_t>(r + c));
        large.push_back(2);
    }
    seeds.push_back({"largest-255x255", large});
    seeds.push_back({"largest-cut-short", Cut(large, 1000)});
    seeds.push_back({"gradient-with-holes", pictures::EncodeSpr(40, 30, Gradient(40, 30, true))});
    return seeds;
}

// The 20-byte block of the picture target: LoadPCXArea's rectangle, one more place to draw, a
// zoom factor and a size to stretch to.
Bytes PcxParameters(int32_t x, int32_t y, int32_t w, int32_t h, int32_t placeX, int32_t placeY,
                    float factor, int32_t stretchWidth, int32_t stretchHeight) {
    Bytes out;
    for (int32_t v : {x, y, w, h, placeX, placeY}) Put16(&out, v);
    uint32_t bits = 0;
    memcpy(&bits, &factor, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
    Put16(&out, stretchWidth);
    Put16(&out, stretchHeight);
    return out;
}

// The font target's block: glyph size, place, colour and text.
Bytes FontParameters(int32_t glyphWidth, int32_t glyphHeight, int32_t x, int32_t y, uint8_t colour,
                     const std::string& text) {
    Bytes out;
    for (int32_t v : {glyphWidth, glyphHeight, x, y}) Put16(&out, v);
    out.push_back(colour);
    out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes ReadAll(const fs::path& path) { return pictures::ReadFile(path.string()); }

void Write(const fs::path& directory, const std::string& name, const Bytes& bytes) {
    fs::create_directories(directory);
    const fs::path path = directory / name;
    FILE* file = fopen(path.string().c_str(), "wb");
    if (file == nullptr ||
        (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())) {
        fprintf(stderr, "make_seeds: cannot write %s\n", path.string().c_str());
        exit(1);
    }
    fclose(file);
}

// The picture size a PCX header gives, or 0 x 0 when the file is too short for it.
std::pair<int32_t, int32_t> SizeOf(const Bytes& pcx) {
    if (pcx.size() < 12) return {0, 0};
    return {static_cast<int16_t>(static_cast<uint16_t>((pcx[8] | (pcx[9] << 8)) + 1)),
            static_cast<int16_t>(static_cast<uint16_t>((pcx[10] | (pcx[11] << 8)) + 1))};
}

void WritePcxSeeds(const fs::path& root, const std::string& name, const Bytes& pcx) {
    const auto [w, h] = SizeOf(pcx);
    // A rectangle inside the picture, the whole of it, and one that reaches past its corner.
    Write(root / "pcx", name + "-inner",
          Concat(PcxParameters(w / 4, h / 4, w / 2 > 0 ? w / 2 : 1, h / 2 > 0 ? h / 2 : 1, -w / 3,
                               -h / 3, 0.5f, 7, 300),
                 pcx));
    Write(root / "pcx", name + "-whole",
          Concat(PcxParameters(0, 0, w, h, 300, 190, 1.0f / 50, 1, 1), pcx));
    Write(root / "pcx", name + "-past",
          Concat(PcxParameters(1, 1, w, h, 150, -5, 3.5f, 32767, -4), pcx));
    Write(root / "sprmake", name, pcx);
}

void WriteFontSeeds(const fs::path& root, const std::string& name, const Bytes& pcx) {
    Write(root / "font", name + "-mixed",
          Concat(FontParameters(8, 8, 10, 10, 0, "Hello, world? 0123456789."), pcx));
    Write(root / "font", name + "-edges",
          Concat(FontParameters(8, 8, -4, 196, 255, "ZENTAR @[/: ZENTAR"), pcx));
    Write(root / "font", name + "-wide",
          Concat(FontParameters(7, 9, 300, -3, 3, std::string(60, 'W')), pcx));
}

// ---------------------------------------------------------------------------------------------
// The stand-in's readers of text and pcxconv's and framedump's readers.

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every kind of script line, good and bad, one seed each and all together.
void WriteScriptSeeds(const fs::path& root) {
    const char* lines[] = {
        "# frame  event",
        "1    type 1              # typed characters",
        "12   down right          # key held from frame 12 ...",
        "40   up right",
        "41   tap esc",
        "2 type Hi # there\\n\\e\\t\\\\",
        "7 down e04d",
        "7 down 0x39",
        "7 down f10",
        "9 joy 1 x 750",
        "9 joy 2 button 1 down",
        "9 joy 2 unplug # gone",
        "10 #note",
        "12 down escape",
        "12 type a\\q",
        "999999999999999999 tap a",
    };
    std::string all;
    int n = 0;
    for (const char* line : lines) {
        Write(root / "script", "line-" + std::to_string(n++), Text(std::string(line) + "\n"));
        all += std::string(line) + "\r\n";
    }
    Write(root / "script", "all-lines", Text(all));
    Write(root / "script", "long-line", Text("3 type " + std::string(5000, 'a') + "\n"));
    Write(root / "script", "no-newline", Text("5 tap space"));
}

void WriteSettingsSeeds(const fs::path& root) {
    const char* values[] = {
        "3-4,9", "1",       "",    "5-2",  "0-999999999999999999", "1,,2", "7-", "-",
        "sharp", "integer", "4:3", "none", "0018446744073709"};
    int n = 0;
    for (const char* value : values)
        Write(root / "settings", "value-" + std::to_string(n++), Text(value));
}

// A PNG written by libpng from rows of samples; palette and tRNS as given.
Bytes EncodePng(int width, int height, int colourType, int bitDepth, const Bytes& samples,
                int paletteSize, const Bytes& transparency, bool interlaced) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_check_for_invalid_index(png, 0);  // indices beyond the palette are a seed of their own
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    for (int i = 0; i < paletteSize; ++i)
        entries.push_back({uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7)});
    if (!entries.empty()) png_set_PLTE(png, info, entries.data(), int(entries.size()));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = samples.size() / size_t(height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back(const_cast<png_bytep>(samples.data() + size_t(y) * rowBytes));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A PNG of nothing but its header and a few bytes of data, of any declared size.
Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const Bytes& data) {
        const uint32_t n = uint32_t(data.size());
        for (int shift : {24, 16, 8, 0}) file.push_back(uint8_t(n >> shift));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        file.insert(file.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        for (int shift : {24, 16, 8, 0}) file.push_back(uint8_t(crc >> shift));
    };
    Bytes ihdr;
    for (uint32_t v : {width, height})
        for (int shift : {24, 16, 8, 0}) ihdr.push_back(uint8_t(v >> shift));
    for (uint8_t b : {8, 6, 0, 0, 0}) ihdr.push_back(b);
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x01, 0x01, 0x00, 0x00});
    chunk("IEND", {});
    return file;
}

// Each colour type and depth pcxconv takes, small, with and without transparency.
std::vector<Seed> PngSeeds() {
    std::vector<Seed> seeds;
    const int w = 9, h = 5;
    auto samples = [&](int channels, int bytesPerSample) {
        Bytes s(size_t(w) * h * channels * bytesPerSample);
        for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 37 + 11);
        return s;
    };
    for (int depth : {1, 2, 4, 8}) {
        const int rowBytes = (w * depth + 7) / 8;
        Bytes rows(size_t(rowBytes) * h);
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 29);
        const int colours = 1 << depth;
        seeds.push_back({"indexed-" + std::to_string(depth),
                         EncodePng(w, h, PNG_COLOR_TYPE_PALETTE, depth, rows, colours, {}, false)});
        seeds.push_back({"grey-" + std::to_string(depth),
                         EncodePng(w, h, PNG_COLOR_TYPE_GRAY, depth, rows, 0, {}, false)});
    }
    Bytes indices(size_t(w) * h);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i % 200);
    seeds.push_back({"indexed-trns", EncodePng(w, h, PNG_COLOR_TYPE_PALETTE, 8, indices, 256,
                                               {0, 128, 255, 0}, false)});
    seeds.push_back({"indexed-short-palette",
                     EncodePng(w, h, PNG_COLOR_TYPE_PALETTE, 8, indices, 16, {}, false)});
    seeds.push_back(
        {"indexed-interlaced", EncodePng(w, h, PNG_COLOR_TYPE_PALETTE, 8, indices, 256, {}, true)});
    seeds.push_back(
        {"grey-alpha", EncodePng(w, h, PNG_COLOR_TYPE_GRAY_ALPHA, 8, samples(2, 1), 0, {}, false)});
    seeds.push_back({"rgb", EncodePng(w, h, PNG_COLOR_TYPE_RGB, 8, samples(3, 1), 0, {}, false)});
    seeds.push_back(
        {"rgb-16", EncodePng(w, h, PNG_COLOR_TYPE_RGB, 16, samples(3, 2), 0, {}, false)});
    seeds.push_back(
        {"rgba", EncodePng(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, samples(4, 1), 0, {}, false)});
    seeds.push_back({"rgba-16-interlaced",
                     EncodePng(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 16, samples(4, 2), 0, {}, true)});
    seeds.push_back({"header-32767x32767", PngHeaderOnly(32767, 32767)});
    seeds.push_back({"header-0x1", PngHeaderOnly(0, 1)});
    seeds.push_back({"header-128x128", PngHeaderOnly(128, 128)});
    return seeds;
}

void WritePaletteSeeds(const fs::path& root) {
    std::string jasc = "JASC-PAL\r\n0100\r\n4\r\n";
    std::string gimp = "GIMP Palette\nName: seed\nColumns: 4\n# comment\n";
    for (int i = 0; i < 4; ++i) {
        const std::string rgb =
            std::to_string(i * 60) + " " + std::to_string(255 - i) + " " + std::to_string(i);
        jasc += rgb + "\r\n";
        gimp += rgb + "\tcolour " + std::to_string(i) + "\n";
    }
    Write(root / "palette", "jasc", Text(jasc));
    Write(root / "palette", "gimp", Text(gimp));
    Write(root / "palette", "jasc-count-beyond", Text("JASC-PAL\n0100\n300\n1 2 3\n"));
    Write(root / "palette", "gimp-257", Text("GIMP Palette\n" + [] {
              std::string lines;
              for (int i = 0; i < 257; ++i) lines += "1 2 3\n";
              return lines;
          }()));
    Write(root / "palette", "pcx", pictures::EncodePcx(4, 2, Gradient(4, 2, false), Palette()));
    Bytes indices(16, 1);
    Write(root / "palette", "png",
          EncodePng(4, 4, PNG_COLOR_TYPE_PALETTE, 8, indices, 32, {}, false));
    Write(root / "palette", "png-rgb",
          EncodePng(2, 2, PNG_COLOR_TYPE_RGB, 8, Bytes(12, 9), 0, {}, false));
}

// Frame dumps as the DOS build's recorder writes them: a picture, one made of lines of the one
// before and of itself, a frame too large for the limit, one of width 0, a 'T' record.
void WriteFrameDumpSeeds(const fs::path& root) {
    auto frame = [](uint32_t number, int width, int height, uint8_t mask) {
        Bytes f = {'F'};
        for (int shift : {0, 8, 16, 24}) f.push_back(uint8_t(number >> shift));
        Put16(&f, width);
        Put16(&f, height);
        f.push_back(mask);
        for (int i = 0; i < 768; ++i) f.push_back(uint8_t(i % 64));
        return f;
    };
    Bytes dump = {'Z', 'F', 'D', '1'};
    Bytes first = frame(61, 8, 4, 0xFF);
    for (int y = 0; y < 4; ++y) {
        first.push_back(0);
        for (int x = 0; x < 8; ++x) first.push_back(uint8_t(x * 16 + y));
    }
    Bytes second = frame(62, 8, 4, 0x0F);
    second.insert(second.end(), {1, 3, 0, 1, 0, 0, 2, 0, 0, 0});
    for (int x = 0; x < 8; ++x) second.push_back(uint8_t(200 + x));
    Bytes whole = Concat(Concat(dump, first), second);
    Write(root / "framedump", "two-frames", Concat(whole, Bytes{'T', 'E'}));
    Write(root / "framedump", "no-end", whole);
    Write(root / "framedump", "huge-frame",
          Concat(Concat(dump, frame(1, 65535, 65535, 0xFF)), Bytes{0, 0, 0, 'E'}));
    Write(root / "framedump", "width-0",
          Concat(Concat(dump, frame(1, 0, 3, 0xFF)), Bytes{0, 0, 0, 'E'}));
    Write(root / "framedump", "line-of-no-earlier",
          Concat(Concat(dump, frame(1, 4, 2, 0xFF)), Bytes{2, 5, 0, 1, 0, 0, 'E'}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: make_seeds OUTPUT_DIR [DATA_FILE...]\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const Seed& seed : TroublePcx()) WritePcxSeeds(root, seed.name, seed.bytes);
    for (const Seed& seed : TroubleSpr()) Write(root / "spr", seed.name, seed.bytes);

    // Font sheets: one for 8 x 8 glyphs, one smaller than its glyphs, and odd glyph sizes.
    const Bytes sheet = pictures::EncodePcx(351, 9, Gradient(351, 9, true));
    WriteFontSeeds(root, "sheet-8x8", sheet);
    const Bytes tiny = pictures::EncodePcx(20, 5, Gradient(20, 5, true));
    WriteFontSeeds(root, "sheet-smaller-than-glyphs", tiny);
    Write(root / "font", "glyph-size-0", Concat(FontParameters(0, 0, 5, 5, 0, "ABC"), sheet));
    Write(root / "font", "glyph-size-negative",
          Concat(FontParameters(-8, -1, 5, 5, 0, "ABC"), sheet));
    Write(root / "font", "glyph-size-32767",
          Concat(FontParameters(32767, 32767, -32768, -32768, 1, "A?"), sheet));
    Write(root / "font", "centred-wider-than-screen",
          Concat(FontParameters(200, 8, 0, 50, 9, "WIDE TEXT"), sheet));
    for (const Seed& seed : TroublePcx()) {
        if (seed.name.rfind("cut-header", 0) == 0 || seed.name.rfind("xmax", 0) == 0 ||
            seed.name.rfind("bpl", 0) == 0) {
            Write(root / "font", seed.name,
                  Concat(FontParameters(2, 2, 1, 1, 0, "A1.,?"), seed.bytes));
        }
    }

    WriteScriptSeeds(root);
    WriteSettingsSeeds(root);
    for (const Seed& seed : PngSeeds()) Write(root / "png", seed.name, seed.bytes);
    WritePaletteSeeds(root);
    WriteFrameDumpSeeds(root);

    // Our own data files.
    for (int i = 2; i < argc; ++i) {
        const fs::path path = argv[i];
        const Bytes bytes = ReadAll(path);
        const std::string name = "data-" + path.filename().string();
        if (path.extension() == ".spr") {
            Write(root / "spr", name, bytes);
        } else if (path.extension() == ".pcx") {
            WritePcxSeeds(root, name, bytes);
            WriteFontSeeds(root, name, bytes);
            Write(root / "palette", name, bytes);
        } else if (path.extension() == ".png") {
            Write(root / "png", name, bytes);
            Write(root / "palette", name, bytes);
        } else if (path.extension() == ".txt") {
            Write(root / "script", name, bytes);
        }
    }
    return 0;
}
