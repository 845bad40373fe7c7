// Clearing and presenting against the memory limit: each routine beside a plain memset or
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/zentar.h"
#include "pc/pc.h"

namespace {

void StartLibrary(int32_t width, int32_t height) {
    static bool started = false;
    if (!started) {
        InitLibrary(width, height);  // its banner comes out once, above the report
        started = true;
    } else {
        ResizeScreen(width, height);
    }
    for (int32_t i = 0; i < width * height; i++) LibraryState.VirtualScreen[i] = uint8_t(i * 7);
}

void BM_ClearScreen(benchmark::State& state) {
    StartLibrary(320, 200);
    uint8_t colour = 0;
    for (auto _ : state) {
        ClearScreen(colour++);
        benchmark::DoNotOptimize(LibraryState.VirtualScreen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_ClearScreen);

void BM_MemsetSameBytes(benchmark::State& state) {
    std::vector<uint8_t> buffer(64000);
    uint8_t colour = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), colour++, buffer.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_MemsetSameBytes);

void BM_ShowScreenVGA(benchmark::State& state) {
    pc::PowerOnReset();
    StartLibrary(320, 200);
    SetVGAMode();
    for (auto _ : state) {
        ShowScreen(0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_ShowScreenVGA);

void BM_MemcpyVGAFrame(benchmark::State& state) {
    std::vector<uint8_t> source(64000, 3);
    for (auto _ : state) {
        std::memcpy(LinearPointer(0xA0000), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_MemcpyVGAFrame);

void BM_ShowScreenVESA480(benchmark::State& state) {
    pc::PowerOnReset();
    StartLibrary(640, 480);
    if (SetVESAMode(0x101) != 0) {
        state.SkipWithError("VESA mode 101h refused");
        return;
    }
    for (auto _ : state) {
        ShowScreen(0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_ShowScreenVESA480);

// The same 307200 bytes from a virtual screen through the 64 KB window, a bank's worth at a
// time, without the bank changes: the memory limit of presenting a 640x480 frame.
void BM_MemcpyVESAFrame(benchmark::State& state) {
    std::vector<uint8_t> source(640 * 480, 3);
    uint8_t* window = LinearPointer(0xA0000);
    for (auto _ : state) {
        for (size_t done = 0; done < source.size(); done += 65536) {
            const size_t bytes = std::min<size_t>(65536, source.size() - done);
            std::memcpy(window, source.data() + done, bytes);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_MemcpyVESAFrame);

// What the stand-in PC spends on the five window moves of a 640x480 frame, to tell it apart
// from the library's own copying in BM_ShowScreenVESA480.
void BM_FiveBankChanges(benchmark::State& state) {
    pc::PowerOnReset();
    if (SetVESAMode(0x101) != 0) {
        state.SkipWithError("VESA mode 101h refused");
        return;
    }
    for (auto _ : state) {
        for (int32_t bank : {0, 1, 2, 3, 4}) SetBank(bank);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FiveBankChanges);

}  // namespace
