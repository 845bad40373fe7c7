// "backt.pcx": the 320 x 200 background of both demos, a starfield over blue and violet
// nebulae. Every feature wraps at the picture's edges, so copies placed side by side or one
// above the other meet without a seam. Its palette is the shared one that serves every picture.
#include <cmath>

#include "artkit.h"

using namespace art;

namespace {

const int W = 320, H = 200;

// Noise cells of 40 pixels divide both 320 and 200, so the lattice repeats with the picture.
double Cloud(int x, int y, uint32_t seed) {
    return FractalNoise(x, y, 40, W / 40, H / 40, 4, seed);
}

void DrawStar(Canvas& c, int x, int y, int size, Ramp tint) {
    int core = size >= 2 ? White : Shade(Ramp::grey, 0.75);
    c.setWrapped(x, y, core);
    if (size >= 2) {
        int glow = Shade(tint, 0.8);
        c.setWrapped(x - 1, y, glow);
        c.setWrapped(x + 1, y, glow);
        c.setWrapped(x, y - 1, glow);
        c.setWrapped(x, y + 1, glow);
    }
    if (size >= 3) {
        int ray = Shade(tint, 0.55);
        for (int d = 2; d <= 4; d++) {
            int colour = d == 4 ? Shade(tint, 0.35) : ray;
            c.setWrapped(x - d, y, colour);
            c.setWrapped(x + d, y, colour);
            c.setWrapped(x, y - d, colour);
            c.setWrapped(x, y + d, colour);
        }
    }
}

Canvas Draw() {
    Canvas c(W, H);
    // Bayer thresholds decide between two ramps where clouds overlap, so their borders blend
    // instead of breaking off; the 4 x 4 pattern divides 320 and 200 and so tiles too.
    const int order[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            double blue = Cloud(x, y, 11);
            double violet = Cloud(x, y, 57);
            double wisp = FractalNoise(x, y, 20, W / 20, H / 20, 3, 91);
            double threshold = (order[y % 4][x % 4] + 0.5) / 16.0;
            // Deep blue haze everywhere, brighter lanes where the noise peaks.
            double b = 0.04 + 0.46 * SmoothStep(0.30, 0.88, blue) + 0.10 * wisp;
            // Violet clouds, brightest in their filaments. At their borders they take the
            // haze's brightness, so only the hue changes where the two ramps are dithered.
            double w = SmoothStep(0.46, 0.80, violet);
            double peak =
                0.16 + 0.40 * SmoothStep(0.25, 0.85, wisp) * SmoothStep(0.55, 0.9, violet);
            double v = b * (1 - w) + std::fmax(b, peak) * w;
            int colour = (w > threshold) ? ShadeDithered(Ramp::purple, v, x, y)
                                         : ShadeDithered(Ramp::blue, b, x, y);
            c.at(x, y) = (uint8_t)colour;
        }
    }
    Random random(20261223);
    const Ramp tints[] = {Ramp::blue, Ramp::cyan, Ramp::gold, Ramp::purple};
    for (int i = 0; i < 260; i++) {
        int x = random.below(W), y = random.below(H);
        double kind = random.unit();
        int size = kind < 0.86 ? 1 : (kind < 0.97 ? 2 : 3);
        if (size == 1) {
            // Faint stars take a grey of their own brightness.
            c.setWrapped(x, y, Shade(Ramp::grey, 0.35 + 0.5 * random.unit()));
        } else {
            DrawStar(c, x, y, size, tints[random.below(4)]);
        }
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) { return WriteOrFail(argc, argv, Draw()); }
