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
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            double blue = Cloud(x, y, 11);
            double violet = Cloud(x, y, 57);
            double wisp = FractalNoise(x, y, 20, W / 20, H / 20, 3, 91);
            // Deep blue haze everywhere, brighter lanes where the noise peaks.
            double b = 0.06 + 0.55 * SmoothStep(0.35, 0.85, blue) + 0.12 * wisp;
            double v = SmoothStep(0.50, 0.85, violet) * (0.35 + 0.65 * wisp);
            int colour;
            if (v * 0.9 > b * 0.6)
                colour = ShadeDithered(Ramp::purple, 0.10 + 0.55 * v, x, y);
            else
                colour = ShadeDithered(Ramp::blue, b * 0.62, x, y);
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

int main(int argc, char** argv) {
    return WriteOrFail(argc, argv, Draw());
}
