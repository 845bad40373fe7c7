// The date and the time of day as DOS (int 21h 2Ah, 2Ch) and the BIOS's real-time clock (int 1Ah
// 02h, 04h) give them. The clock is set at power-on: in the realtime clock to the host's local
// date and time, in the fast clock to a fixed start (ZENTAR_START_TIME), so that runs are the
// same every time; from there it moves with machine time. DOS's time moves in steps of the
// timer's 18.2 Hz tick, as it is counted from the tick count; the real-time clock in seconds.
#include <sys/time.h>

#include <cstdint>
#include <ctime>

#include "bios.h"
#include "clock.h"
#include "processor.h"

namespace pc {
namespace {

constexpr uint64_t UsPerSecond = 1000000;
constexpr uint64_t SecondsPerDay = 86400;
constexpr int FirstYear = 1980;  // DOS's dates run 1980-2099

// The default fixed start of the fast clock.
constexpr ClockStart DefaultStart{1994, 6, 1, 12, 0, 0};

ClockStart fixed_start = DefaultStart;  // ZENTAR_START_TIME, kept across power-ons
uint64_t host_start_us = 0;  // the host's local date and time at power-on, us since 1980-01-01

// Days from 1980-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFrom1980(int year, int month, int day) {
    // The era arithmetic on a year that starts in March (leap day last).
    int y = year - (month <= 2 ? 1 : 0);
    int era = y / 400;
    int yoe = y - era * 400;
    int mp = (month + 9) % 12;
    int doy = (153 * mp + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int64_t(era) * 146097 + doe - 719468 -
           3652;  // 1970-01-01 is day 719468; 1980 is 3652 on
}

void DateOf(int64_t days, int* year, int* month, int* day) {
    int64_t z = days + 3652 + 719468;
    int64_t era = z / 146097;
    int doe = int(z - era * 146097);
    int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = int(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

uint64_t StartOf(const ClockStart& s) {
    uint64_t days = uint64_t(DaysFrom1980(s.year, s.month, s.day));
    return ((days * 24 + uint64_t(s.hour)) * 60 + uint64_t(s.minute)) * 60 * UsPerSecond +
           uint64_t(s.second) * UsPerSecond;
}

uint64_t HostLocalUs() {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    struct tm local {};
    localtime_r(&seconds, &local);
    ClockStart now{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
    if (now.year < FirstYear) now = DefaultStart;
    return StartOf(now) + uint64_t(tv.tv_usec);
}

// Machine time as DOS counts it: whole timer ticks of 65536 / 1193182 s, each from the moment
// the timer's input clock reaches it, as the timer's own interrupt comes.
uint64_t TickedUs(uint64_t ns) {
    constexpr uint64_t NsPerTickTimesInputHz = 65536ull * 1000000000ull;
    unsigned __int128 ticks = (unsigned __int128)ns * 1193182 / NsPerTickTimesInputHz;
    return uint64_t(ticks * 65536 * UsPerSecond / 1193182);
}

struct DateTime {
    int year = FirstYear, month = 1, day = 1, weekday = 2;  // 1980-01-01 was a Tuesday
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

DateTime Now(bool ticked) {
    uint64_t machine_ns = MachineTimeNs();
    uint64_t start_us = Clock() == ClockMode::realtime ? host_start_us : StartOf(fixed_start);
    uint64_t us = start_us + (ticked ? TickedUs(machine_ns) : machine_ns / 1000);
    uint64_t seconds = us / UsPerSecond;
    int64_t days = int64_t(seconds / SecondsPerDay);
    uint64_t in_day = seconds % SecondsPerDay;
    DateTime t;
    DateOf(days, &t.year, &t.month, &t.day);
    t.weekday = int((days + 2) % 7);
    t.hour = int(in_day / 3600);
    t.minute = int(in_day / 60 % 60);
    t.second = int(in_day % 60);
    t.hundredths = int(us % UsPerSecond / 10000);
    return t;
}

uint8_t Bcd(int v) { return uint8_t((v / 10 % 10) << 4 | v % 10); }

}  // namespace

bool ValidClockStart(const ClockStart& s) {
    if (s.year < FirstYear || s.year > 2099 || s.month < 1 || s.month > 12 || s.day < 1 ||
        s.hour < 0 || s.hour > 23 || s.minute < 0 || s.minute > 59 || s.second < 0 || s.second > 59)
        return false;
    int y = 0, m = 0, d = 0;
    DateOf(DaysFrom1980(s.year, s.month, s.day), &y, &m, &d);
    return y == s.year && m == s.month && d == s.day;  // no 31 June, no 29 February of 1995
}

void SetClockStart(const ClockStart& start) { fixed_start = start; }

void PowerOnBiosDateTime() { host_start_us = HostLocalUs(); }

// int 21h 2Ah: CX year, DH month, DL day, AL day of the week (0 Sunday).
void DosGetDate(MachineRegisters* regs) {
    DateTime t = Now(true);
    regs->ECX = (regs->ECX & 0xFFFF0000u) | uint16_t(t.year);
    regs->EDX = (regs->EDX & 0xFFFF0000u) | uint16_t(t.month << 8 | t.day);
    regs->EAX = WithLowByte(regs->EAX, uint8_t(t.weekday));
}

// int 21h 2Ch: CH hour, CL minute, DH second, DL hundredths.
void DosGetTime(MachineRegisters* regs) {
    DateTime t = Now(true);
    regs->ECX = (regs->ECX & 0xFFFF0000u) | uint16_t(t.hour << 8 | t.minute);
    regs->EDX = (regs->EDX & 0xFFFF0000u) | uint16_t(t.second << 8 | t.hundredths);
    regs->EAX = WithLowByte(regs->EAX, 0);
}

// int 1Ah 02h: CH hour, CL minute, DH second (BCD), DL 0 (no daylight saving); CF clear.
// int 1Ah 04h: CH century, CL year, DH month, DL day (BCD); CF clear.
bool BiosRealTimeClock(MachineRegisters* regs) {
    DateTime t = Now(false);
    switch (HighByte(regs->EAX)) {
        case 0x02:
            regs->ECX = (regs->ECX & 0xFFFF0000u) | uint16_t(Bcd(t.hour) << 8 | Bcd(t.minute));
            regs->EDX = (regs->EDX & 0xFFFF0000u) | uint16_t(Bcd(t.second) << 8);
            return true;
        case 0x04:
            regs->ECX =
                (regs->ECX & 0xFFFF0000u) | uint16_t(Bcd(t.year / 100) << 8 | Bcd(t.year % 100));
            regs->EDX = (regs->EDX & 0xFFFF0000u) | uint16_t(Bcd(t.month) << 8 | Bcd(t.day));
            return true;
        default:
            return false;
    }
}

}  // namespace pc
