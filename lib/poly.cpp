// Flat and texture-mapped convex polygons, and point rotation.
//
// A polygon is drawn in two passes over per-line tables shared by every polygon routine: the edge
// scanners write each line's span ends (and, for textures, which edge set each end and how far
// along it the line lies), then the span pass fills the lines. Vertices run clockwise on the
// screen, so downward edges set right ends and upward edges left ends. The tables are never
// cleared: a polygon overwrites only the lines its edges reach.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zentar.h"

// ---------------------------------------------------------------------------------------------
// Edge scanning

// One edge from (x0, y0) to (x1, y1), with the error term of a line drawer: after k lines from
// the start vertex, x has moved by floor((e0 + k x dx) / dy) columns, e0 being dy / 2 on a steep
// edge and 0 on a flat one. A clipped edge starts at the first line it stores, with x and the
// error term worked out for it directly, and stops at the last: lines outside the tables are
// never walked. Per line x moves by dx / dy columns and the error term by dx % dy, with one
// carry at most, so a flat edge costs its lines and not its columns. Everything is formed in
// 64 bits, unsigned where a product could reach 2^63: no pair of 32-bit vertices overflows.
static inline void ScanAny(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t start,
                           int32_t end, bool clipped, bool textured) {
    if (y0 == y1) return;
    const bool downward = y1 > y0;
    const uint64_t dy = downward ? uint64_t(int64_t(y1) - y0) : uint64_t(int64_t(y0) - y1);
    const uint64_t dx = x1 >= x0 ? uint64_t(int64_t(x1) - x0) : uint64_t(int64_t(x0) - x1);
    const int64_t sx = x1 >= x0 ? 1 : -1;
    const int32_t sy = downward ? 1 : -1;
    // The lines stored: all of them, or those inside the tables.
    int32_t first = y0, last = y1;
    if (clipped) {
        const int32_t top = 0, bottom = PolygonLines - 1;
        if (downward) {
            if (y0 > bottom || y1 < top) return;
            first = y0 > top ? y0 : top;
            last = y1 < bottom ? y1 : bottom;
        } else {
            if (y1 > bottom || y0 < top) return;
            first = y0 < bottom ? y0 : bottom;
            last = y1 > top ? y1 : top;
        }
    }
    const uint64_t whole_steps = dx / dy;  // columns every line moves at least
    const uint64_t part_step = dx % dy;    // and the error term's growth
    // The state at the first stored line, k lines from the start vertex. k x part_step stays
    // below dy^2 < 2^64, and the sum with e0 < 2^31 does too.
    const uint64_t k = downward ? uint64_t(int64_t(first) - y0) : uint64_t(int64_t(y0) - first);
    const uint64_t e0 = dy > dx ? dy / 2 : 0;
    const uint64_t spread = e0 + k * part_step;
    int64_t x = x0 + sx * int64_t(k * whole_steps + spread / dy);
    uint64_t e = spread % dy;
    // An edge taller than 2^31 lines keeps its step and height halved in the 32-bit entries,
    // which keeps their ratio, the part of the way along the edge.
    const int32_t halve = dy > 0x7FFFFFFFu ? 1 : 0;
    uint64_t step = k;
    for (int32_t y = first;; y += sy) {
        SpanEntry& span = LibraryState.SpanTable[y];
        if (downward) span.Right = int32_t(x);
        else span.Left = int32_t(x);
        if (textured) {
            EdgeRef& ref =
                downward ? LibraryState.RightEdgeTable[y] : LibraryState.LeftEdgeTable[y];
            ref.Start = start;
            ref.End = end;
            ref.Step = int32_t(step >> halve);
            ref.Length = int32_t(dy >> halve);
        }
        if (y == last) break;
        ++step;
        x += sx * int64_t(whole_steps);
        e += part_step;
        if (e >= dy) {
            e -= dy;
            x += sx;
        }
    }
}

void ScanEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ScanAny(x0, y0, x1, y1, 0, 0, false, false);
}

void ScanEdgeClipped(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ScanAny(x0, y0, x1, y1, 0, 0, true, false);
}

void ScanTexturedEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t start, int32_t end) {
    ScanAny(x0, y0, x1, y1, start, end, false, true);
}

void ScanTexturedEdgeClipped(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t start,
                             int32_t end) {
    ScanAny(x0, y0, x1, y1, start, end, true, true);
}

// ---------------------------------------------------------------------------------------------
// Filling

// Textures are 64 texels wide. A corner outside columns 0 to 63, above row 0, or so far down
// that v x 65536 leaves 32 bits, would make the span pass read outside the texture.
static bool CornersInsideTexture(const TexturePoint* corners, int32_t count) {
    for (int32_t k = 0; k < count; ++k)
        if (corners[k].U < 0 || corners[k].U > 63 || corners[k].V < 0 || corners[k].V > 32767)
            return false;
    return true;
}

// Texture coordinate of one end of a span: the edge's start corner plus step / length of the
// way to its end corner, truncated toward zero. With corners below 32768 the product fits in
// 32 bits for any edge shorter than 65536 lines; a taller one takes the 64-bit division.
static inline void EdgeTexel(const EdgeRef& ref, const TexturePoint* corners, int32_t* u,
                             int32_t* v) {
    const TexturePoint& s = corners[ref.Start];
    const TexturePoint& e = corners[ref.End];
    if (ref.Step >= 0 && ref.Step < 65536 && ref.Length > 0) {
        *u = s.U + (e.U - s.U) * ref.Step / ref.Length;
        *v = s.V + (e.V - s.V) * ref.Step / ref.Length;
    } else {
        *u = int32_t(s.U + int64_t(e.U - s.U) * ref.Step / ref.Length);
        *v = int32_t(s.V + int64_t(e.V - s.V) * ref.Step / ref.Length);
    }
}

// EdgeTexel for one end of the spans of successive lines. A line one step further along the same
// edge than the line before (or one step back) carries the quotients over: with q = |d| x step / L
// and its remainder kept, the next step adds |d| / L and |d| % L, so that an edge costs its
// divisions once instead of on every line. d is the corners' difference; the quotient of a
// negative d is the negative of |d|'s, which is the truncation toward zero EdgeTexel makes.
struct EdgeWalk {
    int32_t Start, End, Length, Step;  // the edge and step last taken; Length 0: none
    int32_t Quotient[2], Remainder[2], StepQuotient[2], StepRemainder[2];  // for u and for v
};

static inline void WalkEdgeTexel(const EdgeRef& ref, const TexturePoint* corners, EdgeWalk* w,
                                 int32_t* u, int32_t* v) {
    if (!(ref.Step >= 0 && ref.Step < 65536 && ref.Length > 0)) {
        w->Length = 0;
        EdgeTexel(ref, corners, u, v);
        return;
    }
    const TexturePoint& s = corners[ref.Start];
    const TexturePoint& e = corners[ref.End];
    const int32_t d[2] = {e.U - s.U, e.V - s.V};
    const int32_t length = ref.Length;
    const bool same = w->Length == length && w->Start == ref.Start && w->End == ref.End;
    if (same && ref.Step == w->Step + 1) {
        for (int32_t k = 0; k < 2; ++k) {
            w->Quotient[k] += w->StepQuotient[k];
            w->Remainder[k] += w->StepRemainder[k];
            // Without a branch: whether a remainder passes the length is as good as random.
            const int32_t carry = -int32_t(w->Remainder[k] >= length);
            w->Quotient[k] -= carry;
            w->Remainder[k] -= length & carry;
        }
    } else if (same && ref.Step == w->Step - 1) {
        for (int32_t k = 0; k < 2; ++k) {
            w->Quotient[k] -= w->StepQuotient[k];
            w->Remainder[k] -= w->StepRemainder[k];
            const int32_t borrow = -int32_t(w->Remainder[k] < 0);
            w->Quotient[k] += borrow;
            w->Remainder[k] += length & borrow;
        }
    } else {
        // With corners below 32768 and a step below 65536, |d| x step fits in 32 bits.
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t a = d[k] < 0 ? -d[k] : d[k];
            w->StepQuotient[k] = a / length;
            w->StepRemainder[k] = a % length;
            w->Quotient[k] = a * ref.Step / length;
            w->Remainder[k] = a * ref.Step % length;
        }
        w->Start = ref.Start;
        w->End = ref.End;
        w->Length = length;
    }
    w->Step = ref.Step;
    *u = s.U + (d[0] < 0 ? -w->Quotient[0] : w->Quotient[0]);
    *v = s.V + (d[1] < 0 ? -w->Quotient[1] : w->Quotient[1]);
}

// count pixels from out, sampling at u, v (fixed point with the given fraction bits).
static inline void TextureSpan(uint8_t* out, int32_t count, int32_t u, int32_t v, int32_t du,
                               int32_t dv, const uint8_t* texture, int32_t shift,
                               bool transparent) {
    int32_t k = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (!transparent) {
        // Four texels at a time, gathered into one word (combined as a tree, so no chain of
        // dependent operations stands between two stores) and stored at once. The coordinates of
        // pixel k + i are u + i x du and v + i x dv, the same sums the one-by-one steps make;
        // with the corners inside the texture they never fall below 0, so they are shifted as
        // unsigned numbers.
        // Both coordinates in one 64-bit number, v above u: the coordinates of pixel k + i never
        // fall below 0, nor does u reach 2^32, so one addition steps both and the low half is
        // u exactly, the high half v.
        const uint64_t du1 = uint64_t(int64_t(du)), dv1 = uint64_t(int64_t(dv)) << 32;
        const uint64_t d1 = du1 + dv1, d2 = 2 * d1, d3 = 3 * d1, d4 = 4 * d1;
        const uint32_t ushift = uint32_t(shift), vshift = 32 + uint32_t(shift);
        uint64_t uv = (uint64_t(uint32_t(v)) << 32) + uint32_t(u);
        for (; k + 4 <= count; k += 4, uv += d4) {
            const uint64_t uv1 = uv + d1, uv2 = uv + d2, uv3 = uv + d3;
            const uint32_t t0 = texture[((uv >> vshift) << 6) + (uint32_t(uv) >> ushift)];
            const uint32_t t1 = texture[((uv1 >> vshift) << 6) + (uint32_t(uv1) >> ushift)];
            const uint32_t t2 = texture[((uv2 >> vshift) << 6) + (uint32_t(uv2) >> ushift)];
            const uint32_t t3 = texture[((uv3 >> vshift) << 6) + (uint32_t(uv3) >> ushift)];
            const uint32_t word = (t0 | t1 << 8) | (t2 << 16 | t3 << 24);
            memcpy(out + k, &word, 4);
        }
        u = int32_t(uint32_t(uv));
        v = int32_t(uint32_t(uv >> 32));
    }
#endif
    for (; k < count; ++k) {
        const uint8_t texel = texture[(v >> shift) * 64 + (u >> shift)];
        if (!transparent || texel != 0) out[k] = texel;
        u += du;
        v += dv;
    }
}

// Every fill routine. shift is 0 for one colour, 16 for quadrilaterals and 8 for triangles.
static inline uint8_t FillPolygon(const PolyPoint* points, int32_t count,
                                  const TexturePoint* corners, const uint8_t* texture,
                                  uint8_t colour, int32_t shift, bool transparent) {
    const bool textured = shift != 0;
    if (textured && !CornersInsideTexture(corners, count)) return 0;

    int32_t min_x = 999, min_y = 999, max_x = -999, max_y = -999;
    for (int32_t k = 0; k < count; ++k) {
        if (points[k].Y < min_y) min_y = points[k].Y;
        if (points[k].Y > max_y) max_y = points[k].Y;
        if (points[k].X < min_x) min_x = points[k].X;
        if (points[k].X > max_x) max_x = points[k].X;
    }

    const ClipRectangle& clip = LibraryState.ClipRect;
    if (min_x > clip.X2 || max_x < clip.X1 || max_x < min_x) return 0;
    if (min_y > clip.Y2 || max_y < clip.Y1 || max_y < min_y) return 0;

    // All edges horizontal: no line entry would be written, and the tables hold another
    // polygon's spans.
    bool flat = true;
    for (int32_t k = 1; k < count; ++k) flat = flat && points[k].Y == points[0].Y;
    if (flat) return 1;

    // The clip rectangle as far as it lies on the screen and the tables' 480 lines; for a
    // rectangle inside the screen these are its own bounds.
    const int32_t left = clip.X1 > 0 ? clip.X1 : 0;
    const int32_t right =
        clip.X2 < LibraryState.ScreenWidth - 1 ? clip.X2 : LibraryState.ScreenWidth - 1;
    const int32_t top = clip.Y1 > 0 ? clip.Y1 : 0;
    const int32_t bottom =
        clip.Y2 < LibraryState.ScreenHeight - 1 ? clip.Y2 : LibraryState.ScreenHeight - 1;

    const bool whole = min_y >= top && max_y <= bottom && max_y <= PolygonLines - 1;
    if (!whole) {
        if (min_y < top) min_y = top;
        if (max_y > bottom) max_y = bottom;
        if (max_y > PolygonLines - 1) max_y = PolygonLines - 1;
    }
    for (int32_t k = 0; k < count; ++k) {
        const int32_t n = k + 1 < count ? k + 1 : 0;
        const PolyPoint& a = points[k];
        const PolyPoint& b = points[n];
        if (textured) ScanAny(a.X, a.Y, b.X, b.Y, k, n, !whole, true);
        else ScanAny(a.X, a.Y, b.X, b.Y, 0, 0, !whole, false);
    }

    const int32_t one = textured ? int32_t(1) << shift : 0;
    EdgeWalk left_walk = {}, right_walk = {};
    for (int32_t y = min_y; y <= max_y; ++y) {
        uint8_t* line = LibraryState.VirtualScreen + ptrdiff_t(y) * LibraryState.ScreenWidth;
        const int32_t xl = LibraryState.SpanTable[y].Left;
        const int32_t xr = LibraryState.SpanTable[y].Right;
        if (xr < left || xl > right || xl > xr) continue;

        if (!textured) {
            const int32_t from = xl > left ? xl : left;
            const int32_t to = xr < right ? xr : right;
            if (to >= from) memset(line + from, colour, size_t(to - from) + 1);
            continue;
        }

        EdgeRef& left_ref = LibraryState.LeftEdgeTable[y];
        EdgeRef& right_ref = LibraryState.RightEdgeTable[y];
        if (left_ref.Length == 0) left_ref.Length = 1;
        if (right_ref.Length == 0) right_ref.Length = 1;
        int32_t ul = 0, vl = 0, ur = 0, vr = 0;
        WalkEdgeTexel(left_ref, corners, &left_walk, &ul, &vl);
        WalkEdgeTexel(right_ref, corners, &right_walk, &ur, &vr);

        // The right end is approached, never met: pixel k of n gets ul + (ur - ul) x k / n.
        // The coordinate differences times one fit in 32 bits; so does n but on the widest spans.
        const int64_t n = int64_t(xr) - xl + 1;
        int32_t du = 0, dv = 0;
        if (n <= 2147483647) {
            du = (ur - ul) * one / int32_t(n);
            dv = (vr - vl) * one / int32_t(n);
        } else {
            du = int32_t(int64_t((ur - ul) * one) / n);
            dv = int32_t(int64_t((vr - vl) * one) / n);
        }
        int32_t u = ul * one;
        int32_t v = vl * one;
        int32_t start = xl;
        int64_t pixels = n;
        if (xl < left || xr > right) {
            const int64_t skip = xl < left ? int64_t(left) - xl : 0;
            const int64_t end = xr > right ? int64_t(right) + 1 : int64_t(xr) + 1;
            if (skip > 0) {
                u = int32_t(u + int64_t(du) * skip);
                v = int32_t(v + int64_t(dv) * skip);
                start = left;
            }
            pixels = end - start;
            if (pixels <= 0) continue;
        }
        // One loop for each fixed point and transparency, so none tests them per pixel.
        uint8_t* out = line + start;
        if (shift == 16 && !transparent)
            TextureSpan(out, int32_t(pixels), u, v, du, dv, texture, 16, false);
        else if (shift == 16) TextureSpan(out, int32_t(pixels), u, v, du, dv, texture, 16, true);
        else if (!transparent) TextureSpan(out, int32_t(pixels), u, v, du, dv, texture, 8, false);
        else TextureSpan(out, int32_t(pixels), u, v, du, dv, texture, 8, true);
    }
    return 1;
}

uint8_t FillQuad(const PolyPoint* points, int32_t colour) {
    return FillPolygon(points, 4, nullptr, nullptr, uint8_t(colour), 0, false);
}

uint8_t FillTriangle(const PolyPoint* points, int32_t colour) {
    return FillPolygon(points, 3, nullptr, nullptr, uint8_t(colour), 0, false);
}

uint8_t TextureQuad(const PolyPoint* points, const TexturePoint* corners, const uint8_t* texture) {
    return FillPolygon(points, 4, corners, texture, 0, 16, false);
}

uint8_t TextureTriangle(const PolyPoint* points, const TexturePoint* corners,
                        const uint8_t* texture) {
    return FillPolygon(points, 3, corners, texture, 0, 8, false);
}

uint8_t TextureQuadTransparent(const PolyPoint* points, const TexturePoint* corners,
                               const uint8_t* texture) {
    return FillPolygon(points, 4, corners, texture, 0, 16, true);
}

uint8_t TextureTriangleTransparent(const PolyPoint* points, const TexturePoint* corners,
                                   const uint8_t* texture) {
    return FillPolygon(points, 3, corners, texture, 0, 8, true);
}

// ---------------------------------------------------------------------------------------------
// Wrappers with the back-face test

// The sign of the cross product of the first two edges: negative when the face is wound
// anticlockwise on the screen, i.e. turns its back. Wraps in 32 bits like the processor's.
static bool BackFace(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const uint32_t c = (uint32_t(x1) - uint32_t(x0)) * (uint32_t(y2) - uint32_t(y0)) -
                       (uint32_t(x2) - uint32_t(x0)) * (uint32_t(y1) - uint32_t(y0));
    return int32_t(c) < 0;
}

uint8_t DrawQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                 int32_t y3, int32_t colour) {
    if (BackFace(x0, y0, x1, y1, x2, y2)) return 1;
    const PolyPoint points[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    return FillQuad(points, colour);
}

uint8_t DrawTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t colour) {
    if (BackFace(x0, y0, x1, y1, x2, y2)) return 1;
    const PolyPoint points[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    return FillTriangle(points, colour);
}

uint8_t DrawTexturedQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t x3, int32_t y3, const uint8_t* texture) {
    if (BackFace(x0, y0, x1, y1, x2, y2)) return 1;
    const PolyPoint points[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    return TextureQuad(points, LibraryState.DefaultTextureCorners, texture);
}

uint8_t DrawTexturedTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             const uint8_t* texture) {
    if (BackFace(x0, y0, x1, y1, x2, y2)) return 1;
    const PolyPoint points[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    return TextureTriangle(points, LibraryState.DefaultTextureCorners, texture);
}

uint8_t DrawTexturedQuadTransparent(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                    int32_t y2, int32_t x3, int32_t y3, const uint8_t* texture) {
    if (BackFace(x0, y0, x1, y1, x2, y2)) return 1;
    const PolyPoint points[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    return TextureQuadTransparent(points, LibraryState.DefaultTextureCorners, texture);
}

uint8_t DrawTexturedTriangleTransparent(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2, const uint8_t* texture) {
    if (BackFace(x0, y0, x1, y1, x2, y2)) return 1;
    const PolyPoint points[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    return TextureTriangleTransparent(points, LibraryState.DefaultTextureCorners, texture);
}

// ---------------------------------------------------------------------------------------------
// Rotation

// Truncation toward zero; a result beyond 32 bits gives 80000000h, the processor's own answer.
static int32_t TruncateToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return int32_t(0x80000000u);
    return int32_t(value);
}

void RotatePoint(int32_t angle, int32_t x, int32_t y, int32_t* new_x, int32_t* new_y) {
    // The tables hold whole degrees 0 to 359; any other angle is the same turn modulo 360.
    int32_t index = angle % 360;
    if (index < 0) index += 360;
    const double c = LibraryState.CosTable[index];
    const double s = LibraryState.SinTable[index];
    const double xd = x;
    const double yd = y;
    *new_x = TruncateToInt32(xd * c - yd * s);
    *new_y = TruncateToInt32(xd * s + yd * c);
}
