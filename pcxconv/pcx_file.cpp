// pcxconv's PCX files: read as the library reads them (for to-png and info) and written as
// the library and sprmake read them (for to-pcx).
#include <cstring>

#include "pcxconv.h"

namespace pcxconv {
namespace {

// Low byte first, so the bytes 40h 01h give 320. The caller makes sure that at + 1 is inside the
// data.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

// Reads up to byte 69 without a size test, so the caller must have checked the length, as
// ReadPcxFile does. The fields are passed on as they stand, none of them judged here.
PcxHeader ParseHeader(const std::vector<uint8_t>& bytes) {
    PcxHeader h;
    h.manufacturer = bytes[0];
    h.version = bytes[1];
    h.encoding = bytes[2];
    h.bitsPerPixel = bytes[3];
    h.xMin = Word(bytes, 4);
    h.yMin = Word(bytes, 6);
    h.xMax = Word(bytes, 8);
    h.yMax = Word(bytes, 10);
    h.planes = bytes[65];
    h.bytesPerLine = Word(bytes, 66);
    h.paletteInfo = Word(bytes, 68);
    return h;
}

// The size test, at least 897 bytes, comes first and keeps the index in the second test from
// wrapping below zero.
bool HasPaletteMarker(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= PcxHeaderBytes + PcxPaletteBytes + 1 &&
           bytes[bytes.size() - PcxPaletteBytes - 1] == PcxPaletteMarker;
}

// Needs at least 768 bytes, or the unsigned subtraction wraps; HasPaletteMarker being true
// guarantees that.
Palette LastBytesPalette(const std::vector<uint8_t>& bytes) {
    Palette p;
    p.count = 256;
    const size_t at = bytes.size() - PcxPaletteBytes;
    for (int i = 0; i < 256; ++i)
        p.colours[i] = {bytes[at + i * 3], bytes[at + i * 3 + 1], bytes[at + i * 3 + 2]};
    return p;
}

// Width and height must be above 0 when pixels is given, since they size the buffer. Reading stops
// at the end of the file, not at the palette, so image data that is too short runs on into the
// marker and palette bytes before it counts as short.
bool DecodeAsKit(const std::vector<uint8_t>& bytes, const PcxHeader& h,
                 std::vector<uint8_t>* pixels) {
    const int32_t width = h.Width(), height = h.Height(), bpl = h.BytesPerLine();
    if (pixels != nullptr) pixels->assign(size_t(width) * size_t(height), 0);
    size_t at = PcxHeaderBytes;
    bool shortData = false;
    // Past the end each call gives 255, which the loop below takes as a run of 63 bytes of 255, so
    // the remaining lines still finish.
    auto next = [&]() -> uint8_t {
        if (at < bytes.size()) return bytes[at++];
        shortData = true;
        return 255;
    };
    for (int32_t r = 0; r < height; ++r) {
        // Only walking: once the data has ended the answer is known.
        if (pixels == nullptr && shortData) break;
        uint8_t* row = pixels != nullptr ? &(*pixels)[size_t(r) * width] : nullptr;
        int32_t count = 0;
        // A line takes at least one code, whatever bpl is. Since count starts again at 0 for the
        // next row, the part of a run that goes beyond bpl is dropped and not carried over.
        do {
            uint8_t code = next();
            int32_t run = 1;
            uint8_t value = code;
            if (code >= 192) {
                run = code - 192;
                value = next();
            }
            // Bytes beyond the width are consumed but not stored: with width 5 and bpl 6 the sixth
            // is padding. If bpl is less than the width, pixels that no run reaches keep the 0
            // from assign.
            if (row != nullptr)
                for (int32_t k = 0; k < run && count + k < width; ++k) row[count + k] = value;
            count += run;
        } while (count < bpl);
    }
    return shortData;
}

// An 8-bit one-plane PCX, version 5, run-length coded, lines of an even number of bytes, the
// 256-colour palette at the end.
std::vector<uint8_t> EncodePcx(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                               const Palette& palette) {
    // Rounds up to an even number: 5 becomes 6, and 6 stays 6.
    const int32_t bpl = (width + 1) & ~1;
    std::vector<uint8_t> out(PcxHeaderBytes, 0);
    auto put = [&](size_t at, int value) {
        out[at] = uint8_t(value & 0xFF);
        out[at + 1] = uint8_t((value >> 8) & 0xFF);
    };
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // The header holds the last column and row, not the size; PcxHeader::Width and Height add the
    // 1 back.
    put(8, width - 1);
    put(10, height - 1);
    put(12, 72);
    put(14, 72);
    out[65] = 1;
    put(66, bpl);
    put(68, 1);
    // Shared by all rows. memcpy overwrites just the first width bytes, so the padding byte of an
    // odd width stays 0.
    std::vector<uint8_t> line(size_t(bpl), 0);
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(line.data(), &pixels[size_t(y) * width], size_t(width));
        // Runs are sought within one line, so each line decodes to exactly bpl bytes, as
        // DecodeAsKit needs.
        for (int32_t x = 0; x < bpl;) {
            int32_t run = 1;
            while (x + run < bpl && run < 63 && line[x + run] == line[x]) ++run;
            // A single byte of C0h or more needs a count as well, or it would be read as one.
            // Three 7s become C3h 07h, a lone 7 stays 07h, and a lone C8h becomes C1h C8h.
            if (run > 1 || line[x] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
            out.push_back(line[x]);
            x += run;
        }
    }
    out.push_back(PcxPaletteMarker);
    // All 256 entries are written even for a smaller palette, because readers find the palette by
    // its distance from the end of the file.
    for (int i = 0; i < 256; ++i) {
        const Rgb c = i < palette.count ? palette.colours[i] : Rgb{};
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

// Reads a file as a PCX header; fails for files too short for one or not made as PCX.
Result<std::vector<uint8_t>> ReadPcxFile(const std::string& name) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(name, &bytes, &error)) return Result<std::vector<uint8_t>>::Fail(error);
    // Comes before the look at bytes[0], which an empty file does not have, and gives ParseHeader
    // the length it relies on.
    if (bytes.size() < PcxHeaderBytes)
        return Result<std::vector<uint8_t>>::Fail(
            name + ": " + std::to_string(bytes.size()) +
            " bytes, too short for a PCX header of 128 bytes");
    if (bytes[0] != 0x0A)
        return Result<std::vector<uint8_t>>::Fail(name +
                                                  ": not a PCX file (its first byte is not 0Ah)");
    return Result<std::vector<uint8_t>>::Ok(std::move(bytes));
}

}  // namespace pcxconv
