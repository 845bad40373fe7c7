// The fast clock's poll skip: a program polling 3DAh reads the same bits at the same machine
// times as when every poll is made, and whatever is due in a skipped run of polls (a key, an
// alarm of a timed device) happens at the same machine time.
#include <gtest/gtest.h>

#include <vector>

#include "pc/clock.h"
#include "pc/pc.h"
#include "pc/testing/hooks.h"

namespace {

struct Read {
    uint64_t time_us;
    uint64_t bus_us;
    uint8_t value;
    bool operator==(const Read&) const = default;
};

MachineRegisters Int10(uint32_t eax, uint32_t ebx = 0) {
    MachineRegisters r;
    r.EAX = eax;
    r.EBX = ebx;
    CallInterrupt(0x10, &r);
    return r;
}

// The ways a program waits on 3DAh; each decides only from what it reads.
enum class Wait {
    retrace,       // the library's: sync to end, then to start again, three times
    count_lines,   // counts the display-enabled stretches (lines) from one sync to the next
    blank_starts,  // waits for 40 starts of horizontal blanking
};

// A fresh machine in `mode`, `offset_us` of bus accesses elsewhere, then the wait; every read.
std::vector<Read> RunWait(bool skip, uint16_t mode, int offset_us, Wait wait, int* lines) {
    pc::PowerOnReset();
    pc::SetClock(pc::ClockMode::fast);
    pc::SetPollSkip(skip);
    if (mode < 0x100) Int10(mode);
    else Int10(0x4F02, mode);
    for (int i = 0; i < offset_us; ++i) PortIn(0x80);
    std::vector<Read> reads;
    auto poll = [&] {
        uint8_t value = PortIn(0x3DA);
        reads.push_back({pc::MachineTimeUs(), pc::BusTimeUs(), value});
        return value;
    };
    switch (wait) {
        case Wait::retrace:
            for (int i = 0; i < 3; ++i) {
                while (poll() & 0x08) {}
                while (!(poll() & 0x08)) {}
            }
            break;
        case Wait::count_lines: {
            while (!(poll() & 0x08)) {}  // to a sync
            while (poll() & 0x08) {}     // its end, in the vertical blank
            int count = 0;
            uint8_t last = 0x01;
            for (uint8_t v; !((v = poll()) & 0x08); last = v) {
                if ((last & 0x01) && !(v & 0x01)) ++count;
            }
            *lines = count;
            break;
        }
        case Wait::blank_starts: {
            int starts = 0;
            uint8_t last = poll();
            while (starts < 40) {
                uint8_t v = poll();
                if (!(last & 0x01) && (v & 0x01)) ++starts;
                last = v;
            }
            break;
        }
    }
    pc::SetPollSkip(true);
    return reads;
}

TEST(PollSkip, ReadsTheSameBitsAtTheSameMachineTimes) {
    struct Case {
        uint16_t mode;
        int active_lines;
    };
    const Case modes[] = {{0x13, 400}, {0x101, 480}};
    for (const Case& m : modes) {
        for (int offset : {0, 1, 7, 13, 29}) {
            for (Wait wait : {Wait::retrace, Wait::count_lines, Wait::blank_starts}) {
                SCOPED_TRACE(testing::Message() << "mode " << std::hex << m.mode << std::dec
                                                << " offset " << offset << " wait " << int(wait));
                int lines_all = 0, lines_skipped = 0;
                std::vector<Read> all = RunWait(false, m.mode, offset, wait, &lines_all);
                uint64_t retraces_all = pc::RetraceCount();
                std::vector<Read> skipped = RunWait(true, m.mode, offset, wait, &lines_skipped);
                ASSERT_FALSE(all.empty());
                ASSERT_FALSE(skipped.empty());
                // Without the skip there is a poll every microsecond: each skipped-run read is
                // one of them, and each change of the answer is seen at the same time.
                size_t i = 0;
                for (const Read& r : skipped) {
                    while (i < all.size() && all[i].time_us < r.time_us) ++i;
                    ASSERT_LT(i, all.size());
                    ASSERT_EQ(all[i], r) << "read at " << r.time_us;
                }
                size_t j = 0;
                for (size_t k = 1; k < all.size(); ++k) {
                    if (all[k].value == all[k - 1].value) continue;
                    while (j < skipped.size() && skipped[j].time_us < all[k].time_us) ++j;
                    ASSERT_LT(j, skipped.size());
                    EXPECT_EQ(skipped[j], all[k]) << "change at " << all[k].time_us;
                }
                EXPECT_EQ(skipped.back(), all.back());
                EXPECT_EQ(pc::RetraceCount(), retraces_all);
                EXPECT_EQ(lines_skipped, lines_all);
                if (wait == Wait::count_lines) {
                    EXPECT_EQ(lines_all, m.active_lines);
                }
                EXPECT_LT(skipped.size() * 5, all.size());  // the skip did skip
            }
        }
    }
}

// A read of any other port ends a run of polls: a program alternating 3DAh with the game port
// sees the same counts as without the skip.
TEST(PollSkip, AnotherPortBetweenPollsIsNotSkipped) {
    auto run = [](bool skip) {
        pc::PowerOnReset();
        pc::SetClock(pc::ClockMode::fast);
        pc::SetPollSkip(skip);
        pc::SetJoystickAttached(true);
        pc::SetJoystickAxis(0, 0, 20);  // 46 us, within the sync
        std::vector<int> counts;
        for (int frame = 0; frame < 3; ++frame) {
            while (!(PortIn(0x3DA) & 0x08)) {}
            PortOut(0x201, 0);
            int count = 0;
            while ((PortIn(0x201) & 0x01) && (PortIn(0x3DA) & 0x08)) ++count;
            counts.push_back(count);
            while (PortIn(0x3DA) & 0x08) {}  // then a run of polls across the frame
        }
        pc::SetPollSkip(true);
        return std::make_pair(counts, pc::BusTimeUs());
    };
    auto all = run(false);
    auto skipped = run(true);
    EXPECT_EQ(skipped, all);
    EXPECT_GT(all.first[0], 0);
}

// Interrupts come at the machine time they would come at with every poll made: a key byte the
// retrace brings (as the input script does), a key an alarm brings in mid-line (as a timed
// device would), the alarm itself, and a key typed in between two polls.
std::vector<uint64_t> handled_at;
void KeyHandler() {
    handled_at.push_back(pc::MachineTimeUs());
    PortIn(0x60);
    PortOut(0x20, 0x20);
}
std::vector<uint64_t> alarms_at;
int key_alarm = -1;
void KeyAlarm(uint64_t now_ns) {
    alarms_at.push_back(now_ns);
    pc::InjectScanCodes({0x1E});
    if (alarms_at.size() < 6) pc::SetAlarm(key_alarm, now_ns + 3123457);
}

std::vector<uint64_t> RunKeys(bool skip, std::vector<uint64_t>* alarms, uint64_t* typed_delay) {
    pc::PowerOnReset();
    pc::SetClock(pc::ClockMode::fast);
    pc::SetPollSkip(skip);
    handled_at.clear();
    alarms_at.clear();
    FarPointer handler = HandlerAddress(KeyHandler);
    MachineRegisters r;
    r.EAX = 0x2509;
    r.DS = handler.Selector;
    r.EDX = handler.Offset;
    CallInterrupt(0x21, &r);
    pc::SetRetraceHook([](uint64_t frame) {
        if (frame == 2 || frame == 3) pc::InjectScanCodes({0x1C, 0x9C});
    });
    key_alarm = pc::OnAlarm(KeyAlarm);
    pc::SetAlarm(key_alarm, 2345678);  // mid-line, mid-frame
    for (int i = 0; i < 5; ++i) {
        while (PortIn(0x3DA) & 0x08) {}
        while (!(PortIn(0x3DA) & 0x08)) {}
    }
    // A key typed between two polls of a run is taken when its byte has come over the
    // keyboard's line, a millisecond later, whether the polls are skipped or not.
    for (int i = 0; i < 3; ++i) PortIn(0x3DA);
    uint64_t typed_at = pc::MachineTimeUs();
    const size_t handled = handled_at.size();
    pc::InjectScanCodes({0x39});
    while (handled_at.size() == handled && pc::MachineTimeUs() < typed_at + 5000) PortIn(0x3DA);
    *typed_delay = handled_at.back() - typed_at;
    handled_at.pop_back();
    pc::SetRetraceHook({});
    pc::SetPollSkip(true);
    *alarms = alarms_at;
    return handled_at;
}

TEST(PollSkip, KeysAndAlarmsDueInASkippedRunComeAtTheSameTime) {
    std::vector<uint64_t> alarms_all, alarms_skipped;
    uint64_t typed_all = 0, typed_skipped = 0;
    std::vector<uint64_t> all = RunKeys(false, &alarms_all, &typed_all);
    std::vector<uint64_t> skipped = RunKeys(true, &alarms_skipped, &typed_skipped);
    EXPECT_EQ(alarms_all.size(), 6u);
    EXPECT_EQ(all.size(), 2u * 2 + 6);  // two retraces' two bytes, six alarms
    EXPECT_EQ(skipped, all);
    EXPECT_EQ(alarms_skipped, alarms_all);
    EXPECT_EQ(typed_all, 1000u);  // the byte's millisecond on the keyboard's line
    EXPECT_EQ(typed_skipped, 1000u);
}

}  // namespace
