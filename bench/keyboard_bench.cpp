// The keyboard's per-frame and per-interrupt costs: a game polls KeyDown several times a frame,
// and the handler runs once for every byte the controller delivers.
#include <benchmark/benchmark.h>

#include "lib/zentar.h"
#include "pc/pc.h"

namespace {

void BM_KeyDownThreeKeys(benchmark::State& state) {
    LibraryState.KeyTable[77] = 1;
    uint32_t held = 0;
    for (auto _ : state) {
        held += KeyDown(77) + KeyDown(75) + KeyDown(1);
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_KeyDownThreeKeys);

// One make and one break through the controller and the handler, delivered by status polls
// as a frame loop's retrace wait would deliver them. Includes the stand-in's own cost.
void BM_HandlerMakeAndBreak(benchmark::State& state) {
    pc::PowerOnReset();
    InstallKeyboard();
    // Four polls are enough for both bytes: checked once, so the loop measures whole deliveries.
    int reads = 0;
    pc::SetTap([&reads](const pc::TapEvent& e) {
        if (e.kind == pc::TapEvent::Kind::port_in && e.port == 0x60) reads++;
    });
    pc::InjectScanCodes({0x4D, 0xCD});
    for (int i = 0; i < 4; i++) PortIn(0x3DA);
    pc::SetTap({});
    if (reads != 2) {
        state.SkipWithError("two bytes were not delivered in four polls");
        return;
    }
    for (auto _ : state) {
        pc::InjectScanCodes({0x4D, 0xCD});
        for (int i = 0; i < 4; i++) benchmark::DoNotOptimize(PortIn(0x3DA));
    }
    RemoveKeyboard();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_HandlerMakeAndBreak);

}  // namespace
