// Machine time and the raster that the VGA status port reports (see clock.h).
//
// fast:     machine time moves 1 us per port access and jumps on idle waits: deterministic.
//           A run of polls of 3DAh that find the same answer is skipped to its last poll.
// realtime: machine time follows the host's monotonic clock, and never falls behind the bus
//           time the program spent; a sync pulse that fell between two polls is latched and
//           reported at the next poll, and a poll loop far from the next retrace sleeps
//           instead of spinning. Several pulses missed at once are reported one by one, a
//           poll outside the pulse between them, up to MaxHeldRetraces of them.
#include "clock.h"

#include <algorithm>
#include <vector>

#include "host_time.h"
#include "processor.h"

namespace pc {
namespace {

struct ClockState {
    uint64_t now_ns = 0;
    uint64_t bus_us = 0;
    uint64_t frame_start_ns = 0;
    RasterTiming timing = Raster400;
    RasterTiming next_timing = Raster400;
    uint64_t retraces = 0;
    uint64_t latched_seen = 0;  // the last retrace reported to the program (realtime)
    uint64_t reported = 0;      // the last retrace some poll of 3DAh reported (fast)
    uint64_t retraces_seen = 0;
    bool counted_this_frame = false;
    bool held_gap = false;  // the next poll reads outside the pulse (realtime)
    bool processing = false;
    bool last_poll_clear = false;  // the last 3DAh poll read bit 3 clear (realtime)
    int64_t host_epoch_ns = 0;
    int64_t last_poll_ns = 0;
    uint64_t next_alarm_ns = NoAlarm;  // the earliest alarm set
    uint64_t quiet_until_ns = 0;       // no retrace, frame end or alarm is due before this
    // The last 3DAh poll (fast clock), for the poll skip.
    bool polled = false;
    uint64_t poll_bus_us = 0;
    uint64_t poll_now_ns = 0;
    RetraceStatus poll_status;
    uint64_t happenings = 0;  // events run and outside arrivals: a run of polls ends at one
    uint64_t poll_happenings = 0;
    // An idle wait for input catching up with the wall clock (realtime): the bus accesses of
    // the interrupts it takes cost their time, as in the fast clock, and do not jump to the
    // wall clock past the alarms still to come.
    bool catching_up = false;
};

ClockState clock_state;
ClockMode clock_mode = ClockMode::fast;
bool poll_skip = true;  // kept across power-on, like the clock mode

struct Alarm {
    AlarmListener listener = nullptr;
    uint64_t at_ns = NoAlarm;
};

struct Subscribers {
    std::vector<FrameListener> retrace_started;
    std::vector<FrameListener> frames_skipped;
    std::vector<Alarm> alarms;
    std::vector<IdleListener> idle_wake;
};
Subscribers& Listeners() {
    static Subscribers subscribers;
    return subscribers;
}

// Tools and tests: kept across power-on resets.
std::function<void(uint64_t)>& RetraceHook() {
    static std::function<void(uint64_t)> hook;
    return hook;
}

uint64_t HostNs() { return uint64_t(HostNowNs() - clock_state.host_epoch_ns); }

void RetraceStarted(uint64_t frame) {
    ++clock_state.happenings;
    for (FrameListener listener : Listeners().retrace_started) listener(frame);
    if (RetraceHook()) RetraceHook()(frame);
}

void FramesSkipped(uint64_t frame) {
    ++clock_state.happenings;
    for (FrameListener listener : Listeners().frames_skipped) listener(frame);
}

void UpdateNextAlarm() {
    uint64_t next = NoAlarm;
    for (const Alarm& alarm : Listeners().alarms) next = std::min(next, alarm.at_ns);
    clock_state.next_alarm_ns = next;
    clock_state.quiet_until_ns = std::min(clock_state.quiet_until_ns, next);
}

void RunAlarms() {
    ++clock_state.happenings;
    for (Alarm& alarm : Listeners().alarms) {
        if (alarm.at_ns > clock_state.now_ns) continue;
        alarm.at_ns = NoAlarm;
        alarm.listener(clock_state.now_ns);  // may set it again
    }
    UpdateNextAlarm();
}

// Runs the retrace starts and frame ends up to the current machine time, in order, then the
// alarms that are due.
void Process() {
    ClockState& c = clock_state;
    if (c.now_ns < c.quiet_until_ns) return;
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
        // Not shown, and not held for the program either: it sees the last one only.
        c.latched_seen = std::max(c.latched_seen, c.retraces - 1);
        c.held_gap = false;
        FramesSkipped(c.retraces);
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
    if (c.now_ns >= c.next_alarm_ns) RunAlarms();
    uint64_t frame_end = c.frame_start_ns + c.timing.frame_ns;
    uint64_t next = c.counted_this_frame ? frame_end : c.frame_start_ns + c.timing.sync_start_ns;
    c.quiet_until_ns = std::min(next, c.next_alarm_ns);
    c.processing = false;
}

// ---- 3DAh ----------------------------------------------------------------------------------
// A line is 800 dots at 25.175 MHz: exactly 32,000,000 / 1007 ns. In units of 1/1007 ns every
// edge within a line is a whole number, so the blanking bit is worked out exactly.
constexpr uint64_t LineUnits = 32000000;  // a line in 1/1007 ns
constexpr uint64_t UnitsPerNs = 1007;
static_assert(LineUnits / double(UnitsPerNs) == LineNs);
// The horizontal blanking of every line: its last 20 % (the dots past 640 of 800), from the
// whole nanosecond 25422 of the line on.
constexpr uint64_t LineBlankStartUnits = uint64_t(LineNs * 0.8) * UnitsPerNs;

RetraceStatus StatusAt(const RasterTiming& timing, uint64_t phase) {
    RetraceStatus status;
    status.vertical_retrace = phase >= timing.sync_start_ns && phase < timing.sync_end_ns;
    status.display_disabled =
        phase >= timing.active_end_ns || phase * UnitsPerNs % LineUnits >= LineBlankStartUnits;
    return status;
}

// How many further 1 us steps from `phase` are certain to give the same answer as `phase`
// itself. The answer changes only at the sync start and end, at the end of the active lines,
// at the frame's end, and within the active lines where each line starts (the display is
// enabled) and where its blanking starts.
uint64_t StepsWithSameStatus(const RasterTiming& timing, uint64_t phase) {
    constexpr uint64_t StepNs = 1000;
    uint64_t edge = timing.frame_ns;  // the first whole nanosecond with another answer
    for (uint64_t fixed : {timing.active_end_ns, timing.sync_start_ns, timing.sync_end_ns}) {
        if (fixed > phase) edge = std::min(edge, fixed);
    }
    if (phase < timing.active_end_ns) {
        uint64_t in_line = phase * UnitsPerNs % LineUnits;
        uint64_t line_edge = in_line < LineBlankStartUnits ? LineBlankStartUnits : LineUnits;
        edge = std::min(edge, phase + (line_edge - in_line + UnitsPerNs - 1) / UnitsPerNs);
    }
    return edge <= phase ? 0 : (edge - 1 - phase) / StepNs;
}

bool operator==(const RetraceStatus& a, const RetraceStatus& b) {
    return a.vertical_retrace == b.vertical_retrace && a.display_disabled == b.display_disabled;
}

// The poll that repeats the last one's answer stands for every poll up to the last one with
// that answer (see clock.h): machine time and bus time move on as those polls would have moved
// them, stopping at an alarm, whose listener runs at the step it would have run at.
void SkipRepeatedPolls() {
    ClockState& c = clock_state;
    uint64_t steps = StepsWithSameStatus(c.timing, c.now_ns - c.frame_start_ns);
    if (c.next_alarm_ns != NoAlarm) {
        uint64_t to_alarm = c.next_alarm_ns <= c.now_ns ? 0 : c.next_alarm_ns - c.now_ns;
        steps = std::min(steps, (to_alarm + 999) / 1000);
    }
    if (steps == 0) return;
    c.now_ns += steps * 1000;
    c.bus_us += steps;
    Process();
}

uint64_t NextRetraceStartNs() {
    const ClockState& c = clock_state;
    if (!c.counted_this_frame) return c.frame_start_ns + c.timing.sync_start_ns;
    return c.frame_start_ns + c.timing.frame_ns + c.next_timing.sync_start_ns;
}

void FollowHostClock() { clock_state.now_ns = std::max(clock_state.now_ns, HostNs()); }

// The most pulses the realtime clock holds for a program the host kept from polling: 16
// frames, about a quarter of a second. Beyond that the oldest are let go, so that a host that stays too
// slow does not make the program run behind for ever.
constexpr uint64_t MaxHeldRetraces = 16;

// Fast clock: the first poll that reports a retrace counts it as seen by the program.
void CountSeen(const RetraceStatus& status) {
    ClockState& c = clock_state;
    if (status.vertical_retrace && c.reported < c.retraces) {
        ++c.retraces_seen;
        c.reported = c.retraces;
    }
}

void SleepUntilMachineNs(uint64_t target_ns) {
    uint64_t host = HostNs();
    if (target_ns > host) HostSleepNs(int64_t(target_ns - host));
}

// In the realtime clock a bus access or a DOS call still takes its time: machine time moves on
// by at least that much, and when it gets ahead of the wall clock the program is held back, as
// the real bus would hold it. So a loop that counts 800000 DOS calls lasts seconds, not the
// few milliseconds the host needs for them.
void SpendRealtime(uint64_t cost_ns) {
    constexpr uint64_t AheadLimitNs = 2000000;
    if (clock_state.catching_up) {
        clock_state.now_ns += cost_ns;
        return;
    }
    const uint64_t host_ns = HostNs();  // one reading: in a browser page each is a call out
    clock_state.now_ns = std::max(clock_state.now_ns + cost_ns, host_ns);
    if (clock_state.now_ns > host_ns + AheadLimitNs) {
        SleepUntilMachineNs(clock_state.now_ns - AheadLimitNs / 2);
    }
}

}  // namespace

void PowerOnClock() {
    clock_state = ClockState{};
    clock_state.host_epoch_ns = HostNowNs();
    clock_state.last_poll_ns = clock_state.host_epoch_ns;
    Listeners() = Subscribers{};
}

void OnRetraceStarted(FrameListener listener) { Listeners().retrace_started.push_back(listener); }

void OnFramesSkipped(FrameListener listener) { Listeners().frames_skipped.push_back(listener); }

int OnAlarm(AlarmListener listener) {
    Listeners().alarms.push_back(Alarm{listener, NoAlarm});
    return int(Listeners().alarms.size()) - 1;
}

void SetAlarm(int alarm, uint64_t at_ns) {
    Listeners().alarms[size_t(alarm)].at_ns = at_ns;
    UpdateNextAlarm();
}

void OnIdleWake(IdleListener listener) { Listeners().idle_wake.push_back(listener); }

uint64_t MachineTimeNs() { return clock_state.now_ns; }

void SetClockPollSkip(bool enabled) { poll_skip = enabled; }

ClockMode Clock() { return clock_mode; }

void SetClock(ClockMode mode) {
    // The frontend's preferred clock is set when it opens: a clock asked for before that counts.
    EnsurePoweredOn();
    if (mode == clock_mode) return;
    if (mode == ClockMode::realtime) {
        // Carry on from the present machine time; of the retraces the fast clock ran, the
        // program may not have seen the last one yet, and none before it is held.
        clock_state.host_epoch_ns = HostNowNs() - int64_t(clock_state.now_ns);
        clock_state.latched_seen =
            std::max(clock_state.latched_seen, std::max<uint64_t>(clock_state.retraces, 1) - 1);
        clock_state.held_gap = false;
    }
    clock_mode = mode;
}

uint64_t MachineTimeUs() { return clock_state.now_ns / 1000; }
uint64_t RetraceCount() { return clock_state.retraces; }
uint64_t RetracesSeen() { return clock_state.retraces_seen; }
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
}

namespace {

void IdleUntilRetrace(bool (*done)()) {
    uint64_t target = NextRetraceStartNs();
    for (uint64_t alarm = clock_state.next_alarm_ns; alarm < target;
         alarm = clock_state.next_alarm_ns) {
        if (clock_mode == ClockMode::realtime) {
            SleepUntilMachineNs(alarm);
            FollowHostClock();
        }
        clock_state.now_ns = std::max(clock_state.now_ns, alarm);
        Process();
        for (IdleListener listener : Listeners().idle_wake) listener();
        if (done != nullptr && done()) return;
        if (clock_state.next_alarm_ns <= alarm) break;  // an alarm that does not move on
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
}

}  // namespace

void ClockIdleToNextRetrace() { IdleUntilRetrace(nullptr); }

void ClockIdleUntil(bool (*done)()) { IdleUntilRetrace(done); }

void ClockIdleForInput(bool wake_at_alarms) {
    if (clock_mode == ClockMode::fast) {
        ClockIdleToNextRetrace();
        return;
    }
    ClockState& c = clock_state;
    FollowHostClock();
    uint64_t until = std::max(NextRetraceStartNs(), c.now_ns + uint64_t(HostIdleLimitNs()));
    if (wake_at_alarms) until = std::min(until, std::max(c.next_alarm_ns, c.now_ns));
    uint64_t host = HostNs();
    if (until > host) HostIdleNs(int64_t(until - host));
    // The time slept through, caught up: the alarms in order, the retraces between them.
    host = HostNs();
    c.catching_up = true;
    for (uint64_t alarm = c.next_alarm_ns; alarm <= host; alarm = c.next_alarm_ns) {
        c.now_ns = std::max(c.now_ns, alarm);
        Process();
        for (IdleListener listener : Listeners().idle_wake) listener();
        if (c.next_alarm_ns <= alarm) break;  // an alarm that does not move on
    }
    c.catching_up = false;
    c.now_ns = std::max(c.now_ns, host);
    Process();
}

RetraceStatus ClockPollRetrace() {
    ClockState& c = clock_state;
    RetraceStatus status = StatusAt(c.timing, c.now_ns - c.frame_start_ns);
    if (clock_mode == ClockMode::fast) {
        // Nothing happened since the last poll but this poll's own bus access.
        bool repeated = c.polled && c.bus_us == c.poll_bus_us + 1 &&
                        c.now_ns == c.poll_now_ns + 1000 && c.happenings == c.poll_happenings &&
                        status == c.poll_status;
        if (repeated && poll_skip) SkipRepeatedPolls();
        c.polled = true;
        c.poll_bus_us = c.bus_us;
        c.poll_now_ns = c.now_ns;
        c.poll_status = status;
        c.poll_happenings = c.happenings;
        CountSeen(status);
    } else {
        // Retraces begun and not yet reported, the one now in progress included.
        if (c.retraces - c.latched_seen > MaxHeldRetraces) {
            c.latched_seen = c.retraces - MaxHeldRetraces;
        }
        const uint64_t behind = c.retraces - c.latched_seen;
        if (status.vertical_retrace && behind <= 1) {
            c.retraces_seen += behind;  // 1 at the pulse's first poll
            c.latched_seen = c.retraces;
            c.held_gap = false;
        } else if (behind > 0 && c.held_gap) {
            // Between two held pulses: the end of one, so that a wait for the end of the
            // pulse before waiting for the next one sees both.
            c.held_gap = false;
            status.vertical_retrace = false;
        } else if (behind > 0) {
            // The pulse came and went while the program was elsewhere: report it now.
            ++c.latched_seen;
            ++c.retraces_seen;
            c.held_gap = c.latched_seen < c.retraces;
            status.vertical_retrace = true;
            status.display_disabled = true;
        } else {
            int64_t now = HostNowNs();
            // A wait for the pulse: this poll and the one before it (within 200 us) both
            // read it clear. The first poll after the pulse ends never sleeps, so that a
            // program timing the pulse, or working while the bit is set, sees it end at its
            // time and not a sleep later.
            bool polling_loop = now - c.last_poll_ns < 200000 && c.last_poll_clear;
            c.last_poll_ns = now;
            // The sleep ends before the next alarm too, so that none goes off late.
            uint64_t next = std::min(NextRetraceStartNs(), c.next_alarm_ns);
            const uint64_t margin_ns = uint64_t(HostWakeMarginNs());
            if (polling_loop && next > c.now_ns + 2 * margin_ns) {
                SleepUntilMachineNs(next - margin_ns);
            }
        }
    }
    if (clock_mode == ClockMode::realtime) c.last_poll_clear = !status.vertical_retrace;
    return status;
}

void EndPollRun() { ++clock_state.happenings; }

void SetRasterTiming(const RasterTiming& timing) { clock_state.next_timing = timing; }

}  // namespace pc
