// Music: plays a tracker module (MOD file) through the sound card and shows where it is (order
// and row) in the kit's font. Space pauses and resumes, Right and Left skip to the next or the
// last order, Up and Down change the volume, Esc ends. It opens the module named on the command
// line, or theme.mod (the game template's music, beside it in build/bin), and text.pcx for the
// font. Without a sound card it beeps on the PC speaker and says so.
#include <stdio.h>

#include "zentar.h"
#include "zentar_version.h"

namespace {

constexpr const char* HelpText =
    "Usage: music [MODULE.MOD] [--help | --version]\n"
    "Plays the module (theme.mod when none is named) and shows its order and row. Space pauses,\n"
    "Right and Left skip an order forward or back, Up and Down change the volume, Esc ends.\n"
    "It opens text.pcx for its font from the current directory (build/bin). Without a sound\n"
    "card it beeps on the PC speaker instead.\n";

constexpr int32_t Song = 0;  // music slot
constexpr int32_t Font = 0;
constexpr int32_t VolumeStep = 4;
constexpr uint32_t BeepHertz = 880;
constexpr int32_t BeepFrames = 20;  // retraces the beep lasts

// A line of text in the font, centred; nothing when the font did not load.
void Line(bool font, const char* text, uint8_t colour, int32_t y) {
    if (font) DrawTextCentred(Font, text, colour, y);
}

}  // namespace

int main(int argc, char** argv) {
    if (ZentarAnswerHelpOrVersion(argc, argv, "music", HelpText)) return 0;
    const char* name = argc > 1 ? argv[1] : "theme.mod";
    if (InitLibrary(320, 200) != 0) return 1;
    const bool card = InstallSound() == 0;
    if (LoadMOD(name, Song) != 0) {
        char message[240];  // LoadError says which file and what was wrong
        snprintf(message, sizeof message, "music: cannot play %s\n", LoadError());
        FatalError(message);
    }
    const bool font = LoadFont("text.pcx", Font, 8, 8) == 0;
    const int32_t orders = LibraryState.MusicSlots[Song].SongLength;
    int32_t volume = 64;
    bool paused = false;
    if (card) PlayMusic(Song, 0);

    SetVGAMode();
    SetColour(1, 255, 255, 255);
    SetColour(2, 80, 255, 80);
    SetColour(3, 255, 192, 0);
    InstallKeyboard();
    int32_t frame = 0;
    if (!card) SpeakerTone(BeepHertz);
    while (KeyPressed(ScanEsc) == 0) {
        int32_t order = -1, row = -1;
        GetMusicPosition(&order, &row);
        if (card) {
            if (KeyPressed(ScanSpace) != 0) {
                paused = !paused;
                if (paused) {
                    PauseMusic();
                } else {
                    ResumeMusic();
                }
            }
            const int32_t skip = KeyPressed(ScanRight) - KeyPressed(ScanLeft);
            if (skip != 0 && order >= 0) {
                int32_t to = order + skip;
                to = to < 0 ? 0 : to >= orders ? orders - 1 : to;
                PlayMusic(Song, to);
                if (paused) PauseMusic();
                GetMusicPosition(&order, &row);
            }
            const int32_t louder = KeyPressed(ScanUp) - KeyPressed(ScanDown);
            if (louder != 0) {
                volume += louder * VolumeStep;
                volume = volume < 0 ? 0 : volume > 64 ? 64 : volume;
                SetMusicVolume(volume);
            }
        } else if (frame == BeepFrames) {
            SpeakerOff();
        }

        ClearScreen(0);
        char text[64];
        Line(font, "MUSIC", 3, 40);
        if (!card) {
            Line(font, "NO SOUND CARD", 3, 90);
            Line(font, "ESC ENDS", 1, 110);
        } else {
            snprintf(text, sizeof text, "ORDER %d OF %d", int(order), int(orders));
            Line(font, text, 1, 80);
            snprintf(text, sizeof text, "ROW %d", int(row));
            Line(font, text, 1, 96);
            snprintf(text, sizeof text, "VOLUME %d", int(volume));
            Line(font, text, 2, 120);
            if (paused) Line(font, "PAUSED", 3, 140);
            // A bar across the screen for the row: 64 rows, 4 pixels each.
            if (row >= 0) DrawBox(32, 160, row * 4 + 4, 6, 2, 1);
        }
        WaitRetrace();
        ShowScreen(0, 0);
        ++frame;
    }
    int32_t order = -1, row = -1;
    GetMusicPosition(&order, &row);
    SpeakerOff();
    RemoveKeyboard();
    StopMusic();
    RemoveSound();
    FreeAll();
    SetTextMode();
    if (card) {
        printf("Stopped at order %d row %d, volume %d%s\n", int(order), int(row), int(volume),
               paused ? ", paused" : "");
    } else {
        printf("No sound card: the music was not played\n");
    }
    return 0;
}
