// pcxconv's parts, one file for each job: the command line and its three modes (main.cpp),
// PNG files (png_file.cpp), PCX files as the library reads them and as the converter writes
// them (pcx_file.cpp), palette files (palette_files.cpp) and colour matching
// (colour_match.cpp). Everything is in namespace pcxconv; messages name the file they are about
// and leave the program's name to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pcxconv {

inline constexpr const char* Program = "pcxconv";
inline constexpr int32_t KitLargestSide = 32767;
// The largest picture read or written unless --max-pixels says otherwise: 4096 x 4096 pixels,
// far beyond any screen of the kit, and some 150 MB of memory for the largest conversion.
inline constexpr int64_t DefaultPixelLimit = int64_t{4096} * 4096;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Palette {
    int count = 0;  // entries defined, 1 to 256; the rest are written as black
    Rgb colours[256];
};

struct Failure {
    std::string message;  // "FILE: what is wrong", without the program name
};

template <typename T>
struct Result {
    std::optional<T> value;
    Failure failure;
    static Result Ok(T v) { return Result{std::move(v), {}}; }
    static Result Fail(std::string message) { return Result{std::nullopt, {std::move(message)}}; }
    explicit operator bool() const { return value.has_value(); }
};

std::string Why();
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* bytes, std::string* error);
// The bytes as the whole new contents of the file, which is replaced only once they are all
// written (host/replace_file.h).
bool WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes, std::string* error);
// "FILE: W x H pixels, more than the limit of N (--max-pixels raises it)"
std::string TooLarge(const std::string& name, int64_t width, int64_t height, int64_t limit);

// ---------------------------------------------------------------------------------------------
// PNG files

// A decoded PNG: RGBA for every pixel; for an indexed PNG also its indices and palette.
struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // 4 bytes a pixel
    bool indexed = false;
    std::vector<uint8_t> indices;
    Palette palette;
};

// Decodes a PNG; one of more than pixel_limit pixels is refused before a pixel is read.
Result<Image> ReadPng(const std::string& name, int64_t pixel_limit);
// An indexed 8-bit PNG of the pixels with the palette's 256 entries.
bool WritePng(FILE* file, int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
              const Palette& palette, std::string* message);

// ---------------------------------------------------------------------------------------------
// PCX files, as the library reads them: x-max, y-max and bytes per line from the header, one
// plane of 8 bits decoded line by line from offset 128, the last 768 bytes as the palette.

inline constexpr size_t PcxHeaderBytes = 128;
inline constexpr size_t PcxPaletteBytes = 768;
inline constexpr uint8_t PcxPaletteMarker = 0x0C;

struct PcxHeader {
    uint8_t manufacturer, version, encoding, bitsPerPixel, planes;
    uint16_t xMin, yMin, xMax, yMax, bytesPerLine, paletteInfo;
    int32_t Width() const { return int16_t(uint16_t(xMax + 1)); }  // 16-bit, as the kit
    int32_t Height() const { return int16_t(uint16_t(yMax + 1)); }
    int32_t BytesPerLine() const { return int16_t(bytesPerLine); }
};

PcxHeader ParseHeader(const std::vector<uint8_t>& bytes);
bool HasPaletteMarker(const std::vector<uint8_t>& bytes);
Palette LastBytesPalette(const std::vector<uint8_t>& bytes);
// The pixels the library decodes, rows of the header's width, into *pixels; with pixels null
// the data is only walked. True when the file ran out before the last line (the library then
// fills with 255).
bool DecodeAsKit(const std::vector<uint8_t>& bytes, const PcxHeader& h,
                 std::vector<uint8_t>* pixels);
// An 8-bit one-plane PCX, version 5, run-length coded, lines of an even number of bytes, the
// 256-colour palette at the end.
std::vector<uint8_t> EncodePcx(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                               const Palette& palette);
// Reads a file as a PCX header; fails for files too short for one or not made as PCX.
Result<std::vector<uint8_t>> ReadPcxFile(const std::string& name);

// ---------------------------------------------------------------------------------------------
// Palette files: a PCX's 256-colour palette, an indexed PNG (read whole, within pixel_limit), a
// JASC .pal or a GIMP .gpl file, told apart by their contents.

Result<Palette> ReadPalette(const std::string& name, int64_t pixel_limit);

// ---------------------------------------------------------------------------------------------
// Colour matching: each pixel the nearest of entries firstEntry (1 unless entries are reserved)
// to 255 by 2*dR^2 + 4*dG^2 + 3*dB^2, dithered as asked; alpha 0 gives 0. *closerToZero counts
// the distinct colours whose nearest entry would have been 0.

enum class Dither { none, ordered, diffusion };

std::vector<uint8_t> MatchColours(const Image& image, const Palette& palette, Dither dither,
                                  int* closerToZero, int firstEntry = 1);
// The indexed PNG's indices stand as they are when every index an opaque pixel uses has the
// same colour in the target palette. Otherwise *differing is the first index that does not.
bool IndicesFit(const Image& image, const Palette& palette, int* differing);

// ---------------------------------------------------------------------------------------------
// Alpha: pixels of alpha below the threshold become fully transparent (index 0), the others
// fully opaque.

inline constexpr int DefaultAlphaThreshold = 128;
void ApplyAlphaThreshold(Image* image, int threshold);

// ---------------------------------------------------------------------------------------------
// The palette maker (make_palette.cpp): entries 0 to reservedCount from `reserved` (black where
// it defines none), the pictures' opaque colours in the rest; no picture colour is served by a
// reserved entry, which belongs to the game.

struct MadePalette {
    Palette palette;     // all 256 entries
    int distinct = 0;    // distinct opaque colours in the pictures
    int used = 0;        // entries 0 to used - 1 hold something; the rest are black
    bool exact = false;  // every colour of the pictures is in the palette as it is
};

MadePalette MakePalette(const std::vector<const Image*>& pictures, const Palette& reserved,
                        int reservedCount);
// The palette as a GIMP palette file, all 256 entries.
std::string GimpPaletteText(const Palette& palette, const std::string& name);

// ---------------------------------------------------------------------------------------------
// Font sheets (font_sheet.cpp): glyphs from a grid PNG or a PSF console font, laid out as the
// library's LoadFont (39 glyphs in a band) or LoadFontASCII (95 glyphs, 16 a row) reads them.

enum class SheetLayout { classic, ascii };

struct Glyphs {
    int32_t width = 0, height = 0;
    // For character codes 32 to 126: width x height bytes each, 1 for ink, 0 for background;
    // empty where the source has no glyph for the character.
    std::vector<uint8_t> cells[95];
};

Result<Glyphs> ReadGridPng(const std::string& name, int32_t glyphWidth, int32_t glyphHeight,
                           int alphaThreshold, int64_t pixelLimit);
// A PSF font, version 1 or 2, plain or gzip-compressed; characters by its Unicode table when it
// has one, else by glyph number.
Result<Glyphs> ReadPsf(const std::string& name);
// The sheet's pixels (separators and background 0, ink `ink`) and its size.
std::vector<uint8_t> LayOutSheet(const Glyphs& glyphs, SheetLayout layout, uint8_t ink,
                                 int32_t* width, int32_t* height);

}  // namespace pcxconv
