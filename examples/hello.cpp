// Hello, world: a sprite and a line of text until Esc. It opens backt.pcx, 32.spr and text.pcx,
// the demos' pictures, so run it where they are: cd build/bin && ./hello
#include "zentar.h"

int main() {
    if (InitLibrary(320, 200) != 0) return 1;
    SetVGAMode();
    if (LoadPCXPalette("backt.pcx", 0) || LoadSPR("32.spr", 1) || LoadFont("text.pcx", 0, 8, 8)) {
        char message[256];  // LoadError says which file and what was wrong
        snprintf(message, sizeof message,
                 "hello: %s\nhello: run me beside backt.pcx, 32.spr and text.pcx (build/bin)\n",
                 LoadError());
        FatalError(message);
    }
    InstallKeyboard();
    while (!KeyDown(ScanEsc)) {
        DrawSpriteOpaque(0, 0, 0);                    // the background, with the palette
        DrawSPRSprite(1, 160 - 32, 100 - 32);         // the 64 x 64 sprite in the middle
        DrawTextCentred(0, "HELLO, WORLD", 255, 40);  // a literal: drawn, never written to
        WaitRetrace();
        ShowScreen(0, 0);
    }
    RemoveKeyboard();
    FreeAll();
    SetTextMode();
    return 0;
}
