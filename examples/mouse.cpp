// The mouse: an arrow drawn from a sprite slot follows it over a grid, a lamp for each button
// lights while it is held, each click of the left button leaves a mark, and the position shows
// at the top. Esc ends it; it then prints where the mouse was, its clicks, how long its frame loop
// ran (Milliseconds) over how many frames, and the date and time DOS gives. Without a mouse driver it says so and ends with status 1.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zentar.h"
#include "zentar_version.h"

static const int32_t CursorSlot = 0;
static const int32_t LabelFont = 0;
static const int32_t MarkCount = 64;

// Colours.
static const uint8_t Ground = 1;
static const uint8_t Grid = 2;
static const uint8_t Mark = 3;
static const uint8_t LampOn = 4;
static const uint8_t LampOff = 5;
static const uint8_t Label = 6;
static const uint8_t ArrowEdge = 7;
static const uint8_t ArrowBody = 8;

// An arrow 8 x 11, its tip at the top left (the hot spot): 0 transparent, 1 edge, 2 body.
static const char Arrow[11][9] = {
    "1.......", "11......", "121.....", "1221....", "12221...", "122221..",
    "1222221.", "1222211.", "12121...", "11.121..", "1...11..",
};

// A slot filled by the program itself: plain rows, colour 0 transparent.
static void MakeArrowSlot() {
    uint8_t* pixels = (uint8_t*)malloc(8 * 11);
    if (pixels == nullptr) FatalError("Not enough memory for the cursor\n");
    for (int32_t y = 0; y < 11; y++) {
        for (int32_t x = 0; x < 8; x++) {
            char c = Arrow[y][x];
            pixels[y * 8 + x] = c == '1' ? ArrowEdge : c == '2' ? ArrowBody : 0;
        }
    }
    LibraryState.SpriteData[CursorSlot] = pixels;
    LibraryState.SpriteLoaded[CursorSlot] = 1;
    LibraryState.SpriteRunCoded[CursorSlot] = 0;
    LibraryState.SpriteBlockSize[CursorSlot] = 8 * 11;
    LibraryState.SpriteSize[CursorSlot].Width = 8;
    LibraryState.SpriteSize[CursorSlot].Height = 11;
    SetMouseCursor(CursorSlot, 0, 0);
}

static void SetColours() {
    SetColour(0, 0, 0, 0);
    SetColour(Ground, 16, 24, 48);
    SetColour(Grid, 40, 56, 96);
    SetColour(Mark, 255, 200, 40);
    SetColour(LampOn, 255, 64, 48);
    SetColour(LampOff, 80, 32, 32);
    SetColour(Label, 230, 230, 230);
    SetColour(ArrowEdge, 0, 0, 0);
    SetColour(ArrowBody, 255, 255, 255);
}

// The date and time as DOS gives them (int 21h 2Ah and 2Ch).
static void PrintDateAndTime() {
    MachineRegisters date;
    date.EAX = 0x2A00;
    CallInterrupt(0x21, &date);
    MachineRegisters time;
    time.EAX = 0x2C00;
    CallInterrupt(0x21, &time);
    printf("DOS date %04d-%02d-%02d, time %02d:%02d:%02d\n", (int)(date.ECX & 0xFFFF),
           (int)HighByte(date.EDX), (int)LowByte(date.EDX), (int)HighByte(time.ECX),
           (int)LowByte(time.ECX), (int)HighByte(time.EDX));
}

static const char HelpText[] =
    "Usage: mouse [--help | --version]\n"
    "Shows the mouse on the VGA screen: an arrow that follows it, a lamp for each button, a\n"
    "mark where the left button was clicked. Esc ends; it then prints the last position, the\n"
    "clicks, the time its frame loop ran and DOS's date and time. It opens the font text.pcx from "
    "the current directory\n"
    "if it is there (for the position at the top of the screen).\n";

int main(int argc, char** argv) {
    if (ZentarAnswerHelpOrVersion(argc, argv, "mouse", HelpText)) return 0;
    if (InitLibrary(320, 200) != 0) FatalError("Not enough memory for the virtual screen\n");
    bool font = LoadFont("text.pcx", LabelFont, 8, 8) == 0;
    SetVGAMode();
    if (InstallMouse() != 0) {
        SetTextMode();
        FreeAll();
        printf("No mouse driver is loaded.\n");
        return 1;
    }
    SetColours();
    MakeArrowSlot();
    InstallKeyboard();

    int32_t marks_x[MarkCount], marks_y[MarkCount];
    int32_t marks = 0, clicks = 0, x = 0, y = 0, buttons = 0, frames = 0;
    WaitRetrace();
    StartMilliseconds();
    while (KeyPressed(ScanEsc) == 0) {
        buttons = ReadMouse(&x, &y);
        // Every press since the last frame, however short, leaves its mark.
        for (int32_t n = MouseClicks(0); n > 0; n--) {
            marks_x[marks % MarkCount] = x;
            marks_y[marks % MarkCount] = y;
            marks++;
            clicks++;
        }

        ClearScreen(Ground);
        for (int32_t gx = 0; gx < 320; gx += 20) DrawLine(gx, 0, gx, 199, Grid);
        for (int32_t gy = 0; gy < 200; gy += 20) DrawLine(0, gy, 319, gy, Grid);
        int32_t shown = marks < MarkCount ? marks : MarkCount;
        for (int32_t i = 0; i < shown; i++) DrawBox(marks_x[i] - 1, marks_y[i] - 1, 3, 3, Mark, 1);
        for (int32_t b = 0; b < 3; b++) {
            DrawBox(250 + b * 22, 184, 18, 10, (buttons & (1 << b)) ? LampOn : LampOff, 1);
        }
        if (font) {
            char text[32];
            snprintf(text, sizeof text, "X %3d Y %3d", (int)x, (int)y);
            DrawText(LabelFont, text, Label, 4, 4);
        }
        DrawMouseCursor();
        WaitRetrace();
        ShowScreen(0, 0);
        frames++;
    }
    uint32_t ran = Milliseconds();

    RemoveKeyboard();
    RemoveMouse();
    SetTextMode();
    FreeAll();
    printf("Mouse at %d,%d, buttons %d, %d clicks\n", (int)x, (int)y, (int)buttons, (int)clicks);
    printf("Ran %lu ms over %d frames\n", (unsigned long)ran, (int)frames);
    PrintDateAndTime();
    return 0;
}
