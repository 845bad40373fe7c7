// The date and time of day: DOS int 21h 2Ah/2Ch and the real-time clock's int 1Ah 02h/04h, from
// a fixed start in the fast clock and from the host's in the realtime clock, moving with the
// timer's ticks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "pc/pc.h"
#include "support/machine.h"

namespace {

// Asks the emulated PC for its date and time through DOS and through the real-time clock, and
// checks the answers against a known start, the timer's tick count or the host's clock. Small
// wrappers issue the interrupts and unpack the registers; DOS answers in plain binary, the
// real-time clock in BCD. The start time comes from an environment variable that is read when the
// settings are applied, so tests that change it apply them and reset the machine before asking.
struct Date {
    int year, month, day, weekday;
};
struct TimeOfDay {
    int hour, minute, second, hundredths;
};

Date DosDate() {
    MachineRegisters r;
    r.EAX = 0x2A00;
    CallInterrupt(0x21, &r);
    // CX holds the year, DH the month, DL the day and AL the weekday, counted from 0 for Sunday.
    return Date{int(uint16_t(r.ECX)), HighByte(r.EDX), LowByte(r.EDX), LowByte(r.EAX)};
}

TimeOfDay DosTime() {
    MachineRegisters r;
    r.EAX = 0x2C00;
    CallInterrupt(0x21, &r);
    return TimeOfDay{HighByte(r.ECX), LowByte(r.ECX), HighByte(r.EDX), LowByte(r.EDX)};
}

MachineRegisters Rtc(uint8_t ah) {
    MachineRegisters r;
    r.EAX = uint32_t(ah) << 8;
    // Carry reports failure, so it is set beforehand: a handler that never touches the flags fails
    // the check below.
    r.Flags = CarryFlag;
    CallInterrupt(0x1A, &r);
    EXPECT_EQ(r.Flags & CarryFlag, 0u);
    return r;
}

uint32_t Ticks() {
    MachineRegisters r;
    CallInterrupt(0x1A, &r);
    // CX is the high half of the count and DX the low half: 0001h and 0002h make 65538.
    return uint32_t(uint16_t(r.ECX)) << 16 | uint16_t(r.EDX);
}

class DateTime : public zentar_test::QuietMachineTest {
protected:
    // The start time must not reach later tests, so the settings are read again without it.
    void TearDown() override {
        unsetenv("ZENTAR_START_TIME");
        pc::ApplySettingsFromEnvironment();
        QuietMachineTest::TearDown();
    }
    // Resets the machine to begin at the given time; the variable has to be in the settings before
    // the reset.
    static void Start(const char* when) {
        setenv("ZENTAR_START_TIME", when, 1);
        pc::ApplySettingsFromEnvironment();
        pc::PowerOnReset();
        pc::SetClock(pc::ClockMode::fast);
        pc::SetConsoleInput(-1);
    }
    // Goes forward in whole frames, so it may end up to a frame late; 0 seconds returns at once.
    static void IdleSeconds(double seconds) {
        uint64_t until = pc::MachineTimeUs() + uint64_t(seconds * 1e6);
        while (pc::MachineTimeUs() < until) pc::IdleToNextRetrace();
    }
};

TEST_F(DateTime, FastClockStartsAtTheFixedDefault) {
    Date d = DosDate();
    EXPECT_EQ(d.year, 1994);
    EXPECT_EQ(d.month, 6);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.weekday, 3);  // a Wednesday
    TimeOfDay t = DosTime();
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    MachineRegisters r = Rtc(0x02);
    // In BCD the hex digits read as decimal: CH 12h is twelve o'clock, CL 00h the minute.
    EXPECT_EQ(uint16_t(r.ECX), 0x1200);
    EXPECT_EQ(uint16_t(r.EDX), 0x0000);
    r = Rtc(0x04);
    EXPECT_EQ(uint16_t(r.ECX), 0x1994);
    EXPECT_EQ(uint16_t(r.EDX), 0x0601);
}

// DOS's time is the start plus the ticks counted, to the hundredth; it only moves with a tick.
TEST_F(DateTime, DosTimeMovesWithTheTimersTicks) {
    for (int step = 0; step < 40; ++step) {
        // The growing, uneven waits sample the clock at many points between ticks, over some ten
        // seconds in all.
        IdleSeconds(0.0137 * step);
        uint32_t ticks = Ticks();
        TimeOfDay t = DosTime();
        // The timer runs at 1193182 Hz and ticks every 65536 counts, about 54.9 ms: 91 ticks make
        // 4.998 seconds.
        double expected = ticks * 65536.0 / 1193182.0;  // seconds since power-on
        double got = (t.hour - 12) * 3600 + t.minute * 60 + t.second + t.hundredths / 100.0;
        SCOPED_TRACE(step);
        // DOS gives whole hundredths, so 4.998 may read as 4.99; the tolerance is just over one
        // hundredth.
        EXPECT_NEAR(got, expected, 0.0101);
        EXPECT_EQ(Ticks(), ticks);  // nothing moved in between
    }
    // Between two ticks it stands still, however many times it is asked: from just after a tick.
    uint32_t before = Ticks();
    while (Ticks() == before) PortIn(0x3DA);
    before = Ticks();
    TimeOfDay a = DosTime();
    for (int i = 0; i < 100; ++i) PortIn(0x3DA);
    TimeOfDay b = DosTime();
    ASSERT_EQ(Ticks(), before);  // 100 us: well inside one tick of 55 ms
    EXPECT_EQ(a.hundredths + a.second * 100, b.hundredths + b.second * 100);
}

TEST_F(DateTime, ASettingChangesTheStartAndMidnightTurnsTheDate) {
    Start("1999-12-31 23:59:59");
    EXPECT_EQ(DosDate().year, 1999);
    EXPECT_EQ(uint16_t(Rtc(0x02).ECX), 0x2359);
    // One second reaches midnight and the other half lands within 00:00:00, so the seconds below
    // are 0.
    IdleSeconds(1.5);
    Date d = DosDate();
    EXPECT_EQ(d.year, 2000);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.weekday, 6);  // a Saturday
    EXPECT_EQ(uint16_t(Rtc(0x04).ECX), 0x2000);
    EXPECT_EQ(uint16_t(Rtc(0x04).EDX), 0x0101);
    TimeOfDay t = DosTime();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);

    Start("2024-02-29T08:30:00");  // a leap day, with a T
    d = DosDate();
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29);
    EXPECT_EQ(d.weekday, 4);
    EXPECT_EQ(DosTime().minute, 30);
}

TEST_F(DateTime, BadStartsAreRefused) {
    // In turn: no leap day in 1995, the years just outside 1980 to 2099, month 13, 31 June, hour
    // 24, seconds left out, no date at all, and a character too many.
    for (const char* bad : {"1995-02-29 00:00:00", "1979-12-31 23:59:59", "2100-01-01 00:00:00",
                            "1994-13-01 00:00:00", "1994-06-31 00:00:00", "1994-06-01 24:00:00",
                            "1994-06-01 12:00", "yesterday", "1994-06-01 12:00:00x"}) {
        SCOPED_TRACE(bad);
        setenv("ZENTAR_START_TIME", bad, 1);
        // The call runs in a forked child, which exits with status 2 and names the variable on
        // stderr; this process keeps its own settings.
        EXPECT_EXIT(pc::ApplySettingsFromEnvironment(), testing::ExitedWithCode(2),
                    "ZENTAR_START_TIME");
    }
}

TEST_F(DateTime, RealtimeClockGivesTheHostsDate) {
    pc::SetClock(pc::ClockMode::realtime);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Date d = DosDate();
    TimeOfDay t = DosTime();
    // Back to the fast clock before the skip below can leave the test.
    pc::SetClock(pc::ClockMode::fast);
    // The date could turn between reading the host's clock and asking DOS.
    if (local.tm_hour == 23 && local.tm_min == 59) GTEST_SKIP() << "too near midnight";
    EXPECT_EQ(d.year, local.tm_year + 1900);
    EXPECT_EQ(d.month, local.tm_mon + 1);
    EXPECT_EQ(d.day, local.tm_mday);
    EXPECT_EQ(d.weekday, local.tm_wday);
    int host_minutes = local.tm_hour * 60 + local.tm_min;
    // The minute may turn between the two readings, so a difference of one is accepted.
    EXPECT_LE(std::abs(t.hour * 60 + t.minute - host_minutes), 1);
}

TEST_F(DateTime, ThroughTheRealModeCall) {
    const zentar_test::DosBlock dos = zentar_test::AllocateDosBlock(4);
    ASSERT_TRUE(dos.allocated);
    uint16_t selector = dos.selector;
    uint8_t* s = dos.bytes;
    s[0x1D] = 0x2A;  // AH
    MachineRegisters r;
    // DPMI function 0300h runs the real-mode interrupt named in BL, taking its registers from the
    // structure at ES:EDI and storing the results there.
    r.EAX = 0x0300;
    r.EBX = 0x21;
    r.ES = selector;
    CallInterrupt(0x31, &r);
    EXPECT_EQ(r.Flags & CarryFlag, 0u);
    // Low byte first: CAh and 07h make 07CAh, which is 1994.
    EXPECT_EQ(s[0x18] | s[0x19] << 8, 1994);  // CX
    EXPECT_EQ(s[0x15], 6);                    // DH
}

}  // namespace
