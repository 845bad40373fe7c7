// Unscaled sprite blits. The three clipped drawers ask ClipTest once per call and then copy only
// the visible run of each row; the straight-to-VGA blit writes mode 13h memory (320 bytes a line).
// A slot without a block (a load that failed after releasing the old one) is refused, as the
// scaled drawers refuse it: nothing drawn, result 1. DrawSPRSprite draws a small run-coded sprite
// it has drawn before from plain pixels, as DrawSprite does, while its stream is what they were
// made from.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "slots.h"
#include "zentar.h"

namespace {

constexpr int32_t VGAWidth = 320;
constexpr int32_t VGAHeight = 200;

// The part of a w x h sprite at (x, y) that lies in the clip rectangle, as the cut amounts of
// each side. False when nothing is visible: a slot of no pixels (a width or height below 1,
// which ClipTest may well call wholly inside), wholly outside, or an empty or inverted rectangle.
// *whole is set when ClipTest found the sprite wholly inside.
[[gnu::always_inline]] inline bool VisiblePart(int32_t x, int32_t y, int32_t w, int32_t h,
                                               int32_t* left, int32_t* right, int32_t* top,
                                               int32_t* bottom, bool* whole) {
    *whole = false;
    if (w < 1 || h < 1) return false;
    // Wholly inside, the commonest case, without the call: ClipTest changes nothing then either.
    const ClipRectangle& c = LibraryState.ClipRect;
    if (x >= c.X1 && y >= c.Y1 && static_cast<int64_t>(x) + w <= static_cast<int64_t>(c.X2) + 1 &&
        static_cast<int64_t>(y) + h <= static_cast<int64_t>(c.Y2) + 1) {
        *whole = true;
        *left = *right = *top = *bottom = 0;
        return true;
    }
    uint8_t clip = ClipTest(x, y, w, h);
    *whole = clip == 1;
    if (clip == 0) return false;
    if (clip == 1) {
        *left = *right = *top = *bottom = 0;
        return true;
    }
    const ClipRectangle& rect = LibraryState.ClipRect;
    *left = rect.CutLeft;
    *right = rect.CutRight;
    *top = rect.CutTop;
    *bottom = rect.CutBottom;
    return w - *left - *right > 0 && h - *top - *bottom > 0;
}

uint8_t* ScreenAt(int32_t x, int32_t y) {
    return LibraryState.VirtualScreen + static_cast<int64_t>(y) * LibraryState.ScreenWidth + x;
}

// Sixteen bytes through a local piece: a copy of a size the compiler knows, which it keeps as
// one wide load and store (a library call, or an inline string move, is slow for short rows).
inline void Copy16(uint8_t* target, const uint8_t* source) { memcpy(target, source, 16); }

inline void Copy8(uint8_t* target, const uint8_t* source) { memcpy(target, source, 8); }

inline void Copy4(uint8_t* target, const uint8_t* source) { memcpy(target, source, 4); }

// n bytes, any n from 0 up, as wide pieces: the last piece of each size class overlaps the one
// before it instead of finishing byte by byte. Up to 64 bytes there is no loop at all, so a run
// of a length the branch predictor has not seen costs one mispredicted branch at most.
inline void CopyBytes(uint8_t* target, const uint8_t* source, size_t n) {
    if (n >= 16) {
        if (n <= 32) {
            Copy16(target, source);
            Copy16(target + n - 16, source + n - 16);
            return;
        }
        if (n <= 64) {
            Copy16(target, source);
            Copy16(target + 16, source + 16);
            Copy16(target + n - 32, source + n - 32);
            Copy16(target + n - 16, source + n - 16);
            return;
        }
        size_t i = 0;
        for (; i + 32 < n; i += 32) {
            Copy16(target + i, source + i);
            Copy16(target + i + 16, source + i + 16);
        }
        // 1 to 32 bytes are left: the last 32 of the row, overlapping what was copied.
        Copy16(target + n - 32, source + n - 32);
        Copy16(target + n - 16, source + n - 16);
        return;
    }
    if (n >= 8) {
        Copy8(target, source);
        Copy8(target + n - 8, source + n - 8);
    } else if (n >= 4) {
        Copy4(target, source);
        Copy4(target + n - 4, source + n - 4);
    } else {
        for (size_t i = 0; i < n; ++i) target[i] = source[i];
    }
}

// A copy run: as CopyBytes, with the commonest lengths, 16 to 64, tested first.
inline void CopyRun(uint8_t* target, const uint8_t* source, size_t n) {
    if (n - 16 <= 48) {
        Copy16(target, source);
        if (n > 32) {
            Copy16(target + 16, source + 16);
            Copy16(target + n - 32, source + n - 32);
        }
        Copy16(target + n - 16, source + n - 16);
        return;
    }
    CopyBytes(target, source, n);
}

// rows rows of count bytes. Rows of 16 to 64 bytes, the common sprite widths, are copied with the
// pieces' places worked out once for all rows, so a row costs its loads and stores and nothing else.
void CopyRows(uint8_t* target, ptrdiff_t targetStride, const uint8_t* source,
              ptrdiff_t sourceStride, size_t count, int32_t rows) {
    if (count >= 16 && count <= 32) {
        const size_t last = count - 16;
        for (int32_t r = 0; r < rows; ++r, source += sourceStride, target += targetStride) {
            Copy16(target, source);
            Copy16(target + last, source + last);
        }
    } else if (count > 32 && count <= 64) {
        const size_t third = count - 32;
        const size_t last = count - 16;
        for (int32_t r = 0; r < rows; ++r, source += sourceStride, target += targetStride) {
            Copy16(target, source);
            Copy16(target + 16, source + 16);
            Copy16(target + third, source + third);
            Copy16(target + last, source + last);
        }
    } else {
        for (int32_t r = 0; r < rows; ++r, source += sourceStride, target += targetStride)
            CopyBytes(target, source, count);
    }
}

// FFh in each byte of v that is not 0, 00h in each that is: bit 7 of (low seven bits + 7Fh) is
// set when those bits are not all 0, and bit 7 of the byte itself covers the rest; no sum carries
// into the next byte.
template <typename Word>
inline Word NonZeroBytes(Word v) {
    const Word low7 = static_cast<Word>(0x7F7F7F7F7F7F7F7FULL);
    const Word high = (((v & low7) + low7) | v) & ~low7;
    return static_cast<Word>((high >> 7) * 0xFF);
}

// The non-zero bytes of source over target: target's own bytes are kept under the zeros only.
// Putting a word down twice gives what putting it down once does, so two words may overlap.
template <typename Word>
inline Word Over(Word source, Word target) {
    return source | (target & static_cast<Word>(~NonZeroBytes(source)));
}

template <typename Word>
inline Word LoadWord(const uint8_t* p) {
    Word v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <typename Word>
inline void StoreWord(uint8_t* p, Word v) {
    memcpy(p, &v, sizeof v);
}

// Sixteen pixels at a time: one vector register where the processor has them, else two words.
#if defined(__SSE2__)
using Piece = uint8_t __attribute__((vector_size(16)));
inline Piece OverPiece(const uint8_t* source, const uint8_t* target) {
    const Piece s = LoadWord<Piece>(source);
    return s | (LoadWord<Piece>(target) & reinterpret_cast<Piece>(s == 0));
}
inline void StorePiece(uint8_t* p, Piece v) { StoreWord(p, v); }
#else
struct Piece {
    uint64_t Low, High;
};
inline Piece OverPiece(const uint8_t* source, const uint8_t* target) {
    return {Over(LoadWord<uint64_t>(source), LoadWord<uint64_t>(target)),
            Over(LoadWord<uint64_t>(source + 8), LoadWord<uint64_t>(target + 8))};
}
inline void StorePiece(uint8_t* p, Piece v) {
    StoreWord(p, v.Low);
    StoreWord(p + 8, v.High);
}
#endif

// Non-zero source bytes over the target, count of them from 1 up, in pieces of 16 and, for the
// last bytes, one piece (or two words) overlapping the one before. Every overlapping piece is
// worked out from the target as it was before any store, so no load waits on a store it partly
// covers.
[[gnu::always_inline]] inline void TransparentRow(uint8_t* target, const uint8_t* source,
                                                  int32_t count) {
    if (count >= 16) {
        const Piece last = OverPiece(source + count - 16, target + count - 16);
        int32_t i = 0;
        for (; i + 64 < count; i += 64) {
            const Piece a = OverPiece(source + i, target + i);
            const Piece b = OverPiece(source + i + 16, target + i + 16);
            const Piece c = OverPiece(source + i + 32, target + i + 32);
            const Piece d = OverPiece(source + i + 48, target + i + 48);
            StorePiece(target + i, a);
            StorePiece(target + i + 16, b);
            StorePiece(target + i + 32, c);
            StorePiece(target + i + 48, d);
        }
        for (; i + 16 < count; i += 16) StorePiece(target + i, OverPiece(source + i, target + i));
        StorePiece(target + count - 16, last);
    } else if (count == 8) {
        StoreWord(target, Over(LoadWord<uint64_t>(source), LoadWord<uint64_t>(target)));
    } else if (count >= 8) {
        const uint64_t a = Over(LoadWord<uint64_t>(source), LoadWord<uint64_t>(target));
        const uint64_t b =
            Over(LoadWord<uint64_t>(source + count - 8), LoadWord<uint64_t>(target + count - 8));
        StoreWord(target, a);
        StoreWord(target + count - 8, b);
    } else if (count >= 4) {
        const uint32_t a = Over(LoadWord<uint32_t>(source), LoadWord<uint32_t>(target));
        const uint32_t b =
            Over(LoadWord<uint32_t>(source + count - 4), LoadWord<uint32_t>(target + count - 4));
        StoreWord(target, a);
        StoreWord(target + count - 4, b);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            if (source[i] != 0) target[i] = source[i];
        }
    }
}

// rows rows of count pixels, colour 0 left out, one call for all of them: the row code is inlined
// into the loops below, and the commonest narrow widths, one piece and two pieces, have loops of
// their own, so a row of them costs its loads and stores and no call or width test. Drawn in
// line at each caller, the rows would be one call each.
[[gnu::noinline]] void TransparentRows(uint8_t* target, ptrdiff_t stride, const uint8_t* source,
                                       ptrdiff_t sourceStride, int32_t count, int32_t rows) {
    if (count == 16) {
        for (int32_t r = 0; r < rows; ++r, source += sourceStride, target += stride)
            StorePiece(target, OverPiece(source, target));
    } else if (count > 16 && count <= 32) {
        const int32_t end = count - 16;
        for (int32_t r = 0; r < rows; ++r, source += sourceStride, target += stride) {
            const Piece last = OverPiece(source + end, target + end);
            StorePiece(target, OverPiece(source, target));
            StorePiece(target + end, last);
        }
    } else {
        for (int32_t r = 0; r < rows; ++r, source += sourceStride, target += stride)
            TransparentRow(target, source, count);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Rows of 32 pixels and more on a processor with 32-byte vector registers (AVX2), asked of the
// processor at each draw: the same pixels as TransparentRow, 32 at a time.
#define ZENTAR_WIDE_ROWS 1
using WidePiece = uint8_t __attribute__((vector_size(32)));

// Written to *out, not returned: a 32-byte value passed between functions is one the other
// functions of the file, built without AVX, must not see.
[[gnu::target("avx2")]] inline void OverWide(uint8_t* out, const uint8_t* source,
                                             const uint8_t* target) {
    WidePiece s;
    WidePiece t;
    memcpy(&s, source, sizeof s);
    memcpy(&t, target, sizeof t);
    t = s | (t & reinterpret_cast<WidePiece>(s == 0));
    memcpy(out, &t, sizeof t);
}

[[gnu::target("avx2")]] void TransparentRowsWide(uint8_t* target, ptrdiff_t stride,
                                                 const uint8_t* source, ptrdiff_t sourceStride,
                                                 int32_t count, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r, source += sourceStride, target += stride) {
        alignas(32) uint8_t last[32];
        OverWide(last, source + count - 32, target + count - 32);
        for (int32_t i = 0; i + 32 < count; i += 32) OverWide(target + i, source + i, target + i);
        memcpy(target + count - 32, last, 32);
    }
}
#endif

// The visible part of w x h plain pixels at (x, y), cut by the given amounts, colour 0 left out.
[[gnu::always_inline]] inline void TransparentRect(const uint8_t* pixels, int32_t w, int32_t h,
                                                   int32_t x, int32_t y, int32_t left,
                                                   int32_t right, int32_t top, int32_t bottom) {
    const uint8_t* source = pixels + static_cast<int64_t>(top) * w + left;
    uint8_t* target = ScreenAt(x + left, y + top);
    const int32_t count = w - left - right;
    const int32_t rows = h - bottom - top;
    const ptrdiff_t stride = LibraryState.ScreenWidth;
#if defined(ZENTAR_WIDE_ROWS)
    if (count >= 32 && LibraryState.NarrowRowsOnly == 0 && __builtin_cpu_supports("avx2")) {
        TransparentRowsWide(target, stride, source, w, count, rows);
        return;
    }
#endif
    TransparentRows(target, stride, source, w, count, rows);
}

// DrawSprite and DrawSpriteOpaque: the visible rectangle of a plain slot, row by row.
// One copy of the routine for each kind, so that neither tests its kind per row.
template <bool transparent>
uint8_t PlainBlit(int32_t slot, int32_t x, int32_t y) {
    if (!HoldsPlainRows(slot)) return 1;
    int32_t w = LibraryState.SpriteSize[slot].Width;
    int32_t h = LibraryState.SpriteSize[slot].Height;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool whole = false;
    if (!VisiblePart(x, y, w, h, &left, &right, &top, &bottom, &whole)) return 1;
    if constexpr (transparent) {
        TransparentRect(LibraryState.SpriteData[slot], w, h, x, y, left, right, top, bottom);
    } else {
        const uint8_t* source =
            LibraryState.SpriteData[slot] + static_cast<int64_t>(top) * w + left;
        CopyRows(ScreenAt(x + left, y + top), LibraryState.ScreenWidth, source, w,
                 static_cast<size_t>(w - left - right), h - bottom - top);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Run-coded rows. A stream is read within its block: left counts the bytes of the block not yet
// read, and is as good as endless for a slot whose block size is not known (0).

struct RunStream {
    const uint8_t* At;  // null once the block has ended
    size_t Left;
};

// Draws one run-coded row whose column 0 is row[0], writing only sprite columns first to
// end - 1, and moves the stream to the next row, or ends it when the block ends first. A row is
// cut at those columns whatever its runs cover, and a run is never read past the block. col is
// the column at which the row's next run begins (0 for a whole row). With first = end = 0 the
// row is only walked.
inline void DrawRunRow(RunStream* s, uint8_t* row, int32_t first, int32_t end, int64_t col) {
    const uint8_t* p = s->At;
    size_t left = s->Left;
    while (left > 0) {
        uint8_t code = p[0];
        if (code == 2) {
            s->At = p + 1;
            s->Left = left - 1;
            return;
        }
        if (code == 0) {
            if (left < 2) break;
            col += p[1];
            p += 2;
            left -= 2;
        } else if (code == 1) {
            if (left < 2) break;
            size_t n = p[1];
            if (left - 2 < n) break;
            int64_t from = col > first ? col : first;
            int64_t to = col + static_cast<int64_t>(n) < end ? col + static_cast<int64_t>(n) : end;
            if (from < to)
                CopyBytes(row + from, p + 2 + (from - col), static_cast<size_t>(to - from));
            col += static_cast<int64_t>(n);
            p += 2 + n;
            left -= 2 + n;
        } else {
            ++p;  // not a code: passed over
            --left;
        }
    }
    s->At = nullptr;
}

// The four bytes at p as a little-endian word, whatever the machine's byte order.
inline uint32_t Word(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// One row of a sprite wholly inside the clip rectangle, from p: every run is put down as it
// stands, with no clipping arithmetic, and a code is only checked to have its count inside the
// block. False when the rest of the row needs DrawRunRow (a copy run that would pass the sprite's
// width or the block's end, or a code in the block's last three bytes): p is then that code and
// *colOut the column where its run begins. True with p at the next row otherwise.
inline bool WholeRow(const uint8_t*& p, const uint8_t* blockEnd, const uint8_t* lastFour,
                     uint8_t* row, size_t width, size_t* colOut) {
    // The converter's commonest row first: one opaque stretch between transparent margins, a
    // skip run, a copy run, a skip run and the end code. Read as one pattern, the next row's
    // start is found from the copy run's count alone.
    if (p < lastFour && p[0] == 0 && p[2] == 1) {
        const size_t margin = p[1];
        const size_t n = p[3];
        const uint8_t* q = p + 4 + n;  // the skip run after the copy run
        if (n + 7 <= static_cast<size_t>(blockEnd - p) && margin + n <= width && q[0] == 0 &&
            q[2] == 2) {
            CopyBytes(row + margin, p + 4, n);
            p = q + 3;
            return true;
        }
    }
    size_t col = 0;  // where the next run begins
    for (;;) {
        if (p >= lastFour) [[unlikely]]
            break;
        const uint8_t code = p[0];
        if (code == 0) {
            col += p[1];
            // A skip run and the code after it, taken together: the end of the row, or a copy run.
            if (p[2] == 2) {
                p += 3;
                return true;
            }
            p += 2;
            if (p[0] != 1) continue;
        } else if (code == 2) {
            ++p;
            return true;
        } else if (code != 1) {
            ++p;  // not a code: passed over
            continue;
        }
        // A copy run at p: it must end inside the row and inside the block.
        const size_t n = p[1];
        const size_t room = static_cast<size_t>(blockEnd - p) - 2;
        if ((col + n > width) | (n > room)) [[unlikely]]
            break;
        CopyBytes(row + col, p + 2, n);
        col += n;
        p += 2 + n;
    }
    *colOut = col;
    return false;
}

// Kinds of row in a guide, from byte 2 of the row's head: 1, skip, copy, skip and end, drawn from
// the head alone; 2, one skip run and the end, which draws nothing; anything else, a row walked by
// WholeRow.
constexpr uint32_t GuideCopy = 1;
constexpr uint32_t GuideBlank = 2;

// Where a guided stretch of rows stands: the stream at the next row, and that row's screen row.
struct GuidePlace {
    const uint8_t* At;
    uint8_t* Row;
};

// Rows from r on, while each is one the guide draws from its entry and matches the stream there:
// a head (and last bytes) that do not match, or a row the guide leaves to WholeRow, ends the
// run. Returns the row it ended at, with place moved to it.
[[gnu::noinline]] int32_t FollowGuide(const RunRowGuide* guide, int32_t r, int32_t h,
                                      ptrdiff_t stride, GuidePlace* place) {
    const uint8_t* p = place->At;
    uint8_t* row = place->Row;
    for (; r < h; ++r, row += stride) {
        const uint32_t head = guide->Head[r];
        const size_t length = guide->Length[r];
        const uint32_t at = Word(p);
        const uint32_t kind = (head >> 16) & 0xFF;
        if (kind == GuideCopy) {
            if ((at == head) & ((Word(p + length - 4) & 0xFF00FF00u) == 0x02000000u)) {
                CopyRun(row + ((head >> 8) & 0xFF), p + 4, head >> 24);
                p += length;
                continue;
            }
        } else if (kind == GuideBlank) {
            if ((at & 0xFFFFFFu) == head) {
                p += length;
                continue;
            }
        }
        break;
    }
    place->At = p;
    place->Row = row;
    return r;
}

// Puts down row r, which began at start and ended at end, in the guide being made. False when the
// guide cannot hold it. Following the guide reads each row's first four bytes, so every row must
// have four bytes of the block from its start.
bool NoteRow(RunRowGuide* guide, int32_t r, const uint8_t* data, const uint8_t* start,
             const uint8_t* end, const uint8_t* blockEnd, size_t width) {
    const size_t length = static_cast<size_t>(end - start);
    if (r >= RunGuideRows || length > 0xFFFF || blockEnd - start < 4) return false;
    uint32_t head = 0;  // a row left to WholeRow
    if (length >= 7 && start[0] == 0 && start[2] == 1 && start[3] == length - 7 &&
        start[length - 3] == 0 && start[length - 1] == 2 && start[1] + start[3] <= width) {
        head = Word(start);
    } else if (length == 3 && start[0] == 0 && start[2] == 2) {
        head = Word(start) & 0xFFFFFF;
    }
    guide->Head[r] = head;
    guide->Length[r] = static_cast<uint16_t>(length);
    if (head == 0) ++guide->WalkedRows;
    const size_t reach = static_cast<size_t>((length > 4 ? end : start + 4) - data);
    if (reach > static_cast<size_t>(guide->Extent)) guide->Extent = static_cast<int32_t>(reach);
    return true;
}

// The rows of a sprite wholly inside the clip rectangle. With follow set, guide describes this
// stream as it was last drawn: each row is drawn from its guide entry once the row's head (and
// its last bytes) match, so no row waits for the one before it to be read; a row that does not
// match goes, with the rest, to WholeRow, and the guide is made again at the next draw. Without
// follow, a guide given is made while drawing. A run WholeRow cannot put down hands the rest of
// its row, and every row after it, to DrawRunRow, so a damaged stream is drawn exactly as the
// checked path draws it.
void DrawWholeRuns(RunStream* s, uint8_t* row, int32_t w, int32_t h, ptrdiff_t stride,
                   RunRowGuide* guide, bool follow) {
    const uint8_t* const data = s->At;
    const uint8_t* p = data;
    const uint8_t* const blockEnd = p + s->Left;
    // Before this point a code and the three bytes after it lie inside the block.
    const uint8_t* const lastFour = s->Left >= 4 ? blockEnd - 3 : p;
    const size_t width = static_cast<size_t>(w);
    size_t col = 0;
    int32_t r = 0;
    // Every row so far matched its entry, so p is where the guide says the row begins, and the
    // guide reads nothing past its extent, which lies inside the block.
    const bool guided = follow;
    while (follow && r < h) {
        GuidePlace place = {p, row};
        r = FollowGuide(guide, r, h, stride, &place);
        p = place.At;
        row = place.Row;
        if (r == h) break;
        follow = false;
        if (((guide->Head[r] >> 16) & 0xFF) != GuideCopy &&
            ((guide->Head[r] >> 16) & 0xFF) != GuideBlank) {
            // A row the guide leaves to WholeRow.
            const uint8_t* const start = p;
            if (!WholeRow(p, blockEnd, lastFour, row, width, &col)) goto checked;
            follow = p == start + guide->Length[r];
            ++r;
            row += stride;
        }
    }
    if (guided && r < h) guide->Extent = 0;
    {
        bool noting = !guided && guide != nullptr;
        if (noting) guide->WalkedRows = 0;
        for (; r < h; ++r, row += stride) {
            const uint8_t* const start = p;
            if (!WholeRow(p, blockEnd, lastFour, row, width, &col)) goto checked;
            if (noting && !NoteRow(guide, r, data, start, p, blockEnd, width)) noting = false;
        }
        if (guide != nullptr && !guided && !noting) guide->Extent = 0;
    }
    s->At = p;
    s->Left = static_cast<size_t>(blockEnd - p);
    return;
checked:
    // The rest of this row and every row after it through the checked walker.
    if (guide != nullptr) guide->Extent = 0;
    s->At = p;
    s->Left = static_cast<size_t>(blockEnd - p);
    DrawRunRow(s, row, 0, w, static_cast<int64_t>(col));
    for (++r, row += stride; r < h && s->At != nullptr; ++r, row += stride)
        DrawRunRow(s, row, 0, w, 0);
}

// The plain pixels of a stream of h rows each made of skip runs and copy runs and ended by the end
// code, with no copy run past column w and no colour 0 in a copy run, written to pixels (w x h,
// transparent 0 around the runs). Returns the bytes of the stream those rows take, or 0 when the
// stream is not of that form within its size bytes: such a stream is only ever walked.
size_t DecodeRuns(const uint8_t* data, size_t size, int32_t w, int32_t h, uint8_t* pixels) {
    const size_t width = static_cast<size_t>(w);
    memset(pixels, 0, width * static_cast<size_t>(h));
    const uint8_t* p = data;
    const uint8_t* const end = data + size;
    for (int32_t r = 0; r < h; ++r) {
        uint8_t* row = pixels + static_cast<size_t>(r) * width;
        size_t col = 0;
        for (;;) {
            if (p == end) return 0;
            const uint8_t code = p[0];
            if (code == 2) {
                ++p;
                break;
            }
            if (end - p < 2 || code > 1) return 0;
            const size_t n = p[1];
            if (code == 0) {
                col += n;
                p += 2;
                continue;
            }
            if (static_cast<size_t>(end - p) - 2 < n || col + n > width ||
                memchr(p + 2, 0, n) != nullptr)
                return 0;
            memcpy(row + col, p + 2, n);
            col += n;
            p += 2 + n;
        }
    }
    return static_cast<size_t>(p - data);
}

// Draws the slot's stream from the guide's plain form. The form is made in two steps: a draw that
// finds no copy of the stream, or one that differs from it, keeps a copy of the block and walks
// the stream; the next draw that finds the block equal to that copy makes the pixels from it. A
// program that changes its sprite before every draw thus pays a copy, not a decoding, each time.
// False when the caller is to walk the stream: no form yet, a stream not of the form's kind, or a
// form past its limits.
bool DrawRunPixels(RunRowGuide* guide, const uint8_t* data, int32_t blockSize, int32_t x, int32_t y,
                   int32_t left, int32_t right, int32_t top, int32_t bottom) {
    if (guide->Refused != 0) return false;
    const int32_t w = guide->Width;
    const int32_t h = guide->Height;
    const size_t pixelBytes = static_cast<size_t>(w) * static_cast<size_t>(h);
    const size_t block = static_cast<size_t>(blockSize);
    if (guide->StreamCopied == blockSize && memcmp(guide->Pixels + pixelBytes, data, block) == 0) {
        if (guide->PixelsMade == 0) {
            if (DecodeRuns(data, block, w, h, guide->Pixels) == 0) {
                guide->Refused = 1;
                return false;
            }
            guide->PixelsMade = 1;
        }
        TransparentRect(guide->Pixels, w, h, x, y, left, right, top, bottom);
        return true;
    }
    guide->StreamCopied = 0;
    guide->PixelsMade = 0;
    const int64_t need = static_cast<int64_t>(pixelBytes) + blockSize;
    if (need > RunPixelsLimit) {
        guide->Refused = 1;
        return false;
    }
    if (guide->PixelsCapacity < need) {
        int64_t held = 0;
        for (const RunRowGuide& g : LibraryState.RunGuides)
            if (&g != guide) held += g.PixelsCapacity;
        free(guide->Pixels);
        guide->Pixels = nullptr;
        guide->PixelsCapacity = 0;
        if (held + need > RunPixelsBudget) {
            guide->Refused = 1;
            return false;
        }
        guide->Pixels = static_cast<uint8_t*>(malloc(static_cast<size_t>(need)));
        if (guide->Pixels == nullptr) {
            guide->Refused = 1;
            return false;
        }
        guide->PixelsCapacity = static_cast<int32_t>(need);
    }
    memcpy(guide->Pixels + pixelBytes, data, block);
    guide->StreamCopied = blockSize;
    return false;
}

}  // namespace

void ReleaseRunPixels() {
    for (RunRowGuide& g : LibraryState.RunGuides) {
        free(g.Pixels);
        g.Pixels = nullptr;
        g.PixelsCapacity = 0;
        g.StreamCopied = 0;
        g.PixelsMade = 0;
        g.Refused = 0;
        g.Data = nullptr;
        g.Extent = 0;
    }
}

uint8_t DrawSprite(int32_t slot, int32_t x, int32_t y) { return PlainBlit<true>(slot, x, y); }

uint8_t DrawSpriteOpaque(int32_t slot, int32_t x, int32_t y) {
    return PlainBlit<false>(slot, x, y);
}

uint8_t DrawSPRSprite(int32_t slot, int32_t x, int32_t y) {
    if (!HoldsRunStream(slot)) return 1;
    int32_t w = LibraryState.SpriteSize[slot].Width;
    int32_t h = LibraryState.SpriteSize[slot].Height;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool whole = false;
    if (!VisiblePart(x, y, w, h, &left, &right, &top, &bottom, &whole)) return 1;
    // A block size of 0 is a slot the program filled without one: its rows are walked as the
    // format lays them out, still cut at the sprite's columns.
    int32_t blockSize = LibraryState.SpriteBlockSize[slot];
    size_t known = blockSize > 0 ? static_cast<size_t>(blockSize) : 0;
    RunStream s = {LibraryState.SpriteData[slot], blockSize == 0 ? SIZE_MAX : known};
    uint8_t* row = ScreenAt(x, y + top);
    ptrdiff_t stride = LibraryState.ScreenWidth;
    if (blockSize > 0) {
        RunRowGuide* guide = &LibraryState.RunGuides[slot % RunGuideEntries];
        const bool same = guide->Data == s.At && guide->Slot == slot &&
                          guide->BlockSize == blockSize && guide->Width == w && guide->Height == h;
        if (!same) {
            guide->Data = s.At;
            guide->Slot = slot;
            guide->BlockSize = blockSize;
            guide->Width = w;
            guide->Height = h;
            guide->Extent = 0;
            guide->StreamCopied = 0;
            guide->PixelsMade = 0;
            guide->Refused = 0;
        } else if (!(whole && guide->Extent > 0 && guide->WalkedRows == 0) &&
                   DrawRunPixels(guide, s.At, blockSize, x, y, left, right, top, bottom)) {
            // Drawn from the plain form: the sprite is cut by the clip rectangle, or rows of it
            // need walking. A sprite whose rows the guide draws all by itself is drawn by it.
            return 0;
        }
        if (whole) {
            DrawWholeRuns(&s, row, w, h, stride, guide, same && guide->Extent > 0);
            return 0;
        }
    }
    // Rows above the clip rectangle are only walked, to find where the first drawn row begins.
    for (int32_t r = 0; r < top && s.At != nullptr; ++r) DrawRunRow(&s, nullptr, 0, 0, 0);
    // Every row starts at column x of its own screen row, even after a row that covered more or
    // fewer than w pixels. Rows below the clip rectangle are not walked at all.
    for (int32_t r = top; r < h - bottom && s.At != nullptr; ++r) {
        DrawRunRow(&s, row, left, w - right, 0);
        row += stride;
    }
    return 0;
}

void DrawSpriteToVGA(int32_t slot, int32_t x, int32_t y) {
    if (!HoldsPlainRows(slot)) return;
    int32_t w = LibraryState.SpriteSize[slot].Width;
    int32_t h = LibraryState.SpriteSize[slot].Height;
    // A sprite that does not fit the 320 x 200 display is not drawn at all.
    if (x < 0 || y < 0 || w < 0 || h < 0 || static_cast<int64_t>(x) + w > VGAWidth ||
        static_cast<int64_t>(y) + h > VGAHeight) {
        return;
    }
    CopyRows(LibraryState.DisplayMemory + (intptr_t)y * VGAWidth + x, VGAWidth,
             LibraryState.SpriteData[slot], w, static_cast<size_t>(w), h);
}
