// "tm.pcx": the 64 x 64 texture of the intro's spinning squares. A red arrow pointing up on a
// blue field inside a gold frame, with a gold dot in the upper-left corner: every quarter turn
// of the texture looks different, so the rotation is plain to see.
#include <cmath>

#include "artkit.h"

using namespace art;

namespace {

const int S = 64;

bool InArrow(int x, int y) {
    // Head: a triangle from the tip (31.5, 9) to the base line y = 31, 21 pixels each side.
    if (y >= 9 && y <= 31) {
        double half = (y - 9) * (21.0 / 22.0);
        return std::fabs(x - 31.5) <= half + 0.5;
    }
    // Shaft.
    return y > 31 && y <= 54 && x >= 24 && x <= 39;
}

// Distance in pixels (up to 4) from (x, y) to the nearest pixel outside the arrow.
double Depth(int x, int y) {
    if (!InArrow(x, y)) return 0;
    double best = 4;
    for (int dy = -4; dy <= 4; dy++)
        for (int dx = -4; dx <= 4; dx++)
            if (!InArrow(x + dx, y + dy)) best = std::fmin(best, std::sqrt(dx * dx + dy * dy));
    return best;
}

Canvas Draw() {
    Canvas c(S, S);
    for (int y = 0; y < S; y++) {
        for (int x = 0; x < S; x++) {
            int edge = std::min(std::min(x, y), std::min(S - 1 - x, S - 1 - y));
            int colour;
            if (edge < 5) {
                // Bevelled frame: lit on the top and left, shaded on the bottom and right.
                bool lit = (x <= y) ? (x < S - 1 - y) : (y < S - 1 - x);
                double level = lit ? 0.85 - edge * 0.06 : 0.35 + edge * 0.05;
                if (edge == 4) level = 0.2;
                colour = Shade(Ramp::gold, level);
            } else {
                double dx = (x - 31.5) / 32, dy = (y - 31.5) / 32;
                double glow = 1 - std::sqrt(dx * dx + dy * dy);
                colour = ShadeDithered(Ramp::blue, 0.18 + 0.4 * glow, x, y);
            }
            double h = Depth(x, y);
            if (h > 0) {
                // Emboss: the slope toward the light brightens, away from it darkens.
                double slope = Depth(x - 1, y - 1) - Depth(x + 1, y + 1);
                double level = 0.44 + 0.07 * h - 0.12 * slope;
                colour = ShadeDithered(Ramp::red, level, x, y);
            } else if (InArrow(x - 2, y - 2) && edge >= 5) {
                colour = Shade(Ramp::blue, 0.06);  // the arrow's shadow on the field
            }
            c.at(x, y) = (uint8_t)colour;
        }
    }
    // Corner marker: a gold stud in the upper-left of the field.
    for (int y = 7; y <= 12; y++)
        for (int x = 7; x <= 12; x++) {
            double dx = x - 9.5, dy = y - 9.5;
            if (dx * dx + dy * dy <= 7.5)
                c.at(x, y) = (uint8_t)Shade(Ramp::gold, 0.95 - 0.08 * (dx + dy));
        }
    return c;
}

}  // namespace

int main(int argc, char** argv) { return WriteOrFail(argc, argv, Draw()); }
