// Joystick tester: calibrates joystick 1 in text mode, then shows both sticks on the VGA screen
// until Esc is pressed. Each stick has a field with a dot at its calibrated position (-10 to 10
// on each axis), two lamps for its buttons, two bars for its raw X and Y counts and a line that
// says whether its calibration can scale the counts. A field crossed out means no count came
// back: no stick there (joystick 2 is never calibrated, so its dot sits at a corner whenever it
// is plugged in). The labels are drawn with the intro demo's font, "text.pcx".
#include <stdio.h>
#include <string.h>

#include "zentar.h"
#include "zentar_version.h"

enum : uint8_t {
    Black = 0,
    Frame = 1,
    Grid = 2,
    Dot = 3,
    LampOn = 4,
    LampOff = 5,
    Bar = 6,
    Missing = 7,
    Label = 8,
};

constexpr int32_t CountLimit = 2000;
constexpr int32_t Field = 121;  // pixels across a field: 6 per position step, and a centre
constexpr int32_t Step = 6;
constexpr int32_t FieldTop = 16;
constexpr int32_t LabelFont = 0;
constexpr int32_t GlyphSize = 8;  // the font's glyphs are 8 x 8

// Text centred on column centre.
static void Caption(const char* text, int32_t centre, int32_t y) {
    DrawText(LabelFont, text, Label, centre - (int32_t)strlen(text) * GlyphSize / 2, y);
}

// Whether the calibration of a stick can scale both axes: minimum, centre and maximum in order.
static bool Calibrated(int32_t joystick) {
    const JoystickCalibrationTables& c = LibraryState.JoystickCalibration;
    const int32_t j = joystick - 1;
    return c.JoyXMin[j] < c.JoyXCentre[j] && c.JoyXCentre[j] < c.JoyXMax[j] &&
           c.JoyYMin[j] < c.JoyYCentre[j] && c.JoyYCentre[j] < c.JoyYMax[j];
}

// Components 0 to 255, as SetColour takes them.
static void SetColours() {
    SetColour(Black, 0, 0, 0);
    SetColour(Frame, 200, 200, 200);
    SetColour(Grid, 64, 64, 96);
    SetColour(Dot, 255, 240, 40);
    SetColour(LampOn, 255, 48, 32);
    SetColour(LampOff, 72, 24, 24);
    SetColour(Bar, 40, 200, 80);
    SetColour(Missing, 160, 24, 24);
    SetColour(Label, 230, 230, 230);
}

// One stick's panel with its left edge at x.
static void DrawStick(int32_t joystick, int32_t x) {
    const int32_t px = JoystickX(joystick, CountLimit);
    const int32_t py = JoystickY(joystick, CountLimit);
    const int32_t count_x = ReadJoystickAxis(joystick, 0);
    const int32_t count_y = ReadJoystickAxis(joystick, 1);
    const int32_t buttons = JoystickButton(joystick);
    const int32_t centre_x = x + Field / 2;
    const int32_t centre_y = FieldTop + Field / 2;

    Caption(joystick == 1 ? "STICK 1" : "STICK 2", centre_x, 4);
    DrawBox(x - 1, FieldTop - 1, Field + 2, Field + 2, Frame, 0);
    DrawLine(centre_x, FieldTop, centre_x, FieldTop + Field - 1, Grid);
    DrawLine(x, centre_y, x + Field - 1, centre_y, Grid);
    if (count_x == 0 && count_y == 0) {
        DrawLine(x, FieldTop, x + Field - 1, FieldTop + Field - 1, Missing);
        DrawLine(x + Field - 1, FieldTop, x, FieldTop + Field - 1, Missing);
    } else {
        DrawBox(centre_x + px * Step - 2, centre_y + py * Step - 2, 5, 5, Dot, 1);
    }

    // Buttons 1 and 2 under the field, each lamp with its name.
    const int32_t lamps = FieldTop + Field + 8;
    DrawBox(x, lamps, 50, 14, (buttons & 1) ? LampOn : LampOff, 1);
    DrawBox(x + Field - 50, lamps, 50, 14, (buttons & 2) ? LampOn : LampOff, 1);
    Caption("BTN 1", x + 25, lamps + 3);
    Caption("BTN 2", x + Field - 25, lamps + 3);

    // Raw counts, the full width standing for the limit of 2000 reads.
    const int32_t bars = lamps + 22;
    DrawBox(x - 1, bars - 1, Field + 2, 8, Frame, 0);
    DrawBox(x - 1, bars + 9, Field + 2, 8, Frame, 0);
    if (count_x > 0) DrawBox(x, bars, count_x * Field / CountLimit + 1, 6, Bar, 1);
    if (count_y > 0) DrawBox(x, bars + 10, count_y * Field / CountLimit + 1, 6, Bar, 1);
    Caption("X", x - 8, bars - 1);
    Caption("Y", x - 8, bars + 9);

    Caption(Calibrated(joystick) ? "CALIBRATED" : "NOT CALIBRATED", centre_x, bars + 22);
}

static const char HelpText[] =
    "Usage: " ZENTAR_NAME("joystick", "JOYSTICK") " [--help | --version]\n"
    "Calibrates joystick 1 in text mode (three prompts: upper left and button 1, lower right and\n"
    "button 2, centre and button 1; Esc skips a step), then shows both sticks on the VGA screen:\n"
    "the position, the two buttons and the raw X and Y counts. Esc ends.\n"
    "It opens the font text.pcx from the current directory (the build puts it beside it).\n"
    ZENTAR_SETTINGS_HELP("");

int main(int argc, char** argv) {
    if (ZentarAnswerHelpOrVersion(argc, argv, ZENTAR_NAME("joystick", "JOYSTICK"), HelpText))
        return 0;
    if (InitLibrary(320, 200) != 0) FatalError("Not enough memory for the virtual screen");
    if (LoadFont("text.pcx", LabelFont, GlyphSize, GlyphSize) != 0)
        FatalError(
            "Cannot load text.pcx, the font of the labels: run the tester beside the "
            "demos' data (build/bin)\n");

    printf("Joystick tester: calibrate joystick 1, then move the sticks. Esc ends.\n");
    CalibrateJoystick(1);

    SetVGAMode();
    SetColours();
    // One reading of both sticks takes longer than a frame; KeyPressed remembers a press of
    // Esc until it is asked, so a tap as short as a frame still ends the tester.
    InstallKeyboard();
    while (KeyPressed(ScanEsc) == 0) {
        ClearScreen(Black);
        DrawStick(1, 24);
        DrawStick(2, 320 - 24 - Field);
        WaitRetrace();
        ShowScreen(0, 0);
    }
    RemoveKeyboard();
    SetTextMode();
    FreeAll();
    return 0;
}
