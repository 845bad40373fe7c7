// Clip rectangle, clip test and the drawing primitives on the virtual screen.
#include <stdlib.h>
#include <string.h>

#include "zentar.h"

void SetClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    LibraryState.ClipRect.X1 = x1;
    LibraryState.ClipRect.Y1 = y1;
    LibraryState.ClipRect.X2 = x2;
    LibraryState.ClipRect.Y2 = y2;
}

// Sums are formed in 64 bits so that rectangles near the ends of the integer range compare
// as their true positions rather than wrapping.
uint8_t ClipTest(int32_t x, int32_t y, int32_t w, int32_t h) {
    ClipRectangle& c = LibraryState.ClipRect;
    const int64_t right = (int64_t)x + w;   // first column past the rectangle
    const int64_t bottom = (int64_t)y + h;  // first line past it
    const int64_t clipRight = (int64_t)c.X2 + 1;
    const int64_t clipBottom = (int64_t)c.Y2 + 1;

    if (x > c.X2 || right <= c.X1 || y > c.Y2 || bottom <= c.Y1) return 0;
    if (x >= c.X1 && right <= clipRight && y >= c.Y1 && bottom <= clipBottom) return 1;

    c.CutLeft = x < c.X1 ? c.X1 - x : 0;
    c.CutRight = right > clipRight ? (int32_t)(right - clipRight) : 0;
    c.CutTop = y < c.Y1 ? c.Y1 - y : 0;
    c.CutBottom = bottom > clipBottom ? (int32_t)(bottom - clipBottom) : 0;
    return 2;
}

// The lines lie back to back (the stride is the width), so one fill covers them all.
void ClearScreen(uint8_t colour) {
    if (LibraryState.ScreenWidth <= 0 || LibraryState.ScreenHeight <= 0) return;
    memset(LibraryState.VirtualScreen, colour,
           (size_t)LibraryState.ScreenWidth * (size_t)LibraryState.ScreenHeight);
}

static inline uint8_t* PixelAddress(int32_t x, int32_t y) {
    return LibraryState.VirtualScreen + (intptr_t)y * LibraryState.ScreenWidth + x;
}

void PutPixel(int32_t x, int32_t y, uint8_t colour) { *PixelAddress(x, y) = colour; }

uint8_t GetPixel(int32_t x, int32_t y) { return *PixelAddress(x, y); }

// Counts rather than differences: the line covers nx columns and ny lines, and the error term
// runs against those counts, so both ends are always drawn.
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
    const int32_t nx = abs(x2 - x1) + 1;
    const int32_t ny = abs(y2 - y1) + 1;
    const intptr_t sx = x2 >= x1 ? 1 : -1;
    const intptr_t sy = y2 >= y1 ? LibraryState.ScreenWidth : -(intptr_t)LibraryState.ScreenWidth;
    uint8_t* p = PixelAddress(x1, y1);

    if (nx == ny) {
        for (int32_t k = 0; k < nx; k++) {
            *p = colour;
            p += sx + sy;
        }
    } else if (nx > ny) {
        int32_t e = 0;
        for (int32_t k = 0; k < nx; k++) {
            *p = colour;
            e += ny;
            p += sx;
            if (e >= nx) {
                e -= nx;
                p += sy;
            }
        }
    } else {
        int32_t e = 0;
        for (int32_t k = 0; k < ny; k++) {
            *p = colour;
            e += nx;
            p += sy;
            if (e >= ny) {
                e -= ny;
                p += sx;
            }
        }
    }
}

void DrawBox(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour, uint8_t filled) {
    const int32_t stride = LibraryState.ScreenWidth;
    if (filled == 1) {
        uint8_t* line = PixelAddress(x, y);
        for (int32_t i = 0; i < h; i++) {
            memset(line, colour, (size_t)w);
            line += stride;
        }
        return;
    }
    memset(PixelAddress(x, y), colour, (size_t)w);
    for (int32_t i = y + 1; i <= y + h - 2; i++) {
        memset(PixelAddress(x, i), colour, 1);
        memset(PixelAddress(x + w - 1, i), colour, 1);
    }
    memset(PixelAddress(x, y + h - 1), colour, (size_t)w);
}

void GrabArea(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* buffer) {
    buffer[0] = (uint8_t)w;
    buffer[1] = (uint8_t)h;
    uint8_t* out = buffer + 2;
    const uint8_t* line = PixelAddress(x, y);
    for (int32_t i = 0; i < h; i++) {
        memcpy(out, line, (size_t)w);
        out += w;
        line += LibraryState.ScreenWidth;
    }
}

void PutArea(int32_t x, int32_t y, const uint8_t* buffer) {
    const int32_t w = buffer[0];
    const int32_t h = buffer[1];
    const uint8_t* in = buffer + 2;
    uint8_t* line = PixelAddress(x, y);
    for (int32_t i = 0; i < h; i++) {
        memcpy(line, in, (size_t)w);
        in += w;
        line += LibraryState.ScreenWidth;
    }
}
