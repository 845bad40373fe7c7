// A mouse reporter for the window tests: mode 13h, the keyboard handler and the mouse installed;
// prints "mouse X Y BUTTONS" whenever ReadMouse changes and "clicks N" for presses of the left
// button counted since the last frame. Esc (pressed, however briefly) ends it with status 0;
// no mouse driver with status 1; after 30 s it ends with 200.
#include <stdio.h>

#include "zentar.h"

int main() {
    if (InitLibrary(320, 200) == 1) FatalError("Not enough memory for the virtual screen.\n");
    SetVGAMode();
    ClearScreen(1);
    ShowScreen(0, 0);
    InstallKeyboard();
    int32_t status = 200;
    if (InstallMouse() == 1) status = 1;
    printf("ready\n");
    fflush(stdout);
    int32_t last_x = -1, last_y = -1, last_buttons = -1;
    for (int32_t frame = 0; frame < 70 * 30 && status == 200; frame++) {
        WaitRetrace();
        int32_t x = 0, y = 0;
        int32_t buttons = ReadMouse(&x, &y);
        if (x != last_x || y != last_y || buttons != last_buttons) {
            printf("mouse %d %d %d\n", (int)x, (int)y, (int)buttons);
            last_x = x, last_y = y, last_buttons = buttons;
        }
        int32_t clicks = MouseClicks(0);
        if (clicks > 0) printf("clicks %d\n", (int)clicks);
        fflush(stdout);
        if (KeyPressed(ScanEsc) > 0) status = 0;
    }
    RemoveMouse();
    RemoveKeyboard();
    FreeAll();
    SetTextMode();
    return (int)status;
}
