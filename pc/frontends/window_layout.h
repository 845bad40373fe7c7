// Where the window frontend puts the card's picture: the window size it opens at, the
// rectangle the picture fills, and the scale factors. Plain arithmetic, no SDL, so it can be
// checked on its own.
//
// A VGA monitor shows every mode across the same 4:3 tube: 320x200 and 640x400 have pixels 1.2
// times as tall as wide, 640x480 square ones. With aspect correction off, pixels are square.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace pc::window {

enum class Scaling {
    sharp,    // nearest-neighbour to an integer multiple, then smoothly to the window size
    integer,  // integer multiples only, centred, black around
};
enum class Aspect { four_by_three, none };

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

struct Factors {
    int x = 1;
    int y = 1;
};

inline bool ParseScaling(const std::string& text, Scaling* scaling) {
    if (text.empty() || text == "sharp") *scaling = Scaling::sharp;
    else if (text == "integer") *scaling = Scaling::integer;
    else return false;
    return true;
}

inline bool ParseAspect(const std::string& text, Aspect* aspect) {
    if (text.empty() || text == "4:3") *aspect = Aspect::four_by_three;
    else if (text == "none") *aspect = Aspect::none;
    else return false;
    return true;
}

// How many times taller than wide one pixel of a width x height picture is shown.
inline double PixelAspect(int width, int height, Aspect aspect) {
    if (aspect == Aspect::none || width <= 0 || height <= 0) return 1.0;
    return (double(width) * 3.0) / (double(height) * 4.0);
}

// The window opens at the largest whole multiple of 320x240 (320x200 without aspect
// correction) that fits in nine tenths of the usable desktop, at least once.
inline Factors InitialWindowSize(int desktop_w, int desktop_h, Aspect aspect, int* window_w,
                                 int* window_h) {
    const int base_w = 320, base_h = aspect == Aspect::none ? 200 : 240;
    int k = std::min(desktop_w * 9 / 10 / base_w, desktop_h * 9 / 10 / base_h);
    k = std::max(k, 1);
    *window_w = base_w * k;
    *window_h = base_h * k;
    return Factors{k, k};
}

// The largest rectangle of the picture's shape (as the monitor shows it) inside the output,
// centred.
inline Rect FitRect(int width, int height, Aspect aspect, int out_w, int out_h) {
    Rect r;
    if (width <= 0 || height <= 0 || out_w <= 0 || out_h <= 0) return r;
    const double shown_w = double(width),
                 shown_h = double(height) * PixelAspect(width, height, aspect);
    if (double(out_w) * shown_h > double(out_h) * shown_w) {  // output wider than the picture
        r.h = out_h;
        r.w = std::max(1, int(std::lround(double(out_h) * shown_w / shown_h)));
    } else {
        r.w = out_w;
        r.h = std::max(1, int(std::lround(double(out_w) * shown_h / shown_w)));
    }
    r.w = std::min(r.w, out_w);
    r.h = std::min(r.h, out_h);
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

// Integer scaling: whole factors for each axis. Without aspect correction both are equal; with
// it the pair comes as close to the pixel aspect as whole numbers allow (within a fifth: 1x1
// stands for 1.2 when nothing better fits), and the largest such picture wins. Returns false
// when not even 1x1 fits.
inline bool IntegerFactors(int width, int height, Aspect aspect, int out_w, int out_h,
                           Factors* factors) {
    if (width <= 0 || height <= 0) return false;
    const int max_x = out_w / width, max_y = out_h / height;
    if (max_x < 1 || max_y < 1) return false;
    const double target = PixelAspect(width, height, aspect);
    const double tolerance = aspect == Aspect::none ? 0.0 : 0.2;
    bool found = false;
    int64_t best_area = 0;
    double best_error = 0.0;
    for (int kx = 1; kx <= max_x; ++kx) {
        int ky = std::clamp(int(std::lround(kx * target)), 1, max_y);
        double error = std::fabs(double(ky) / double(kx) - target) / target;
        if (error > tolerance + 1e-9) continue;
        int64_t area = int64_t(kx) * ky;
        if (!found || area > best_area || (area == best_area && error < best_error)) {
            found = true;
            best_area = area;
            best_error = error;
            *factors = Factors{kx, ky};
        }
    }
    return found;
}

// Sharp scaling: the nearest-neighbour prescale is the smallest whole multiple that covers the
// target rectangle on each axis, so the smooth pass only ever shrinks and blurs at most one
// output pixel at each source pixel edge. Bounded by the largest texture the renderer takes.
inline Factors PrescaleFactors(int width, int height, const Rect& target, int max_texture) {
    Factors f;
    if (width <= 0 || height <= 0) return f;
    f.x = std::max(1, (target.w + width - 1) / width);
    f.y = std::max(1, (target.h + height - 1) / height);
    if (max_texture > 0) {
        f.x = std::max(1, std::min(f.x, max_texture / width));
        f.y = std::max(1, std::min(f.y, max_texture / height));
    }
    return f;
}

// Where the picture goes in the output for the chosen scaling.
inline Rect PictureRect(int width, int height, Scaling scaling, Aspect aspect, int out_w,
                        int out_h) {
    if (scaling == Scaling::integer) {
        Factors f;
        if (IntegerFactors(width, height, aspect, out_w, out_h, &f)) {
            Rect r;
            r.w = width * f.x;
            r.h = height * f.y;
            r.x = (out_w - r.w) / 2;
            r.y = (out_h - r.h) / 2;
            return r;
        }
        // Smaller than the picture itself: shrink it as sharp scaling would.
    }
    return FitRect(width, height, aspect, out_w, out_h);
}

// Sharp scaling in one pass on the processor: the picture (0xAARRGGBB, width x height) enlarged
// by whole factors with nearest-neighbour (the prescale), then sampled as a GL linear filter
// samples a texture clamped at its edges, at the centre of each of the out_w x out_h output
// pixels: per axis, the prescaled coordinate u = (x + 1/2) * prescaled / out - 1/2 blends the
// two texels around it by its fraction, in steps of 1/256. With whole factors that give the
// output size exactly, every output pixel is its card pixel's colour.
struct LinearTap {
    int first = 0;  // the source pixel (of the picture itself) of the texel below u
    int second = 0;
    uint32_t weight = 0;  // of the second, 0..255
};
inline std::vector<LinearTap> LinearTaps(int size, int factor, int out) {
    std::vector<LinearTap> taps(size_t(std::max(out, 0)));
    const int64_t prescaled = int64_t(size) * factor, den = 2 * int64_t(out);
    for (int i = 0; i < out; ++i) {
        int64_t num = (2 * int64_t(i) + 1) * prescaled - out;  // u = num / den
        LinearTap& t = taps[size_t(i)];
        if (num <= 0) {
            t.first = t.second = 0;
            continue;
        }
        int64_t texel = num / den;
        int64_t next = std::min(texel + 1, prescaled - 1);
        t.first = int(texel / factor);
        t.second = int(next / factor);
        t.weight = t.first == t.second ? 0 : uint32_t((num % den) * 256 / den);
        if (t.weight == 0) t.second = t.first;
    }
    return taps;
}

inline uint32_t BlendArgb(uint32_t a, uint32_t b, uint32_t weight) {
    if (weight == 0 || a == b) return a;
    uint32_t keep = 256 - weight;
    uint32_t rb = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8;
    uint32_t g = ((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight + 0x008000u) >> 8;
    return 0xFF000000u | (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

inline void ScaleSharp(const uint32_t* picture, int width, int height, Factors factors,
                       uint32_t* out, int out_stride, int out_w, int out_h) {
    if (width <= 0 || height <= 0 || out_w <= 0 || out_h <= 0) return;
    const std::vector<LinearTap> xs = LinearTaps(width, std::max(factors.x, 1), out_w);
    const std::vector<LinearTap> ys = LinearTaps(height, std::max(factors.y, 1), out_h);
    // Picture rows scaled across, the two most recent kept: output rows share them.
    std::vector<uint32_t> across[2] = {std::vector<uint32_t>(size_t(out_w)),
                                       std::vector<uint32_t>(size_t(out_w))};
    int across_row[2] = {-1, -1};
    auto row_across = [&](int row) -> const uint32_t* {
        for (int k = 0; k < 2; ++k) {
            if (across_row[k] == row) return across[k].data();
        }
        int k = across_row[0] < across_row[1] ? 0 : 1;  // rows only move down: drop the upper
        const uint32_t* src = picture + size_t(row) * size_t(width);
        uint32_t* dst = across[k].data();
        for (int x = 0; x < out_w; ++x) {
            const LinearTap& t = xs[size_t(x)];
            dst[x] = BlendArgb(src[t.first], src[t.second], t.weight);
        }
        across_row[k] = row;
        return dst;
    };
    for (int y = 0; y < out_h; ++y) {
        const LinearTap& t = ys[size_t(y)];
        uint32_t* dst = out + size_t(y) * size_t(out_stride);
        const uint32_t* upper = row_across(t.first);
        if (t.weight == 0) {
            std::copy(upper, upper + out_w, dst);
            continue;
        }
        const uint32_t* lower = row_across(t.second);
        upper = row_across(t.first);  // still kept: the two rows are the two most recent
        for (int x = 0; x < out_w; ++x) dst[x] = BlendArgb(upper[x], lower[x], t.weight);
    }
}

}  // namespace pc::window
