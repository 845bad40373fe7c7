// Shared by the fuzz targets: the library started once on the headless machine, each input
// written to a file of this process's own (the loaders take file names), slots emptied by hand
// after every input so that each one starts from empty slots and a leak shows at once, and the
// checks that turn a wrong result into a crash that libFuzzer keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

[[noreturn]] void Fail(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition)                                           \
    do {                                                                \
        if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); \
    } while (0)

// InitLibrary with a width x height virtual screen, once per process.
void StartLibrary(int32_t width, int32_t height);

// Writes the bytes to this process's input file and returns its name. The file lives in a
// directory of the process's own, removed at exit.
const char* WriteInput(const uint8_t* data, size_t size);
// Another name in that directory, for files a program writes.
std::string ScratchPath(const char* name);

// Releases what a sprite slot or a font slot holds and marks it empty.
void EmptySlot(int32_t slot);
void EmptyFont(int32_t font);

inline int16_t Int16At(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Picture size from a PCX header as the loaders compute it (word + 1 in 16-bit signed
// arithmetic); false when the file is too short for the words.
bool PcxSize(const uint8_t* file, size_t size, int32_t* width, int32_t* height);

// True unless the header asks for a picture larger than the fuzz runs allow (8192 pixels,
// counting the padding of long lines). Decoding and copying a picture of up to 32767 x 32767
// pixels is sound but takes far longer than one input should, so such inputs are passed over;
// sizes outside 1 to 32767 always go through.
bool PictureWithinBudget(const uint8_t* file, size_t size);

// The virtual screen filled with one value, and a check that every pixel outside the inclusive
// rectangle (x1, y1)-(x2, y2) still holds it.
void FillScreen(uint8_t value);
void CheckUntouchedOutside(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value);

// Places for a w x h rectangle against the inclusive span first..last of one axis: just
// outside each end, one pixel in from each end, hanging half over each end, and flush with the
// first.
std::vector<int32_t> PlacesAlong(int32_t first, int32_t last, int32_t size);

}  // namespace fuzz
