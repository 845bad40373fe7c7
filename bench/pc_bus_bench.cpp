// The stand-in PC's hot paths: a status poll (the retrace wait spins on it) and a window move
// (a VESA frame makes five).
#include <benchmark/benchmark.h>

#include "pc/pc.h"

namespace {

void BM_StatusPoll(benchmark::State& state) {
    pc::PowerOnReset();
    pc::SetClock(pc::ClockMode::fast);
    for (auto _ : state) benchmark::DoNotOptimize(PortIn(0x3DA));
}
BENCHMARK(BM_StatusPoll);

// One whole retrace wait in the fast clock: about 14268 polls.
void BM_RetraceWaitFast(benchmark::State& state) {
    pc::PowerOnReset();
    pc::SetClock(pc::ClockMode::fast);
    for (auto _ : state) {
        while (PortIn(0x3DA) & 8) {}
        while (!(PortIn(0x3DA) & 8)) {}
    }
}
BENCHMARK(BM_RetraceWaitFast)->Unit(benchmark::kMicrosecond);

void BM_WindowMove(benchmark::State& state) {
    pc::PowerOnReset();
    MachineRegisters r;
    r.EAX = 0x4F02;
    r.EBX = 0x101;
    CallInterrupt(0x10, &r);
    uint32_t bank = 0;
    for (auto _ : state) {
        r = MachineRegisters{};
        r.EAX = 0x4F05;
        r.EDX = bank;
        CallInterrupt(0x10, &r);
        bank = (bank + 1) % 5;
    }
}
BENCHMARK(BM_WindowMove);

}  // namespace

namespace {

int keys_handled = 0;
void CountingKeyHandler() {
    PortIn(0x60);
    PortOut(0x20, 0x20);
    ++keys_handled;
}

// A key from the controller to a program's interrupt 9 handler: the delivery path of IRQ1
// with the other lines of the interrupt controller idle.
void BM_KeyInterruptToHandler(benchmark::State& state) {
    pc::PowerOnReset();
    pc::SetClock(pc::ClockMode::fast);
    FarPointer handler = HandlerAddress(CountingKeyHandler);
    MachineRegisters r;
    r.EAX = 0x2509;
    r.DS = handler.Selector;
    r.EDX = handler.Offset;
    CallInterrupt(0x21, &r);
    for (auto _ : state) {
        int before = keys_handled;
        pc::InjectScanCodes({0x1E});
        while (keys_handled == before) PortIn(0x3DA);
    }
}
BENCHMARK(BM_KeyInterruptToHandler);

// A program idling frame by frame (the int 21h 08h wait does this): time jumps a whole frame.
void BM_IdleFrame(benchmark::State& state) {
    pc::PowerOnReset();
    pc::SetClock(pc::ClockMode::fast);
    for (auto _ : state) pc::IdleToNextRetrace();
}
BENCHMARK(BM_IdleFrame);

}  // namespace
