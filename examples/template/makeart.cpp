// Stands in for a paint program and a sound editor: draws the template's art and saves it the
// way one would, for the build to convert with the kit's pcxconv. "palette.gpl" is the game's
// 256 colours as a GIMP palette; "field.png" the 320x200 background, an indexed PNG in that
// palette; "ship.png" a 24x24 sprite in true colour with alpha, transparent around the ship.
// With three more names it also makes the game's sound effects as WAV files, which the library
// loads as they are: "engine.wav" a hum that loops seamlessly (16-bit mono, 22050 Hz),
// "bump.wav" a thud (8-bit mono, 11025 Hz), "zap.wav" a falling zap (16-bit stereo, 22050 Hz).
// Replace it with your own art and sounds when you make a game.
//
//   makeart palette.gpl field.png ship.png [engine.wav bump.wav zap.wav]
#include <png.h>

#include <cmath>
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

// A PCM WAV file of 8-bit (unsigned) or 16-bit samples, channels interleaved.
bool WriteWav(const char* name, int rate, int channels, int bits, const std::vector<int>& samples) {
    std::vector<uint8_t> b;
    auto put16 = [&b](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const uint32_t data = static_cast<uint32_t>(samples.size() * (bits / 8));
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(static_cast<uint32_t>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate * channels * bits / 8));
    put16(static_cast<uint32_t>(channels * bits / 8));
    put16(static_cast<uint32_t>(bits));
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(data);
    for (int v : samples) {
        if (bits == 8) b.push_back(static_cast<uint8_t>(128 + v / 256));
        else put16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    FILE* file = std::fopen(name, "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), file) == b.size();
    return std::fclose(file) == 0 && ok;
}

// Whole periods of 110 Hz and its octave: 0.2 s that loops without a seam.
std::vector<int> Engine() {
    std::vector<int> v;
    const int rate = 22050, frames = 22 * rate / 110;
    for (int i = 0; i < frames; i++) {
        const double t = static_cast<double>(i) / rate;
        v.push_back(static_cast<int>(std::lround(5000 * std::sin(2 * M_PI * 110 * t) +
                                                 2500 * std::sin(2 * M_PI * 220 * t))));
    }
    return v;
}

// A low thump: a falling sine under a fast decay.
std::vector<int> Bump() {
    std::vector<int> v;
    const int rate = 11025, frames = rate / 6;
    double phase = 0;
    for (int i = 0; i < frames; i++) {
        const double t = static_cast<double>(i) / rate;
        phase += (160 - 300 * t) / rate;
        v.push_back(
            static_cast<int>(std::lround(24000 * std::exp(-25 * t) * std::sin(2 * M_PI * phase))));
    }
    return v;
}

// A square wave sweeping down, moving from the left to the right.
std::vector<int> Zap() {
    std::vector<int> v;
    const int rate = 22050, frames = rate / 4;
    double phase = 0;
    for (int i = 0; i < frames; i++) {
        const double t = static_cast<double>(i) / frames;
        phase += (2000 - 1700 * t) / rate;
        const double s = (std::fmod(phase, 1.0) < 0.5 ? 8000 : -8000) * (1 - t);
        v.push_back(static_cast<int>(std::lround(s * (1 - t))));
        v.push_back(static_cast<int>(std::lround(s * t)));
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 7) {
        std::fprintf(
            stderr,
            "usage: makeart palette.gpl field.png ship.png [engine.wav bump.wav zap.wav]\n");
        return 2;
    }
    if (argc == 7 &&
        (!WriteWav(argv[4], 22050, 1, 16, Engine()) || !WriteWav(argv[5], 11025, 1, 8, Bump()) ||
         !WriteWav(argv[6], 22050, 2, 16, Zap()))) {
        std::perror("makeart");
        return 1;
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
