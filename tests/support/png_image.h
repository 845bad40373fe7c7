// Reads PNG files back for tests: any PNG libpng reads, converted to 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3, rows top first
    bool ok = false;           // false when the file is missing or not a PNG
    // The pixel at (x, y) as 0xRRGGBB.
    uint32_t At(int x, int y) const {
        const uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

PngImage ReadPng(const std::string& path);
