// pcxconv's palette reader (--palette FILE) on a fuzzed file: the format is told from the
// contents, so one target covers the four: a PCX with its 256-colour palette, an indexed PNG,
// a JASC .pal and a GIMP .gpl file.
//
// Input: the palette file itself. A PNG is held to 16384 pixels (the converter's --max-pixels).
//
// Beyond what the sanitizers see, the target checks that a palette read holds 1 to 256 colours
// and that a failure names the file.
#include <cstdint>

#include "fuzz_support.h"
#include "pcxconv/pcxconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzz::WriteInput(data, size);
    pcxconv::Result<pcxconv::Palette> read = pcxconv::ReadPalette(path, int64_t{1} << 14);
    if (read) FUZZ_CHECK(read.value->count >= 1 && read.value->count <= 256);
    else FUZZ_CHECK(read.failure.message.rfind(path, 0) == 0);
    return 0;
}
