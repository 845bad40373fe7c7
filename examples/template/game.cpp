// A game to start from: a background picture whose palette becomes the display's, a run-coded
// sprite steered with the arrow keys, one frame per vertical retrace, Esc to quit.
// It opens "field.pcx" and "ship.spr" from the directory it runs in.
#include <cstdio>
#include <cstring>

#include "zentar.h"
#include "zentar_version.h"

namespace {

constexpr int32_t ScreenWidth = 320;
constexpr int32_t ScreenHeight = 200;
constexpr int32_t Speed = 2;  // pixels per frame

constexpr int32_t FieldSlot = 0;
constexpr int32_t ShipSlot = 1;

constexpr const char* HelpText =
    "Usage: game [--help | --version]\n"
    "Steer the ship with the arrow keys; Esc quits. The game opens field.pcx and ship.spr\n"
    "from the directory it runs in.\n";

// --help and --version answer and end the game; other arguments are ignored.
bool AnswerOptions(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(HelpText, stdout);
            return true;
        }
        if (strcmp(argv[i], "--version") == 0) {
            printf("game 1.0 (Zentar kit %s)\n", ZENTAR_VERSION_STRING);
            return true;
        }
    }
    return false;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// Ends the game with the failed load's reason, "Cannot load FILE: what was wrong".
[[noreturn]] void CannotLoad() {
    char message[256];
    snprintf(message, sizeof message, "Cannot load %s\n", LoadError());
    FatalError(message);
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerOptions(argc, argv)) return 0;
    if (InitLibrary(ScreenWidth, ScreenHeight) != 0) {
        printf("Not enough memory\n");
        return 1;
    }
    SetVGAMode();
    // The background's palette is the game's palette: every sprite is drawn in it.
    if (LoadPCXPalette("field.pcx", FieldSlot) != 0) CannotLoad();
    if (LoadSPR("ship.spr", ShipSlot) != 0) CannotLoad();

    const int32_t shipWidth = LibraryState.SpriteSize[ShipSlot].Width;
    const int32_t shipHeight = LibraryState.SpriteSize[ShipSlot].Height;
    int32_t x = (ScreenWidth - shipWidth) / 2;
    int32_t y = (ScreenHeight - shipHeight) / 2;

    // From here on the keys go to the library's handler, not to DOS.
    InstallKeyboard();
    while (KeyDown(ScanEsc) == 0) {
        if (KeyDown(ScanLeft) != 0) x -= Speed;
        if (KeyDown(ScanRight) != 0) x += Speed;
        if (KeyDown(ScanUp) != 0) y -= Speed;
        if (KeyDown(ScanDown) != 0) y += Speed;
        x = Clamp(x, 0, ScreenWidth - shipWidth);
        y = Clamp(y, 0, ScreenHeight - shipHeight);

        // Redraw the whole frame: the background covers the last frame's ship.
        DrawSpriteOpaque(FieldSlot, 0, 0);
        DrawSPRSprite(ShipSlot, x, y);

        WaitRetrace();
        ShowScreen(0, 0);
    }
    RemoveKeyboard();

    FreeAll();
    SetTextMode();
    printf("Ship at %d,%d\n", static_cast<int>(x), static_cast<int>(y));
    return 0;
}
