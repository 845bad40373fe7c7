// Sprite blits of a 64 x 64 sprite, inside the clip rectangle and hanging over its corner, and
// LoadPCX of a 320 x 200 picture, each beside memcpy of the bytes it writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "tests/support/picture_bytes.h"

namespace {

using pictures::Bytes;

constexpr int Size = 64;
constexpr int32_t PlainSlot = 1;       // transparent pattern, plain rows
constexpr int32_t OpaqueRunSlot = 2;   // one copy run a row
constexpr int32_t PatternRunSlot = 3;  // the transparent pattern as runs
constexpr int InsideX = 100, InsideY = 60;
constexpr int ClippedX = -16, ClippedY = -16;  // 48 x 48 visible

// A ball: opaque inside a circle, transparent corners, and a few holes.
Bytes Pattern() {
    Bytes p(Size * Size);
    for (int r = 0; r < Size; ++r)
        for (int c = 0; c < Size; ++c) {
            int dx = c - 32, dy = r - 32;
            bool in = dx * dx + dy * dy < 31 * 31 && (c + r) % 13 != 0;
            p[r * Size + c] = in ? static_cast<uint8_t>(1 + (c * 3 + r) % 200) : 0;
        }
    return p;
}

bool Ready() {
    static bool ready = false;
    if (ready) return true;
    if (InitLibrary(320, 200) != 0) return false;
    Bytes pattern = Pattern();
    Bytes solid(Size * Size);
    for (int i = 0; i < Size * Size; ++i) solid[i] = static_cast<uint8_t>(1 + i % 250);
    ready =
        LoadPCX(pictures::WriteFile("bench.pcx", pictures::EncodePcx(Size, Size, pattern)).c_str(),
                PlainSlot) == 0 &&
        LoadSPR(pictures::WriteFile("solid.spr", pictures::EncodeSpr(Size, Size, solid)).c_str(),
                OpaqueRunSlot) == 0 &&
        LoadSPR(pictures::WriteFile("ball.spr", pictures::EncodeSpr(Size, Size, pattern)).c_str(),
                PatternRunSlot) == 0;
    return ready;
}

// The C library's memcpy itself: with a size it can bound, the compiler would put a slower
// inline string move in its place, which is not the yardstick.
void* (*volatile Memcpy)(void*, const void*, size_t) = memcpy;

// memcpy of the rows a blit at (x, y) writes: the visible part of each row.
void CopyRows(const uint8_t* source, int x, int y) {
    int left = x < 0 ? -x : 0, top = y < 0 ? -y : 0;
    uint8_t* screen = LibraryState.VirtualScreen;
    for (int r = top; r < Size; ++r)
        Memcpy(screen + (y + r) * 320 + x + left, source + r * Size + left,
               static_cast<size_t>(Size - left));
}

// Each visible copy run of a run-coded slot drawn at (x, y): where its bytes sit in the slot's
// block and where they go on the screen (only the left and top edges are cut in these benches).
struct Run {
    int target;
    int source;
    int count;
};

std::vector<Run> CopyRuns(int32_t slot, int x, int y) {
    const uint8_t* block = LibraryState.SpriteData[slot];
    std::vector<Run> runs;
    int at = 0;
    for (int r = 0; r < Size; ++r) {
        int col = 0;
        while (block[at] != 2) {
            int n = block[at + 1];
            if (block[at] == 1 && y + r >= 0) {
                int from = x + col < 0 ? -x : col, to = col + n;
                if (to > from)
                    runs.push_back({(y + r) * 320 + x + from, at + 2 + from - col, to - from});
            }
            at += block[at] == 1 ? 2 + n : 2;
            col += n;
        }
        ++at;
    }
    return runs;
}

template <uint8_t (*Draw)(int32_t, int32_t, int32_t)>
void Blit(benchmark::State& state, int32_t slot, int x, int y) {
    if (!Ready()) return state.SkipWithError("library did not start");
    for (auto _ : state) {
        benchmark::DoNotOptimize(Draw(slot, x, y));
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyRows(benchmark::State& state, int x, int y) {
    if (!Ready()) return state.SkipWithError("library did not start");
    // The slot's own block as the source, so both read the same memory.
    const uint8_t* source = LibraryState.SpriteData[PlainSlot];
    for (auto _ : state) {
        CopyRows(source, x, y);
        benchmark::ClobberMemory();
    }
}

// memcpy of exactly the copy runs, from the slot's block to the screen.
void BM_MemcpyRuns(benchmark::State& state, int32_t slot, int x, int y) {
    if (!Ready()) return state.SkipWithError("library did not start");
    const uint8_t* block = LibraryState.SpriteData[slot];
    std::vector<Run> runs = CopyRuns(slot, x, y);
    for (auto _ : state) {
        for (const Run& run : runs)
            Memcpy(LibraryState.VirtualScreen + run.target, block + run.source, run.count);
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyRunsSolid(benchmark::State& s, int x, int y) {
    BM_MemcpyRuns(s, OpaqueRunSlot, x, y);
}
void BM_MemcpyRunsBall(benchmark::State& s, int x, int y) {
    BM_MemcpyRuns(s, PatternRunSlot, x, y);
}

void BM_DrawSpriteOpaque(benchmark::State& s, int x, int y) {
    Blit<DrawSpriteOpaque>(s, PlainSlot, x, y);
}
void BM_DrawSprite(benchmark::State& s, int x, int y) { Blit<DrawSprite>(s, PlainSlot, x, y); }
void BM_DrawSPRSpriteSolid(benchmark::State& s, int x, int y) {
    Blit<DrawSPRSprite>(s, OpaqueRunSlot, x, y);
}
void BM_DrawSPRSpriteBall(benchmark::State& s, int x, int y) {
    Blit<DrawSPRSprite>(s, PatternRunSlot, x, y);
}

void BM_DrawSpriteToVGA(benchmark::State& state) {
    if (!Ready()) return state.SkipWithError("library did not start");
    for (auto _ : state) {
        DrawSpriteToVGA(PlainSlot, InsideX, InsideY);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_MemcpyRows, inside, InsideX, InsideY);
BENCHMARK_CAPTURE(BM_DrawSpriteOpaque, inside, InsideX, InsideY);
BENCHMARK_CAPTURE(BM_DrawSprite, inside, InsideX, InsideY);
BENCHMARK_CAPTURE(BM_MemcpyRunsSolid, inside, InsideX, InsideY);
BENCHMARK_CAPTURE(BM_DrawSPRSpriteSolid, inside, InsideX, InsideY);
BENCHMARK_CAPTURE(BM_MemcpyRunsBall, inside, InsideX, InsideY);
BENCHMARK_CAPTURE(BM_DrawSPRSpriteBall, inside, InsideX, InsideY);
BENCHMARK_CAPTURE(BM_MemcpyRows, clipped, ClippedX, ClippedY);
BENCHMARK_CAPTURE(BM_DrawSpriteOpaque, clipped, ClippedX, ClippedY);
BENCHMARK_CAPTURE(BM_DrawSprite, clipped, ClippedX, ClippedY);
BENCHMARK_CAPTURE(BM_MemcpyRunsSolid, clipped, ClippedX, ClippedY);
BENCHMARK_CAPTURE(BM_DrawSPRSpriteSolid, clipped, ClippedX, ClippedY);
BENCHMARK_CAPTURE(BM_MemcpyRunsBall, clipped, ClippedX, ClippedY);
BENCHMARK_CAPTURE(BM_DrawSPRSpriteBall, clipped, ClippedX, ClippedY);
BENCHMARK(BM_DrawSpriteToVGA);

// A 320 x 200 picture of short runs and literals, as a drawn background codes.
std::string BackgroundFile() {
    Bytes pixels(320 * 200);
    for (int i = 0; i < 320 * 200; ++i)
        pixels[i] = static_cast<uint8_t>((i / 5 + (i / 320) * 3) % 180);
    return pictures::WriteFile("background.pcx", pictures::EncodePcx(320, 200, pixels));
}

void BM_LoadPCX(benchmark::State& state) {
    if (!Ready()) return state.SkipWithError("library did not start");
    std::string path = BackgroundFile();
    for (auto _ : state) benchmark::DoNotOptimize(LoadPCX(path.c_str(), 10));
}

void BM_MemcpyPicture(benchmark::State& state) {
    Bytes source(320 * 200, 7), target(320 * 200);
    for (auto _ : state) {
        Memcpy(target.data(), source.data(), target.size());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MemcpyPicture);
BENCHMARK(BM_LoadPCX);

}  // namespace
