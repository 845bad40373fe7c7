// Scroll demo: a run-coded sprite bounces up and down over a tall tiled background while the
// arrow keys steer it left and right; the view follows it. VGA mode 13h with a 320x800 virtual
// screen, or VESA 640x480 with a 640x960 one, as the user chooses at the prompt.
#include <cstdio>
#include <cstdlib>

#include "zentar.h"
#include "zentar_version.h"

namespace {

constexpr int32_t FrameLimit = 1000;
constexpr int32_t TopLine = 100;  // highest y of the sprite's reference point
constexpr int32_t LeftLimit = 40;
constexpr int32_t RightLimit = 280;
constexpr int32_t Step = 2;

// 2 header bytes and 63 x 63 pixels: the sprite is at most 63 x 63.
constexpr int32_t GrabSize = 63;
constexpr size_t GrabBufferBytes = 2 + GrabSize * GrabSize;

constexpr int32_t BackgroundSlot = 0;
constexpr int32_t SpriteSlot = 1;

struct Configuration {
    int32_t width;
    int32_t height;
    int32_t bottom_line;   // lowest y of the sprite's reference point
    int32_t tile_columns;  // copies of the 320x200 background per row
    int32_t tile_rows;
};

constexpr Configuration VGAConfiguration = {320, 800, 700, 1, 4};
constexpr Configuration SVGAConfiguration = {640, 960, 580, 2, 5};

// DOS read key without echo: waits for a key while the BIOS still owns the keyboard.
uint8_t ReadKey() {
    MachineRegisters regs;
    regs.EAX = 0x0800;
    CallInterrupt(0x21, &regs);
    return LowByte(regs.EAX);
}

}  // namespace

static const char HelpText[] =
    "Usage: " ZENTAR_NAME("scrolldemo", "SCROLL") " [--help | --version]\n"
    "Asks for the display (1 for VGA, any other key for SVGA), then bounces a sprite over a tall\n"
    "background: Left and Right steer it, Esc ends; it ends by itself after 1000 frames. The\n"
    "answer can come from standard input (" ZENTAR_NAME("printf 1 | scrolldemo", "ECHO 1| SCROLL") "). It opens backt.pcx and 32.spr\n"
    "from the current directory (the build puts them beside it).\n"
    ZENTAR_SETTINGS_HELP(
        "The stand-in PC's settings (ZENTAR_DISPLAY, ZENTAR_INPUT and more) are listed in the kit's\n"
        "docs/settings.md.\n");

int main(int argc, char** argv) {
    if (ZentarAnswerHelpOrVersion(argc, argv, ZENTAR_NAME("scrolldemo", "SCROLL"), HelpText))
        return 0;
    uint8_t* grab = static_cast<uint8_t*>(malloc(GrabBufferBytes));
    if (grab == nullptr) {
        // Nothing is set up yet: no mode, no handler to give back.
        printf("Not enough memory\n");
        return 1;
    }

    printf("\nPress 1 for VGA, 2 for SVGA\n");
    fflush(stdout);
    const bool vga = ReadKey() == '1';
    const Configuration& config = vga ? VGAConfiguration : SVGAConfiguration;

    if (InitLibrary(config.width, config.height) == 1) {
        free(grab);
        return 0;
    }
    InstallKeyboard();

    if (vga) {
        SetVGAMode();
    } else if (SetSVGAMode() != 0) {
        FatalError(
            "SVGA init error\n"
            "SVGA needs a VESA BIOS with mode 101h (640x480, 256 colours); press 1 for VGA.\n");
    }
    // The message, then a line that names the file and why.
    if (LoadPCXPalette("backt.pcx", BackgroundSlot) != 0) {
        FatalLoadError("Error loading PCX", "backt.pcx");
    }
    if (LoadSPR("32.spr", SpriteSlot) != 0) {
        FatalLoadError("Error loading SPR", "32.spr");
    }

    // Row by row, left copy first; in SVGA the last row hangs below the screen and is clipped.
    for (int32_t row = 0; row < config.tile_rows; row++) {
        for (int32_t column = 0; column < config.tile_columns; column++) {
            DrawSpriteOpaque(BackgroundSlot, column * 320, row * 200);
        }
    }

    int32_t x = 160;
    int32_t y = 100;
    bool moving_down = true;
    GrabArea(x - 32, y - 32, GrabSize, GrabSize, grab);
    DrawSPRSprite(SpriteSlot, x - 32, y - 32);

    int32_t frames = 0;
    for (;;) {
        PutArea(x - 32, y - 32, grab);

        if (KeyDown(ScanRight) != 0 && x < RightLimit) {
            x += Step;
        }
        if (KeyDown(ScanLeft) != 0 && x > LeftLimit) {
            x -= Step;
        }

        y += moving_down ? Step : -Step;
        if (y > config.bottom_line) {
            y = config.bottom_line;
            moving_down = false;
        } else if (y < TopLine) {
            y = TopLine;
            moving_down = true;
        }

        GrabArea(x - 32, y - 32, GrabSize, GrabSize, grab);
        DrawSPRSprite(SpriteSlot, x - 32, y - 32);

        WaitRetrace();
        ShowScreen(0, y - 100);

        frames++;
        if (KeyDown(ScanEsc) == 1 || frames >= FrameLimit) {
            break;
        }
    }

    free(grab);
    FreeAll();
    SetTextMode();
    RemoveKeyboard();
    return 0;
}
