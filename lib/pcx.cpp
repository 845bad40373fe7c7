// Sprite slots filled from PCX pictures: 8 bits per pixel, run-length coded lines, the 256-colour
// palette in the last 768 bytes. Only x-max, y-max and bytes per line are read from the header.
#include <cstdlib>
#include <cstring>

#include "pcxfile.h"
#include "slots.h"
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

// The pixel data is read a block at a time; byte for byte it is what single reads would give.
// Once the stream has ended or failed every further byte reads as 255 (the low byte of EOF), a
// count of 63 whose value is 255 again, so a short file fills its last lines with 255.
// One reader serves every decode: the library has one thread and decodes one file at a time.
struct PixelReader {
    FILE* File;
    size_t At;
    size_t Filled;
    bool Ended;
    uint8_t Buffer[4096];
};

PixelReader Reader;

void StartReading(FILE* file) {
    Reader.File = file;
    Reader.At = 0;
    Reader.Filled = 0;
    Reader.Ended = false;
}

int32_t Refill() {
    if (Reader.Ended) return 255;
    Reader.At = 0;
    Reader.Filled = fread(Reader.Buffer, 1, sizeof Reader.Buffer, Reader.File);
    // A short read means the end of the file or an error: nothing more is asked of the stream.
    if (Reader.Filled < sizeof Reader.Buffer) Reader.Ended = true;
    if (Reader.Filled == 0) return 255;
    return Reader.Buffer[Reader.At++];
}

inline int32_t NextByte() {
    if (Reader.At < Reader.Filled) return Reader.Buffer[Reader.At++];
    return Refill();
}

// Puts the stream back where single reads would have left it: just after the last byte used.
void StopReading() {
    size_t unused = Reader.Filled - Reader.At;
    if (unused > 0) fseek(Reader.File, -static_cast<long>(unused), SEEK_CUR);
    Reader.File = nullptr;
}

bool SizeInRange(int32_t width, int32_t height) {
    return width >= 1 && width <= 32767 && height >= 1 && height <= 32767;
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
uint8_t LoadWholePicture(FILE* file, const char* name, int32_t slot) {
    PCXHeader header;
    if (!ReadPCXHeaderOrClose(file, name, &header)) return 1;
    ReleaseSpriteSlot(slot);
    const int32_t width = header.Width;
    const int32_t height = header.Height;
    if (!SizeInRange(width, height)) return BadPictureSize(file, name, header);
    uint8_t* block =
        static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (block == nullptr) return NoMemory(file, name, width, height);
    LibraryState.SpriteData[slot] = block;
    LibraryState.SpriteBlockSize[slot] = width * height;
    fseek(file, PCXPixelDataOffset, SEEK_SET);
    DecodePCXToSlot(file, width, height, slot, header.BytesPerLine);
    fclose(file);
    SetPlainSlot(slot, block, width, height);
    return LoadSucceeded();
}

}  // namespace

uint8_t BadPictureSize(FILE* file, const char* name, const PCXHeader& header) {
    fclose(file);
    return LoadFailedFormat(
        name, "a picture of %ld x %ld pixels (x-max %ld, y-max %ld): outside 1 to 32767",
        static_cast<long>(header.Width), static_cast<long>(header.Height),
        static_cast<long>(static_cast<uint16_t>(header.Width - 1)),
        static_cast<long>(static_cast<uint16_t>(header.Height - 1)));
}

bool ReadPCXHeaderOrClose(FILE* file, const char* name, PCXHeader* header) {
    uint16_t xMax = 0;
    uint16_t yMax = 0;
    uint16_t perLine = 0;
    if (!ReadHeaderWord(file, 8, &xMax) || !ReadHeaderWord(file, 10, &yMax) ||
        !ReadHeaderWord(file, 66, &perLine)) {
        CloseAndFail(file, name, "too short for a PCX header (68 bytes)");
        return false;
    }
    header->Width = static_cast<int16_t>(static_cast<uint16_t>(xMax + 1));
    header->Height = static_cast<int16_t>(static_cast<uint16_t>(yMax + 1));
    header->BytesPerLine = static_cast<int16_t>(perLine);
    return true;
}

FILE* OpenPCX(const char* name, PCXHeader* header) {
    FILE* file = fopen(name, "rb");
    if (file == nullptr) {
        LoadFailed(name, CannotOpen);
        return nullptr;
    }
    if (!ReadPCXHeaderOrClose(file, name, header)) return nullptr;
    return file;
}

void DecodePCXToBuffer(FILE* file, int32_t stride, int32_t lines, uint8_t* buffer,
                       int32_t bytesPerLine) {
    if (buffer == nullptr || stride <= 0) return;
    StartReading(file);
    for (int32_t line = 0; line < lines; ++line) {
        uint8_t* row = buffer + static_cast<size_t>(line) * static_cast<size_t>(stride);
        int32_t produced = 0;
        do {
            int32_t code = NextByte();
            if (code < 192) {
                // A literal: one pixel.
                if (produced < stride) row[produced] = static_cast<uint8_t>(code);
                ++produced;
                continue;
            }
            int32_t count = code - 192;
            uint8_t value = static_cast<uint8_t>(NextByte());
            // The line's padding and a run's surplus past the width are dropped.
            if (produced < stride) {
                int32_t stored = count < stride - produced ? count : stride - produced;
                uint8_t* at = row + produced;
                // Eight at a time while eight fit in the row: bytes past the run are written
                // again by the line's later codes, or by the zero fill of a short line.
                if (stored > 1 && stride - produced >= 8) {
                    uint8_t eight[8];
                    memset(eight, value, 8);
                    int32_t k = 0;
                    for (; k < stored && stride - produced - k >= 8; k += 8)
                        memcpy(at + k, eight, 8);
                    for (; k < stored; ++k) at[k] = value;
                } else {
                    for (int32_t k = 0; k < stored; ++k) at[k] = value;
                }
            }
            produced += count;
        } while (produced < bytesPerLine);
        // A line shorter than the width (bytes per line below it) leaves the rest of the row 0.
        if (produced < stride) memset(row + produced, 0, static_cast<size_t>(stride - produced));
    }
    StopReading();
}

void DecodePCXToSlot(FILE* file, int32_t stride, int32_t lines, int32_t slot,
                     int32_t bytesPerLine) {
    if (!SpriteSlotInRange(slot)) return;
    // Never more lines than the slot's block holds.
    int32_t block = LibraryState.SpriteBlockSize[slot];
    if (stride <= 0 || static_cast<int64_t>(stride) * lines > block) {
        lines = stride > 0 ? block / stride : 0;
    }
    DecodePCXToBuffer(file, stride, lines, LibraryState.SpriteData[slot], bytesPerLine);
}

uint8_t LoadPCX(const char* name, int32_t slot) {
    if (!SpriteSlotInRange(slot)) return SlotOutOfRange(name, slot);
    FILE* file = fopen(name, "rb");
    if (file == nullptr) return LoadFailed(name, CannotOpen);
    return LoadWholePicture(file, name, slot);
}

uint8_t LoadPCXPalette(const char* name, int32_t slot) {
    if (!SpriteSlotInRange(slot)) return SlotOutOfRange(name, slot);
    FILE* file = fopen(name, "rb");
    if (file == nullptr) return LoadFailed(name, CannotOpen);
    // A file too short to hold a palette leaves the stored palette as it was.
    uint8_t palette[PaletteBytes];
    if (fseek(file, -PaletteBytes, SEEK_END) == 0 &&
        fread(palette, 1, PaletteBytes, file) == PaletteBytes) {
        memcpy(LibraryState.StoredPalette, palette, PaletteBytes);
    }
    ApplyPalette();
    return LoadWholePicture(file, name, slot);
}

uint8_t LoadPCXArea(const char* name, int32_t slot, int32_t x, int32_t y, int32_t width,
                    int32_t height) {
    if (!SpriteSlotInRange(slot)) return SlotOutOfRange(name, slot);
    PCXHeader header;
    FILE* file = OpenPCX(name, &header);
    if (file == nullptr) return 1;
    ReleaseSpriteSlot(slot);
    const int32_t pictureWidth = header.Width;
    const int32_t pictureHeight = header.Height;
    if (!SizeInRange(pictureWidth, pictureHeight)) return BadPictureSize(file, name, header);
    // The rectangle must lie wholly inside the picture; one that does not is refused rather
    // than copied from outside the decoded lines.
    int64_t right = static_cast<int64_t>(x) + width;
    int64_t bottom = static_cast<int64_t>(y) + height;
    if (width < 1 || height < 1) {
        fclose(file);
        return LoadFailedFormat(name, "an area of %ld x %ld pixels: at least 1 x 1 is needed",
                                static_cast<long>(width), static_cast<long>(height));
    }
    if (x < 0 || y < 0 || right > pictureWidth || bottom > pictureHeight) {
        fclose(file);
        return LoadFailedFormat(
            name, "the area of %ld x %ld at %ld,%ld is not inside the %ld x %ld picture",
            static_cast<long>(width), static_cast<long>(height), static_cast<long>(x),
            static_cast<long>(y), static_cast<long>(pictureWidth),
            static_cast<long>(pictureHeight));
    }
    size_t pictureBytes = static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight);
    uint8_t* picture = static_cast<uint8_t*>(malloc(pictureBytes));
    if (picture == nullptr) return NoMemory(file, name, pictureWidth, pictureHeight);
    fseek(file, PCXPixelDataOffset, SEEK_SET);
    DecodePCXToBuffer(file, pictureWidth, pictureHeight, picture, header.BytesPerLine);
    fclose(file);
    uint8_t* block =
        static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (block == nullptr) {
        free(picture);
        return LoadFailedFormat(name, "no memory for %ld x %ld pixels", static_cast<long>(width),
                                static_cast<long>(height));
    }
    for (int32_t r = 0; r < height; ++r) {
        memcpy(block + static_cast<size_t>(r) * static_cast<size_t>(width),
               picture + static_cast<size_t>(y + r) * static_cast<size_t>(pictureWidth) + x,
               static_cast<size_t>(width));
    }
    free(picture);
    SetPlainSlot(slot, block, width, height);
    return LoadSucceeded();
}
