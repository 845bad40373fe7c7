// Scaled blits, planes and polygons, each as nanoseconds per pixel written ("ns/px"), beside
// memcpy of as many bytes (BM_Memcpy/<bytes>).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/zentar.h"

namespace {

// Times the library's drawing calls on a prepared 320 x 200 screen. A drawing benchmark calls
// Prepare once, repeats a single operation in the timed loop and then gives PerPixel a fixed pixel
// count, so the measured time becomes a cost per pixel. The screen is not cleared between
// iterations, so the same area is overwritten again and again. The texture and the turned square
// are built on first use and kept, while the square's pixel count is measured during static
// initialisation, before the last registration reads it.
constexpr int32_t PictureSlot = 0;

// A 320 x 200 virtual screen, and slot 0 holding a 320 x 200 picture without colour 0.
void Prepare() {
    if (LibraryState.VirtualScreen == nullptr || LibraryState.ScreenWidth != 320)
        ResizeScreen(320, 200);
    // The clip rectangle is inclusive, so 319 and 199 are the last column and row.
    SetClip(0, 0, 319, 199);
    memset(LibraryState.VirtualScreen, 0, 64000);
    // The slot is filled only once, and later calls find it marked as loaded. The bytes run 1 to
    // 255 and start again (i = 254 gives 255, i = 255 gives 1), so 0 does not occur.
    if (LibraryState.SpriteLoaded[PictureSlot] != 1) {
        auto* data = static_cast<uint8_t*>(malloc(64000));
        for (int32_t i = 0; i < 64000; ++i) data[i] = uint8_t(1 + i % 255);
        LibraryState.SpriteData[PictureSlot] = data;
        LibraryState.SpriteLoaded[PictureSlot] = 1;
        LibraryState.SpriteRunCoded[PictureSlot] = 0;
        LibraryState.SpriteSize[PictureSlot] = {320, 200};
    }
}

const std::vector<uint8_t>& Texture() {
    static const std::vector<uint8_t> texture = [] {
        std::vector<uint8_t> t(16384);
        for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(1 + (i * 7) % 255);
        return t;
    }();
    return texture;
}

// A 64 x 64 square turned by 30 degrees about the screen centre, clockwise on the screen.
const PolyPoint* TurnedSquare() {
    static const std::vector<PolyPoint> points = [] {
        const double corners[4][2] = {{-32, -32}, {32, -32}, {32, 32}, {-32, 32}};
        const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
        std::vector<PolyPoint> p(4);
        for (int k = 0; k < 4; ++k) {
            // The cast cuts toward zero, so corners move slightly inward: (-32, -32) turns to
            // about (-11.7, -43.7) and lands at (149, 57).
            p[k].X = 160 + int32_t(corners[k][0] * c - corners[k][1] * s);
            p[k].Y = 100 + int32_t(corners[k][0] * s + corners[k][1] * c);
        }
        return p;
    }();
    return points.data();
}

// Texture corners in the same order as the points of TurnedSquare, one for each.
const TexturePoint SquareCorners[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};

// How many pixels one fill of the turned square writes.
int32_t SquarePixels() {
    // Prepare must clear the screen first, because the count below takes any non-zero byte as a
    // filled pixel.
    Prepare();
    FillQuad(TurnedSquare(), 1);
    int32_t n = 0;
    for (int32_t i = 0; i < 64000; ++i) n += LibraryState.VirtualScreen[i] != 0;
    return n;
}

// Set before main runs. It must stay above the BENCHMARK line that passes it to Arg, since
// initialisers in one source file run from top to bottom.
const int32_t QuadPixels = SquarePixels();

void PerPixel(benchmark::State& state, int64_t pixels) {
    using benchmark::Counter;
    // The library multiplies the pixels by the iterations, divides by the time and inverts the
    // rate: 64000 pixels in 128 microseconds come out as 2 ns each.
    state.counters["ns/px"] =
        Counter(double(pixels), Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * pixels);
}

void BM_ZoomSpriteOpaque(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        ZoomSpriteOpaque(PictureSlot, 160, 100, 1.0f);
        // Makes the compiler treat the screen bytes as read, so that the writes cannot be dropped
        // as unused.
        benchmark::ClobberMemory();
    }
    PerPixel(state, 64000);
}
BENCHMARK(BM_ZoomSpriteOpaque);

// Factor 2 about the centre: the clipped path, every screen pixel written.
void BM_ZoomSpriteOpaqueClipped(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        ZoomSpriteOpaque(PictureSlot, 160, 100, 2.0f);
        benchmark::ClobberMemory();
    }
    PerPixel(state, 64000);
}
BENCHMARK(BM_ZoomSpriteOpaqueClipped);

void BM_ZoomSprite(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        ZoomSprite(PictureSlot, 160, 100, 1.0f);
        benchmark::ClobberMemory();
    }
    PerPixel(state, 64000);
}
BENCHMARK(BM_ZoomSprite);

void BM_StretchSpriteOpaque(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        StretchSpriteOpaque(PictureSlot, 60, 0, 200, 200);
        benchmark::ClobberMemory();
    }
    // 200 x 200 pixels, in columns 60 to 259, so nothing is clipped.
    PerPixel(state, 40000);
}
BENCHMARK(BM_StretchSpriteOpaque);

void BM_StretchSprite(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        StretchSprite(PictureSlot, 60, 0, 200, 200);
        benchmark::ClobberMemory();
    }
    PerPixel(state, 40000);
}
BENCHMARK(BM_StretchSprite);

void BM_FloorAndCeiling(benchmark::State& state) {
    Prepare();
    int32_t j = 0;
    for (auto _ : state) {
        // j shifts the first two arguments on each pass, so successive iterations do not repeat
        // identical calls.
        DrawFloor(j, j, 110, Texture().data());
        DrawCeiling(128 + j, j, 110, Texture().data());
        ++j;
        benchmark::ClobberMemory();
    }
    PerPixel(state, 64000);
}
BENCHMARK(BM_FloorAndCeiling);

void BM_TextureQuad(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        TextureQuad(TurnedSquare(), SquareCorners, Texture().data());
        benchmark::ClobberMemory();
    }
    PerPixel(state, QuadPixels);
}
BENCHMARK(BM_TextureQuad);

void BM_FillQuad(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        FillQuad(TurnedSquare(), 7);
        benchmark::ClobberMemory();
    }
    PerPixel(state, QuadPixels);
}
BENCHMARK(BM_FillQuad);

void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    std::vector<uint8_t> from(bytes, 3), to(bytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    PerPixel(state, int64_t(bytes));
}
// The sizes match the pixel counts used above: a full screen, the stretched picture and the turned
// square.
BENCHMARK(BM_Memcpy)->Arg(64000)->Arg(40000)->Arg(QuadPixels);

}  // namespace
