// A still test card for the window tests, and a key reporter. It shows a 320x200 picture with
// detail down to single pixels, installs the keyboard handler and prints every change of
// KeyDown ("down 30", "up 30"). Releasing 1 redraws a few rows of the card ("rows changed" once
// shown), releasing 2 changes the ground's colour in the DAC and nothing else ("palette
// changed"). When another key other than a shift, Ctrl, Alt or Windows key is released it ends
// with that key's scan code as its exit status; after 5 minutes (longer than any test waits for
// it, on a loaded machine too) it ends with 200.
#include <stdio.h>
#include <stdlib.h>

#include "zentar.h"

static const int32_t TimeoutFrames = 70 * 300;

static void StoreTestPalette() {
    StorePaletteEntry(0, 0, 0, 0);
    StorePaletteEntry(1, 255, 255, 0);  // frame
    StorePaletteEntry(2, 0, 0, 96);     // ground
    StorePaletteEntry(3, 255, 255, 255);
    StorePaletteEntry(4, 255, 0, 0);
    StorePaletteEntry(5, 0, 255, 0);
    StorePaletteEntry(6, 255, 0, 255);
    StorePaletteEntry(7, 0, 160, 255);
    for (int32_t i = 0; i < 192; i++) {
        StorePaletteEntry((uint8_t)(32 + i), (uint8_t)(i + 60), (uint8_t)(255 - i),
                          (uint8_t)(i * 3 / 4));
    }
}

static void DrawTestCard() {
    ClearScreen(2);
    DrawBox(0, 0, 320, 200, 1, 0);  // a frame on the outermost pixels shows where the picture is

    // Single-pixel checks: the first thing a wrong scale factor or a blur spoils.
    for (int32_t y = 8; y < 72; y++) {
        for (int32_t x = 8; x < 72; x++) PutPixel(x, y, (uint8_t)(((x + y) & 1) ? 3 : 4));
    }
    // Stripes 1 to 8 pixels wide.
    int32_t x = 80;
    for (int32_t width = 1; width <= 8; width++) {
        DrawBox(x, 8, width, 64, 5, 1);
        DrawBox(x + width, 8, width, 64, 6, 1);
        x += 2 * width;
    }
    // A ramp of 192 colours, one column each.
    for (int32_t i = 0; i < 192; i++) DrawLine(64 + i, 84, 64 + i, 140, (uint8_t)(32 + i));
    // Boxes and lines.
    DrawBox(16, 150, 60, 36, 7, 1);
    DrawBox(90, 150, 60, 36, 3, 0);
    DrawLine(160, 150, 300, 186, 4);
    DrawLine(160, 186, 300, 150, 5);
    DrawBox(238, 8, 72, 64, 6, 1);
    DrawBox(250, 20, 48, 40, 0, 1);
    PutPixel(274, 40, 3);
}

// Two bands of rows drawn anew: a few rows across the colour ramp and one across the checks.
static void ChangeRows() {
    for (int32_t y = 100; y < 104; y++) {
        for (int32_t x = 0; x < 320; x++) PutPixel(x, y, (uint8_t)(3 + ((x / (y - 98)) & 3)));
    }
    for (int32_t x = 8; x < 72; x++) PutPixel(x, 30, 7);
}

// Shows what was drawn, then says so once the window has had a retrace to show it.
static void ShowAndSay(const char* what) {
    WaitRetrace();
    ShowScreen(0, 0);
    WaitRetrace();
    WaitRetrace();
    printf("%s\n", what);
    fflush(stdout);
}

static int IsModifier(int32_t code) {
    return code == 29 || code == 42 || code == 54 || code == 56 || code == 91 || code == 92;
}

int main() {
    if (InitLibrary(320, 200) == 1) FatalError("Not enough memory for the virtual screen.\n");
    SetVGAMode();
    StoreTestPalette();
    ApplyPalette();
    DrawTestCard();
    WaitRetrace();
    ShowScreen(0, 0);
    InstallKeyboard();
    WaitRetrace();
    WaitRetrace();
    printf("ready\n");
    fflush(stdout);

    uint8_t held[128] = {0};
    int32_t status = 200;
    for (int32_t frame = 0; frame < TimeoutFrames && status == 200; frame++) {
        WaitRetrace();
        for (int32_t code = 1; code < 128; code++) {
            uint8_t now = KeyDown((uint8_t)code);
            if (now == held[code]) continue;
            held[code] = now;
            printf("%s %d\n", now ? "down" : "up", (int)code);
            fflush(stdout);
            if (now) continue;
            if (code == 2) {
                ChangeRows();
                ShowAndSay("rows changed");
            } else if (code == 3) {
                StorePaletteEntry(2, 120, 40, 0);
                ApplyPalette();
                ShowAndSay("palette changed");
            } else if (!IsModifier(code)) {
                status = code;
            }
        }
    }

    RemoveKeyboard();
    FreeAll();
    SetTextMode();
    return (int)status;
}
