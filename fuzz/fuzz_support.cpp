#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "zentar.h"

namespace fuzz {
namespace {

// A picture of at most this many pixels (8192: 128 x 64, a large sprite), counting the padding of
// lines longer than the width, is loaded, as a game's loader would refuse art beyond what it
// draws: an input then costs well under a millisecond under the sanitizers. Widths and heights up
// to 8192 stay reachable in pictures one pixel tall or wide, and the sizes the loaders refuse
// (below 1, from x-max or y-max of 32767 and beyond) always go through.
constexpr int64_t PixelBudget = int64_t{1} << 13;

struct ScratchDirectory {
    std::filesystem::path path;
    ScratchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zentar-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable copy that ends in a NUL.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        path = name.data();
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

ScratchDirectory& Scratch() {
    // Created on first use and removed at normal exit. The abort in Fail runs no destructors, so
    // after a failed check the directory and its input file stay on disk.
    static ScratchDirectory directory;
    return directory;
}

}  // namespace

void Fail(const char* what, const char* file, int line) {
    fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    abort();
}

void StartLibrary(int32_t width, int32_t height) {
    static bool started = false;
    if (started) return;
    started = true;
    if (InitLibrary(width, height) != 0) Fail("InitLibrary", __FILE__, __LINE__);
}

std::string ScratchPath(const char* name) { return (Scratch().path / name).string(); }

const char* WriteInput(const uint8_t* data, size_t size) {
    // Static, so the returned pointer stays valid between calls; each call overwrites the same
    // file.
    static const std::string path = ScratchPath("input");
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) Fail("cannot write the input file", __FILE__, __LINE__);
    if (size > 0 && fwrite(data, 1, size, file) != size) Fail("short write", __FILE__, __LINE__);
    if (fclose(file) != 0) Fail("close of the input file", __FILE__, __LINE__);
    return path.c_str();
}

void EmptySlot(int32_t slot) {
    // The block is freed only while the slot is marked loaded, so the flag must be read before it
    // is cleared.
    if (LibraryState.SpriteLoaded[slot] == 1) free(LibraryState.SpriteData[slot]);
    LibraryState.SpriteLoaded[slot] = 0;
    LibraryState.SpriteData[slot] = nullptr;
    LibraryState.SpriteRunCoded[slot] = 0;
    LibraryState.SpriteSize[slot] = {0, 0};
    LibraryState.SpriteBlockSize[slot] = 0;
}

void EmptyFont(int32_t font) {
    if (LibraryState.Fonts[font].Loaded == 1) free(LibraryState.FontSheet[font]);
    LibraryState.Fonts[font] = FontRecord{};
    LibraryState.FontSheet[font] = nullptr;
}

// The 16-bit wrap matters: an x-max of 65535 gives width 0, and 32767 gives -32768. On false,
// width and height are left as they were.
bool PcxSize(const uint8_t* file, size_t size, int32_t* width, int32_t* height) {
    if (size < 68) return false;
    *width = static_cast<int16_t>(static_cast<uint16_t>((file[8] | (file[9] << 8)) + 1));
    *height = static_cast<int16_t>(static_cast<uint16_t>((file[10] | (file[11] << 8)) + 1));
    return true;
}

bool PictureWithinBudget(const uint8_t* file, size_t size) {
    int32_t width = 0;
    int32_t height = 0;
    if (!PcxSize(file, size, &width, &height)) return true;
    if (width < 1 || height < 1) return true;
    // The decoder reads every line to its bytes-per-line count, however narrow the picture.
    const int32_t bytesPerLine = static_cast<int16_t>(file[66] | (file[67] << 8));
    const int64_t lineBytes = bytesPerLine > width ? bytesPerLine : width;
    return lineBytes * height <= PixelBudget;
}

void FillScreen(uint8_t value) {
    memset(LibraryState.VirtualScreen, value,
           static_cast<size_t>(LibraryState.ScreenWidth) *
               static_cast<size_t>(LibraryState.ScreenHeight));
}

// A run of pixels that must all still hold the value; compared as blocks, since this check runs
// several times for every input.
bool AllEqual(const uint8_t* pixels, int64_t count, uint8_t value) {
    static uint8_t reference[4096];
    static uint8_t filled = 0;
    static bool ready = false;
    // The block is refilled only when the value changes, which saves a memset per row.
    if (!ready || filled != value) {
        memset(reference, value, sizeof reference);
        filled = value;
        ready = true;
    }
    while (count > 0) {
        const int64_t piece =
            count < static_cast<int64_t>(sizeof reference) ? count : sizeof reference;
        if (memcmp(pixels, reference, static_cast<size_t>(piece)) != 0) return false;
        pixels += piece;
        count -= piece;
    }
    return true;
}

void CheckUntouchedOutside(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value) {
    const int32_t width = LibraryState.ScreenWidth;
    for (int32_t y = 0; y < LibraryState.ScreenHeight; ++y) {
        const uint8_t* row =
            LibraryState.VirtualScreen + static_cast<size_t>(y) * static_cast<size_t>(width);
        bool untouched = true;
        // An inverted rectangle such as (0, 0)-(-1, -1) covers nothing, so whole rows are
        // compared.
        if (y < y1 || y > y2 || x1 > x2) {
            untouched = AllEqual(row, width, value);
        } else {
            // Needs x1 >= 0 and x2 < width, or the reads leave the row. With width 320 and columns
            // 100 to 219, 100 pixels are compared on each side.
            untouched = AllEqual(row, x1, value) && AllEqual(row + x2 + 1, width - 1 - x2, value);
        }
        if (!untouched) {
            fprintf(stderr, "row %d outside (%d, %d)-(%d, %d) was written\n", y, x1, y1, x2, y2);
            Fail("a drawer wrote outside its rectangle", __FILE__, __LINE__);
        }
    }
}

std::vector<int32_t> PlacesAlong(int32_t first, int32_t last, int32_t size) {
    const int64_t f = first;
    const int64_t l = last;
    const int64_t s = size;
    std::vector<int32_t> places;
    // For first 0, last 319 and size 16 this gives -16, -15, -8, 0, 311, 319 and 320. The sums are
    // 64-bit so that places outside the 32-bit range can be dropped instead of overflowing; small
    // sizes give duplicates, which are kept.
    for (int64_t p : {f - s, f - s + 1, f - s / 2, f, l - s / 2, l, l + 1}) {
        if (p >= INT32_MIN && p <= INT32_MAX) places.push_back(static_cast<int32_t>(p));
    }
    return places;
}

}  // namespace fuzz
