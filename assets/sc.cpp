// "sc.pcx": the intro's zoomed and stretched picture, 160 x 100. A sunset over the sea: a
// banded sun sinking behind two ridges of mountains, its light broken up on the water. Large
// shapes and strong colour keep it readable from a point up to three times its size.
#include <algorithm>
#include <cmath>

#include "artkit.h"

using namespace art;

namespace {

const int W = 160, H = 100;
const int Horizon = 64;
const double SunX = 80, SunY = 42, SunR = 22;

// Height of a mountain ridge above the horizon at column x.
double Ridge(int x, double base, double amplitude, int cell, uint32_t seed) {
    double n = FractalNoise(x, 0, cell, 64, 1, 3, seed);
    return base + amplitude * n;
}

int Sky(int x, int y) {
    double t = (double)y / Horizon;
    return ShadeDithered(Ramp::sunset, 0.08 + 0.9 * t * t, x, y);
}

bool InSun(int x, int y) {
    double dx = x - SunX, dy = y - SunY;
    if (dx * dx + dy * dy > (SunR - 0.5) * (SunR - 0.5)) return false;
    // Bands cut across the lower half, widening toward the horizon.
    int band = (int)(y - SunY);
    if (band > 3) {
        int gap = std::min(3, 1 + band / 7);
        if (band % 6 >= 6 - gap) return false;
    }
    return true;
}

Canvas Draw() {
    Canvas c(W, H);
    for (int y = 0; y < Horizon; y++)
        for (int x = 0; x < W; x++) {
            int colour = Sky(x, y);
            if (InSun(x, y)) {
                double t = (y - (SunY - SunR)) / (2 * SunR);
                colour = ShadeDithered(Ramp::gold, 1.0 - 0.35 * t, x, y);
            }
            c.at(x, y) = (uint8_t)colour;
        }
    // Two ridges: the far one pale violet, the near one nearly black.
    for (int x = 0; x < W; x++) {
        double far = Ridge(x, 3, 15, 32, 3);
        double near = Ridge(x, 1, 9, 16, 5);
        for (int y = Horizon - (int)far; y < Horizon; y++) {
            double t = (double)(Horizon - y) / far;
            c.at(x, y) = (uint8_t)ShadeDithered(Ramp::purple, 0.28 - 0.1 * t, x, y);
        }
        for (int y = Horizon - (int)near; y < Horizon; y++)
            c.at(x, y) = (uint8_t)Shade(Ramp::purple, 0.06);
    }
    // The sea mirrors the sky, darker and broken into ripples; the sun's path glitters on it.
    for (int y = Horizon; y < H; y++) {
        double depth = (double)(y - Horizon) / (H - Horizon);
        for (int x = 0; x < W; x++) {
            double ripple = Noise(x * 0.5, y * 3.0, 8, 1000, 1000, 17);
            int mirrorY = Horizon - 1 - (int)((y - Horizon) * 1.6);
            if (mirrorY < 0) mirrorY = 0;
            double t = (double)mirrorY / Horizon;
            int colour =
                ShadeDithered(Ramp::blue, 0.12 + 0.35 * t * t - 0.1 * depth + 0.12 * (ripple - 0.5),
                              x, y);
            double path = std::fabs(x - SunX) / (SunR * (0.5 + 1.2 * depth));
            double streak = Noise(x * 0.3, y * 4.0, 8, 1000, 1000, 23);
            if (path < 1.0 && streak > 0.30 + 0.55 * path) {
                colour = ShadeDithered(Ramp::gold, 0.95 - 0.45 * path - 0.25 * depth, x, y);
            } else if (streak > 0.88 - 0.08 * (1 - depth)) {
                // The sky's glow caught on the crests of the waves.
                colour = Shade(Ramp::sunset, 0.45 - 0.25 * depth);
            }
            c.at(x, y) = (uint8_t)colour;
        }
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) { return WriteOrFail(argc, argv, Draw()); }
