// Reading the PCX header, shared by the picture loaders and the font loader.
#pragma once

#include <cstdint>
#include <cstdio>

// Width, height (word + 1 in 16-bit signed arithmetic) and bytes per line (a signed word) from
// x-max at 8, y-max at 10 and offset 66; false when the file is too short for a word.
bool ReadPCXHeader(FILE* file, int32_t* width, int32_t* height, int32_t* bytesPerLine);

inline constexpr long PCXPixelDataOffset = 128;
