// introdemo: the library's effects played one after the other on a 320x200 VGA display.
//
// Sliding run-coded sprites over a background, a picture zoomed up from a point and on past
// full size, the same picture stretched sideways, three spinning texture-mapped squares, and a
// perspective floor and ceiling under a centred title. It reads no keys and takes no arguments;
// every effect is a counted loop paced by the vertical retrace.
#include <cstdint>
#include <cstdio>

#include "zentar.h"
#include "zentar_version.h"

// The corners of a 64 x 64 square about its centre: top-left, top-right, bottom-right,
// bottom-left on the screen, the clockwise order that TextureQuad fills.
static const int32_t SquareCorners[4][2] = {{-32, -32}, {32, -32}, {32, 32}, {-32, 32}};

// The whole of a 64 x 64 texture, corner for corner with SquareCorners.
static const TexturePoint SquareTexCoords[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};

// Screen positions of the rotated corners, filled by RotateSquare.
static PolyPoint SquarePoints[4];

static char Title[] = "THE ZENTAR LIBRARY";

// Slots of the pictures; font 0 holds the title's glyphs.
static const int32_t BackgroundSlot = 0;
static const int32_t SlidingSpriteSlot = 1;
static const int32_t SquareTextureSlot = 2;
static const int32_t ZoomSlot = 3;
static const int32_t PlaneTextureSlot = 4;
static const int32_t TitleFont = 0;

// Turns the square by angle whole degrees and moves it to (centreX, centreY).
static void RotateSquare(int32_t angle, int32_t centreX, int32_t centreY) {
    for (int32_t k = 0; k < 4; k++) {
        RotatePoint(angle, SquareCorners[k][0], SquareCorners[k][1], &SquarePoints[k].X,
                    &SquarePoints[k].Y);
        SquarePoints[k].X += centreX;
        SquarePoints[k].Y += centreY;
    }
}

// The picture changes right after a retrace begins, so the copy falls into the blanking time.
static void PresentFrame() {
    WaitRetrace();
    ShowScreen(0, 0);
}

// The texture drawers read a fixed number of texels a row and of rows from the slot's data, so
// a texture picture of another width, or with fewer lines, counts as one that failed to load.
static bool TextureFits(int32_t slot, int32_t texels) {
    return LibraryState.SpriteSize[slot].Width == texels &&
           LibraryState.SpriteSize[slot].Height >= texels;
}

static void LoadData() {
    // The message, then a line that names the file and why.
    if (LoadPCXPalette("backt.pcx", BackgroundSlot) != 0)
        FatalLoadError("Error loading Pcx", "backt.pcx");
    if (LoadSPR("test.spr", SlidingSpriteSlot) != 0)
        FatalLoadError("Error loading SPR", "test.spr");
    if (LoadPCX("tm.pcx", SquareTextureSlot) != 0 || !TextureFits(SquareTextureSlot, 64)) {
        FatalLoadError("Error loading Pcx", "tm.pcx");
    }
    if (LoadPCX("sc.pcx", ZoomSlot) != 0) FatalLoadError("Error loading Pcx", "sc.pcx");
    if (LoadPCX("plane.pcx", PlaneTextureSlot) != 0 || !TextureFits(PlaneTextureSlot, 128)) {
        FatalLoadError("Error loading Pcx", "plane.pcx");
    }
    if (LoadFont("text.pcx", TitleFont, 8, 8) != 0)
        FatalLoadError("Error loading Text file", "text.pcx");
}

// Two sprites move right, two left and two down, entering and leaving through the clipping.
static void SlideSprites() {
    for (int32_t i = -100; i <= 419; i++) {
        int32_t a = 260 - i;
        DrawSpriteOpaque(BackgroundSlot, 0, 0);
        DrawSPRSprite(SlidingSpriteSlot, i, 20);
        DrawSPRSprite(SlidingSpriteSlot, i, 100);
        DrawSPRSprite(SlidingSpriteSlot, a, 40);
        DrawSPRSprite(SlidingSpriteSlot, a, 120);
        DrawSPRSprite(SlidingSpriteSlot, 60, i);
        DrawSPRSprite(SlidingSpriteSlot, 200, i);
        PresentFrame();
    }
}

// From a point up to full size; nothing is cleared, each larger picture covers the last.
static void ZoomUp() {
    for (int32_t n = 50; n >= 1; n--) {
        ZoomSpriteOpaque(ZoomSlot, 160, 100, 1.0f / static_cast<float>(n));
        PresentFrame();
    }
}

// On past full size to 2.975, clipped at the screen's edges.
static void ZoomOn() {
    for (int32_t i = 40; i <= 119; i++) {
        ZoomSpriteOpaque(ZoomSlot, 160, 100, static_cast<float>(i) / 40.0f);
        PresentFrame();
    }
}

// The left edge moves left by one while the width grows by two: centred on column 160.
// Two retraces a frame.
static void Stretch() {
    for (int32_t k = 0; k <= 59; k++) {
        StretchSpriteOpaque(ZoomSlot, 60 - k, 0, 200 + 2 * k, 200);
        WaitRetrace();
        WaitRetrace();
        ShowScreen(0, 0);
    }
}

// The middle square turns one way a degree a frame, the outer two the other way.
static void SpinSquares() {
    uint8_t* texture = LibraryState.SpriteData[SquareTextureSlot];
    for (int32_t i = 0; i <= 359; i++) {
        int32_t c = 359 - i;
        DrawSpriteOpaque(BackgroundSlot, 0, 0);
        RotateSquare(c, 80, 100);
        TextureQuad(SquarePoints, SquareTexCoords, texture);
        RotateSquare(i, 160, 100);
        TextureQuad(SquarePoints, SquareTexCoords, texture);
        RotateSquare(c, 240, 100);
        TextureQuad(SquarePoints, SquareTexCoords, texture);
        PresentFrame();
    }
}

// Both planes move forward and sideways by a half-texel a frame; the ceiling is 64 texels
// to the side of the floor. The title stands in the floor half.
static void FloorAndCeiling() {
    uint8_t* texture = LibraryState.SpriteData[PlaneTextureSlot];
    for (int32_t j = 0; j <= 599; j++) {
        DrawFloor(j, j, 110, texture);
        DrawCeiling(128 + j, j, 110, texture);
        DrawTextCentred(TitleFont, Title, 255, 150);
        PresentFrame();
    }
}

static const char HelpText[] =
    "Usage: " ZENTAR_NAME("introdemo", "INTRO") " [--help | --version]\n"
    "Plays the library's effects one after the other on a 320x200 VGA display, about 30 seconds,\n"
    "then returns to text mode. It reads no keys. It opens backt.pcx, test.spr, tm.pcx, sc.pcx,\n"
    "plane.pcx and text.pcx from the current directory (the build puts them beside it).\n"
    ZENTAR_SETTINGS_HELP(
        "The stand-in PC's settings (ZENTAR_DISPLAY, ZENTAR_CLOCK, ZENTAR_CAPTURE, ZENTAR_INPUT and\n"
        "more) are listed in the kit's docs/settings.md.\n");

int main(int argc, char** argv) {
    if (ZentarAnswerHelpOrVersion(argc, argv, ZENTAR_NAME("introdemo", "INTRO"), HelpText))
        return 0;
    // Without memory for the virtual screen the demo just stops, still in text mode.
    if (InitLibrary(320, 200) != 0) return 0;
    SetVGAMode();
    LoadData();

    // Mode 13h shows colour 0 of the background's palette; black it out so that the first
    // thing seen is the background fading in. StoredPalette keeps the colours.
    for (int32_t i = 0; i <= 255; i++) SetColour(static_cast<uint8_t>(i), 0, 0, 0);
    DrawSpriteOpaque(BackgroundSlot, 0, 0);
    ShowScreen(0, 0);
    FadeIn(8);

    SlideSprites();

    FadeOut(8);
    ClearScreen(0);
    ShowScreen(0, 0);
    ApplyPalette();

    ZoomUp();
    ZoomOn();
    Stretch();
    SpinSquares();
    FloorAndCeiling();

    FadeOut(12);
    FreeAll();
    SetTextMode();
    return 0;
}
