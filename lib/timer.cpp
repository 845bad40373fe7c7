// Time: milliseconds since InitLibrary from the interval timer, whose counter 0 interrupts 18.2
// times a second for the BIOS's tick count (0040:006Ch) and counts 1193182 a second between.
#include "zentar.h"

namespace {

constexpr uint16_t TimerCounter0 = 0x40;
constexpr uint16_t TimerControl = 0x43;
constexpr uint8_t ReadBackCounter0 = 0xC2;  // latch count and status of counter 0
constexpr uint16_t InterruptControllerCommand = 0x20;
constexpr uint8_t ReadRequests = 0x0A;  // OCW3: reads of 20h give the request register
constexpr uint32_t BiosTickCount = 0x46C;
constexpr int64_t TicksPerDay = 0x1800B0;
constexpr int64_t CountsPerTick = 65536;
constexpr double MillisecondsPerCount = 1000.0 / 1193182.0;

uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The timer's count since midnight: ticks x 65536 and the counts of the tick under way.
int64_t TimerCount() {
    DisableInterrupts();  // the tick count and the counter read together
    PortOut(TimerControl, ReadBackCounter0);
    uint8_t status = PortIn(TimerCounter0);
    uint32_t count = PortIn(TimerCounter0);
    count |= static_cast<uint32_t>(PortIn(TimerCounter0)) << 8;
    int64_t ticks = Load32(LinearPointer(BiosTickCount));
    PortOut(InterruptControllerCommand, ReadRequests);
    uint8_t requests = PortIn(InterruptControllerCommand);
    EnableInterrupts();

    if (count == 0) count = 65536;
    bool output_high = (status & 0x80) != 0;
    int mode = (status >> 1) & 7;
    int64_t done;
    if (mode == 3 || mode == 7) {
        // Square wave: the count runs down by twos twice a tick, the output high in the first
        // half (whose start is the interrupt).
        done = (65536 - count) / 2 + (output_high ? 0 : CountsPerTick / 2);
    } else {
        done = 65536 - count;  // rate generator: once a tick, by ones
    }
    // The interrupt of a tick that has begun waits while interrupts were off: the BIOS has not
    // counted it yet.
    if ((requests & 1) && done < CountsPerTick / 2) ticks++;
    return ticks * CountsPerTick + done;
}

}  // namespace

void StartMillisecondsAt(int64_t count) {
    LibraryState.TimerStartCount = count;
    LibraryState.TimerLastCount = count;
    LibraryState.TimerDays = 0;
}

void StartMilliseconds() { StartMillisecondsAt(TimerCount()); }

// InitLibrary's start touches no port: the beginning of the tick under way, from memory alone.
void StartMillisecondsAtTick() {
    StartMillisecondsAt(static_cast<int64_t>(Load32(LinearPointer(BiosTickCount))) * CountsPerTick);
}

uint32_t Milliseconds() {
    int64_t now = TimerCount();
    // The tick count starts again at midnight: a count below the last one is the next day's.
    if (now < LibraryState.TimerLastCount) LibraryState.TimerDays++;
    LibraryState.TimerLastCount = now;
    int64_t elapsed =
        LibraryState.TimerDays * TicksPerDay * CountsPerTick + now - LibraryState.TimerStartCount;
    double ms = static_cast<double>(elapsed) * MillisecondsPerCount;
    return static_cast<uint32_t>(static_cast<int64_t>(ms));
}
