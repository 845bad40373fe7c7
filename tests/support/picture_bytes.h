// PCX and SPR files built byte by byte, written to files of this process's own; shared by the
// picture tests and benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "temp_dir.h"

namespace pictures {

using Bytes = std::vector<uint8_t>;

// A path in a temporary directory of this process's own, removed when the process ends.
inline std::string TempPath(const std::string& name) {
    static zentar_test::TempDir directory("zentar-pictures");
    return (directory / name).string();
}

inline std::string WriteFile(const std::string& name, const Bytes& bytes) {
    std::string path = TempPath(name);
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        abort();
    }
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return path;
}

// The whole virtual screen, ScreenWidth x ScreenHeight bytes.
inline Bytes ScreenBytes() {
    return Bytes(LibraryState.VirtualScreen,
                 LibraryState.VirtualScreen + LibraryState.ScreenWidth * LibraryState.ScreenHeight);
}

inline Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    int c = 0;
    while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(file);
    return bytes;
}

// A 128-byte header with only what the loaders read filled in (and the usual first bytes).
inline Bytes PcxHeader(uint16_t xMax, uint16_t yMax, uint16_t bytesPerLine) {
    Bytes header(128, 0);
    header[0] = 10;  // manufacturer
    header[1] = 5;   // version
    header[2] = 1;   // run-length coded
    header[3] = 8;   // bits per pixel
    header[8] = static_cast<uint8_t>(xMax);
    header[9] = static_cast<uint8_t>(xMax >> 8);
    header[10] = static_cast<uint8_t>(yMax);
    header[11] = static_cast<uint8_t>(yMax >> 8);
    header[65] = 1;  // planes
    header[66] = static_cast<uint8_t>(bytesPerLine);
    header[67] = static_cast<uint8_t>(bytesPerLine >> 8);
    return header;
}

// Header, the given pixel data as it stands, then the palette marker and 768 palette bytes when
// a palette is given.
inline Bytes PcxFile(uint16_t xMax, uint16_t yMax, uint16_t bytesPerLine, const Bytes& data,
                     const Bytes& palette = {}) {
    // Sized once and filled in place: growing the 128-byte header by insert() makes g++ 12's
    // optimiser see a copy past its end (-Warray-bounds) in the reallocation it inlines.
    const Bytes header = PcxHeader(xMax, yMax, bytesPerLine);
    Bytes file(header.size() + data.size() + (palette.empty() ? 0 : 1 + palette.size()));
    auto at = std::copy(header.begin(), header.end(), file.begin());
    at = std::copy(data.begin(), data.end(), at);
    if (!palette.empty()) {
        *at++ = 12;
        std::copy(palette.begin(), palette.end(), at);
    }
    return file;
}

// Run-length codes for one line of pixels: runs of up to 63, values of 192 or more always coded.
inline void EncodeLine(const uint8_t* pixels, int count, Bytes* out) {
    int i = 0;
    while (i < count) {
        int run = 1;
        while (i + run < count && run < 63 && pixels[i + run] == pixels[i]) ++run;
        if (run > 1 || pixels[i] >= 192) {
            out->push_back(static_cast<uint8_t>(192 + run));
        }
        out->push_back(pixels[i]);
        i += run;
    }
}

// A whole 8-bit picture (width x height bytes) as a PCX file, lines padded to even length.
inline Bytes EncodePcx(int width, int height, const Bytes& pixels, const Bytes& palette = {}) {
    int perLine = width + (width & 1);
    Bytes data;
    Bytes line(static_cast<size_t>(perLine), 0);
    for (int r = 0; r < height; ++r) {
        std::memcpy(line.data(), pixels.data() + static_cast<size_t>(r) * width,
                    static_cast<size_t>(width));
        EncodeLine(line.data(), perLine, &data);
    }
    return PcxFile(static_cast<uint16_t>(width - 1), static_cast<uint16_t>(height - 1),
                   static_cast<uint16_t>(perLine), data, palette);
}

// A plain picture as an SPR file: per row, maximal alternating skip and copy runs (split at 255),
// then the end code.
inline Bytes EncodeSpr(int width, int height, const Bytes& pixels) {
    Bytes file{static_cast<uint8_t>(width), static_cast<uint8_t>(height)};
    for (int r = 0; r < height; ++r) {
        const uint8_t* row = pixels.data() + static_cast<size_t>(r) * width;
        int c = 0;
        while (c < width) {
            bool opaque = row[c] != 0;
            int n = 1;
            while (c + n < width && n < 255 && (row[c + n] != 0) == opaque) ++n;
            file.push_back(opaque ? 1 : 0);
            file.push_back(static_cast<uint8_t>(n));
            if (opaque) file.insert(file.end(), row + c, row + c + n);
            c += n;
        }
        file.push_back(2);
    }
    return file;
}

}  // namespace pictures
