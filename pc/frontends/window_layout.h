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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Two pixels blended byte by byte, (a * (256 - weight) + b * weight + 128) / 256 in each byte,
// weight 0..255: the colour bytes as a GL linear filter blends them, an opaque alpha stays
// opaque, and any order of the colour bytes in a 32-bit pixel gives the same pixels (window
// surfaces differ in it).
inline uint32_t BlendPixel(uint32_t a, uint32_t b, uint32_t weight) {
    if (weight == 0 || a == b) return a;
    const uint32_t keep = 256 - weight;
    // Each 16-bit lane at most 255 * 256 + 128: no carry into the next.
    const uint32_t even = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8;
    const uint32_t odd =
        ((a >> 8 & 0xFF00FFu) * keep + (b >> 8 & 0xFF00FFu) * weight + 0x800080u) >> 8;
    return (even & 0xFF00FFu) | (odd & 0xFF00FFu) << 8;
}

// Two rows of pixels blended as BlendPixel blends them.
inline void BlendRow(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int n) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi16(int16_t(256 - weight));
    const __m128i take = _mm_set1_epi16(int16_t(weight));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= n; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // Each 16-bit lane at most 255 * 256 + 128: no carry into the next.
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), keep),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), take)),
                          half),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), keep),
                                        _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), take)),
                          half),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) out[x] = BlendPixel(a[x], b[x], weight);
}

// The output rows of the sharp scaling that one or more picture rows reach, top to bottom.
struct RowBand {
    int first = 0;
    int end = 0;  // one past the last
};

// Sharp scaling kept from one picture to the next: the taps of both axes, and every picture row
// already scaled across. A picture row that changed is scaled across again, and only the output
// rows it reaches are to be written again; a still row costs nothing.
class SharpScaler {
public:
    // A picture of width x height, prescaled by `factors`, shown out_w x out_h. Every row
    // counts as changed.
    void Configure(int width, int height, Factors factors, int out_w, int out_h) {
        width_ = std::max(width, 0);
        height_ = std::max(height, 0);
        factors_ = Factors{std::max(factors.x, 1), std::max(factors.y, 1)};
        out_w_ = std::max(out_w, 0);
        out_h_ = std::max(out_h, 0);
        if (width_ == 0 || height_ == 0) out_w_ = out_h_ = 0;
        const std::vector<LinearTap> xs = LinearTaps(width_, factors_.x, out_w_);
        x_first_.resize(xs.size());
        x_second_.resize(xs.size());
        x_weight_.resize(xs.size());
        across_blends_ = false;
        for (size_t i = 0; i < xs.size(); ++i) {
            x_first_[i] = xs[i].first;
            x_second_[i] = xs[i].second;
            x_weight_[i] = xs[i].weight;
            across_blends_ = across_blends_ || xs[i].weight != 0;
        }
        ys_ = LinearTaps(height_, factors_.y, out_h_);
        across_.assign(size_t(out_w_) * size_t(height_), 0);
        row_changed_.assign(size_t(height_), 1);
        bands_.clear();
    }

    bool ConfiguredFor(int width, int height, Factors factors, int out_w, int out_h) const {
        return width == width_ && height == height_ && std::max(factors.x, 1) == factors_.x &&
               std::max(factors.y, 1) == factors_.y && out_w == out_w_ && out_h == out_h_;
    }

    void RowChanged(int row) {
        if (row >= 0 && row < height_) row_changed_[size_t(row)] = 1;
    }
    void AllChanged() { row_changed_.assign(size_t(height_), 1); }

    // Scales across the picture rows that changed since the last update (picture: width x
    // height pixels) and returns the bands of output rows they reach. Those rows are then
    // written with WriteRow; any other row may be written too and comes out as before.
    const std::vector<RowBand>& Update(const uint32_t* picture) {
        bands_.clear();
        for (int row = 0; row < height_; ++row) {
            if (row_changed_[size_t(row)]) ScaleAcross(picture, row);
        }
        for (int y = 0; y < out_h_; ++y) {
            const LinearTap& t = ys_[size_t(y)];
            const bool changed =
                row_changed_[size_t(t.first)] || (t.weight != 0 && row_changed_[size_t(t.second)]);
            if (!changed) continue;
            if (!bands_.empty() && bands_.back().end == y) {
                bands_.back().end = y + 1;
            } else {
                bands_.push_back(RowBand{y, y + 1});
            }
        }
        std::fill(row_changed_.begin(), row_changed_.end(), uint8_t(0));
        return bands_;
    }

    // Output row y (0 <= y < out_h), out_w pixels, from the rows scaled across.
    void WriteRow(int y, uint32_t* out) const {
        const LinearTap& t = ys_[size_t(y)];
        const uint32_t* upper = across_.data() + size_t(t.first) * size_t(out_w_);
        if (t.weight == 0) {
            std::copy(upper, upper + out_w_, out);
            return;
        }
        const uint32_t* lower = across_.data() + size_t(t.second) * size_t(out_w_);
        BlendRow(upper, lower, t.weight, out, out_w_);
    }

    int out_w() const { return out_w_; }
    int out_h() const { return out_h_; }

private:
    void ScaleAcross(const uint32_t* picture, int row) {
        const uint32_t* src = picture + size_t(row) * size_t(width_);
        uint32_t* dst = across_.data() + size_t(row) * size_t(out_w_);
        if (!across_blends_) {
            for (int x = 0; x < out_w_; ++x) dst[x] = src[x_first_[size_t(x)]];
            return;
        }
        for (int x = 0; x < out_w_; ++x) {
            const size_t i = size_t(x);
            dst[x] = BlendPixel(src[x_first_[i]], src[x_second_[i]], x_weight_[i]);
        }
    }

    int width_ = 0;
    int height_ = 0;
    Factors factors_;
    int out_w_ = 0;
    int out_h_ = 0;
    std::vector<int> x_first_;
    std::vector<int> x_second_;
    std::vector<uint32_t> x_weight_;
    bool across_blends_ = false;  // some output column blends two picture columns
    std::vector<LinearTap> ys_;
    std::vector<uint32_t> across_;      // every picture row scaled across, out_w pixels each
    std::vector<uint8_t> row_changed_;  // per picture row, since the last update
    std::vector<RowBand> bands_;
};

// The whole picture scaled at once.
inline void ScaleSharp(const uint32_t* picture, int width, int height, Factors factors,
                       uint32_t* out, int out_stride, int out_w, int out_h) {
    if (width <= 0 || height <= 0 || out_w <= 0 || out_h <= 0) return;
    SharpScaler scaler;
    scaler.Configure(width, height, factors, out_w, out_h);
    scaler.Update(picture);
    for (int y = 0; y < out_h; ++y) scaler.WriteRow(y, out + size_t(y) * size_t(out_stride));
}

}  // namespace pc::window
