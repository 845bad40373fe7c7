// The window's sharp scaling on the processor (what it does for every picture without a
// graphics card): a 320x200 picture into the 960x720 of the window at 4:3 (rows blend) and the
// 960x600 of integer scaling, with every row changed, with four rows changed, and with none.
// Time per picture; the intro shows 70 a second, so 143 us a picture is 1 % of a core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pc/frontends/window_layout.h"

namespace {

using pc::window::Factors;
using pc::window::RowBand;
using pc::window::SharpScaler;

constexpr int Width = 320;
constexpr int Height = 200;

// range(0): output height (720: sharp at 4:3, prescaled 3x4; 600: integer 3x3); range(1): rows
// changed a picture.
void BM_WindowScale(benchmark::State& state) {
    const int out_w = 960, out_h = int(state.range(0));
    const int changed = int(state.range(1));
    const Factors f = out_h == 720 ? Factors{3, 4} : Factors{3, 3};
    std::vector<uint32_t> picture(size_t(Width) * Height);
    uint32_t seed = 1;
    for (uint32_t& p : picture) {
        seed = seed * 1103515245u + 12345u;
        p = 0xFF000000u | (seed >> 8);
    }
    std::vector<uint32_t> out(size_t(out_w) * out_h);
    SharpScaler scaler;
    scaler.Configure(Width, Height, f, out_w, out_h);
    scaler.Update(picture.data());
    int64_t rows_written = 0;
    for (auto _ : state) {
        for (int i = 0; i < changed; ++i) scaler.RowChanged((i * 53) % Height);
        for (const RowBand& band : scaler.Update(picture.data())) {
            for (int y = band.first; y < band.end; ++y) {
                scaler.WriteRow(y, out.data() + size_t(y) * out_w);
            }
            rows_written += band.end - band.first;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["rows/picture"] = benchmark::Counter(
        double(rows_written) / double(state.iterations() ? state.iterations() : 1));
}
BENCHMARK(BM_WindowScale)
    ->Args({720, Height})
    ->Args({720, 4})
    ->Args({720, 0})
    ->Args({600, Height})
    ->Args({600, 4})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
