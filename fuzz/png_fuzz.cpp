// pcxconv's PNG reader on a fuzzed file, and the rest of to-pcx on what it read: the colours
// matched to a palette (dithered as the input's first byte says), the PCX encoded, and that PCX
// decoded again as the library reads it.
//
// Input: the PNG file itself. Pictures beyond 16384 pixels are refused by the reader's own limit
// (the converter's --max-pixels, set low here so that an input costs well under a millisecond).
//
// Beyond what the sanitizers see, the target checks that a picture read has every buffer of its
// size and its indices inside its palette, and that the PCX written gives back exactly the
// indices that went in.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pcxconv/pcxconv.h"

namespace {

constexpr int64_t PixelLimit = int64_t{1} << 14;

pcxconv::Palette GreyRamp() {
    pcxconv::Palette p;
    p.count = 256;
    for (int i = 0; i < 256; ++i) p.colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzz::WriteInput(data, size);
    pcxconv::Result<pcxconv::Image> read = pcxconv::ReadPng(path, PixelLimit);
    if (!read) {
        FUZZ_CHECK(read.failure.message.rfind(path, 0) == 0);
        return 0;
    }
    const pcxconv::Image& image = *read.value;
    const size_t pixels = size_t(image.width) * size_t(image.height);
    FUZZ_CHECK(image.width >= 1 && image.height >= 1 && int64_t(pixels) <= PixelLimit);
    FUZZ_CHECK(image.rgba.size() == pixels * 4);
    if (image.indexed) {
        FUZZ_CHECK(image.indices.size() == pixels);
        for (uint8_t index : image.indices) FUZZ_CHECK(index < image.palette.count);
    }

    const pcxconv::Palette palette = image.indexed ? image.palette : GreyRamp();
    const pcxconv::Dither dither = data[size > 40 ? 40 : 0] % 3 == 0   ? pcxconv::Dither::none
                                   : data[size > 40 ? 40 : 0] % 3 == 1 ? pcxconv::Dither::ordered
                                                                       : pcxconv::Dither::diffusion;
    int closer = 0;
    std::vector<uint8_t> indices = pcxconv::MatchColours(image, palette, dither, &closer);
    FUZZ_CHECK(indices.size() == pixels);
    for (size_t i = 0; i < pixels; ++i) {
        if (image.rgba[i * 4 + 3] == 0) FUZZ_CHECK(indices[i] == 0);
        else if (palette.count >= 2) FUZZ_CHECK(indices[i] >= 1 && indices[i] < palette.count);
    }
    const std::vector<uint8_t> pcx =
        pcxconv::EncodePcx(image.width, image.height, indices, palette);
    const pcxconv::PcxHeader header = pcxconv::ParseHeader(pcx);
    std::vector<uint8_t> decoded;
    FUZZ_CHECK(!pcxconv::DecodeAsKit(pcx, header, &decoded));
    FUZZ_CHECK(decoded == indices);
    FUZZ_CHECK(pcxconv::HasPaletteMarker(pcx));
    return 0;
}
