// The scroll demo's sprite (made into "32.spr"): a glossy red ball lit from the upper left,
// 61 x 61 so that the demo's 63 x 63 grab area holds all of it. Colour 0 around it is
// transparent.
#include <cmath>

#include "artkit.h"

using namespace art;

namespace {

Canvas Draw() {
    const int size = 61;
    const double centre = 30.0, radius = 30.4;
    Canvas c(size, size);
    // Light from the upper left and in front; the viewer looks along +z.
    double lx = -0.45, ly = -0.6, lz = 0.66;
    double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    lx /= ll, ly /= ll, lz /= ll;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            double nx = (x - centre) / radius, ny = (y - centre) / radius;
            double d2 = nx * nx + ny * ny;
            if (d2 > 1.0) continue;
            double nz = std::sqrt(1.0 - d2);
            double diffuse = std::fmax(0.0, nx * lx + ny * ly + nz * lz);
            // Reflection of the light about the normal, against the view direction.
            double rz = 2 * (nx * lx + ny * ly + nz * lz) * nz - lz;
            double specular = std::pow(std::fmax(0.0, rz), 14);
            // Light bounced up from below keeps the shadow side from going flat black.
            double bounce = 0.12 * std::fmax(0.0, ny) * nz;
            double level = 0.08 + 0.62 * diffuse + bounce + 0.55 * specular;
            if (d2 > 0.90) level *= 0.75;  // a darker rim reads as the ball's edge
            c.at(x, y) = (uint8_t)ShadeDithered(Ramp::red, level, x, y);
        }
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) { return WriteOrFail(argc, argv, Draw()); }
