// Sprite slots filled from PCX pictures: 8 bits per pixel, run-length coded lines, the 256-colour
// palette in the last 768 bytes. Only x-max, y-max and bytes per line are read from the header.
#include <cstdlib>
#include <cstring>

#include "pcxfile.h"
#include "zentar.h"

namespace {

constexpr int32_t PaletteBytes = 768;

// One little-endian header word at offset; false when the file is too short for it.
bool ReadHeaderWord(FILE* file, long offset, uint16_t* word) {
    uint8_t bytes[2];
    if (fseek(file, offset, SEEK_SET) != 0 || fread(bytes, 2, 1, file) != 1) return false;
    *word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

// Once the stream has ended or failed every further byte reads as 255 (the low byte of EOF), a
// count of 63 whose value is 255 again, so a short file fills its last lines with 255.
int32_t NextByte(FILE* file, bool* ended) {
    if (!*ended) {
        int value = fgetc(file);
        if (value != EOF) return value;
        *ended = true;
    }
    return 255;
}

bool SizeInRange(int32_t width, int32_t height) {
    return width >= 1 && width <= 32767 && height >= 1 && height <= 32767;
}

bool SlotInRange(int32_t slot) { return slot >= 0 && slot < SpriteSlotCount; }

void ReleaseSlot(int32_t slot) {
    if (LibraryState.SpriteLoaded[slot] == 1) free(LibraryState.SpriteData[slot]);
    LibraryState.SpriteLoaded[slot] = 0;
    LibraryState.SpriteData[slot] = nullptr;
    LibraryState.SpriteBlockSize[slot] = 0;
}

void SetPlainSlot(int32_t slot, uint8_t* block, int32_t width, int32_t height) {
    LibraryState.SpriteData[slot] = block;
    LibraryState.SpriteSize[slot].Width = width;
    LibraryState.SpriteSize[slot].Height = height;
    LibraryState.SpriteBlockSize[slot] = width * height;
    LibraryState.SpriteRunCoded[slot] = 0;
    LibraryState.SpriteLoaded[slot] = 1;
}

// Steps shared by LoadPCX and LoadPCXPalette once the file is open: header, release, block,
// lines. Closes the file on every path.
uint8_t LoadWholePicture(FILE* file, int32_t slot) {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerLine = 0;
    if (!ReadPCXHeader(file, &width, &height, &bytesPerLine)) {
        fclose(file);
        return 1;
    }
    ReleaseSlot(slot);
    uint8_t* block = nullptr;
    if (SizeInRange(width, height)) {
        block =
            static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
    }
    if (block == nullptr) {
        fclose(file);
        return 1;
    }
    LibraryState.SpriteData[slot] = block;
    LibraryState.SpriteBlockSize[slot] = width * height;
    fseek(file, PCXPixelDataOffset, SEEK_SET);
    DecodePCXToSlot(file, width, height, slot, bytesPerLine);
    fclose(file);
    SetPlainSlot(slot, block, width, height);
    return 0;
}

}  // namespace

bool ReadPCXHeader(FILE* file, int32_t* width, int32_t* height, int32_t* bytesPerLine) {
    uint16_t xMax = 0;
    uint16_t yMax = 0;
    uint16_t perLine = 0;
    if (!ReadHeaderWord(file, 8, &xMax) || !ReadHeaderWord(file, 10, &yMax) ||
        !ReadHeaderWord(file, 66, &perLine)) {
        return false;
    }
    *width = static_cast<int16_t>(static_cast<uint16_t>(xMax + 1));
    *height = static_cast<int16_t>(static_cast<uint16_t>(yMax + 1));
    *bytesPerLine = static_cast<int16_t>(perLine);
    return true;
}

void DecodePCXToBuffer(FILE* file, int32_t stride, int32_t lines, uint8_t* buffer,
                       int32_t bytesPerLine) {
    if (buffer == nullptr || stride <= 0) return;
    bool ended = false;
    for (int32_t line = 0; line < lines; ++line) {
        uint8_t* row = buffer + static_cast<size_t>(line) * static_cast<size_t>(stride);
        int32_t produced = 0;
        do {
            int32_t code = NextByte(file, &ended);
            int32_t count = 1;
            int32_t value = code;
            if (code >= 192) {
                count = code - 192;
                value = NextByte(file, &ended);
            }
            // The line's padding and a run's surplus past the width are dropped.
            if (produced < stride) {
                int32_t stored = count < stride - produced ? count : stride - produced;
                memset(row + produced, value, static_cast<size_t>(stored));
            }
            produced += count;
        } while (produced < bytesPerLine);
        // A line shorter than the width (bytes per line below it) leaves the rest of the row 0.
        if (produced < stride) memset(row + produced, 0, static_cast<size_t>(stride - produced));
    }
}

void DecodePCXToSlot(FILE* file, int32_t stride, int32_t lines, int32_t slot,
                     int32_t bytesPerLine) {
    if (!SlotInRange(slot)) return;
    // Never more lines than the slot's block holds.
    int32_t block = LibraryState.SpriteBlockSize[slot];
    if (stride <= 0 || static_cast<int64_t>(stride) * lines > block) {
        lines = stride > 0 ? block / stride : 0;
    }
    DecodePCXToBuffer(file, stride, lines, LibraryState.SpriteData[slot], bytesPerLine);
}

uint8_t LoadPCX(const char* name, int32_t slot) {
    if (!SlotInRange(slot)) return 1;
    FILE* file = fopen(name, "rb");
    if (file == nullptr) return 1;
    return LoadWholePicture(file, slot);
}

uint8_t LoadPCXPalette(const char* name, int32_t slot) {
    if (!SlotInRange(slot)) return 1;
    FILE* file = fopen(name, "rb");
    if (file == nullptr) return 1;
    // A file too short to hold a palette leaves the stored palette as it was.
    uint8_t palette[PaletteBytes];
    if (fseek(file, -PaletteBytes, SEEK_END) == 0 &&
        fread(palette, 1, PaletteBytes, file) == PaletteBytes) {
        memcpy(LibraryState.StoredPalette, palette, PaletteBytes);
    }
    ApplyPalette();
    return LoadWholePicture(file, slot);
}

uint8_t LoadPCXArea(const char* name, int32_t slot, int32_t x, int32_t y, int32_t width,
                    int32_t height) {
    if (!SlotInRange(slot)) return 1;
    FILE* file = fopen(name, "rb");
    if (file == nullptr) return 1;
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    int32_t bytesPerLine = 0;
    if (!ReadPCXHeader(file, &pictureWidth, &pictureHeight, &bytesPerLine)) {
        fclose(file);
        return 1;
    }
    ReleaseSlot(slot);
    if (!SizeInRange(pictureWidth, pictureHeight)) {
        fclose(file);
        return 1;
    }
    // The rectangle must lie wholly inside the picture; one that does not is refused rather
    // than copied from outside the decoded lines.
    int64_t right = static_cast<int64_t>(x) + width;
    int64_t bottom = static_cast<int64_t>(y) + height;
    if (width < 1 || height < 1 || x < 0 || y < 0 || right > pictureWidth ||
        bottom > pictureHeight) {
        fclose(file);
        return 1;
    }
    size_t pictureBytes = static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight);
    uint8_t* picture = static_cast<uint8_t*>(malloc(pictureBytes));
    if (picture == nullptr) {
        fclose(file);
        return 1;
    }
    fseek(file, PCXPixelDataOffset, SEEK_SET);
    DecodePCXToBuffer(file, pictureWidth, pictureHeight, picture, bytesPerLine);
    fclose(file);
    uint8_t* block =
        static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (block == nullptr) {
        free(picture);
        return 1;
    }
    for (int32_t r = 0; r < height; ++r) {
        memcpy(block + static_cast<size_t>(r) * static_cast<size_t>(width),
               picture + static_cast<size_t>(y + r) * static_cast<size_t>(pictureWidth) + x,
               static_cast<size_t>(width));
    }
    free(picture);
    SetPlainSlot(slot, block, width, height);
    return 0;
}
