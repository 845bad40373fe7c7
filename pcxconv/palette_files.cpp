// pcxconv's palette files: the game's palette from a PCX, an indexed PNG, a JASC .pal or a
// GIMP .gpl file.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "pcxconv.h"

namespace pcxconv {
namespace {

// Three numbers separated by whitespace are read from the start of the line and the rest is
// ignored, so a GIMP line such as "255 0 0 Red" passes. On failure *colour is left as it was.
bool ParseColourLine(const std::string& line, Rgb* colour) {
    std::istringstream in(line);
    long r, g, b;
    if (!(in >> r >> g >> b)) return false;
    // Tested while the numbers are still long: narrowed first, 256 would become 0 and pass.
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
    *colour = {uint8_t(r), uint8_t(g), uint8_t(b)};
    return true;
}

// Splits at line feeds and drops carriage returns, so LF and CRLF files give the same lines. Empty
// lines are kept, so that index i is line i + 1 in messages; a last line without a line feed
// counts too.
std::vector<std::string> Lines(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t c : bytes) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += char(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Expects the signature in lines[0], which ReadPalette has already matched, then the version, the
// count and the colours from lines[3] on. Lines after the last counted colour are ignored.
Result<Palette> ParseJasc(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::vector<std::string> lines = Lines(bytes);
    if (lines.size() < 3 || lines[1].rfind("0100", 0) != 0)
        return Result<Palette>::Fail(name + ": JASC palette without its 0100 line");
    // atoi gives 0 for text that is not a number, which the range test then refuses.
    const int count = std::atoi(lines[2].c_str());
    if (count < 1 || count > 256)
        return Result<Palette>::Fail(name + ": JASC palette of " + lines[2] +
                                     " colours: it must hold 1 to 256");
    // Keeps lines[3 + i] within the vector below: a count of 16 needs 19 lines.
    if (int(lines.size()) < 3 + count)
        return Result<Palette>::Fail(name + ": JASC palette names " + std::to_string(count) +
                                     " colours but holds " + std::to_string(lines.size() - 3));
    Palette p;
    p.count = count;
    for (int i = 0; i < count; ++i) {
        if (!ParseColourLine(lines[3 + i], &p.colours[i]))
            return Result<Palette>::Fail(name + ": line " + std::to_string(4 + i) +
                                         ": not three numbers 0 to 255");
    }
    return Result<Palette>::Ok(p);
}

Result<Palette> ParseGimp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::vector<std::string> lines = Lines(bytes);
    Palette p;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // Header fields must be skipped here, since ParseColourLine would refuse them as colours.
        if (line.rfind("Name:", 0) == 0 || line.rfind("Columns:", 0) == 0) continue;
        Rgb colour;
        if (!ParseColourLine(line, &colour))
            return Result<Palette>::Fail(name + ": line " + std::to_string(i + 1) +
                                         ": not three numbers 0 to 255");
        // Tested before storing, so a 257th colour fails instead of being written past the end of
        // colours.
        if (p.count == 256) return Result<Palette>::Fail(name + ": more than 256 colours");
        p.colours[p.count++] = colour;
    }
    if (p.count == 0) return Result<Palette>::Fail(name + ": GIMP palette without colours");
    return Result<Palette>::Ok(p);
}

}  // namespace

// The contents decide the format; the file's extension plays no part. The PNG signature is tried
// first, then the two text signatures, then the PCX first byte.
Result<Palette> ReadPalette(const std::string& name, int64_t pixel_limit) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(name, &bytes, &error)) return Result<Palette>::Fail(error);
    // png_sig_cmp returns 0 on a match; the size test makes sure there are 8 bytes to compare.
    if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) {
        Result<Image> image = ReadPng(name, pixel_limit);
        if (!image) return Result<Palette>::Fail(image.failure.message);
        if (!image.value->indexed)
            return Result<Palette>::Fail(name + ": a PNG without a palette (not indexed colour)");
        return Result<Palette>::Ok(image.value->palette);
    }
    // 16 bytes cover the longer signature, "GIMP Palette" with its 12 characters; std::min keeps
    // the range inside shorter files.
    const std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 16));
    if (text.rfind("JASC-PAL", 0) == 0) return ParseJasc(name, bytes);
    if (text.rfind("GIMP Palette", 0) == 0) return ParseGimp(name, bytes);
    if (bytes.size() >= PcxHeaderBytes && bytes[0] == 0x0A) {
        // Must come before LastBytesPalette, which takes the last 768 bytes without checking that
        // they are there.
        if (!HasPaletteMarker(bytes))
            return Result<Palette>::Fail(name +
                                         ": a PCX without a 256-colour palette at its end (no 0Ch "
                                         "marker before the last 768 bytes)");
        return Result<Palette>::Ok(LastBytesPalette(bytes));
    }
    return Result<Palette>::Fail(name +
                                 ": not a palette: expected a PCX with a 256-colour palette, an "
                                 "indexed PNG, a JASC .pal or a GIMP .gpl file");
}

}  // namespace pcxconv
