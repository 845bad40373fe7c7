// LoadSPR on a fuzzed file, then DrawSPRSprite at places inside, across every edge of and
// outside two clip rectangles. The input is the SPR file itself.
//
// Beyond what the sanitizers see, the target checks what the slot holds (the size bytes, the run
// data unchanged and one byte of 255 after it) and that no draw touches a pixel outside the clip
// rectangle, whatever the rows hold: too few or too many, runs that cover more or less than the
// width, codes that are not codes, a stream cut short inside a run. When the file is well formed
// (height rows of runs covering the width exactly), a draw across the edges of the clip
// rectangle must show exactly its copy runs' pixels inside the rectangle and nothing else.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "zentar.h"

namespace {

constexpr int32_t ScreenWidth = 320;
constexpr int32_t ScreenHeight = 200;
constexpr int32_t Slot = 7;
constexpr uint8_t Background = 0x5A;

struct Clip {
    int32_t x1, y1, x2, y2;
};
constexpr Clip Clips[] = {{0, 0, ScreenWidth - 1, ScreenHeight - 1}, {100, 60, 219, 139}};

// The picture of a well-formed stream: per pixel, whether a copy run covers it and its value.
// False when the stream breaks a rule of the format.
bool DecodeWellFormed(const uint8_t* data, size_t size, std::vector<uint8_t>* pixels,
                      std::vector<uint8_t>* opaque) {
    const int32_t w = data[0];
    const int32_t h = data[1];
    pixels->assign(static_cast<size_t>(w) * h, 0);
    opaque->assign(static_cast<size_t>(w) * h, 0);
    size_t p = 2;
    for (int32_t r = 0; r < h; ++r) {
        int32_t col = 0;
        for (;;) {
            if (p >= size) return false;
            const uint8_t code = data[p];
            if (code == 2) {
                ++p;
                break;
            }
            if (code > 2 || size - p < 2) return false;
            const int32_t n = data[p + 1];
            if (col + n > w) return false;
            if (code == 1) {
                if (size - p - 2 < static_cast<size_t>(n)) return false;
                for (int32_t k = 0; k < n; ++k) {
                    (*pixels)[static_cast<size_t>(r) * w + col + k] = data[p + 2 + k];
                    (*opaque)[static_cast<size_t>(r) * w + col + k] = 1;
                }
                p += 2 + n;
            } else {
                p += 2;
            }
            col += n;
        }
        if (col != w) return false;
    }
    return p == size;
}

// One draw at (x, y) on a fresh screen, compared pixel by pixel with the decoded picture.
void CheckDrawnPicture(int32_t x, int32_t y, const Clip& clip, const std::vector<uint8_t>& pixels,
                       const std::vector<uint8_t>& opaque, int32_t w, int32_t h) {
    SetClip(clip.x1, clip.y1, clip.x2, clip.y2);
    fuzz::FillScreen(Background);
    DrawSPRSprite(Slot, x, y);
    for (int32_t sy = 0; sy < ScreenHeight; ++sy) {
        for (int32_t sx = 0; sx < ScreenWidth; ++sx) {
            const int32_t c = sx - x;
            const int32_t r = sy - y;
            uint8_t expected = Background;
            const bool inClip = sx >= clip.x1 && sx <= clip.x2 && sy >= clip.y1 && sy <= clip.y2;
            if (inClip && c >= 0 && c < w && r >= 0 && r < h &&
                opaque[static_cast<size_t>(r) * w + c]) {
                expected = pixels[static_cast<size_t>(r) * w + c];
            }
            FUZZ_CHECK(LibraryState.VirtualScreen[sy * ScreenWidth + sx] == expected);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartLibrary(ScreenWidth, ScreenHeight);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzz::WriteInput(data, size);
    const uint8_t result = LoadSPR(path, Slot);
    if (size < 2) {
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(LibraryState.SpriteLoaded[Slot] == 0);
        FUZZ_CHECK(LibraryState.SpriteData[Slot] == nullptr);
        return 0;
    }
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(LibraryState.SpriteLoaded[Slot] == 1);
    FUZZ_CHECK(LibraryState.SpriteRunCoded[Slot] == 1);
    FUZZ_CHECK(LibraryState.SpriteSize[Slot].Width == data[0]);
    FUZZ_CHECK(LibraryState.SpriteSize[Slot].Height == data[1]);
    FUZZ_CHECK(LibraryState.SpriteBlockSize[Slot] == static_cast<int32_t>(size - 1));
    const uint8_t* block = LibraryState.SpriteData[Slot];
    FUZZ_CHECK(memcmp(block, data + 2, size - 2) == 0);
    FUZZ_CHECK(block[size - 2] == 255);

    const int32_t w = data[0];
    const int32_t h = data[1];
    for (const Clip& clip : Clips) {
        SetClip(clip.x1, clip.y1, clip.x2, clip.y2);
        fuzz::FillScreen(Background);
        for (int32_t y : fuzz::PlacesAlong(clip.y1, clip.y2, h)) {
            for (int32_t x : fuzz::PlacesAlong(clip.x1, clip.x2, w)) DrawSPRSprite(Slot, x, y);
        }
        fuzz::CheckUntouchedOutside(clip.x1, clip.y1, clip.x2, clip.y2, Background);
    }
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> opaque;
    if (w > 0 && h > 0 && DecodeWellFormed(data, size, &pixels, &opaque)) {
        const Clip& inner = Clips[1];
        const int32_t places[][2] = {{inner.x1 - w / 2, inner.y1 - h / 2},
                                     {inner.x2 - w / 2, inner.y2 - h / 2},
                                     {inner.x1 - w / 2, inner.y2 - h / 2},
                                     {(inner.x1 + inner.x2 - w) / 2,
                                      (inner.y1 + inner.y2 - h) / 2}};
        for (const auto& place : places)
            CheckDrawnPicture(place[0], place[1], inner, pixels, opaque, w, h);
        CheckDrawnPicture(0, 0, Clips[0], pixels, opaque, w, h);
    }

    // The stream is read, never written.
    FUZZ_CHECK(memcmp(block, data + 2, size - 2) == 0);
    SetClip(0, 0, ScreenWidth - 1, ScreenHeight - 1);
    fuzz::EmptySlot(Slot);
    return 0;
}
