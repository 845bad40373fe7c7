// Clearing and presenting against the memory limit: each routine beside a plain memset or
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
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

// Where the copy's destination lies from its source, modulo 4096: 1 to 31 is the 4 KB aliasing
// trap (big copies many times slower on processors that have it).
double PageOffset(const uint8_t* target, const uint8_t* source) {
    return double((uintptr_t(target) - uintptr_t(source)) % 4096);
}

void BM_ShowScreenVGA(benchmark::State& state) {
    pc::PowerOnReset();
    StartLibrary(320, 200);
    SetVGAMode();
    for (auto _ : state) {
        ShowScreen(0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
    state.counters["page_offset"] =
        PageOffset(LibraryState.DisplayMemory, LibraryState.VirtualScreen);
}
BENCHMARK(BM_ShowScreenVGA);

// The screen made again after a heap history of range(0) steps, each of which takes the freed
// screen's memory and a block of another size before the screen is made anew, so that malloc's
// own block lands somewhere new each time. page_offset is where display memory lies past the
// screen modulo 4096; 1 to 31 is the aliasing trap, which the screen's placement on a page
// rules out (page_offset 0 whatever the history). Without it, some of these histories put the
// screen in the trap; whether that costs time depends on the copy: this host's memcpy copies
// backwards when the destination is just past the source, and goes about as fast either way.
void BM_ShowScreenVGAAfterHeapHistory(benchmark::State& state) {
    pc::PowerOnReset();
    StartLibrary(320, 200);
    std::vector<void*> litter;
    for (int64_t k = 0; k < state.range(0); k++) {
        ResizeScreen(1, 1);
        litter.push_back(malloc(64000));
        litter.push_back(malloc(size_t(16 * k + 1)));
        ResizeScreen(320, 200);
    }
    std::memset(LibraryState.VirtualScreen, 5, 64000);
    SetVGAMode();
    for (auto _ : state) {
        ShowScreen(0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
    state.counters["page_offset"] =
        PageOffset(LibraryState.DisplayMemory, LibraryState.VirtualScreen);
    for (void* p : litter) free(p);
}
BENCHMARK(BM_ShowScreenVGAAfterHeapHistory)->DenseRange(0, 12, 1)->Arg(31)->Arg(64)->Arg(255);

// The trap itself, for scale: memcpy of a frame into the window from a source placed so that
// the destination is `offset` bytes past it modulo 4096 (0 and 64 clear of it, 16 in it).
void BM_MemcpyVGAFrameAtPageOffset(benchmark::State& state) {
    std::vector<uint8_t> buffer(64000 + 8192, 3);
    uint8_t* const window = LinearPointer(0xA0000);
    const uintptr_t base = (uintptr_t(buffer.data()) + 4095) & ~uintptr_t(4095);
    const uint8_t* source =
        buffer.data() + (base - uintptr_t(buffer.data())) + 4096 - size_t(state.range(0)) % 4096;
    for (auto _ : state) {
        std::memcpy(window, source, 64000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
    state.counters["page_offset"] = PageOffset(window, source);
}
BENCHMARK(BM_MemcpyVGAFrameAtPageOffset)->Arg(0)->Arg(16)->Arg(64);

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
    // 1 through a linear frame buffer (the card of ZENTAR_VBE=2.0, the default), 0 banked (1.2).
    state.counters["linear"] = LibraryState.LinearFrameBuffer;
    state.counters["page_offset"] =
        PageOffset(LibraryState.DisplayMemory, LibraryState.VirtualScreen);
}
BENCHMARK(BM_ShowScreenVESA480);

// The yardstick of a frame through a linear frame buffer: one memcpy of 307200 bytes between
// two page-aligned buffers of that size.
void BM_MemcpyLinearFrame(benchmark::State& state) {
    const size_t bytes = 640 * 480;
    std::vector<uint8_t> buffer(2 * bytes + 2 * 4096, 3);
    uint8_t* const source = buffer.data() + ((4096 - uintptr_t(buffer.data()) % 4096) % 4096);
    uint8_t* const target = source + ((bytes + 4095) & ~size_t(4095));
    for (auto _ : state) {
        std::memcpy(target, source, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_MemcpyLinearFrame);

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
