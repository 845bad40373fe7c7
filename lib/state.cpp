// The library's state record and the routines that open and close a program's use of it.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "slots.h"
#include "zentar.h"
#include "zentar_version.h"

// Everything is zero at load except the display memory pointer, the VESA granularity and the
// music's volume, interpolation and repeat, which are initialised data so that they hold before
// any routine runs.
static constexpr LibraryStateRecord LoadValues() {
    LibraryStateRecord record{};
    record.DisplayMemory = ConventionalMemory + 0xA0000;
    record.WindowGranularity = 64;
    record.MusicVolume = 64;
    record.MusicInterpolation = 1;
    record.Music.Repeat = 1;
    return record;
}

constinit LibraryStateRecord LibraryState = LoadValues();

// One degree as the rotation tables step it: 3.141592654 / 180, a hair above the true value,
// which is why CosTable[90] comes out a tiny negative number instead of 0.
static const double DegreeStep = 0.01745329252222222;

static void FillRotationTables() {
    for (int32_t j = 0; j < 360; j++) {
        double angle = j * DegreeStep;
        // The long double routines give the extended-precision result a maths coprocessor
        // would; it is rounded to double first, then stored as float.
        double c = (double)cosl((long double)angle);
        double s = (double)sinl((long double)angle);
        LibraryState.CosTable[j] = (float)c;
        LibraryState.SinTable[j] = (float)s;
    }
}

static void SetWholeScreenClip(int32_t width, int32_t height) {
    LibraryState.ClipRect.X1 = 0;
    LibraryState.ClipRect.Y1 = 0;
    LibraryState.ClipRect.X2 = width - 1;
    LibraryState.ClipRect.Y2 = height - 1;
}

// Display memory starts on a page: the window at A0000h, a linear frame buffer, the stand-in's
// frame memory. The virtual screen is put on a page too, so that a frame copy from it (its first
// line, or any line of a screen 320 or 640 bytes wide) has its destination 0 or a multiple of 64
// bytes past its source modulo 4096, never 1 to 31: there a processor's store forwarding takes
// the copy's loads for its earlier stores and big copies crawl (4 KB aliasing).
static const uintptr_t ScreenAlignment = 4096;

// A screen of `bytes` at the first page boundary of a block of its own (*block, up to 4095 bytes
// larger); nullptr without memory.
static uint8_t* PlaceScreen(size_t bytes, uint8_t** block) {
    *block = nullptr;
    if (bytes > (size_t)-1 - (ScreenAlignment - 1)) return nullptr;  // no room for the margin
    *block = (uint8_t*)malloc(bytes + (ScreenAlignment - 1));
    if (*block == nullptr) return nullptr;
    const uintptr_t start = ((uintptr_t)*block + (ScreenAlignment - 1)) & ~(ScreenAlignment - 1);
    return *block + (start - (uintptr_t)*block);
}

// Frees the virtual screen: the library's block while the screen is still the one placed in it,
// otherwise the screen a program put in VirtualScreen itself (a malloc block of its own).
static void ReleaseScreen() {
    uint8_t* const block = LibraryState.ScreenBlock;
    const uintptr_t screen = (uintptr_t)LibraryState.VirtualScreen;
    if (block != nullptr && screen >= (uintptr_t)block &&
        screen < (uintptr_t)block + ScreenAlignment) {
        free(block);
    } else {
        free(LibraryState.VirtualScreen);
    }
    LibraryState.ScreenBlock = nullptr;
    LibraryState.VirtualScreen = nullptr;
}

uint8_t InitLibrary(int32_t width, int32_t height) {
    StartMillisecondsAtTick();
    printf("\nZentar 256-colour game library " ZENTAR_VERSION_STRING
           "\n"
           "Virtual screen, sprites, fonts, palette, keyboard and joystick\n");

    // Give the monitor about a second to settle after the banner.
    for (int32_t i = 0; i < 60; i++) WaitRetrace();

    uint32_t bytes = (uint32_t)width * (uint32_t)height;
    uint8_t* block = nullptr;
    uint8_t* screen = PlaceScreen(bytes, &block);
    if (screen == nullptr) return 1;

    // A repeated call replaces the screen of the first one instead of leaking it.
    ReleaseScreen();
    LibraryState.VirtualScreen = screen;
    LibraryState.ScreenBlock = block;
    LibraryState.ScreenWidth = width;
    LibraryState.ScreenHeight = height;
    SetWholeScreenClip(width, height);

    for (int32_t f = 0; f < FontSlotCount; f++) LibraryState.Fonts[f].Loaded = 0;
    memset(LibraryState.SpriteLoaded, 0, sizeof LibraryState.SpriteLoaded);

    FillRotationTables();

    static const TexturePoint corners[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
    memcpy(LibraryState.DefaultTextureCorners, corners, sizeof corners);
    return 0;
}

uint8_t ResizeScreen(int32_t width, int32_t height) {
    ReleaseScreen();
    uint8_t* block = nullptr;
    LibraryState.VirtualScreen = PlaceScreen((size_t)(uint32_t)width * (uint32_t)height, &block);
    if (LibraryState.VirtualScreen == nullptr) return 1;
    LibraryState.ScreenBlock = block;
    LibraryState.ScreenWidth = width;
    LibraryState.ScreenHeight = height;
    SetWholeScreenClip(width, height);
    return 0;
}

void ReleaseSpriteSlot(int32_t slot) {
    if (LibraryState.SpriteLoaded[slot] == 1) free(LibraryState.SpriteData[slot]);
    LibraryState.SpriteLoaded[slot] = 0;
    LibraryState.SpriteData[slot] = nullptr;
    LibraryState.SpriteBlockSize[slot] = 0;
}

void ReleaseFontSlot(int32_t font) {
    // Any non-zero flag marks a font slot as holding its sheet.
    if (LibraryState.Fonts[font].Loaded != 0) free(LibraryState.FontSheet[font]);
    LibraryState.Fonts[font].Loaded = 0;
    LibraryState.FontSheet[font] = nullptr;
}

// Releases every block the library owns and forgets it, so that a second call, or a loader
// called afterwards, finds empty slots instead of freed pointers. Slots the library does not own
// (loaded flag other than 1) are left as they are.
void FreeAll() {
    for (int32_t s = 0; s < SpriteSlotCount; s++) {
        if (LibraryState.SpriteLoaded[s] == 1) ReleaseSpriteSlot(s);
    }
    for (int32_t f = 0; f < FontSlotCount; f++) {
        if (LibraryState.Fonts[f].Loaded != 0) ReleaseFontSlot(f);
    }
    for (int32_t m = 0; m < MusicSlotCount; m++) FreeMusic(m);
    for (int32_t s = 0; s < SoundSlotCount; s++) ReleaseSoundSlot(s);
    ReleaseRunPixels();
    ReleaseScreen();
}

void FatalError(const char* message) {
    RemoveSound();
    SpeakerOff();
    RemoveKeyboard();

    MachineRegisters regs;
    regs.EAX = 0x0003;  // BIOS set mode 3: the text screen
    CallInterrupt(0x10, &regs);

    // The message is text, never a format.
    fputs(message, stdout);
    exit(1);
}
