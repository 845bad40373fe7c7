// The intro demo's sliding sprite (made into "test.spr"): a small saucer with a glass dome and
// a ring of lights, 48 x 28, colour 0 around it transparent.
#include <cmath>

#include "artkit.h"

using namespace art;

namespace {

Canvas Draw() {
    const int W = 48, H = 28;
    Canvas c(W, H);
    const double cx = 23.5;
    // The hull: a flat ellipse, lit from above, brightest along its upper rim.
    const double hullY = 17.0, hullRx = 23.5, hullRy = 7.0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            double dx = (x - cx) / hullRx, dy = (y - hullY) / hullRy;
            double d2 = dx * dx + dy * dy;
            if (d2 > 1.0) continue;
            double level;
            if (dy < 0) level = 0.55 + 0.4 * (1 - std::fabs(dx)) - 0.15 * d2;
            else level = 0.42 - 0.25 * dy - 0.1 * std::fabs(dx);
            if (d2 > 0.82) level -= 0.15;
            c.at(x, y) = (uint8_t)ShadeDithered(Ramp::grey, level, x, y);
        }
    }
    // The seam between the upper and lower hull.
    for (int x = 2; x < W - 2; x++) {
        double dx = (x - cx) / hullRx;
        if (dx * dx < 0.97) c.set(x, (int)hullY + 1, Shade(Ramp::grey, 0.18));
    }
    // The dome: cyan glass with a bright reflection at its upper left.
    const double domeY = 11.5, domeR = 9.5;
    for (int y = 0; y <= (int)hullY - 3; y++) {
        for (int x = 0; x < W; x++) {
            double dx = (x - cx) / domeR, dy = (y - domeY) / domeR;
            double d2 = dx * dx + dy * dy;
            if (d2 > 1.0 || y > domeY + 3) continue;
            double level = 0.35 + 0.45 * (1 - d2) - 0.2 * dy;
            double sx = dx + 0.4, sy = dy + 0.45;
            if (sx * sx + sy * sy < 0.06) level = 1.0;
            c.at(x, y) = (uint8_t)ShadeDithered(Ramp::cyan, level, x, y);
        }
    }
    // Lights along the rim, alternating gold and red.
    for (int k = 0; k < 7; k++) {
        int x = 5 + k * 6 + 1;
        int colour = (k % 2) ? Shade(Ramp::red, 0.85) : Shade(Ramp::gold, 0.9);
        c.set(x, (int)hullY + 3, colour);
        c.set(x + 1, (int)hullY + 3, colour);
    }
    // A beam of landing light below.
    for (int y = (int)(hullY + hullRy) + 1; y < H; y++) {
        int half = 2 + (y - (int)(hullY + hullRy));
        for (int x = (int)cx - half; x <= (int)cx + 1 + half; x++)
            if (((x + y) & 1) == 0) c.set(x, y, Shade(Ramp::gold, 0.55));
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) { return WriteOrFail(argc, argv, Draw()); }
