// A game to start from: a background picture whose palette becomes the display's, a run-coded
// sprite steered with the arrow keys, one frame per vertical retrace, Esc to quit; sound effects
// on its events: an engine hum while the ship moves, a bump at the edge, a zap on Space; then the
// pilot's name typed for the log, on the text screen; its music, "theme.mod", plays all the
// while under the effects. It opens "field.pcx" and "ship.spr" from the directory it runs in, and
// the sounds "engine.wav", "bump.wav" and "zap.wav" and the music if they are there (without
// them, or without a sound card, it plays silent); it keeps the longest flight (in pixels flown)
// in "best.txt" there.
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

// Sound slots.
constexpr int32_t EngineSound = 0;
constexpr int32_t BumpSound = 1;
constexpr int32_t ZapSound = 2;

constexpr int32_t ThemeMusic = 0;    // music slot
constexpr int32_t ThemeVolume = 40;  // of 64: under the effects

constexpr const char* HelpText =
    "Usage: game [--help | --version]\n"
    "Steer the ship with the arrow keys, Space zaps; Esc quits, and the game asks for your name\n"
    "for the log (Enter ends it, Esc leaves it out). The game opens field.pcx and ship.spr from\n"
    "the directory it runs in, and engine.wav, bump.wav, zap.wav and its music, theme.mod, if\n"
    "there, and keeps the longest flight in best.txt there.\n";

constexpr const char* BestFile = "best.txt";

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

// The longest flight so far, in pixels: the number in best.txt, or 0 without one.
int32_t ReadBest() {
    FILE* file = fopen(BestFile, "r");
    if (file == nullptr) return 0;
    char line[32] = {};
    int32_t best = 0;
    if (fgets(line, sizeof line, file) != nullptr) {
        for (const char* c = line; *c >= '0' && *c <= '9' && best < 100000000; c++) {
            best = best * 10 + (*c - '0');
        }
    }
    fclose(file);
    return best;
}

void WriteBest(int32_t best) {
    FILE* file = fopen(BestFile, "w");
    if (file == nullptr) return;  // a read-only folder: the record is not kept
    fprintf(file, "%d\n", static_cast<int>(best));
    fclose(file);
}

int32_t Distance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

constexpr int32_t NameLength = 12;

// The pilot's name, typed on the text screen while the library's keyboard handler still has the
// keyboard: TypedCharacter gives the characters the key presses made. Enter ends it, Backspace
// takes the last letter back, Esc leaves the name out (an empty name).
void AskName(char* name) {
    int32_t length = 0;
    name[0] = '\0';
    printf("Your name for the log: ");
    fflush(stdout);
    ClearTypedText();  // the Esc that ended the game made a character too
    for (;;) {
        WaitRetrace();
        for (uint8_t c = TypedCharacter(); c != 0; c = TypedCharacter()) {
            if (c == '\r') {
                printf("\n");
                return;
            }
            if (c == 27) {
                name[0] = '\0';
                printf("\n");
                return;
            }
            if (c == '\b' && length > 0) {
                name[--length] = '\0';
                printf("\b \b");
            } else if (c >= ' ' && c <= '~' && length < NameLength) {
                name[length++] = static_cast<char>(c);
                name[length] = '\0';
                printf("%c", c);
            }
            fflush(stdout);
        }
    }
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
    const int32_t best = ReadBest();
    int32_t flown = 0;

    // Sound is a bonus: no card, or a sound that does not load, and that sound is silent. The
    // music plays through the card's mixer beside the effects, round and round until the end.
    InstallSound();
    if (LoadMOD("theme.mod", ThemeMusic) == 0) {
        SetMusicVolume(ThemeVolume);
        PlayMusic(ThemeMusic, 0);
    }
    LoadWAV("engine.wav", EngineSound);
    LoadWAV("bump.wav", BumpSound);
    LoadWAV("zap.wav", ZapSound);
    int32_t engine = -1;  // the engine's voice while the ship moves
    bool at_edge = false, space_held = false;

    // From here on the keys go to the library's handler, not to DOS. KeyPressed remembers a
    // press until it is asked, so a tap of Esc shorter than a frame still ends the game.
    InstallKeyboard();
    while (KeyPressed(ScanEsc) == 0) {
        const int32_t lastX = x;
        const int32_t lastY = y;
        if (KeyDown(ScanLeft) != 0) x -= Speed;
        if (KeyDown(ScanRight) != 0) x += Speed;
        if (KeyDown(ScanUp) != 0) y -= Speed;
        if (KeyDown(ScanDown) != 0) y += Speed;
        const bool pushing = x != lastX || y != lastY;
        const int32_t wanted_x = x, wanted_y = y;
        x = Clamp(x, 0, ScreenWidth - shipWidth);
        y = Clamp(y, 0, ScreenHeight - shipHeight);
        flown += Distance(x, lastX) + Distance(y, lastY);

        // The engine hums (a looping sound) while the ship moves, panned to where it is.
        const bool moving = x != lastX || y != lastY;
        const int32_t pan = (x - (ScreenWidth - shipWidth) / 2) * 2;
        if (moving && engine < 0) engine = PlaySound(EngineSound, 160, pan, NormalPitch, 1);
        if (moving && engine >= 0) SetVoice(engine, 160, pan, NormalPitch);
        if (!moving && engine >= 0) {
            StopVoice(engine);
            engine = -1;
        }
        // One bump when the ship is pushed into an edge, and one zap a press of Space.
        const bool hit = pushing && (wanted_x != x || wanted_y != y);
        if (hit && !at_edge) PlaySound(BumpSound, FullVolume, pan, NormalPitch, 0);
        at_edge = hit;
        if (KeyDown(ScanSpace) != 0 && !space_held)
            PlaySound(ZapSound, FullVolume, pan, NormalPitch, 0);
        space_held = KeyDown(ScanSpace) != 0;

        // Redraw the whole frame: the background covers the last frame's ship.
        DrawSpriteOpaque(FieldSlot, 0, 0);
        DrawSPRSprite(ShipSlot, x, y);

        WaitRetrace();
        ShowScreen(0, 0);
    }
    SetTextMode();
    char name[NameLength + 1];
    AskName(name);
    RemoveKeyboard();
    if (flown > best) WriteBest(flown);
    StopMusic();
    RemoveSound();

    FreeAll();
    if (name[0] != '\0') printf("Pilot: %s\n", name);
    printf("Ship at %d,%d\n", static_cast<int>(x), static_cast<int>(y));
    return 0;
}
