// The keyboard's own typematic repeat, as a program's keyboard handler sees it: the delay and
// rate after a reset, command F3h, the key that repeats, and no pile-up behind a program that
// does not read.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"

namespace {

struct Seen {
    uint8_t byte;
    uint64_t time_us;
};
std::vector<Seen> seen;

void KeyHandler() {
    seen.push_back(Seen{PortIn(0x60), pc::MachineTimeUs()});
    PortOut(0x20, 0x20);
}

class Typematic : public ::testing::Test {
protected:
    void SetUp() override {
        pc::PowerOnReset();
        pc::ClearInputScript();
        pc::SetClock(pc::ClockMode::fast);
        seen.clear();
        FarPointer p = HandlerAddress(KeyHandler);
        MachineRegisters r;
        r.EAX = 0x2509;
        r.DS = p.Selector;
        r.EDX = p.Offset;
        CallInterrupt(0x21, &r);
    }
};

void PollFor(uint64_t us) {
    uint64_t end = pc::MachineTimeUs() + us;
    while (pc::MachineTimeUs() < end) PortIn(0x3DA);
}

// Times (ms after the first) of the bytes equal to `byte`.
std::vector<double> TimesOf(uint8_t byte) {
    std::vector<double> times;
    for (const Seen& s : seen) {
        if (s.byte == byte) times.push_back(double(s.time_us - seen.front().time_us) / 1000.0);
    }
    return times;
}

TEST_F(Typematic, HeldKeyRepeatsAfter500msAt10Point9PerSecond) {
    pc::InjectScanCodes({0x1E});
    PollFor(1500000);
    pc::InjectScanCodes({0x9E});
    PollFor(500000);
    std::vector<double> t = TimesOf(0x1E);
    ASSERT_GE(t.size(), 3u);
    EXPECT_NEAR(t[1], 500, 1);
    for (size_t i = 2; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], 91.7, 0.5) << i;
    EXPECT_EQ(t.size(), 1u + 1u + size_t((1500 - 500) / 91.7));
    EXPECT_EQ(seen.back().byte, 0x9E);  // nothing after the release
}

TEST_F(Typematic, RateCommandSetsDelayAndPeriod) {
    PortOut(0x60, 0xF3);
    PortOut(0x60, 0x00);  // 250 ms, 30 a second
    PollFor(100);
    pc::InjectScanCodes({0xE0, 0x4D});  // grey right: the prefix repeats with it
    PollFor(400000);
    pc::InjectScanCodes({0xE0, 0xCD});
    PollFor(3000);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].byte, 0xFA);  // F3h acknowledged
    EXPECT_EQ(seen[1].byte, 0xFA);  // and its byte
    seen.erase(seen.begin(), seen.begin() + 2);
    std::vector<double> t = TimesOf(0x4D);
    ASSERT_GE(t.size(), 3u);
    EXPECT_NEAR(t[1], 250, 1);
    EXPECT_NEAR(t[2] - t[1], 33.4, 0.5);
    size_t prefixes = TimesOf(0xE0).size();
    EXPECT_EQ(prefixes, t.size() + 1);  // every make and the break with its E0

    // A reset answers FAh, AAh and puts the setting back.
    seen.clear();
    PortOut(0x60, 0xFF);
    PollFor(2100);  // two bytes on the keyboard's line
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].byte, 0xFA);
    EXPECT_EQ(seen[1].byte, 0xAA);
    seen.clear();
    pc::InjectScanCodes({0x1E});
    PollFor(700000);
    EXPECT_NEAR(TimesOf(0x1E).at(1), 500, 1);
}

TEST_F(Typematic, OnlyTheLastKeyPressedRepeats) {
    pc::InjectScanCodes({0x1E, 0x30});  // a, then b, both held
    PollFor(800000);
    pc::InjectScanCodes({0x9E});  // letting go of a does not stop b
    PollFor(300000);
    pc::InjectScanCodes({0xB0});
    PollFor(300000);
    EXPECT_EQ(TimesOf(0x1E).size(), 1u);
    EXPECT_GT(TimesOf(0x30).size(), 5u);
    EXPECT_EQ(seen.back().byte, 0xB0);
}

TEST_F(Typematic, RepeatsDoNotPileUpWhileNobodyReads) {
    DisableInterrupts();
    pc::InjectScanCodes({0x1E});
    PollFor(3000000);
    int waiting = 0;
    while (PortIn(0x64) & 0x01) {
        PortIn(0x60);
        ASSERT_LT(++waiting, 100);
    }
    EXPECT_LE(waiting, 2);  // the press and at most the one repeat behind it
    EnableInterrupts();
}

TEST_F(Typematic, ScriptedHoldRepeatsThroughTheBios) {
    pc::PowerOnReset();  // the BIOS's handler on vector 9
    pc::InjectScanCodes({0x1E});
    for (int frame = 0; frame < 70; ++frame) pc::IdleToNextRetrace();  // one second
    pc::InjectScanCodes({0x9E});
    int keys = 0;
    for (;;) {
        MachineRegisters r;
        r.EAX = 0x1100;
        CallInterrupt(0x16, &r);
        if (r.Flags & 0x0040) break;
        r.EAX = 0x1000;
        CallInterrupt(0x16, &r);
        EXPECT_EQ(r.EAX & 0xFFFF, 0x1E61u);
        ++keys;
    }
    EXPECT_EQ(keys, 1 + 1 + int((1000 - 500) / 91.7));
}

}  // namespace
