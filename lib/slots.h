// The sprite and font slot tables as the library's own files see them: which slots a drawer may
// read, how a slot gives its block back, and the loaders' way out on a failure. Not part of the
// public interface.
#pragma once

#include <cstdint>
#include <cstdio>

#include "load_error.h"
#include "zentar.h"

inline bool SpriteSlotInRange(int32_t slot) { return slot >= 0 && slot < SpriteSlotCount; }

// A slot the unscaled drawers take as plain pixel rows: in range, not marked run-coded and
// holding a block. The loaded flag is not looked at, so a slot a program filled itself draws.
inline bool HoldsPlainRows(int32_t slot) {
    return SpriteSlotInRange(slot) && LibraryState.SpriteRunCoded[slot] != 1 &&
           LibraryState.SpriteData[slot] != nullptr;
}

// A slot the unscaled run-coded drawer takes as a row stream.
inline bool HoldsRunStream(int32_t slot) {
    return SpriteSlotInRange(slot) && LibraryState.SpriteRunCoded[slot] == 1 &&
           LibraryState.SpriteData[slot] != nullptr;
}

// Frees the slot's block if the slot owns it and leaves the slot empty: loaded flag 0, no block
// and a block size of 0. Width, height and the run-coded flag stay until a loader sets them.
void ReleaseSpriteSlot(int32_t slot);

// Frees the plain forms DrawSPRSprite keeps of the sprites it drew and empties its guides.
void ReleaseRunPixels();

// Frees the font slot's sheet if its loaded flag is not 0 and leaves the font slot empty.
void ReleaseFontSlot(int32_t font);

// Closes a loader's file and gives the loaders' failure result, with the reason for LoadError:
// every failure after the open goes out through here.
inline uint8_t CloseAndFail(FILE* file, const char* name, const char* what) {
    fclose(file);
    return LoadFailed(name, what);
}

// The reasons the loaders share.
inline constexpr const char* CannotOpen = "cannot open the file (no such file, or not readable)";
inline uint8_t SlotOutOfRange(const char* name, int32_t slot) {
    return LoadFailedFormat(name, "slot %ld is outside 0 to 299", static_cast<long>(slot));
}
inline uint8_t NoMemory(FILE* file, const char* name, int32_t width, int32_t height) {
    fclose(file);
    return LoadFailedFormat(name, "no memory for %ld x %ld pixels", static_cast<long>(width),
                            static_cast<long>(height));
}
