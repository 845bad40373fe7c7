// Stands in for a paint program: draws the template's art and saves it the way one would, for
// the build to convert with the kit's pcxconv. "palette.gpl" is the game's 256 colours as a
// GIMP palette; "field.png" the 320x200 background, an indexed PNG in that palette; "ship.png"
// a 24x24 sprite in true colour with alpha, transparent around the ship. Replace it with your
// own art when you make a game.
//
//   makeart palette.gpl field.png ship.png
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Picture {
    int width;
    int height;
    std::vector<uint8_t> pixels;
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The palette, 8 bits a component. 0 is black (transparent in sprites), 1-64 the sky from deep
// blue to pale, 65-96 the ground, 250-253 the ship.
constexpr int SkyFirst = 1;
constexpr int SkyColours = 64;
constexpr int GroundFirst = 65;
constexpr int GroundColours = 32;
constexpr uint8_t ShipBody = 250;
constexpr uint8_t ShipEdge = 251;
constexpr uint8_t ShipCockpit = 252;
constexpr uint8_t Star = 253;

void MakePalette(uint8_t palette[256][3]) {
    for (int i = 0; i < 256; i++) palette[i][0] = palette[i][1] = palette[i][2] = 0;
    for (int i = 0; i < SkyColours; i++) {
        palette[SkyFirst + i][0] = static_cast<uint8_t>(i * 2);
        palette[SkyFirst + i][1] = static_cast<uint8_t>(20 + i * 2);
        palette[SkyFirst + i][2] = static_cast<uint8_t>(80 + i * 2);
    }
    for (int i = 0; i < GroundColours; i++) {
        palette[GroundFirst + i][0] = static_cast<uint8_t>(30 + i * 2);
        palette[GroundFirst + i][1] = static_cast<uint8_t>(90 + i * 3);
        palette[GroundFirst + i][2] = static_cast<uint8_t>(30 + i);
    }
    const uint8_t ship[4][3] = {{255, 255, 0}, {200, 40, 40}, {255, 255, 255}, {230, 230, 255}};
    for (int i = 0; i < 4; i++) {
        for (int c = 0; c < 3; c++) palette[ShipBody + i][c] = ship[i][c];
    }
}

Picture DrawField() {
    Picture field{320, 200, std::vector<uint8_t>(320 * 200)};
    const int horizon = 150;
    for (int y = 0; y < field.height; y++) {
        for (int x = 0; x < field.width; x++) {
            uint8_t colour;
            if (y < horizon) {
                colour = static_cast<uint8_t>(SkyFirst + y * SkyColours / horizon);
            } else {
                // Furrows that widen towards the viewer.
                const int depth = y - horizon;
                const int band = (x - 160) * 8 / (depth + 8);
                colour = static_cast<uint8_t>(GroundFirst +
                                              (depth * (GroundColours / 2) / (200 - horizon)) +
                                              ((band & 1) != 0 ? GroundColours / 2 : 0));
            }
            field.at(x, y) = colour;
        }
    }
    // A fixed scatter of stars in the upper sky.
    uint32_t seed = 12345;
    for (int i = 0; i < 60; i++) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>((seed >> 8) % 320);
        seed = seed * 1103515245u + 12345u;
        const int y = static_cast<int>((seed >> 8) % 90);
        field.at(x, y) = Star;
    }
    return field;
}

// A dart pointing up: a yellow body with a red edge and a white cockpit.
Picture DrawShip() {
    Picture ship{24, 24, std::vector<uint8_t>(24 * 24)};
    for (int y = 0; y < ship.height; y++) {
        const int half = (y + 1) / 2;  // the body widens by one pixel every two lines
        for (int x = 12 - half; x < 12 + half; x++) {
            const bool edge = x == 12 - half || x == 11 + half || y == ship.height - 1;
            ship.at(x, y) = edge ? ShipEdge : ShipBody;
        }
    }
    for (int y = 10; y < 15; y++) {
        ship.at(11, y) = ShipCockpit;
        ship.at(12, y) = ShipCockpit;
    }
    return ship;
}

bool WritePalette(const char* name, const uint8_t palette[256][3]) {
    FILE* file = std::fopen(name, "w");
    if (file == nullptr) return false;
    std::fprintf(file, "GIMP Palette\nName: template\nColumns: 16\n#\n");
    for (int i = 0; i < 256; i++)
        std::fprintf(file, "%3d %3d %3d\tIndex %d\n", palette[i][0], palette[i][1], palette[i][2],
                     i);
    return std::fclose(file) == 0;
}

// An 8-bit PNG: indexed with the palette when rgba is null, else RGBA from rgba.
bool WritePng(const char* name, const Picture& picture, const uint8_t palette[256][3],
              const std::vector<uint8_t>* rgba) {
    FILE* file = std::fopen(name, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8,
                 rgba != nullptr ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    for (int i = 0; i < 256; i++) entries[i] = {palette[i][0], palette[i][1], palette[i][2]};
    if (rgba == nullptr) png_set_PLTE(png, info, entries, 256);
    png_write_info(png, info);
    const size_t stride = rgba != nullptr ? size_t(picture.width) * 4 : size_t(picture.width);
    const uint8_t* rows = rgba != nullptr ? rgba->data() : picture.pixels.data();
    for (int y = 0; y < picture.height; y++)
        png_write_row(png, const_cast<uint8_t*>(rows + y * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// The ship as a paint program exports it: its colours in full, alpha 0 where there is no ship.
std::vector<uint8_t> TrueColour(const Picture& picture, const uint8_t palette[256][3]) {
    std::vector<uint8_t> rgba;
    for (uint8_t index : picture.pixels) {
        for (int c = 0; c < 3; c++) rgba.push_back(palette[index][c]);
        rgba.push_back(index == 0 ? 0 : 255);
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: makeart palette.gpl field.png ship.png\n");
        return 2;
    }
    uint8_t palette[256][3];
    MakePalette(palette);
    const Picture ship = DrawShip();
    const std::vector<uint8_t> shipColours = TrueColour(ship, palette);
    if (!WritePalette(argv[1], palette) || !WritePng(argv[2], DrawField(), palette, nullptr) ||
        !WritePng(argv[3], ship, palette, &shipColours)) {
        std::perror("makeart");
        return 1;
    }
    return 0;
}
