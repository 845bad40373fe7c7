// Unscaled sprite blits. The three clipped drawers ask ClipTest once per call and then copy only
// the visible run of each row; the straight-to-VGA blit writes mode 13h memory (320 bytes a line).
#include <cstring>

#include "zentar.h"

namespace {

constexpr int32_t VGAWidth = 320;
constexpr int32_t VGAHeight = 200;

bool PlainSlot(int32_t slot) {
    return slot >= 0 && slot < SpriteSlotCount && LibraryState.SpriteRunCoded[slot] != 1;
}

bool RunCodedSlot(int32_t slot) {
    return slot >= 0 && slot < SpriteSlotCount && LibraryState.SpriteRunCoded[slot] == 1;
}

// The part of a w x h sprite at (x, y) that lies in the clip rectangle, as the cut amounts of
// each side. False when nothing is visible: wholly outside, or an empty or inverted rectangle.
bool VisiblePart(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* left, int32_t* right,
                 int32_t* top, int32_t* bottom) {
    uint8_t clip = ClipTest(x, y, w, h);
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

// Non-zero source bytes over the target, 16 at a time through small local copies, a form that
// compilers turn into vector selects; a zero byte puts the target's own value back.
void TransparentRow(uint8_t* target, const uint8_t* source, int32_t count) {
    constexpr int32_t Chunk = 16;
    int32_t i = 0;
    for (; i + Chunk <= count; i += Chunk) {
        uint8_t s[Chunk];
        uint8_t t[Chunk];
        memcpy(s, source + i, Chunk);
        memcpy(t, target + i, Chunk);
        for (int32_t k = 0; k < Chunk; ++k) t[k] = s[k] != 0 ? s[k] : t[k];
        memcpy(target + i, t, Chunk);
    }
    for (; i < count; ++i) {
        if (source[i] != 0) target[i] = source[i];
    }
}

// A copy run: at most 255 bytes. Copied in 16-byte pieces with the last piece overlapping the
// one before, since the compiler would expand a library copy of a size it knows to be small into
// a string move that is slow for short runs.
void CopyRun(uint8_t* target, const uint8_t* source, int32_t n) {
    constexpr int32_t Piece = 16;
    uint8_t piece[Piece];
    if (n >= Piece) {
        int32_t i = 0;
        for (; i + Piece <= n; i += Piece) {
            memcpy(piece, source + i, Piece);
            memcpy(target + i, piece, Piece);
        }
        if (i < n) {
            memcpy(piece, source + n - Piece, Piece);
            memcpy(target + n - Piece, piece, Piece);
        }
        return;
    }
    // Shorter runs as two overlapping pieces of 8 or 4 bytes, or byte by byte below 4.
    if (n >= 8) {
        memcpy(piece, source, 8);
        memcpy(piece + 8, source + n - 8, 8);
        memcpy(target, piece, 8);
        memcpy(target + n - 8, piece + 8, 8);
    } else if (n >= 4) {
        memcpy(piece, source, 4);
        memcpy(piece + 4, source + n - 4, 4);
        memcpy(target, piece, 4);
        memcpy(target + n - 4, piece + 4, 4);
    } else {
        for (int32_t i = 0; i < n; ++i) target[i] = source[i];
    }
}

// Where the row after the one at p begins, or null when the block ends first.
const uint8_t* SkipRunRow(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
        uint8_t code = p[0];
        if (code == 2) return p + 1;
        if (code == 0) {
            if (end - p < 2) return nullptr;
            p += 2;
        } else if (code == 1) {
            if (end - p < 2 || end - p - 2 < p[1]) return nullptr;
            p += 2 + p[1];
        } else {
            ++p;  // not a code: passed over
        }
    }
    return nullptr;
}

// Draws one run-coded row whose column 0 is row[0], writing only sprite columns first to
// end - 1, and returns where the next row begins, or null when the block ends first. A row is
// cut at those columns whatever its runs cover, and a run is never read past the block.
const uint8_t* DrawRunRow(const uint8_t* p, const uint8_t* blockEnd, uint8_t* row, int32_t first,
                          int32_t end) {
    int64_t col = 0;
    while (p < blockEnd) {
        uint8_t code = p[0];
        if (code == 2) return p + 1;
        if (code == 0) {
            if (blockEnd - p < 2) return nullptr;
            col += p[1];
            p += 2;
        } else if (code == 1) {
            if (blockEnd - p < 2) return nullptr;
            int32_t n = p[1];
            if (blockEnd - p - 2 < n) return nullptr;
            int64_t from = col > first ? col : first;
            int64_t to = col + n < end ? col + n : end;
            if (from < to)
                CopyRun(row + from, p + 2 + (from - col), static_cast<int32_t>(to - from));
            col += n;
            p += 2 + n;
        } else {
            ++p;
        }
    }
    return nullptr;
}

}  // namespace

uint8_t DrawSprite(int32_t slot, int32_t x, int32_t y) {
    if (!PlainSlot(slot)) return 1;
    int32_t w = LibraryState.SpriteSize[slot].Width;
    int32_t h = LibraryState.SpriteSize[slot].Height;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    if (!VisiblePart(x, y, w, h, &left, &right, &top, &bottom)) return 1;
    const uint8_t* source = LibraryState.SpriteData[slot] + static_cast<int64_t>(top) * w + left;
    uint8_t* target = ScreenAt(x + left, y + top);
    int32_t count = w - left - right;
    int32_t stride = LibraryState.ScreenWidth;
    for (int32_t r = top; r < h - bottom; ++r) {
        TransparentRow(target, source, count);
        source += w;
        target += stride;
    }
    return 0;
}

uint8_t DrawSpriteOpaque(int32_t slot, int32_t x, int32_t y) {
    if (!PlainSlot(slot)) return 1;
    int32_t w = LibraryState.SpriteSize[slot].Width;
    int32_t h = LibraryState.SpriteSize[slot].Height;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    if (!VisiblePart(x, y, w, h, &left, &right, &top, &bottom)) return 1;
    const uint8_t* source = LibraryState.SpriteData[slot] + static_cast<int64_t>(top) * w + left;
    uint8_t* target = ScreenAt(x + left, y + top);
    size_t count = static_cast<size_t>(w - left - right);
    int32_t stride = LibraryState.ScreenWidth;
    for (int32_t r = top; r < h - bottom; ++r) {
        memcpy(target, source, count);
        source += w;
        target += stride;
    }
    return 0;
}

uint8_t DrawSPRSprite(int32_t slot, int32_t x, int32_t y) {
    if (!RunCodedSlot(slot)) return 1;
    int32_t w = LibraryState.SpriteSize[slot].Width;
    int32_t h = LibraryState.SpriteSize[slot].Height;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    if (!VisiblePart(x, y, w, h, &left, &right, &top, &bottom)) return 1;
    const uint8_t* p = LibraryState.SpriteData[slot];
    const uint8_t* blockEnd = p + (p != nullptr ? LibraryState.SpriteBlockSize[slot] : 0);
    // Rows above the clip rectangle are only walked, to find where the first drawn row begins.
    for (int32_t r = 0; r < top && p != nullptr; ++r) p = SkipRunRow(p, blockEnd);
    // Every row starts at column x of its own screen row, even after a row that covered more or
    // fewer than w pixels. Rows below the clip rectangle are not walked at all.
    uint8_t* row = ScreenAt(x, y + top);
    int32_t stride = LibraryState.ScreenWidth;
    for (int32_t r = top; r < h - bottom && p != nullptr; ++r) {
        p = DrawRunRow(p, blockEnd, row, left, w - right);
        row += stride;
    }
    return 0;
}

void DrawSpriteToVGA(int32_t slot, int32_t x, int32_t y) {
    if (!PlainSlot(slot)) return;
    int32_t w = LibraryState.SpriteSize[slot].Width;
    int32_t h = LibraryState.SpriteSize[slot].Height;
    // A sprite that does not fit the 320 x 200 display is not drawn at all.
    if (x < 0 || y < 0 || w < 0 || h < 0 || static_cast<int64_t>(x) + w > VGAWidth ||
        static_cast<int64_t>(y) + h > VGAHeight) {
        return;
    }
    const uint8_t* source = LibraryState.SpriteData[slot];
    uint8_t* target = LibraryState.DisplayMemory + y * VGAWidth + x;
    for (int32_t r = 0; r < h; ++r) {
        memcpy(target, source, static_cast<size_t>(w));
        source += w;
        target += VGAWidth;
    }
}
