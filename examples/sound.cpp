// Sound: Space plays a blip from a WAV file, Enter a chime from a VOC file, Esc quits. It opens
// blip.wav and chime.voc (made by assets/sounds.cpp), so run it where they are:
// cd build/bin && ./sound. Without a sound card it runs silent.
#include <stdio.h>

#include "zentar.h"
#include "zentar_version.h"

static const char HelpText[] =
    "Usage: sound [--help | --version]\n"
    "Space plays blip.wav, Enter chime.voc, Esc ends; a green box while the sound plays, red\n"
    "without a sound card. It opens both files from the current directory (build/bin).\n";

int main(int argc, char** argv) {
    if (ZentarAnswerHelpOrVersion(argc, argv, "sound", HelpText)) return 0;
    if (InitLibrary(320, 200) != 0) return 1;
    const uint32_t card = InstallSound();  // 1: no card, or none that answers: silence
    if (LoadWAV("blip.wav", 0) || LoadVOC("chime.voc", 1)) {
        char message[256];  // LoadError says which file and what was wrong
        snprintf(message, sizeof message,
                 "sound: %s\nsound: run me beside blip.wav and chime.voc (build/bin)\n",
                 LoadError());
        FatalError(message);
    }
    SetVGAMode();
    InstallKeyboard();
    uint8_t space = 0, enter = 0;  // held last frame: one sound a press
    int32_t voice = -1;
    while (!KeyDown(ScanEsc)) {
        if (KeyDown(ScanSpace) && !space) voice = PlaySound(0, FullVolume, 0, NormalPitch, 0);
        if (KeyDown(ScanEnter) && !enter) voice = PlaySound(1, FullVolume, 0, NormalPitch, 0);
        space = KeyDown(ScanSpace);
        enter = KeyDown(ScanEnter);
        // A green box while the last sound plays; red when there is no card.
        ClearScreen(0);
        DrawBox(140, 80, 40, 40, card != 0 ? 4 : VoicePlaying(voice) ? 2 : 8, 1);
        WaitRetrace();
        ShowScreen(0, 0);
    }
    RemoveKeyboard();
    RemoveSound();
    FreeAll();
    SetTextMode();
    return 0;
}
