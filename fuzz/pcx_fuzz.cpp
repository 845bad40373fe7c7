// LoadPCX, LoadPCXPalette and LoadPCXArea on one fuzzed file, each result drawn with the plain
// blits at places inside, across every edge of and outside two clip rectangles, and zoomed and
// stretched as the demos draw pictures they load.
//
// Input: 20 bytes of parameters, then the PCX file. The parameters are little-endian: the
// rectangle LoadPCXArea cuts (x, y, width, height) and one more place to draw the slot at (x, y),
// as 16-bit signed numbers; the bits of a float zoom factor (any pattern, not-a-number and
// infinities included); the width and height to stretch to, 16-bit signed.
//
// Beyond what the sanitizers see, the target checks that the three loaders agree: the palette
// loader yields the same picture as LoadPCX, and a rectangle that lies inside the picture is
// exactly that part of it, while one that does not is refused. No drawer may touch a pixel
// outside the clip rectangle, and an opaque draw shows exactly the visible part of the slot.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "zentar.h"

namespace {

constexpr int32_t ScreenWidth = 320;
constexpr int32_t ScreenHeight = 200;
constexpr int32_t Slot = 0;
constexpr uint8_t Background = 0xA5;
constexpr size_t ParameterBytes = 20;

struct Clip {
    int32_t x1, y1, x2, y2;
};
constexpr Clip Clips[] = {{0, 0, ScreenWidth - 1, ScreenHeight - 1}, {100, 60, 219, 139}};

// The slot must be a loaded plain picture whose block holds exactly its pixels.
void CheckPlainSlot(int32_t width, int32_t height) {
    FUZZ_CHECK(LibraryState.SpriteLoaded[Slot] == 1);
    FUZZ_CHECK(LibraryState.SpriteData[Slot] != nullptr);
    FUZZ_CHECK(LibraryState.SpriteRunCoded[Slot] == 0);
    FUZZ_CHECK(LibraryState.SpriteSize[Slot].Width == width);
    FUZZ_CHECK(LibraryState.SpriteSize[Slot].Height == height);
    FUZZ_CHECK(LibraryState.SpriteBlockSize[Slot] == width * height);
}

// A failed load leaves the slot empty (the header was read) or as it was (it could not be).
void CheckFailedSlot() {
    if (LibraryState.SpriteLoaded[Slot] == 1) FUZZ_CHECK(LibraryState.SpriteData[Slot] != nullptr);
    else FUZZ_CHECK(LibraryState.SpriteData[Slot] == nullptr);
}

// After an opaque draw at (x, y), every visible pixel of the slot is on the screen.
void CheckOpaqueDraw(int32_t x, int32_t y, const Clip& clip) {
    const int32_t w = LibraryState.SpriteSize[Slot].Width;
    const int32_t h = LibraryState.SpriteSize[Slot].Height;
    const int64_t left = x > clip.x1 ? x : clip.x1;
    const int64_t right =
        static_cast<int64_t>(x) + w - 1 < clip.x2 ? static_cast<int64_t>(x) + w - 1 : clip.x2;
    const int64_t top = y > clip.y1 ? y : clip.y1;
    const int64_t bottom =
        static_cast<int64_t>(y) + h - 1 < clip.y2 ? static_cast<int64_t>(y) + h - 1 : clip.y2;
    for (int64_t sy = top; sy <= bottom; ++sy) {
        for (int64_t sx = left; sx <= right; ++sx) {
            const uint8_t shown = LibraryState.VirtualScreen[sy * ScreenWidth + sx];
            const uint8_t pixel = LibraryState.SpriteData[Slot][(sy - y) * w + (sx - x)];
            FUZZ_CHECK(shown == pixel);
        }
    }
}

struct Parameters {
    int32_t placeX, placeY;
    float factor;
    int32_t stretchWidth, stretchHeight;
};

void DrawEverywhere(const Parameters& p) {
    const int32_t extraX = p.placeX;
    const int32_t extraY = p.placeY;
    const int32_t w = LibraryState.SpriteSize[Slot].Width;
    const int32_t h = LibraryState.SpriteSize[Slot].Height;
    for (const Clip& clip : Clips) {
        SetClip(clip.x1, clip.y1, clip.x2, clip.y2);
        fuzz::FillScreen(Background);
        for (int32_t y : fuzz::PlacesAlong(clip.y1, clip.y2, h)) {
            for (int32_t x : fuzz::PlacesAlong(clip.x1, clip.x2, w)) {
                DrawSprite(Slot, x, y);
                DrawSpriteOpaque(Slot, x, y);
            }
        }
        DrawSprite(Slot, extraX, extraY);
        if (DrawSpriteOpaque(Slot, extraX, extraY) == 0) CheckOpaqueDraw(extraX, extraY, clip);
        // Zoomed about the fuzzed place and the centre, stretched to the fuzzed size.
        ZoomSprite(Slot, extraX, extraY, p.factor);
        ZoomSpriteOpaque(Slot, ScreenWidth / 2, ScreenHeight / 2, p.factor);
        StretchSprite(Slot, extraX, extraY, p.stretchWidth, p.stretchHeight);
        StretchSpriteOpaque(Slot, clip.x1 - 3, clip.y1 - 3, p.stretchWidth, p.stretchHeight);
        fuzz::CheckUntouchedOutside(clip.x1, clip.y1, clip.x2, clip.y2, Background);
    }
    // As the intro demo draws its zoom picture, nearly three times its size and 260 x 200, here
    // inside the last clip rectangle, which the screen outside still shows untouched.
    const Clip& last = Clips[sizeof Clips / sizeof Clips[0] - 1];
    ZoomSpriteOpaque(Slot, ScreenWidth / 2, ScreenHeight / 2, 2.975f);
    StretchSpriteOpaque(Slot, 30, 0, 260, 200);
    fuzz::CheckUntouchedOutside(last.x1, last.y1, last.x2, last.y2, Background);
    DrawSpriteToVGA(Slot, 0, 0);
    DrawSpriteToVGA(Slot, extraX, extraY);
    SetClip(0, 0, ScreenWidth - 1, ScreenHeight - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartLibrary(ScreenWidth, ScreenHeight);
    SetVGAMode();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < ParameterBytes) return 0;
    const int32_t areaX = fuzz::Int16At(data);
    const int32_t areaY = fuzz::Int16At(data + 2);
    const int32_t areaWidth = fuzz::Int16At(data + 4);
    const int32_t areaHeight = fuzz::Int16At(data + 6);
    const int32_t placeX = fuzz::Int16At(data + 8);
    const int32_t placeY = fuzz::Int16At(data + 10);
    Parameters drawing{placeX, placeY, 0.0f, fuzz::Int16At(data + 16), fuzz::Int16At(data + 18)};
    const uint32_t factorBits =
        static_cast<uint32_t>(data[12]) | (static_cast<uint32_t>(data[13]) << 8) |
        (static_cast<uint32_t>(data[14]) << 16) | (static_cast<uint32_t>(data[15]) << 24);
    memcpy(&drawing.factor, &factorBits, sizeof drawing.factor);
    const uint8_t* file = data + ParameterBytes;
    const size_t fileSize = size - ParameterBytes;
    if (!fuzz::PictureWithinBudget(file, fileSize)) return 0;
    const char* path = fuzz::WriteInput(file, fileSize);

    int32_t width = 0;
    int32_t height = 0;
    const bool sized = fuzz::PcxSize(file, fileSize, &width, &height);
    const bool usable = sized && width >= 1 && width <= 32767 && height >= 1 && height <= 32767;

    // The whole picture.
    const uint8_t whole = LoadPCX(path, Slot);
    FUZZ_CHECK(whole == (usable ? 0 : 1));
    std::vector<uint8_t> picture;
    if (whole == 0) {
        CheckPlainSlot(width, height);
        picture.assign(LibraryState.SpriteData[Slot],
                       LibraryState.SpriteData[Slot] + width * height);
        DrawEverywhere(drawing);
    } else {
        CheckFailedSlot();
    }

    // The same file with its palette, into the loaded slot: the old block goes first.
    const uint8_t withPalette = LoadPCXPalette(path, Slot);
    FUZZ_CHECK(withPalette == whole);
    if (withPalette == 0) {
        CheckPlainSlot(width, height);
        // The same block as LoadPCX's, so drawing it again would show nothing new.
        FUZZ_CHECK(memcmp(LibraryState.SpriteData[Slot], picture.data(), picture.size()) == 0);
    } else {
        CheckFailedSlot();
    }

    // A rectangle of it: loaded when it lies inside the picture, refused otherwise.
    const bool inside = whole == 0 && areaX >= 0 && areaY >= 0 && areaWidth >= 1 &&
                        areaHeight >= 1 && areaX + areaWidth <= width &&
                        areaY + areaHeight <= height;
    const uint8_t area = LoadPCXArea(path, Slot, areaX, areaY, areaWidth, areaHeight);
    FUZZ_CHECK(area == (inside ? 0 : 1));
    if (area == 0) {
        CheckPlainSlot(areaWidth, areaHeight);
        for (int32_t r = 0; r < areaHeight; ++r) {
            const uint8_t* expected =
                picture.data() + static_cast<size_t>(areaY + r) * width + areaX;
            const uint8_t* got = LibraryState.SpriteData[Slot] + static_cast<size_t>(r) * areaWidth;
            FUZZ_CHECK(memcmp(got, expected, static_cast<size_t>(areaWidth)) == 0);
        }
        DrawEverywhere(drawing);
    } else {
        CheckFailedSlot();
    }

    fuzz::EmptySlot(Slot);
    return 0;
}
