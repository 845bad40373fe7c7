// Opening PCX files and reading their header, shared by the picture loaders and the font loader.
#pragma once

#include <cstdint>
#include <cstdio>

// Width, height (word + 1 in 16-bit signed arithmetic) and bytes per line (a signed word) from
// x-max at 8, y-max at 10 and offset 66.
struct PCXHeader {
    int32_t Width;
    int32_t Height;
    int32_t BytesPerLine;
};

// Reads the header of an open file; when the file is too short for a word, closes it, gives the
// reason for LoadError and returns false.
bool ReadPCXHeaderOrClose(FILE* file, const char* name, PCXHeader* header);

// Opens the file ("rb") and reads its header; null when it cannot be opened or is too short,
// with nothing left open and the reason given for LoadError.
FILE* OpenPCX(const char* name, PCXHeader* header);

// The reason for a picture size outside 1 to 32767, closing the file; returns 1.
uint8_t BadPictureSize(FILE* file, const char* name, const PCXHeader& header);

inline constexpr long PCXPixelDataOffset = 128;
