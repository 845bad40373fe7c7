// Draws the template's art and writes it as PCX (8 bits per pixel, one plane, run-length coded,
// 256-colour palette at the end): "field.pcx", the 320x200 background whose palette the game
// uses, and "ship.pcx", a 24x24 sprite in the same palette with colour 0 around it, for
// sprmake to turn into "ship.spr". Replace it with your own art when you make a game.
//
//   makeart field.pcx ship.pcx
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

void PutWord(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

bool WritePCX(const char* name, const Picture& picture, const uint8_t palette[256][3]) {
    // Lines are stored in an even number of bytes.
    const int bytesPerLine = (picture.width + 1) & ~1;
    std::vector<uint8_t> out(128, 0);
    out[0] = 0x0A;  // manufacturer
    out[1] = 5;     // version with a 256-colour palette
    out[2] = 1;     // run-length coded
    out[3] = 8;     // bits per pixel
    PutWord(out, 8, picture.width - 1);
    PutWord(out, 10, picture.height - 1);
    PutWord(out, 12, 72);
    PutWord(out, 14, 72);
    out[65] = 1;  // planes
    PutWord(out, 66, bytesPerLine);
    PutWord(out, 68, 1);  // colour palette
    std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine), 0);
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++)
            line[x] = picture.pixels[static_cast<size_t>(y) * picture.width + x];
        // A run is a count byte (C0h + 1..63) and the value; a lone value below C0h stands alone.
        for (int x = 0; x < bytesPerLine;) {
            int run = 1;
            while (x + run < bytesPerLine && run < 63 && line[x + run] == line[x]) run++;
            if (run > 1 || line[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(line[x]);
            x += run;
        }
    }
    out.push_back(0x0C);
    for (int i = 0; i < 256; i++) {
        for (int c = 0; c < 3; c++) out.push_back(palette[i][c]);
    }
    FILE* file = std::fopen(name, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: makeart field.pcx ship.pcx\n");
        return 2;
    }
    uint8_t palette[256][3];
    MakePalette(palette);
    if (!WritePCX(argv[1], DrawField(), palette) || !WritePCX(argv[2], DrawShip(), palette)) {
        std::perror("makeart");
        return 1;
    }
    return 0;
}
