// The stored palette, single DAC entries and fades to and from black.
#include "zentar.h"

// The DAC takes 6-bit components: every 8-bit value goes out shifted right by 2.
void ApplyPalette() {
    for (int32_t i = 0; i < 256; i++) {
        PortOut(0x3C8, (uint8_t)i);
        PortOut(0x3C9, LibraryState.StoredPalette[i][0] >> 2);
        PortOut(0x3C9, LibraryState.StoredPalette[i][1] >> 2);
        PortOut(0x3C9, LibraryState.StoredPalette[i][2] >> 2);
    }
}

void StorePaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    LibraryState.StoredPalette[index][0] = red;
    LibraryState.StoredPalette[index][1] = green;
    LibraryState.StoredPalette[index][2] = blue;
}

void SetColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    PortOut(0x3C8, index);
    PortOut(0x3C9, red >> 2);
    PortOut(0x3C9, green >> 2);
    PortOut(0x3C9, blue >> 2);
}

// One pass of a fade: every entry at level/256 of its stored colour, written in four slices
// of 64 entries, each right after a retrace begins so the change falls into blanking.
static void FadePass(int64_t level) {
    for (int32_t i = 0; i < 256; i++) {
        if ((i & 63) == 0) WaitRetrace();
        const uint8_t* c = LibraryState.StoredPalette[i];
        SetColour((uint8_t)i, (uint8_t)((c[0] * level) >> 8), (uint8_t)((c[1] * level) >> 8),
                  (uint8_t)((c[2] * level) >> 8));
    }
}

// The level moves by step + 1 each pass; a step below 0 would stall it (or run it backwards)
// and the fade would never end, so it counts as 0.
static int64_t FadeIncrement(int32_t step) { return step < 0 ? 1 : (int64_t)step + 1; }

void FadeOut(int32_t step) {
    const int64_t increment = FadeIncrement(step);
    for (int64_t level = 255; level >= 0; level -= increment) FadePass(level);
    for (int32_t i = 0; i < 256; i++) SetColour((uint8_t)i, 0, 0, 0);
}

void FadeIn(int32_t step) {
    const int64_t increment = FadeIncrement(step);
    for (int64_t level = 1; level < 256; level += increment) FadePass(level);
    ApplyPalette();
}
