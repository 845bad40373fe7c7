// The interval timer through its ports, IRQ0 to interrupt 8 with the interrupt controller's
// rules, the BIOS tick count and int 1Ch, int 1Ah, and channel 2 with port 61h.
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/pc.h"

namespace {

constexpr uint64_t InputHz = 1193182;

std::vector<int> order;  // vectors of the handlers run, in order
int timer_calls = 0;
int user_tick_calls = 0;
bool timer_sends_eoi = true;

void TimerHandler() {
    order.push_back(8);
    ++timer_calls;
    if (timer_sends_eoi) PortOut(0x20, 0x20);
}

void KeyHandler() {
    order.push_back(9);
    PortIn(0x60);
    PortOut(0x20, 0x20);
}

// A keyboard handler that lets interrupts in and waits for one timer tick inside itself.
void NestingKeyHandler() {
    order.push_back(9);
    PortIn(0x60);
    int before = timer_calls;
    EnableInterrupts();
    for (int i = 0; i < 200000 && timer_calls == before; ++i) PortIn(0x3DA);
    DisableInterrupts();
    order.push_back(-9);  // the handler's end
    PortOut(0x20, 0x20);
}

void UserTick() { ++user_tick_calls; }

void SetVector(uint8_t number, InterruptRoutine routine) {
    FarPointer p = HandlerAddress(routine);
    MachineRegisters r;
    r.EAX = 0x2500u | number;
    r.DS = p.Selector;
    r.EDX = p.Offset;
    CallInterrupt(0x21, &r);
    ASSERT_EQ(r.Flags & CarryFlag, 0u);
}

uint32_t BiosTicks() {
    return uint32_t(ConventionalMemory[0x46C]) | uint32_t(ConventionalMemory[0x46D]) << 8 |
           uint32_t(ConventionalMemory[0x46E]) << 16 | uint32_t(ConventionalMemory[0x46F]) << 24;
}

// n bus accesses of 1 us each. Port 80h answers nothing (FFh), as on a PC, where programs read
// it for a delay; a run of 3DAh polls would be shortened by the fast clock's poll skip.
void Poll(int n) {
    for (int i = 0; i < n; ++i) PortIn(0x80);
}

// Input clocks passed by now (machine time, fast clock).
uint64_t ClocksNow() { return pc::MachineTimeUs() * InputHz / 1000000; }

// Counter `channel` through a latch command, low byte then high.
uint16_t LatchedCount(int channel) {
    PortOut(0x43, uint8_t(channel << 6));
    uint8_t low = PortIn(uint16_t(0x40 + channel));
    return uint16_t(low | PortIn(uint16_t(0x40 + channel)) << 8);
}

void Program(int channel, int mode, uint16_t count) {
    PortOut(0x43, uint8_t(channel << 6 | 0x30 | mode << 1));
    PortOut(uint16_t(0x40 + channel), uint8_t(count));
    PortOut(uint16_t(0x40 + channel), uint8_t(count >> 8));
}

class Timer : public ::testing::Test {
protected:
    void SetUp() override {
        pc::PowerOnReset();
        pc::ClearInputScript();
        pc::SetClock(pc::ClockMode::fast);
        order.clear();
        timer_calls = user_tick_calls = 0;
        timer_sends_eoi = true;
    }
    void TearDown() override { pc::SetClock(pc::ClockMode::fast); }
};

// The ticks the BIOS handles leave what a program observes as it was: machine time moves only
// with the program's own accesses, and a tap sees only those.
TEST_F(Timer, PowerOnRateIs18Point2HzOnTheBiosTickCount) {
    uint64_t tapped = 0;
    pc::SetTap([&](const pc::TapEvent&) { ++tapped; });
    Poll(1000000);  // one second of bus time
    pc::SetTap({});
    EXPECT_EQ(tapped, 1000000u);
    EXPECT_EQ(pc::MachineTimeUs(), 1000000u);
    EXPECT_EQ(pc::BusTimeUs(), 1000000u);
    EXPECT_EQ(BiosTicks(), ClocksNow() / 65536);
    EXPECT_EQ(BiosTicks(), 18u);
    MachineRegisters r;
    r.EAX = 0x0000;
    CallInterrupt(0x1A, &r);
    EXPECT_EQ((r.ECX & 0xFFFF) << 16 | (r.EDX & 0xFFFF), 18u);
    EXPECT_EQ(r.EAX & 0xFF, 0u);
}

TEST_F(Timer, BiosHandlerCallsInt1ChEachTickAndRollsOverAtMidnight) {
    SetVector(0x1C, UserTick);
    MachineRegisters r;
    r.EAX = 0x0100;  // set the count to the last tick of the day
    r.ECX = 0x0018;
    r.EDX = 0x00AF;
    CallInterrupt(0x1A, &r);
    Poll(60000);  // one tick
    EXPECT_EQ(user_tick_calls, 1);
    r = MachineRegisters{};
    CallInterrupt(0x1A, &r);
    EXPECT_EQ(r.ECX & 0xFFFF, 0u);
    EXPECT_EQ(r.EDX & 0xFFFF, 0u);
    EXPECT_EQ(r.EAX & 0xFF, 1u);  // past midnight ...
    r = MachineRegisters{};
    CallInterrupt(0x1A, &r);
    EXPECT_EQ(r.EAX & 0xFF, 0u);  // ... told once
    PortOut(0x20, 0x0B);
    EXPECT_EQ(PortIn(0x20), 0x00);  // the BIOS sent its EOI
}

TEST_F(Timer, ProgrammedRatesOnChannel0) {
    SetVector(0x08, TimerHandler);
    struct Case {
        int mode;
        uint16_t divisor;
    };
    for (Case c : {Case{2, 1193}, Case{3, 1193}, Case{2, 11932}, Case{3, 100}, Case{6, 4000}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " divisor " << c.divisor);
        Program(0, c.mode, c.divisor);
        uint64_t start = ClocksNow();
        timer_calls = 0;
        Poll(200000);
        uint64_t expected = (ClocksNow() - start) / c.divisor;
        EXPECT_GE(uint64_t(timer_calls), expected - 1);
        EXPECT_LE(uint64_t(timer_calls), expected + 1);
    }
}

TEST_F(Timer, CountsReadBackThroughLatchesAndReadBack) {
    Program(0, 2, 50000);
    uint16_t first = LatchedCount(0);
    Poll(1000);
    uint16_t later = LatchedCount(0);
    EXPECT_LE(first, 50000);
    EXPECT_GT(first, later);
    EXPECT_NEAR(double(first - later), 1004 * 1.193182, 4);  // 1000 polls and the latch's own

    Program(0, 3, 50000);  // mode 3 counts down by two, each half of the period
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(LatchedCount(0) % 2, 0) << i;
        Poll(7);
    }

    // A latch holds its value until read, however long that takes.
    PortOut(0x43, 0x00);
    Poll(500);
    uint8_t low = PortIn(0x40);
    uint16_t held = uint16_t(low | PortIn(0x40) << 8);
    EXPECT_GT(held, LatchedCount(0));

    // Read-back of counter 0's status: output, access LSB-MSB, mode 3, binary.
    PortOut(0x43, 0xE2);
    EXPECT_EQ(PortIn(0x40) & 0x3F, 0x36);
    EXPECT_EQ(PortIn(0x43), 0xFF);  // the control port is write-only
}

TEST_F(Timer, ControlWordStopsIrq0UntilTheCountIsWritten) {
    SetVector(0x08, TimerHandler);
    PortOut(0x43, 0x34);  // mode 2, no count yet
    Poll(200000);
    EXPECT_EQ(timer_calls, 0);
    PortOut(0x40, 0xA9);  // 1193: the low byte alone does not start it
    Poll(5000);
    EXPECT_EQ(timer_calls, 0);
    PortOut(0x40, 0x04);
    Poll(5000);
    EXPECT_GE(timer_calls, 4);
}

TEST_F(Timer, Irq0FollowsIfMaskAndEoi) {
    SetVector(0x08, TimerHandler);
    Program(0, 2, 1193);  // 1 kHz
    DisableInterrupts();
    Poll(5000);
    EXPECT_EQ(timer_calls, 0);
    EnableInterrupts();  // the edges merged into one request
    EXPECT_EQ(timer_calls, 1);

    PortOut(0x21, 0xF9);  // IRQ0 masked
    Poll(5000);
    EXPECT_EQ(timer_calls, 1);
    PortOut(0x21, 0xF8);
    EXPECT_EQ(timer_calls, 2);

    timer_sends_eoi = false;
    Poll(5000);
    EXPECT_EQ(timer_calls, 3);  // in service: no more until the EOI
    PortOut(0x20, 0x20);
    Poll(1500);
    EXPECT_EQ(timer_calls, 4);
}

TEST_F(Timer, Irq0GoesBeforeIrq1AndMayInterruptTheKeyboardHandler) {
    SetVector(0x08, TimerHandler);
    SetVector(0x09, KeyHandler);
    Program(0, 2, 1193);
    DisableInterrupts();
    pc::InjectScanCodes({0x1E});
    Poll(1500);  // one edge of IRQ0, after the key
    EnableInterrupts();
    EXPECT_EQ(order, (std::vector<int>{8, 9}));  // both pending: the timer first

    // A timer handler that keeps IRQ0 in service holds the keyboard back too.
    order.clear();
    timer_sends_eoi = false;
    Poll(1500);
    pc::InjectScanCodes({0x9E});
    Poll(5000);
    EXPECT_EQ(order, (std::vector<int>{8}));
    PortOut(0x21, 0xF9);  // the timer's later edges wait behind the mask
    PortOut(0x20, 0x20);
    EXPECT_EQ(order, (std::vector<int>{8, 9}));
    PortOut(0x21, 0xF8);
    EXPECT_EQ(order, (std::vector<int>{8, 9, 8}));

    // The keyboard in service does not hold back the timer above it.
    PortOut(0x20, 0x20);  // for the last tick
    timer_sends_eoi = true;
    order.clear();
    SetVector(0x09, NestingKeyHandler);
    pc::InjectScanCodes({0x1E});
    Poll(2010);  // the byte's millisecond on the keyboard's line: a tick may come first
    const auto key = std::find(order.begin(), order.end(), 9);
    ASSERT_GE(order.end() - key, 3);
    EXPECT_EQ(key[1], 8);
    EXPECT_EQ(key[2], -9);
}

TEST_F(Timer, IdleWaitsTakeEveryTick) {
    SetVector(0x08, TimerHandler);
    Program(0, 2, 1193);
    timer_calls = 0;
    uint64_t start = ClocksNow();
    for (int i = 0; i < 10; ++i) pc::IdleToNextRetrace();
    uint64_t expected = (ClocksNow() - start) / 1193;
    EXPECT_GT(expected, 100u);
    EXPECT_GE(uint64_t(timer_calls), expected - 1);
    EXPECT_LE(uint64_t(timer_calls), expected + 1);
}

// A wait for input only the host can bring sleeps through the timer's periods (natively up to
// the next retrace, in a page up to a quarter of a second) and then takes each of them, in
// order, and every retrace, as a halted processor would have.
TEST_F(Timer, IdleForInputTakesEveryTickAndRetraceItSleptThrough) {
    pc::SetClock(pc::ClockMode::realtime);
    SetVector(0x08, TimerHandler);
    Program(0, 2, 1193);  // 1 kHz: over a dozen periods a frame
    timer_calls = 0;
    uint64_t start = ClocksNow();
    uint64_t frames = pc::RetraceCount();
    for (int i = 0; i < 5; ++i) pc::ClockIdleForInput(false);
    uint64_t expected = (ClocksNow() - start) / 1193;
    EXPECT_GT(expected, 60u);
    EXPECT_GE(uint64_t(timer_calls), expected - 1);
    EXPECT_LE(uint64_t(timer_calls), expected + 1);
    EXPECT_GE(pc::RetraceCount(), frames + 5);
    uint64_t now_ns = pc::MachineTimeNs();
    EXPECT_EQ(pc::RetraceCount(),
              (now_ns - pc::Raster400.sync_start_ns) / pc::Raster400.frame_ns + 1);
}

TEST_F(Timer, TheTimerIsTheBiosAloneUntilVector8Or1ChIsSet) {
    EXPECT_TRUE(pc::BiosOwnsTimerVectors());
    SetVector(0x1C, UserTick);
    EXPECT_FALSE(pc::BiosOwnsTimerVectors());
    pc::PowerOnReset();
    SetVector(0x08, TimerHandler);
    EXPECT_FALSE(pc::BiosOwnsTimerVectors());
}

TEST_F(Timer, Channel2GateAndOutputOnPort61) {
    PortOut(0x61, 0x00);
    Program(2, 0, 1193);  // one-shot of 1 ms, gate low: it waits
    Poll(3000);
    EXPECT_EQ(PortIn(0x61) & 0x20, 0x00);
    PortOut(0x61, 0x01);  // gate up: counting
    int reads = 0;
    while (!(PortIn(0x61) & 0x20)) ASSERT_LT(++reads, 5000);
    EXPECT_NEAR(reads, 1000, 5);
    EXPECT_EQ(PortIn(0x61) & 0x0F, 0x01);

    // Mode 3 with the gate up: a square wave on bit 5; bits 0-1 read back as written.
    PortOut(0x61, 0x03);
    Program(2, 3, 2386);  // 2 ms period
    int high = 0, edges = 0;
    bool last = PortIn(0x61) & 0x20;
    for (int i = 0; i < 20000; ++i) {
        uint8_t b = PortIn(0x61);
        EXPECT_EQ(b & 0x03, 0x03);
        bool out = b & 0x20;
        high += out;
        edges += out != last;
        last = out;
    }
    EXPECT_NEAR(edges, 20, 2);      // 20 ms: ten periods, two edges each
    EXPECT_NEAR(high, 10000, 100);  // half the time high
    PortOut(0x61, 0x00);            // gate low: the output goes high and stays
    EXPECT_EQ(PortIn(0x61) & 0x20, 0x20);
}

TEST_F(Timer, RefreshBitTogglesEvery15Microseconds) {
    int toggles = 0;
    bool last = PortIn(0x61) & 0x10;
    for (int i = 0; i < 1500; ++i) {
        bool bit = PortIn(0x61) & 0x10;
        toggles += bit != last;
        last = bit;
    }
    EXPECT_NEAR(toggles, 1500 / 15.08, 2);
}

TEST_F(Timer, TicksFollowTheWallClockInRealtime) {
    pc::SetClock(pc::ClockMode::realtime);
    uint32_t start = BiosTicks();
    uint64_t t0 = pc::MachineTimeUs();
    for (int i = 0; i < 100000000 && BiosTicks() < start + 3; ++i) PortIn(0x3DA);
    EXPECT_EQ(BiosTicks(), start + 3);
    EXPECT_GE(pc::MachineTimeUs() - t0, 2 * 54925u);  // at least two whole periods passed
}

}  // namespace
