// The interval timer's BCD counting and the one-shot modes 1 and 5 on counter 2's gate
// (port 61h bit 0), through the ports as a program drives them.
#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

class PitModes : public ::testing::Test {
protected:
    void SetUp() override {
        pc::PowerOnReset();
        pc::ClearInputScript();
        pc::SetClock(pc::ClockMode::fast);
    }
};

// Counter 2 with a control word's mode and BCD bits (LSB then MSB) and a count.
void ProgramCounter2(uint8_t mode_and_bcd, uint16_t count) {
    PortOut(0x43, uint8_t(0xB0 | mode_and_bcd));
    PortOut(0x42, uint8_t(count));
    PortOut(0x42, uint8_t(count >> 8));
}

uint16_t LatchedCount2() {
    PortOut(0x43, 0x80);
    uint8_t low = PortIn(0x42);
    return uint16_t(PortIn(0x42) << 8 | low);
}

void Gate(bool high) { PortOut(0x61, uint8_t((PortIn(0x61) & 0x0E) | (high ? 1 : 0))); }
bool Output2() { return PortIn(0x61) & 0x20; }

bool IsBcd(uint16_t v) {
    for (int shift = 0; shift < 16; shift += 4) {
        if (((v >> shift) & 15) > 9) return false;
    }
    return true;
}
uint32_t Decimal(uint16_t v) {
    return (v >> 12) * 1000u + (v >> 8 & 15) * 100u + (v >> 4 & 15) * 10u + (v & 15);
}

// Microseconds until counter 2's output reads `level`, polling 61h (1 us a read).
uint64_t UsUntilOutput(bool level, uint64_t limit_us = 200000) {
    uint64_t start = pc::MachineTimeUs();
    while (Output2() != level) {
        if (pc::MachineTimeUs() - start > limit_us) return ~0ull;
    }
    return pc::MachineTimeUs() - start;
}

TEST_F(PitModes, BcdCountsInDecimalDigitsAndWrapsAt9999) {
    Gate(true);
    ProgramCounter2(0x01, 0x1234);  // mode 0, BCD: 1234
    uint16_t first = LatchedCount2();
    ASSERT_TRUE(IsBcd(first)) << std::hex << first;
    EXPECT_NEAR(Decimal(first), 1234 - 4, 4);  // a few clocks of the port accesses
    for (int i = 0; i < 100; ++i) PortIn(0x80);
    uint16_t later = LatchedCount2();
    ASSERT_TRUE(IsBcd(later)) << std::hex << later;
    EXPECT_NEAR(double(Decimal(first) - Decimal(later)), 100 * 1.193, 6);

    ProgramCounter2(0x01, 0x0010);  // 10: past 0 it goes on from 9999, not FFFFh
    for (int i = 0; i < 20; ++i) PortIn(0x80);
    uint16_t wrapped = LatchedCount2();
    ASSERT_TRUE(IsBcd(wrapped)) << std::hex << wrapped;
    EXPECT_GT(Decimal(wrapped), 9970u);
    EXPECT_TRUE(Output2());  // mode 0's output rose at the terminal count
}

TEST_F(PitModes, BcdCountZeroIsTenThousand) {
    Gate(true);
    ProgramCounter2(0x07, 0x0000);  // mode 3 square wave, BCD 0: a period of 10000 clocks
    UsUntilOutput(false);
    UsUntilOutput(true);
    uint64_t period = UsUntilOutput(false) + UsUntilOutput(true);
    EXPECT_NEAR(double(period), 10000 / 1.193182, 4);

    // Counter 0 in BCD: mode 2 with 1000 gives IRQ0 1193 times a second to the BIOS's ticks.
    PortOut(0x43, 0x35);
    PortOut(0x40, 0x00);
    PortOut(0x40, 0x10);
    uint32_t before = uint32_t(ConventionalMemory[0x46C] | ConventionalMemory[0x46D] << 8);
    uint64_t start = pc::MachineTimeUs();
    while (pc::MachineTimeUs() - start < 100000) PortIn(0x80);
    uint32_t after = uint32_t(ConventionalMemory[0x46C] | ConventionalMemory[0x46D] << 8);
    EXPECT_NEAR(double(after - before), 119.3, 1.5);
}

TEST_F(PitModes, Mode1IsAOneShotTheGateTriggersAndRetriggers) {
    Gate(false);
    ProgramCounter2(0x02, 1000);  // 1000 clocks: 838 us
    EXPECT_TRUE(Output2());
    for (int i = 0; i < 2000; ++i) PortIn(0x80);
    EXPECT_TRUE(Output2());  // nothing happens without a trigger

    Gate(true);
    EXPECT_FALSE(Output2());
    EXPECT_NEAR(double(UsUntilOutput(true)), 838, 3);
    EXPECT_TRUE(Output2());

    // A low gate does not stop the count: the output still rises on time.
    Gate(false);
    Gate(true);
    uint64_t start = pc::MachineTimeUs();
    Gate(false);
    for (int i = 0; i < 200; ++i) PortIn(0x80);
    EXPECT_FALSE(Output2());
    UsUntilOutput(true);
    EXPECT_NEAR(double(pc::MachineTimeUs() - start), 838, 4);

    // A rising gate during the count starts it again from the full count.
    Gate(true);
    for (int i = 0; i < 400; ++i) PortIn(0x80);
    Gate(false);
    Gate(true);
    start = pc::MachineTimeUs();
    UsUntilOutput(true);
    EXPECT_NEAR(double(pc::MachineTimeUs() - start), 838, 4);

    // The count reads down from the trigger, then past 0 from FFFFh.
    Gate(false);
    Gate(true);
    for (int i = 0; i < 100; ++i) PortIn(0x80);
    EXPECT_NEAR(double(LatchedCount2()), 1000 - 100 * 1.193, 6);
    for (int i = 0; i < 1000; ++i) PortIn(0x80);
    EXPECT_GT(LatchedCount2(), 0xF000);
}

TEST_F(PitModes, Mode5CountsFromTheGatesRisingEdge) {
    Gate(false);
    ProgramCounter2(0x0A, 2000);
    for (int i = 0; i < 500; ++i) PortIn(0x80);
    EXPECT_EQ(LatchedCount2(), 2000);  // held until the trigger
    EXPECT_TRUE(Output2());
    Gate(true);
    for (int i = 0; i < 300; ++i) PortIn(0x80);
    Gate(false);  // no effect on the count
    for (int i = 0; i < 300; ++i) PortIn(0x80);
    EXPECT_NEAR(double(LatchedCount2()), 2000 - 600 * 1.193, 8);
    Gate(true);  // retriggered: from 2000 again
    for (int i = 0; i < 100; ++i) PortIn(0x80);
    EXPECT_NEAR(double(LatchedCount2()), 2000 - 100 * 1.193, 6);
    EXPECT_TRUE(Output2());  // high but for the one clock at the terminal count

    // The status of the read-back command shows mode 5, LSB then MSB, binary.
    PortOut(0x43, 0xE8);  // status only, counter 2
    EXPECT_EQ(PortIn(0x42) & 0x3F, 0x3A);
}

}  // namespace
