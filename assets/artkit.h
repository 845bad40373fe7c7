// The generator's toolkit: the one palette that every picture of both demos shares, a canvas of
// palette indices, a few drawing helpers and the PCX writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// Colour ramps of the shared palette, dark to bright; the last steps of each ramp fade toward
// white so that lit surfaces can take a highlight. Colour 0 is black (transparent in sprites)
// and colour 255 a clean white.
enum class Ramp { grey, blue, red, green, gold, purple, cyan, brown, sunset };

struct RampRange {
    int first;  // palette index of the darkest step
    int count;  // number of steps
};
RampRange RangeOf(Ramp ramp);

const int Black = 0;
const int White = 255;

struct Rgb {
    uint8_t r, g, b;
};
// The shared palette: 256 entries of 8-bit red, green, blue.
const std::vector<Rgb>& Palette();

// Index of the step of a ramp at level t (0 darkest, 1 brightest), clamped.
int Shade(Ramp ramp, double t);
// As Shade, with ordered dithering between neighbouring steps at pixel (x, y): the 4 x 4 pattern
// repeats every 4 pixels, so pictures whose sizes are multiples of 4 still tile.
int ShadeDithered(Ramp ramp, double t, int x, int y);

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // rows from the top, width bytes each

    Canvas(int w, int h, uint8_t fill = 0);
    uint8_t& at(int x, int y) { return pixels[(size_t)y * width + x]; }
    uint8_t get(int x, int y) const { return pixels[(size_t)y * width + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void set(int x, int y, int colour) {
        if (inside(x, y)) at(x, y) = (uint8_t)colour;
    }
    // Wraps coordinates around the edges: for pictures that tile.
    void setWrapped(int x, int y, int colour);
};

// Periodic value noise in 0..1 with smooth interpolation. Cell size in pixels; the lattice
// repeats every periodX x periodY cells, so choose cells that divide the picture's size.
double Noise(double x, double y, int cell, int periodX, int periodY, uint32_t seed);
// Sum of octaves of Noise, each half the cell of the last, normalised to 0..1.
double FractalNoise(double x, double y, int cell, int periodX, int periodY, int octaves,
                    uint32_t seed);

// A small deterministic random source, so every build draws the same pictures.
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t next();
    double unit();  // 0 <= u < 1
    int below(int n);
};

double Clamp(double v, double lo, double hi);
double SmoothStep(double e0, double e1, double x);

// Writes the canvas as a PCX file: version 5, run-length coded, one plane of 8 bits, an even
// number of bytes per line (a pad byte of 0 for odd widths), the shared palette at the end
// after its marker byte 0Ch. Returns false when the file could not be written in full.
bool WritePCX(const std::string& path, const Canvas& canvas);

// Program entry shared by the generators: writes the canvas to the path given as the only
// argument and returns the exit status.
int WriteOrFail(int argc, char** argv, const Canvas& canvas);

}  // namespace art
