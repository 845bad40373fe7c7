// Host cost of the joystick readings on the stand-in PC. Every reading busy-waits on 201h: with
// both sticks centred a position takes about 575 reads and the wait for the others' timers;
// an empty socket runs the count to its limit.
#include <benchmark/benchmark.h>

#include "lib/zentar.h"
#include "pc/pc.h"

namespace {

void Setup(bool sticks) {
    pc::PowerOnReset();
    pc::SetClock(pc::ClockMode::fast);
    pc::SetJoystickAttached(sticks);
}

void BM_JoystickXCentred(benchmark::State& state) {
    Setup(true);
    for (auto _ : state) benchmark::DoNotOptimize(JoystickX(1, 2000));
}
BENCHMARK(BM_JoystickXCentred)->Unit(benchmark::kMicrosecond);

void BM_ReadJoystickAxisNoStick(benchmark::State& state) {
    Setup(false);
    for (auto _ : state) benchmark::DoNotOptimize(ReadJoystickAxis(1, 0));
}
BENCHMARK(BM_ReadJoystickAxisNoStick)->Unit(benchmark::kMicrosecond);

void BM_JoystickButton(benchmark::State& state) {
    Setup(true);
    for (auto _ : state) benchmark::DoNotOptimize(JoystickButton(1));
}
BENCHMARK(BM_JoystickButton);

// One poll of a calibration wait is a DOS key test and a button read: 800000 of them make an
// unanswered wait, so this times how long such a wait lasts on the host.
void BM_CalibrationPoll(benchmark::State& state) {
    Setup(false);
    pc::SetConsoleInput(-1);
    for (auto _ : state) {
        MachineRegisters regs;
        regs.EAX = 0x0B00;
        CallInterrupt(0x21, &regs);
        benchmark::DoNotOptimize(JoystickButton(1));
    }
}
BENCHMARK(BM_CalibrationPoll);

}  // namespace
