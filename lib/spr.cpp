// SPR pictures: a width byte, a height byte, then the run-coded rows, kept in the slot unchanged
// and followed by one byte of 255 that a well-formed stream never reaches.
#include <cstdlib>
#include <cstring>

#include "slots.h"
#include "zentar.h"

uint8_t LoadSPR(const char* name, int32_t slot) {
    if (!SpriteSlotInRange(slot)) return SlotOutOfRange(name, slot);
    FILE* file = fopen(name, "rb");
    if (file == nullptr) return LoadFailed(name, CannotOpen);
    uint8_t width = static_cast<uint8_t>(fgetc(file));
    uint8_t height = static_cast<uint8_t>(fgetc(file));

    ReleaseSpriteSlot(slot);

    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    // The block's length must fit the slot's 32-bit size field.
    if (size < 0) return CloseAndFail(file, name, "cannot find the file's size");
    if (size < 2)
        return CloseAndFail(file, name, "too short for an SPR file (2 bytes of size, then rows)");
    if (size - 1 > INT32_MAX) return CloseAndFail(file, name, "too large for a sprite slot");
    uint8_t* block = static_cast<uint8_t*>(malloc(static_cast<size_t>(size - 1)));
    if (block == nullptr) {
        fclose(file);
        return LoadFailedFormat(name, "no memory for its %ld bytes", size - 1);
    }
    int32_t blockSize = static_cast<int32_t>(size - 1);
    int32_t runBytes = blockSize - 1;
    int32_t stored = 0;
    if (fseek(file, 2, SEEK_SET) == 0) {
        // Never more than the block holds, even if the file grew since its size was taken.
        int value = 0;
        while (stored < runBytes && (value = fgetc(file)) != EOF)
            block[stored++] = static_cast<uint8_t>(value);
    }
    // A copy cut short by a read error leaves no heap leftovers: the rest reads as code 255.
    memset(block + stored, 255, static_cast<size_t>(blockSize - stored));
    fclose(file);

    LibraryState.SpriteData[slot] = block;
    LibraryState.SpriteBlockSize[slot] = blockSize;
    LibraryState.SpriteSize[slot].Width = width;
    LibraryState.SpriteSize[slot].Height = height;
    LibraryState.SpriteLoaded[slot] = 1;
    LibraryState.SpriteRunCoded[slot] = 1;
    return LoadSucceeded();
}
