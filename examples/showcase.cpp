// Showcase: the display core at work. A VGA scene of lines, boxes and grabbed tiles fades in,
// a box bounces over it for a few seconds with its background saved and restored each frame,
// a sweeping line turns about the centre, then the same on a 640x480 VESA display.
#include <stdio.h>

#include "zentar.h"
#include "zentar_version.h"

// Palette layout: 0 black, 1-63 red ramp, 64-127 green, 128-191 blue, 192-255 grey.
static void StoreRamps() {
    StorePaletteEntry(0, 0, 0, 0);
    for (int32_t i = 1; i < 64; i++) {
        const uint8_t c = (uint8_t)(i * 4 + 3);
        StorePaletteEntry((uint8_t)i, c, (uint8_t)(c / 4), 0);
        StorePaletteEntry((uint8_t)(64 + i), 0, c, (uint8_t)(c / 3));
        StorePaletteEntry((uint8_t)(128 + i), (uint8_t)(c / 5), (uint8_t)(c / 3), c);
        StorePaletteEntry((uint8_t)(192 + i), c, c, c);
    }
    StorePaletteEntry(64, 0, 0, 0);
    StorePaletteEntry(128, 0, 0, 0);
    StorePaletteEntry(192, 40, 40, 40);
}

static void BlackDac() {
    for (int32_t i = 0; i < 256; i++) SetColour((uint8_t)i, 0, 0, 0);
}

// A backdrop of blue bands, a fan of lines from the bottom corners, framed boxes and a row of
// copies of one grabbed tile.
static void DrawScene(int32_t width, int32_t height, uint8_t* tile) {
    const int32_t band = height / 32;
    for (int32_t b = 0; b < 32; b++) DrawBox(0, b * band, width, band, (uint8_t)(129 + b), 1);
    DrawBox(0, 32 * band, width, height - 32 * band, 160, 1);

    for (int32_t k = 0; k <= 24; k++) {
        DrawLine(0, height - 1, k * (width - 1) / 24, 0, (uint8_t)(70 + k * 2));
        DrawLine(width - 1, height - 1, k * (width - 1) / 24, height / 3, (uint8_t)(10 + k * 2));
    }

    for (int32_t k = 0; k < 6; k++) {
        const int32_t inset = k * height / 40;
        DrawBox(inset, inset, width - 2 * inset, height - 2 * inset, (uint8_t)(200 + k * 10), 0);
    }

    // A 24x24 tile: a filled box, a frame and a cross, drawn once, grabbed and put back along
    // the bottom of the screen.
    const int32_t tx = width / 2 - 12, ty = height / 2 - 12;
    DrawBox(tx, ty, 24, 24, 40, 1);
    DrawBox(tx, ty, 24, 24, 255, 0);
    DrawLine(tx, ty, tx + 23, ty + 23, 250);
    DrawLine(tx + 23, ty, tx, ty + 23, 250);
    DrawBox(tx + 8, ty + 8, 8, 8, 100, 1);
    GrabArea(tx, ty, 24, 24, tile);
    for (int32_t x = 8; x + 24 <= width - 8; x += 32) PutArea(x, height - 36, tile);
}

// One animated stretch: the bouncing box saves the background where it goes and puts it back
// before it moves; the sweeping line is drawn on a saved strip of its own.
static void Animate(int32_t width, int32_t height, int32_t frames) {
    static uint8_t under[2 + 40 * 40];
    static uint8_t centre[2 + 161 * 161];
    const int32_t radius = (height < 200 ? height : 200) / 2 - 20;
    const int32_t cx = width / 2, cy = height / 2;
    const int32_t span = 2 * radius + 1;
    GrabArea(cx - radius, cy - radius, span, span, centre);

    int32_t x = 20, y = 30, dx = 3, dy = 2;
    GrabArea(x, y, 40, 40, under);
    for (int32_t f = 0; f < frames; f++) {
        PutArea(x, y, under);
        PutArea(cx - radius, cy - radius, centre);

        x += dx;
        y += dy;
        if (x < 4 || x + 40 > width - 4) dx = -dx, x += 2 * dx;
        if (y < 4 || y + 40 > height - 40) dy = -dy, y += 2 * dy;

        const int32_t angle = (f * 3) % 360;
        const int32_t ex = cx + (int32_t)(LibraryState.CosTable[angle] * radius);
        const int32_t ey = cy + (int32_t)(LibraryState.SinTable[angle] * radius);
        DrawLine(cx, cy, ex, ey, 255);
        DrawLine(cx, cy, 2 * cx - ex, 2 * cy - ey, 63);

        GrabArea(x, y, 40, 40, under);
        DrawBox(x, y, 40, 40, (uint8_t)(1 + (f % 63)), 1);
        DrawBox(x, y, 40, 40, 255, 0);
        DrawBox(x + 10, y + 10, 20, 20, 0, 0);

        WaitRetrace();
        ShowScreen(0, 0);
    }
}

static const char HelpText[] =
    "Usage: showcase [--help | --version]\n"
    "The display core at work: a VGA scene of lines, boxes and grabbed tiles fades in, a box\n"
    "bounces over it, a line sweeps about the centre; then the same on a 640x480 VESA display.\n"
    "It reads no keys and needs no files.\n";

int main(int argc, char** argv) {
    if (ZentarAnswerHelpOrVersion(argc, argv, "showcase", HelpText)) return 0;
    if (InitLibrary(320, 200) == 1) FatalError("Not enough memory for the virtual screen.\n");
    static uint8_t tile[2 + 24 * 24];

    SetVGAMode();
    BlackDac();
    StoreRamps();
    DrawScene(320, 200, tile);
    ShowScreen(0, 0);
    FadeIn(6);
    Animate(320, 200, 210);  // three seconds at 70 frames a second
    FadeOut(6);

    if (ResizeScreen(640, 480) == 0 && SetSVGAMode() == 0) {
        BlackDac();
        DrawScene(640, 480, tile);
        WaitRetrace();
        ShowScreen(0, 0);
        FadeIn(10);
        Animate(640, 480, 120);  // two seconds at 60 frames a second
        FadeOut(10);
    }

    FreeAll();
    SetTextMode();
    printf("Showcase finished.\n");
    return 0;
}
