// Machine time and the CRT timing that the VGA status port reports.
//
// A frame is one scan of the monitor: active lines, front porch, 2 lines of vertical sync
// (bit 3 of 3DAh), back porch. Lines are 800 dots of the 25.175 MHz dot clock (31.778 us).
//   400-line modes (03h, 13h, 100h): 449 lines, sync at line 412, 70.086 Hz
//   480-line mode (101h):            525 lines, sync at line 490, 59.940 Hz
// Retrace number n is the n-th start of vertical sync since power-on.
//
// fast:     machine time moves 1 us per port access and jumps on idle waits: deterministic.
// realtime: machine time follows the host's monotonic clock, and never falls behind the bus
//           time the program spent; a sync pulse that fell between two polls is latched and
//           reported at the next poll, and a poll loop far from the next retrace sleeps
//           instead of spinning.
#include <algorithm>
#include <chrono>
#include <thread>

#include "devices.h"

namespace pc {
namespace {

constexpr double LineNs = 800.0 / 25.175e-3;  // 800 dots at 25.175 MHz, in ns

struct FrameTiming {
    uint64_t frame_ns = 0;
    uint64_t sync_start_ns = 0;
    uint64_t sync_end_ns = 0;
    uint64_t active_end_ns = 0;
};

constexpr FrameTiming MakeTiming(int total_lines, int sync_line, int active_lines) {
    FrameTiming t;
    t.frame_ns = uint64_t(total_lines * LineNs + 0.5);
    t.sync_start_ns = uint64_t(sync_line * LineNs + 0.5);
    t.sync_end_ns = uint64_t((sync_line + 2) * LineNs + 0.5);
    t.active_end_ns = uint64_t(active_lines * LineNs + 0.5);
    return t;
}

constexpr FrameTiming Timing400 = MakeTiming(449, 412, 400);
constexpr FrameTiming Timing480 = MakeTiming(525, 490, 480);

using HostClock = std::chrono::steady_clock;

struct ClockState {
    uint64_t now_ns = 0;
    uint64_t bus_us = 0;
    uint64_t frame_start_ns = 0;
    FrameTiming timing = Timing400;
    FrameTiming next_timing = Timing400;
    uint64_t retraces = 0;
    bool counted_this_frame = false;
    uint64_t timer_event_ns = UINT64_MAX;  // the timer's next output edge (TimerNextEventNs)
    uint64_t latched_seen = 0;  // retraces the program has seen through 3DAh (realtime)
    bool processing = false;
    HostClock::time_point host_epoch{};
    HostClock::time_point last_poll{};
};

ClockState clock_state;
ClockMode clock_mode = ClockMode::fast;

std::function<void(uint64_t)>& RetraceHook() {
    static std::function<void(uint64_t)> hook;
    return hook;
}

uint64_t HostNs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(HostClock::now() -
                                                                         clock_state.host_epoch)
                        .count());
}

void RetraceStarted(uint64_t frame) {
    FrontendRetraceStarted(frame);
    ScriptFrameBegan(frame);
    if (RetraceHook()) RetraceHook()(frame);
}

// Runs the retrace starts and frame ends up to the current machine time, in order.
void Process() {
    ClockState& c = clock_state;
    if (c.processing) return;  // a retrace callback that touches the machine
    c.processing = true;
    if (clock_mode == ClockMode::realtime && c.now_ns > c.frame_start_ns + 64 * c.timing.frame_ns) {
        // The program was stopped for a long while (a debugger, a suspended terminal): the
        // frames in between are counted, and their script events applied, but not shown.
        uint64_t skipped = (c.now_ns - c.frame_start_ns) / c.timing.frame_ns - 1;
        c.retraces += skipped - (c.counted_this_frame ? 1 : 0);
        c.frame_start_ns += skipped * c.timing.frame_ns;
        c.timing = c.next_timing;
        c.counted_this_frame = false;
        ScriptFrameBegan(c.retraces);
    }
    for (;;) {
        if (!c.counted_this_frame && c.now_ns >= c.frame_start_ns + c.timing.sync_start_ns) {
            c.counted_this_frame = true;
            ++c.retraces;
            RetraceStarted(c.retraces);
            continue;  // the callback may have moved time on
        }
        uint64_t frame_end = c.frame_start_ns + c.timing.frame_ns;
        if (c.now_ns < frame_end) break;
        c.frame_start_ns = frame_end;
        c.timing = c.next_timing;
        c.counted_this_frame = false;
    }
    if (c.now_ns >= c.timer_event_ns) TimerCatchUp(c.now_ns);
    c.processing = false;
}

uint64_t NextRetraceStartNs() {
    const ClockState& c = clock_state;
    if (!c.counted_this_frame) return c.frame_start_ns + c.timing.sync_start_ns;
    return c.frame_start_ns + c.timing.frame_ns + c.next_timing.sync_start_ns;
}

void FollowHostClock() { clock_state.now_ns = std::max(clock_state.now_ns, HostNs()); }

void SleepUntilMachineNs(uint64_t target_ns) {
    uint64_t host = HostNs();
    if (target_ns > host) std::this_thread::sleep_for(std::chrono::nanoseconds(target_ns - host));
}

// In the realtime clock a bus access or a DOS call still takes its time: machine time moves on
// by at least that much, and when it gets ahead of the wall clock the program is held back, as
// the real bus would hold it. So a loop that counts 800000 DOS calls lasts seconds, not the
// few milliseconds the host needs for them.
void SpendRealtime(uint64_t cost_ns) {
    constexpr uint64_t AheadLimitNs = 2000000;
    clock_state.now_ns = std::max(clock_state.now_ns + cost_ns, HostNs());
    if (clock_state.now_ns > HostNs() + AheadLimitNs) {
        SleepUntilMachineNs(clock_state.now_ns - AheadLimitNs / 2);
    }
}

}  // namespace

void ResetClock() {
    clock_state = ClockState{};
    clock_state.host_epoch = HostClock::now();
    clock_state.last_poll = clock_state.host_epoch;
}

ClockMode Clock() { return clock_mode; }

void SetClock(ClockMode mode) {
    if (mode == clock_mode) return;
    if (mode == ClockMode::realtime) {
        // Carry on from the present machine time.
        clock_state.host_epoch = HostClock::now() - std::chrono::nanoseconds(clock_state.now_ns);
    }
    clock_mode = mode;
}

uint64_t MachineTimeUs() { return clock_state.now_ns / 1000; }
uint64_t MachineTimeNs() { return clock_state.now_ns; }
void ClockScheduleTimerEvent(uint64_t ns) { clock_state.timer_event_ns = ns; }
uint64_t RetraceCount() { return clock_state.retraces; }
uint64_t BusTimeUs() { return clock_state.bus_us; }

void SetRetraceHook(std::function<void(uint64_t)> hook) { RetraceHook() = std::move(hook); }

void ClockBusAccess() {
    ++clock_state.bus_us;
    if (clock_mode == ClockMode::fast) {
        clock_state.now_ns += 1000;
    } else {
        SpendRealtime(1000);
    }
    Process();
}

void ClockAdvanceUs(uint64_t us) {
    if (clock_mode == ClockMode::fast) {
        clock_state.now_ns += us * 1000;
    } else {
        SpendRealtime(us * 1000);
    }
    Process();
    KeyboardControllerTick();  // time passed without bus accesses: the keyboard sends on
}

void ClockIdleToNextRetrace() {
    uint64_t target = NextRetraceStartNs();
    // Timer interrupts that fall into the wait are taken at their time, as by a processor
    // halted in it; none is merged into the next.
    for (uint64_t tick = TimerNextEventNs(); tick < target; tick = TimerNextEventNs()) {
        if (clock_mode == ClockMode::realtime) {
            SleepUntilMachineNs(tick);
            FollowHostClock();
        }
        clock_state.now_ns = std::max(clock_state.now_ns, tick);
        Process();
        DeliverInterrupts();
        if (TimerNextEventNs() <= tick) break;  // a program's handler that stopped the clock
        target = NextRetraceStartNs();
    }
    if (clock_mode == ClockMode::fast) {
        clock_state.now_ns = std::max(clock_state.now_ns, target);
    } else {
        SleepUntilMachineNs(target);
        FollowHostClock();
        clock_state.now_ns = std::max(clock_state.now_ns, target);
    }
    Process();
    KeyboardControllerTick();  // time passed without bus accesses: the keyboard sends on
}

void IdleToNextRetrace() {
    EnsurePoweredOn();
    ClockIdleToNextRetrace();
    DeliverInterrupts();
}

RetraceStatus ClockPollRetrace() {
    ClockState& c = clock_state;
    uint64_t phase = c.now_ns - c.frame_start_ns;
    RetraceStatus status;
    status.vertical_retrace = phase >= c.timing.sync_start_ns && phase < c.timing.sync_end_ns;
    uint64_t line_phase = uint64_t(double(phase) - LineNs * uint64_t(double(phase) / LineNs));
    status.display_disabled =
        phase >= c.timing.active_end_ns || line_phase >= uint64_t(LineNs * 0.8);
    if (clock_mode == ClockMode::realtime) {
        if (status.vertical_retrace) {
            c.latched_seen = c.retraces;
        } else if (c.retraces > c.latched_seen) {
            // The pulse came and went while the program was elsewhere: report it now.
            c.latched_seen = c.retraces;
            status.vertical_retrace = true;
            status.display_disabled = true;
        } else {
            HostClock::time_point now = HostClock::now();
            bool polling_loop = now - c.last_poll < std::chrono::microseconds(200);
            c.last_poll = now;
            // The sleep ends before the next timer interrupt too, so none is taken late.
            uint64_t next = std::min(NextRetraceStartNs(), TimerNextEventNs());
            constexpr uint64_t SleepMarginNs = 1000000;
            if (polling_loop && next > c.now_ns + 2 * SleepMarginNs) {
                SleepUntilMachineNs(next - SleepMarginNs);
            }
        }
    }
    return status;
}

void ClockModeChanged(uint16_t mode) {
    clock_state.next_timing = mode == 0x101 ? Timing480 : Timing400;
}

}  // namespace pc
