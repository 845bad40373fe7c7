// Zoomed and stretched sprites, and the perspective floor and ceiling.
//
// The four scaled blits sample nearest-neighbour with 9-bit fixed-point accumulators: target
// pixel c of a row reads source column (c x step) >> 9, so a clipped draw samples exactly the
// pixels the unclipped one would. Sizes and steps are formed in double precision and truncated
// toward zero; per pixel there is only an add, a shift and a load.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "slots.h"
#include "zentar.h"

static constexpr int64_t Int32Min = -2147483647LL - 1;
static constexpr int64_t Int32Max = 2147483647LL;

static bool FitsInt32(int64_t value) { return value >= Int32Min && value <= Int32Max; }

// Truncates toward zero; false when the value is not a number or lies beyond 32 bits.
static bool TruncateDouble(double value, int32_t* result) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    *result = static_cast<int32_t>(value);
    return true;
}

// A slot the scaled blits can read: in range, loaded, holding plain rows of at least one pixel.
static bool ScalableSlot(int32_t slot) {
    if (!SpriteSlotInRange(slot)) return false;
    if (LibraryState.SpriteLoaded[slot] != 1 || LibraryState.SpriteRunCoded[slot] != 0)
        return false;
    if (LibraryState.SpriteData[slot] == nullptr) return false;
    return LibraryState.SpriteSize[slot].Width >= 1 && LibraryState.SpriteSize[slot].Height >= 1;
}

// The target rectangle and both steps must keep every coordinate and accumulator in 32 bits.
static bool BlitFits(int32_t left, int32_t top, int32_t tw, int32_t th, int32_t hs, int32_t vs) {
    if (hs < 0 || vs < 0) return false;
    if (!FitsInt32(int64_t(left) + tw) || !FitsInt32(int64_t(top) + th)) return false;
    if (tw > 0 && int64_t(tw - 1) * hs > Int32Max) return false;
    if (th > 0 && int64_t(th - 1) * vs > Int32Max) return false;
    return true;
}

// count target pixels from out, pixel k sampling row[(uacc + k x step) >> 9]. On little-endian
// machines eight samples are gathered into one word and stored at once.
static void ScaleRow(uint8_t* out, const uint8_t* row, uint32_t uacc, uint32_t step, size_t count) {
    size_t k = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The samples are combined as a tree, not one after the other, so that no chain of eight
    // dependent operations stands between two stores.
    const uint32_t s1 = step, s2 = 2 * step, s3 = 3 * step, s4 = 4 * step;
    for (; k + 8 <= count; k += 8, uacc += 8 * step) {
        const uint32_t u = uacc + s4;
        const uint32_t low =
            (uint32_t(row[uacc >> 9]) | uint32_t(row[(uacc + s1) >> 9]) << 8) |
            (uint32_t(row[(uacc + s2) >> 9]) << 16 | uint32_t(row[(uacc + s3) >> 9]) << 24);
        const uint32_t high =
            (uint32_t(row[u >> 9]) | uint32_t(row[(u + s1) >> 9]) << 8) |
            (uint32_t(row[(u + s2) >> 9]) << 16 | uint32_t(row[(u + s3) >> 9]) << 24);
        memcpy(out + k, &low, 4);
        memcpy(out + k + 4, &high, 4);
    }
#endif
    for (; k < count; ++k, uacc += step) out[k] = row[uacc >> 9];
}

// The shared scaled blit. Returns 1 when the target lies wholly outside the clip rectangle.
static uint8_t ScaledBlit(int32_t slot, int32_t left, int32_t top, int32_t tw, int32_t th,
                          int32_t hs, int32_t vs, bool transparent) {
    const uint8_t clip = ClipTest(left, top, tw, th);
    if (clip == 0) return 1;

    int32_t cut_left = 0, cut_right = 0, cut_top = 0, cut_bottom = 0;
    if (clip == 2) {
        cut_left = LibraryState.ClipRect.CutLeft;
        cut_right = LibraryState.ClipRect.CutRight;
        cut_top = LibraryState.ClipRect.CutTop;
        cut_bottom = LibraryState.ClipRect.CutBottom;
    }

    const uint8_t* source = LibraryState.SpriteData[slot];
    if (source == nullptr) return 1;  // ScalableSlot has seen to it; said here for the analyzer
    const ptrdiff_t source_width = LibraryState.SpriteSize[slot].Width;
    const ptrdiff_t stride = LibraryState.ScreenWidth;
    const int32_t first_column = cut_left;
    const int32_t end_column = tw - cut_right;
    const int32_t end_row = th - cut_bottom;
    if (first_column >= end_column) return 0;

    // Rows above the cut are visited by the accumulator only: row r samples (r x vs) >> 9.
    // Unsigned accumulators: they stay below 2^31 while drawing and may only wrap past the end.
    uint32_t vacc = uint32_t(cut_top) * uint32_t(vs);
    const size_t count = size_t(end_column - first_column);
    // An opaque target row that samples the same source row as the row above it is the same
    // bytes: it is copied from there instead of sampled again (while rows do not overlap).
    const uint8_t* scaled_row = nullptr;
    const uint8_t* scaled_out = nullptr;
    const bool reuse = count <= size_t(stride);
    for (int32_t r = cut_top; r < end_row; ++r, vacc += uint32_t(vs)) {
        const uint8_t* row = source + ptrdiff_t(vacc >> 9) * source_width;
        uint8_t* out = LibraryState.VirtualScreen + (ptrdiff_t(top) + r) * stride + left;
        uint32_t uacc = uint32_t(first_column) * uint32_t(hs);
        if (!transparent) {
            if (row == scaled_row && reuse) {
                memcpy(out + first_column, scaled_out + first_column, count);
            } else {
                ScaleRow(out + first_column, row, uacc, uint32_t(hs), count);
                scaled_row = row;
                scaled_out = out;
            }
        } else {
            for (int32_t c = first_column; c < end_column; ++c, uacc += uint32_t(hs)) {
                const uint8_t pixel = row[uacc >> 9];
                if (pixel != 0) out[c] = pixel;
            }
        }
    }
    return 0;
}

// Zoom about a centre point: one step, 512 / factor, serves both axes.
static uint8_t Zoom(int32_t slot, int32_t centre_x, int32_t centre_y, float factor,
                    bool transparent) {
    if (!ScalableSlot(slot) || !(factor > 0.0f)) return 1;
    const double f = factor;
    int32_t tw = 0, th = 0, step = 0;
    if (!TruncateDouble(double(LibraryState.SpriteSize[slot].Width) * f, &tw)) return 1;
    if (!TruncateDouble(double(LibraryState.SpriteSize[slot].Height) * f, &th)) return 1;
    if (!TruncateDouble((1.0 / f) * 512.0, &step)) return 1;
    const int64_t left = int64_t(centre_x) - (tw >> 1);
    const int64_t top = int64_t(centre_y) - (th >> 1);
    if (!FitsInt32(left) || !FitsInt32(top)) return 1;
    if (!BlitFits(int32_t(left), int32_t(top), tw, th, step, step)) return 1;
    return ScaledBlit(slot, int32_t(left), int32_t(top), tw, th, step, step, transparent);
}

// Stretch to a given size: each step is (source size / target size) x 512.
static uint8_t Stretch(int32_t slot, int32_t x, int32_t y, int32_t tw, int32_t th,
                       bool transparent) {
    if (!ScalableSlot(slot) || tw <= 0 || th <= 0) return 1;
    int32_t hs = 0, vs = 0;
    if (!TruncateDouble((double(LibraryState.SpriteSize[slot].Width) / double(tw)) * 512.0, &hs))
        return 1;
    if (!TruncateDouble((double(LibraryState.SpriteSize[slot].Height) / double(th)) * 512.0, &vs))
        return 1;
    if (!BlitFits(x, y, tw, th, hs, vs)) return 1;
    return ScaledBlit(slot, x, y, tw, th, hs, vs, transparent);
}

// The planes are laid out for a 320 x 200 screen; any other leaves them nothing to draw into.
static bool PlaneScreen() {
    return LibraryState.VirtualScreen != nullptr && LibraryState.ScreenWidth == 320 &&
           int64_t(LibraryState.ScreenWidth) * LibraryState.ScreenHeight >= 64000;
}

// Row i of a plane: the line at depth d = height x 256 / (i + 1) half-texels. All arithmetic
// wraps in 32 bits, as the position arguments grow frame by frame.
static void PlaneRow(uint8_t* out, int32_t i, int32_t across, int32_t along, int32_t height,
                     const uint8_t* texture) {
    const int32_t scaled_height = int32_t(uint32_t(height) << 8);
    const int32_t d = scaled_height / (i + 1);
    const uint32_t t = ((uint32_t(along) + uint32_t(d)) & 255u) >> 1;
    const uint8_t* texture_row = texture + size_t(t) * 128;
    uint32_t u = (uint32_t(across) << 8) - 160u * uint32_t(d);
    for (int32_t k = 0; k < 320; ++k) {
        out[k] = texture_row[(u & 65535u) >> 9];
        u += uint32_t(d);
    }
}

uint8_t ZoomSpriteOpaque(int32_t slot, int32_t x, int32_t y, float factor) {
    return Zoom(slot, x, y, factor, false);
}

uint8_t ZoomSprite(int32_t slot, int32_t x, int32_t y, float factor) {
    Zoom(slot, x, y, factor, true);
    return 0;
}

uint8_t StretchSpriteOpaque(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height) {
    return Stretch(slot, x, y, width, height, false);
}

uint8_t StretchSprite(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height) {
    return Stretch(slot, x, y, width, height, true);
}

void DrawFloor(int32_t across, int32_t along, int32_t height, const uint8_t* texture) {
    if (!PlaneScreen()) return;
    for (int32_t i = 0; i < 100; ++i)
        PlaneRow(LibraryState.VirtualScreen + 32000 + ptrdiff_t(320) * i, i, across, along, height,
                 texture);
}

void DrawCeiling(int32_t across, int32_t along, int32_t height, const uint8_t* texture) {
    if (!PlaneScreen()) return;
    for (int32_t i = 0; i < 100; ++i)
        PlaneRow(LibraryState.VirtualScreen + 31680 - ptrdiff_t(320) * i, i, across, along, height,
                 texture);
}
