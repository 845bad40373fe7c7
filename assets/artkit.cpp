/*
 * Pictures here are grids of palette indices, and colours join them only when a file is written.
 * The palette is computed once from a table of ramps, and the shading functions use the same table
 * to turn a ramp and a brightness into an index, so the two stay in step. Noise hashes lattice
 * corners whose coordinates are wrapped first, which lets textures tile. The PCX writer encodes a
 * canvas line by line in memory, appends the palette and then writes everything at once.
 */
#include "artkit.h"

#include <cmath>
#include <cstdio>

namespace art {

namespace {

struct RampDefinition {
    Ramp ramp;
    RampRange range;
    Rgb base;
};

// The ranges run without gap or overlap from 1 to 254, leaving 0 and 255 for Black and White.
// BuildPalette ignores the base colour of grey and sunset.
const RampDefinition Ramps[] = {
    {Ramp::grey, {1, 31}, {0, 0, 0}},  // its own straight ramp, see BuildPalette
    {Ramp::blue, {32, 32}, {40, 95, 255}},
    {Ramp::red, {64, 32}, {235, 35, 30}},
    {Ramp::green, {96, 32}, {45, 205, 65}},
    {Ramp::gold, {128, 32}, {255, 185, 35}},
    {Ramp::purple, {160, 32}, {175, 60, 235}},
    {Ramp::cyan, {192, 32}, {30, 205, 230}},
    {Ramp::brown, {224, 16}, {175, 105, 55}},
    {Ramp::sunset, {240, 15}, {0, 0, 0}},  // a gradient through several hues
};

uint8_t Byte(double v) {
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    return (uint8_t)std::lround(v);
}

Rgb Mix(Rgb a, Rgb b, double t) {
    return {Byte(a.r + (b.r - a.r) * t), Byte(a.g + (b.g - a.g) * t), Byte(a.b + (b.b - a.b) * t)};
}

std::vector<Rgb> BuildPalette() {
    std::vector<Rgb> palette(256, Rgb{0, 0, 0});
    for (const RampDefinition& d : Ramps) {
        for (int i = 0; i < d.range.count; i++) {
            // Dividing by count - 1 makes the last step land exactly on 1, so a ramp needs at
            // least two steps.
            double t = (double)i / (d.range.count - 1);
            Rgb c;
            if (d.ramp == Ramp::grey) {
                uint8_t v = Byte(14 + t * 236);
                c = {v, v, Byte(v + 6.0 * (1 - t))};
            } else if (d.ramp == Ramp::sunset) {
                const Rgb stops[] = {
                    {45, 12, 70}, {130, 30, 120}, {225, 70, 90}, {250, 135, 45}, {255, 225, 130}};
                double s = t * 4;
                int k = (int)s;
                // At t = 1, s is 4 and k + 1 would run past the five stops; holding k at 3 makes
                // the fraction 1, which yields the last stop.
                if (k > 3) k = 3;
                c = Mix(stops[k], stops[k + 1], s - k);
            } else {
                // Dark to full colour over the first 78%, then toward white for highlights.
                const double knee = 0.78;
                double level = 0.07 + 0.93 * (t < knee ? t / knee : 1.0);
                Rgb full = {Byte(d.base.r * level), Byte(d.base.g * level), Byte(d.base.b * level)};
                // The brightest step goes 85% of the way to white: red {235, 35, 30} ends at {252,
                // 222, 221}.
                double toWhite = t > knee ? (t - knee) / (1 - knee) * 0.85 : 0.0;
                c = Mix(full, Rgb{255, 255, 255}, toWhite);
            }
            palette[d.range.first + i] = c;
        }
    }
    palette[Black] = {0, 0, 0};
    palette[White] = {255, 255, 255};
    return palette;
}

const int Bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    // Unsigned arithmetic lets the products overflow with a defined result, also for negative
    // coordinates.
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

int Wrap(int v, int n) {
    // The remainder takes the sign of v, so -1 % 4 gives -1, which the next line lifts to 3.
    int m = v % n;
    return m < 0 ? m + n : m;
}

}  // namespace

RampRange RangeOf(Ramp ramp) {
    for (const RampDefinition& d : Ramps)
        if (d.ramp == ramp) return d.range;
    return {1, 31};
}

const std::vector<Rgb>& Palette() {
    static const std::vector<Rgb> palette = BuildPalette();
    return palette;
}

int Shade(Ramp ramp, double t) {
    RampRange r = RangeOf(ramp);
    int step = (int)std::lround(Clamp(t, 0, 1) * (r.count - 1));
    return r.first + step;
}

int ShadeDithered(Ramp ramp, double t, int x, int y) {
    RampRange r = RangeOf(ramp);
    double s = Clamp(t, 0, 1) * (r.count - 1);
    int step = (int)std::floor(s);
    double fraction = s - step;
    // Thresholds run from 1/32 to 31/32. Blue at t = 0.5 gives s = 15.5, so the eight cells
    // numbered 0 to 7 move up to index 48 and the other eight stay at 47.
    double threshold = (Bayer4[Wrap(y, 4)][Wrap(x, 4)] + 0.5) / 16.0;
    if (fraction > threshold && step < r.count - 1) step++;
    return r.first + step;
}

Canvas::Canvas(int w, int h, uint8_t fill) : width(w), height(h), pixels((size_t)w * h, fill) {}

void Canvas::setWrapped(int x, int y, int colour) {
    at(Wrap(x, width), Wrap(y, height)) = (uint8_t)colour;
}

double Noise(double x, double y, int cell, int periodX, int periodY, uint32_t seed) {
    double fx = x / cell, fy = y / cell;
    // Floor, unlike a plain cast, rounds negative positions down too, keeping tx and ty within 0
    // to 1.
    int ix = (int)std::floor(fx), iy = (int)std::floor(fy);
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto corner = [&](int cx, int cy) {
        // Wrapping after the + 1 makes the last cell interpolate toward corner 0, which closes the
        // seam.
        return (Hash(Wrap(cx, periodX), Wrap(cy, periodY), seed) & 0xFFFF) / 65535.0;
    };
    double a = corner(ix, iy), b = corner(ix + 1, iy);
    double c = corner(ix, iy + 1), d = corner(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double FractalNoise(double x, double y, int cell, int periodX, int periodY, int octaves,
                    uint32_t seed) {
    double sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves && cell >= 1; o++) {
        sum += weight * Noise(x, y, cell, periodX, periodY, seed + (uint32_t)o * 101u);
        total += weight;
        weight *= 0.5;
        cell /= 2;
        // The period doubles as the cell halves, so their product holds: 40 x 8, 20 x 16 and 10 x
        // 32 all span 320 pixels. An odd cell size would break this.
        periodX *= 2;
        periodY *= 2;
    }
    // Dividing by the weights actually used keeps the range even when the cell size ends the loop
    // early.
    return sum / total;
}

uint32_t Random::next() {
    // Xorshift never leaves a state of zero, which is why the constructor replaces a zero seed.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The upper 24 bits over 2^24 stay below 1, so below(n) cannot return a positive n itself.
double Random::unit() { return (next() >> 8) / 16777216.0; }

int Random::below(int n) { return (int)(unit() * n); }

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

double SmoothStep(double e0, double e1, double x) {
    double t = Clamp((x - e0) / (e1 - e0), 0, 1);
    return t * t * (3 - 2 * t);
}

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = (uint8_t)(value & 0xFF);
    out[at + 1] = (uint8_t)((value >> 8) & 0xFF);
}

// One line, run-length coded on its own: runs never cross into the next line.
void EncodeLine(std::vector<uint8_t>& out, const uint8_t* line, int length) {
    int i = 0;
    while (i < length) {
        uint8_t value = line[i];
        int run = 1;
        while (i + run < length && run < 63 && line[i + run] == value) run++;
        // Bytes from 192 up mark a run count, so even a single 200 must go out as the pair 193,
        // 200. The limit of 63 keeps the count byte within 255.
        if (run > 1 || value >= 192) {
            out.push_back((uint8_t)(192 + run));
            out.push_back(value);
        } else {
            out.push_back(value);
        }
        i += run;
    }
}

}  // namespace

bool WritePCX(const std::string& path, const Canvas& canvas) {
    const int bytesPerLine = canvas.width + (canvas.width & 1);
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version: with a 256-colour palette
    out[2] = 1;   // run-length coded
    out[3] = 8;   // bits per pixel
    Put16(out, 4, 0);
    Put16(out, 6, 0);
    Put16(out, 8, canvas.width - 1);
    Put16(out, 10, canvas.height - 1);
    Put16(out, 12, 72);
    Put16(out, 14, 72);
    out[65] = 1;  // planes
    Put16(out, 66, bytesPerLine);
    Put16(out, 68, 1);  // palette is colour
    // The buffer is reused for every row, but only width bytes are overwritten, so the pad byte
    // stays 0.
    std::vector<uint8_t> line((size_t)bytesPerLine, 0);
    for (int y = 0; y < canvas.height; y++) {
        for (int x = 0; x < canvas.width; x++) line[x] = canvas.get(x, y);
        EncodeLine(out, line.data(), bytesPerLine);
    }
    out.push_back(0x0C);
    for (const Rgb& c : Palette()) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = fwrite(out.data(), 1, out.size(), file) == out.size();
    // Buffered data may reach the disk only on closing, so a failure here counts as a failed
    // write, and the partial file is removed.
    if (fclose(file) != 0) ok = false;
    if (!ok) remove(path.c_str());
    return ok;
}

int WriteOrFail(int argc, char** argv, const Canvas& canvas) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s output.pcx\n", argv[0]);
        return 2;
    }
    if (!WritePCX(argv[1], canvas)) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace art
