// pcxconv's colour matching: a true-colour picture to the game's palette, with or without
// dithering, and the test that keeps an indexed picture's indices.
#include <algorithm>
#include <unordered_map>

#include "pcxconv.h"

namespace pcxconv {
namespace {

int64_t Distance(int r, int g, int b, Rgb c) {
    const int64_t dr = r - c.r, dg = g - c.g, db = b - c.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

class Matcher {
public:
    Matcher(const Palette& palette, int first) : palette_(palette), first_(first) {}

    // The nearest of entries first to count - 1; ties go to the lower index.
    uint8_t Nearest(int r, int g, int b) {
        const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        auto found = cache_.find(key);
        if (found != cache_.end()) return found->second;
        int best = first_;
        int64_t bestDistance = INT64_MAX;
        for (int i = first_; i < palette_.count; ++i) {
            const int64_t d = Distance(r, g, b, palette_.colours[i]);
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        if (Distance(r, g, b, palette_.colours[0]) < bestDistance) ++closerToZero_;
        cache_.emplace(key, uint8_t(best));
        return uint8_t(best);
    }

    // Distinct colours whose nearest entry would have been 0, had 0 not been kept out.
    int CloserToZero() const { return closerToZero_; }

private:
    const Palette& palette_;
    int first_ = 1;
    std::unordered_map<uint32_t, uint8_t> cache_;
    int closerToZero_ = 0;
};

int Clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5); }

}  // namespace

std::vector<uint8_t> MatchColours(const Image& image, const Palette& palette, Dither dither,
                                  int* closerToZero, int firstEntry) {
    static const int Bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    constexpr double OrderedSpread = 32.0;  // the threshold moves each channel by -16 to +16
    Matcher matcher(palette, firstEntry);
    const int32_t w = image.width, h = image.height;
    std::vector<uint8_t> out(size_t(w) * h, 0);
    // Floyd-Steinberg errors of this line and the next, per channel, with a column either side.
    std::vector<double> here(size_t(w + 2) * 3, 0.0), below(size_t(w + 2) * 3, 0.0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = &image.rgba[(size_t(y) * w + x) * 4];
            if (p[3] == 0) continue;  // fully transparent: index 0, and no error to spread
            double c[3] = {double(p[0]), double(p[1]), double(p[2])};
            if (dither == Dither::ordered) {
                const double offset = ((Bayer[y % 8][x % 8] + 0.5) / 64.0 - 0.5) * OrderedSpread;
                for (double& v : c) v += offset;
            } else if (dither == Dither::diffusion) {
                for (int k = 0; k < 3; ++k) c[k] += here[size_t(x + 1) * 3 + k];
            }
            const uint8_t index = matcher.Nearest(Clamp255(c[0]), Clamp255(c[1]), Clamp255(c[2]));
            out[size_t(y) * w + x] = index;
            if (dither == Dither::diffusion) {
                const Rgb got = palette.colours[index];
                const double error[3] = {c[0] - got.r, c[1] - got.g, c[2] - got.b};
                for (int k = 0; k < 3; ++k) {
                    here[size_t(x + 2) * 3 + k] += error[k] * 7 / 16;
                    below[size_t(x) * 3 + k] += error[k] * 3 / 16;
                    below[size_t(x + 1) * 3 + k] += error[k] * 5 / 16;
                    below[size_t(x + 2) * 3 + k] += error[k] * 1 / 16;
                }
            }
        }
        here.swap(below);
        std::fill(below.begin(), below.end(), 0.0);
    }
    *closerToZero = matcher.CloserToZero();
    return out;
}

// The indexed PNG's indices stand as they are when every index an opaque pixel uses has the
// same colour in the target palette. Otherwise *differing is the first index that does not.
bool IndicesFit(const Image& image, const Palette& palette, int* differing) {
    bool used[256] = {};
    for (size_t i = 0; i < image.indices.size(); ++i)
        if (image.rgba[i * 4 + 3] != 0) used[image.indices[i]] = true;
    for (int i = 0; i < 256; ++i) {
        if (!used[i]) continue;
        if (i >= palette.count || !(image.palette.colours[i] == palette.colours[i])) {
            *differing = i;
            return false;
        }
    }
    return true;
}

}  // namespace pcxconv
