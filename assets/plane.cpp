// "plane.pcx": the 128 x 128 texture of the intro's floor and ceiling. A checkerboard of
// terracotta and slate tiles, 32 pixels each, with dark mortar lines and bevelled edges, so
// the perspective shows in the shrinking tiles. The pattern wraps at 128 both ways.
#include <cmath>

#include "artkit.h"

using namespace art;

namespace {

const int S = 128, Tile = 32;

Canvas Draw() {
    Canvas c(S, S);
    for (int y = 0; y < S; y++) {
        for (int x = 0; x < S; x++) {
            int tx = x % Tile, ty = y % Tile;
            bool slate = ((x / Tile) + (y / Tile)) % 2 == 1;
            // Mortar: the first and last pixel of every tile, two pixels between tiles.
            if (tx == 0 || ty == 0 || tx == Tile - 1 || ty == Tile - 1) {
                c.at(x, y) = (uint8_t)Shade(Ramp::grey, 0.04);
                continue;
            }
            double grain = FractalNoise(x, y, 16, S / 16, S / 16, 3, slate ? 7 : 13);
            double level = slate ? 0.20 + 0.22 * grain : 0.40 + 0.25 * grain;
            // Bevel: the top and left rows catch light, the bottom and right fall in shadow.
            if (tx <= 2 || ty <= 2) level += 0.18;
            else if (tx >= Tile - 3 || ty >= Tile - 3) level -= 0.16;
            c.at(x, y) = (uint8_t)ShadeDithered(slate ? Ramp::blue : Ramp::brown, level, x, y);
        }
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) { return WriteOrFail(argc, argv, Draw()); }
