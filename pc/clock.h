// Machine time, and the raster of the monitor that the time is counted in: the one clock of
// the stand-in PC. Devices read the time from it and subscribe to its events at power-on; the
// clock itself calls nobody by name.
//
// A frame is one scan of the monitor: active lines, front porch, 2 lines of vertical sync
// (bit 3 of 3DAh), back porch. Retrace number n is the n-th start of vertical sync since
// power-on.
#pragma once

#include <cstdint>

#include "pc.h"

namespace pc {

// ---- the raster ---------------------------------------------------------------------------
// Every mode of this card scans lines of 800 dots at the 25.175 MHz dot clock (31.778 us).
inline constexpr double LineNs = 800.0 / 25.175e-3;
struct RasterTiming {
    uint64_t frame_ns = 0;
    uint64_t sync_start_ns = 0;  // from the start of the frame
    uint64_t sync_end_ns = 0;
    uint64_t active_end_ns = 0;
};
// A time of the raster to the nearest nanosecond (halves up; times are never negative).
constexpr uint64_t RoundNs(double ns) {
    const uint64_t whole = uint64_t(ns);
    return ns - double(whole) >= 0.5 ? whole + 1 : whole;
}
// Vertical sync starts at `sync_line` and lasts 2 lines.
constexpr RasterTiming MakeRasterTiming(int total_lines, int sync_line, int active_lines) {
    RasterTiming t;
    t.frame_ns = RoundNs(total_lines * LineNs);
    t.sync_start_ns = RoundNs(sync_line * LineNs);
    t.sync_end_ns = RoundNs((sync_line + 2) * LineNs);
    t.active_end_ns = RoundNs(active_lines * LineNs);
    return t;
}
// The 400-line modes: 449 lines, sync at line 412, 70.086 Hz. The raster at power-on.
inline constexpr RasterTiming Raster400 = MakeRasterTiming(449, 412, 400);
// The card sets the raster of the mode it enters; it takes effect at the next frame.
void SetRasterTiming(const RasterTiming& timing);

// ---- events ---------------------------------------------------------------------------------
// Subscribed at power-on; listeners are called in the order they subscribed, on the program's
// thread, while the clock moves machine time on. A listener may touch the machine (a port
// access from one does not run the clock's events again).
using FrameListener = void (*)(uint64_t frame);
// The start of every vertical retrace, with the new retrace count.
void OnRetraceStarted(FrameListener listener);
// After a long stall of the realtime clock: the retrace count jumped to `frame` without the
// frames in between being shown (no OnRetraceStarted for them).
void OnFramesSkipped(FrameListener listener);

// Alarms: a device that must act at a moment of machine time (the interval timer at its next
// output edge) subscribes at power-on and sets its alarm; once machine time has reached that
// moment the clock calls it, with the time, and the alarm is off until set again. A poll skip
// (below) never carries machine time past an alarm that is set.
inline constexpr uint64_t NoAlarm = UINT64_MAX;
using AlarmListener = void (*)(uint64_t now_ns);
int OnAlarm(AlarmListener listener);  // the alarm's number, for SetAlarm
void SetAlarm(int alarm, uint64_t at_ns);
// An idle wait stops at every alarm on its way and calls these after it (the processor, halted
// in the wait, takes the interrupts the alarm raised), so nothing an alarm does is merged
// into the next one.
using IdleListener = void (*)();
void OnIdleWake(IdleListener listener);

// ---- moving time on -------------------------------------------------------------------------
// Power-on: time 0, the 400-line raster, no subscribers. The clock mode is kept.
void PowerOnClock();
uint64_t MachineTimeNs();
// One bus access: 1 us of machine time in the fast clock, at least that in realtime.
void ClockBusAccess();
// Time passing without bus accesses (a DOS call's own cost).
void ClockAdvanceUs(uint64_t us);
// To the start of the next vertical retrace (an idle wait).
void ClockIdleToNextRetrace();
// The same wait, ended sooner by the first alarm after which `done` holds (asked once the idle
// listeners took the interrupts the alarm raised): a processor halted until the interrupt that
// brings what it waits for, as the BIOS's wait for a key is.
void ClockIdleUntil(bool (*done)());
// An idle wait for input that only the host can bring (a key, the mouse), in the realtime
// clock: the host sleeps until it has input for the machine, for as long as its seam says such
// a wait may last (HostIdleNs, HostIdleLimitNs: at least to the next retrace), and with
// `wake_at_alarms` no later than the next alarm. Then machine time catches up with the wall
// clock: every retrace and alarm in between happens in order, each alarm followed by the idle
// listeners as in ClockIdleToNextRetrace, so the retrace count, the timer's interrupts and what
// they count come out as if the processor had waited halted through each of them. The fast
// clock: ClockIdleToNextRetrace.
void ClockIdleForInput(bool wake_at_alarms);

// What port 3DAh shows now, with the realtime latch: a retrace the program did not see while
// it was descheduled is reported at its next poll.
//
// The poll skip (fast clock): a poll that follows a poll with nothing in between (no other bus
// access, no time spent elsewhere) and finds the same answer stands for the whole run of polls
// that would find it: machine time and bus time move on to the last 1 us step before the answer
// changes (the next edge of the sync bit or of the blanking bit), or to an alarm that is due
// sooner, as if the program had polled until then. Every poll still reads what it would have
// read at its machine time, and the first poll after an edge is at the same machine time as
// without the skip; only the number of polls that saw the same answer is smaller.
struct RetraceStatus {
    bool vertical_retrace = false;
    bool display_disabled = false;
};
RetraceStatus ClockPollRetrace();
// Something a polling program may notice came from outside the clock's own events (an
// interrupt line was raised, a key or character came in through the input door): the poll
// after it is not skipped from, so that whatever follows from it happens at its machine time.
void EndPollRun();
// The poll skip is on from the start and kept across power-on; tests turn it off to compare
// with every poll made (pc/testing/hooks.h).
void SetClockPollSkip(bool enabled);

}  // namespace pc
