// The programmable interval timer (8253/8254) and system control port B (61h).
//
// Three counters run from a 1.193182 MHz clock (14.31818 MHz / 12) on machine time: channel 0
// drives IRQ0 (at power-on mode 3 with count 0, i.e. 65536: 18.2065 Hz), channel 1 the memory
// refresh (mode 2, count 18: bit 4 of 61h toggles every 15.08 us), channel 2 the speaker, its
// gate and output on bits 0 and 5 of port 61h.
//
// Ports
//   40h-42h  R/W  counter 0-2: count in the byte order the control word chose (LSB, MSB or
//                 LSB then MSB); reads give a latched count or status first if one is held
//   43h      W    control word: b7-6 counter (11: 8254 read-back), b5-4 access (00: latch the
//                 count), b3-1 mode, b0 BCD (counts of 4 decimal digits, 0 meaning 10000)
//                 read-back: b5 0 latch counts, b4 0 latch status, b3-1 counters 2..0
//   61h      R/W  b0 gate of counter 2, b1 speaker data enable, b2-3 kept as written;
//                 reads: b4 refresh toggle, b5 output of counter 2
//
// The gate: low stops counting in modes 0, 2, 3 and 4 (2 and 3 also hold the output high); a
// rising edge starts modes 1, 2, 3 and 5 again from the count. In modes 1 and 5 (the one-shots
// a rising gate triggers) a low gate changes nothing; until the first trigger after a count is
// written, the counter holds that count.
//
// The speaker: its cone is pushed out while bit 1 of 61h is set and counter 2's output is high
// (a square wave in mode 3 with the gate, bit 0, set; bit 1 toggled by hand moves it directly).
// The cone passes no steady level, so a level held (the output high with the gate low) dies away
// like the sound of a real one; that is a one-pole high-pass filter of a few hertz, worked in
// integers on the level sampled at every frame of the audio junction (AudioRate, pc.h), so the
// same writes at the same machine times give the same frames.
#include "pit.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "bus.h"
#include "clock.h"
#include "interrupt_lines.h"
#include "pc.h"

namespace pc {
namespace {

constexpr uint64_t InputHz = 1193182;
constexpr uint64_t Never = std::numeric_limits<uint64_t>::max();

uint64_t ClocksAt(uint64_t ns) { return uint64_t((unsigned __int128)ns * InputHz / 1000000000u); }

// The first machine time (ns) at which `clocks` input clocks have passed.
uint64_t NsOfClock(uint64_t clocks) {
    unsigned __int128 product = (unsigned __int128)clocks * 1000000000u;
    return uint64_t((product + InputHz - 1) / InputHz);
}

enum class Access : uint8_t { latch = 0, low = 1, high = 2, low_high = 3 };

// A count register of 4 BCD digits and its value; digits past 9 weigh as their value.
uint32_t FromBcd(uint16_t v) {
    return (v >> 12 & 15) * 1000u + (v >> 8 & 15) * 100u + (v >> 4 & 15) * 10u + (v & 15);
}
uint16_t ToBcd(uint32_t v) {
    return uint16_t((v / 1000 % 10) << 12 | (v / 100 % 10) << 8 | (v / 10 % 10) << 4 | v % 10);
}

// One counter. Times are input clock counts since power-on.
class Counter {
public:
    void PowerOn(int mode, uint32_t reload, bool gate) {
        *this = Counter{};
        mode_ = mode;
        access_ = Access::low_high;
        gate_ = gate;
        Load(reload, 0);
    }

    void Control(uint8_t value, uint64_t now) {
        access_ = Access((value >> 4) & 3);
        mode_ = (value >> 1) & 7;
        if (mode_ > 5) mode_ -= 4;  // 6 and 7 are 2 and 3
        bcd_ = value & 1;
        write_high_next_ = read_high_next_ = false;
        latch_count_ = 0;
        old_reload_ = 0;
        loaded_ = false;  // the counter waits for its count; the output takes its idle level
        null_count_ = true;
        (void)now;
    }

    void LatchCount(uint64_t now) {
        if (latch_count_ > 0) return;  // a latch holds until it is read
        latched_ = Register(now);
        latch_count_ = access_ == Access::low_high ? 2 : 1;
        latch_high_next_ = access_ == Access::high;
    }

    void LatchStatus(uint64_t now) {
        if (status_latched_) return;
        status_ = uint8_t((Output(now) ? 0x80 : 0) | (null_count_ ? 0x40 : 0) |
                          (uint8_t(access_) << 4) | (mode_ << 1) | (bcd_ ? 1 : 0));
        status_latched_ = true;
    }

    uint8_t Read(uint64_t now) {
        if (status_latched_) {
            status_latched_ = false;
            return status_;
        }
        if (latch_count_ > 0) {
            --latch_count_;
            bool high = latch_high_next_;
            latch_high_next_ = !latch_high_next_;
            return uint8_t(high ? latched_ >> 8 : latched_);
        }
        uint16_t count = Register(now);
        switch (access_) {
            case Access::low:
                return uint8_t(count);
            case Access::high:
                return uint8_t(count >> 8);
            default: {
                bool high = read_high_next_;
                read_high_next_ = !read_high_next_;
                return uint8_t(high ? count >> 8 : count);
            }
        }
    }

    void Write(uint8_t value, uint64_t now) {
        switch (access_) {
            case Access::low:
                pending_ = value;
                break;
            case Access::high:
                pending_ = uint16_t(value << 8);
                break;
            default:
                if (!write_high_next_) {
                    pending_ = (pending_ & 0xFF00) | value;
                    write_high_next_ = true;
                    return;  // counting goes on until the second byte
                }
                pending_ = uint16_t((pending_ & 0x00FF) | value << 8);
                write_high_next_ = false;
                break;
        }
        uint32_t reload = bcd_ ? FromBcd(pending_) : pending_;
        if (reload == 0) reload = Modulus();
        old_reload_ = 0;
        if (loaded_ && (mode_ == 2 || mode_ == 3) && Running(now)) {
            // A new count in a periodic mode is taken at the end of the current period.
            uint64_t boundary = start_ + (Elapsed(now) / reload_ + 1) * reload_;
            old_reload_ = reload_;
            old_start_ = start_;
            Load(reload, boundary);
            return;
        }
        Load(reload, now + 1);
        if (mode_ == 1 || mode_ == 5) triggered_ = false;  // they wait for the gate to rise
    }

    void SetGate(bool high, uint64_t now) {
        if (high == gate_) return;
        if (!high && loaded_ && GateStops()) suspended_at_ = now;  // counting stops
        if (high) {
            if ((mode_ == 0 || mode_ == 4) && loaded_ && suspended_at_ != Never) {
                start_ += now - suspended_at_;
            } else if (loaded_) {
                start_ = now + 1;  // modes 1, 2, 3, 5: a rising gate starts the count again
                triggered_ = true;
            }
            suspended_at_ = Never;
        }
        gate_ = high;
    }

    bool Output(uint64_t now) const {
        if (!loaded_) return mode_ != 0;
        if (now < start_) {
            return old_reload_ ? PeriodicOutput(now - old_start_, old_reload_) : mode_ != 0;
        }
        uint64_t e = Elapsed(now);
        switch (mode_) {
            case 0:
                return e >= reload_;
            case 1:
                return !triggered_ || e >= reload_;
            case 2:
            case 3:
                if (!gate_) return true;
                return PeriodicOutput(e, reload_);
            case 4:
            case 5:
                return !((mode_ == 4 || triggered_) && e == reload_);
            default:
                return true;
        }
    }

    // The time of the next rising output edge after `now`, or Never.
    uint64_t NextRisingEdge(uint64_t now) const {
        if (!loaded_) return Never;
        if (now < start_ && old_reload_) return start_;  // the end of the replaced count's period
        uint64_t e = Elapsed(now);
        switch (mode_) {
            case 0:
                if (!gate_) return Never;
                return e < reload_ ? start_ + reload_ : Never;
            case 2:
            case 3:
                if (!gate_) return Never;
                return start_ + (e / reload_ + 1) * reload_;
            case 4:
                if (!gate_) return Never;
                return e <= reload_ ? start_ + reload_ + 1 : Never;
            default:
                return Never;  // 1 and 5 need a rising gate, which counter 0 never sees
        }
    }

private:
    void Load(uint32_t reload, uint64_t start) {
        reload_ = reload;
        start_ = start;
        loaded_ = true;
        null_count_ = false;
        suspended_at_ = gate_ || !GateStops() ? Never : start;
    }

    bool GateStops() const { return mode_ != 1 && mode_ != 5; }

    // Counts wrap at 65536, or at 10000 in BCD.
    uint32_t Modulus() const { return bcd_ ? 10000u : 0x10000u; }

    // The count as the register shows it: binary, or BCD.
    uint16_t Register(uint64_t now) const {
        uint32_t count = Count(now) % Modulus();
        return bcd_ ? ToBcd(count) : uint16_t(count);
    }

    bool Running(uint64_t now) const { return gate_ && now >= start_; }

    uint64_t Elapsed(uint64_t now) const {
        uint64_t until = suspended_at_ != Never && suspended_at_ < now ? suspended_at_ : now;
        return until > start_ ? until - start_ : 0;
    }

    // Mode 2 drops its output for the one clock the count is 1; mode 3 is a square wave, high
    // for the first (longer) half of the period.
    bool PeriodicOutput(uint64_t elapsed, uint32_t reload) const {
        uint64_t phase = elapsed % reload;
        if (mode_ == 2) return phase != reload - 1;
        return phase < (reload + 1) / 2;
    }

    // The count, 1 to the modulus (which reads as 0).
    uint32_t Count(uint64_t now) const {
        if (!loaded_) return reload_;
        if (now < start_ && old_reload_) return PeriodicCount(now - old_start_, old_reload_);
        if ((mode_ == 1 || mode_ == 5) && !triggered_) return reload_;  // waiting for the gate
        uint64_t e = Elapsed(now);
        switch (mode_) {
            case 2:
                return uint32_t(reload_ - e % reload_);
            case 3:
                return PeriodicCount(e, reload_);
            default:  // modes 0, 1, 4, 5 count on past 0, from FFFFh (9999 in BCD)
                uint32_t m = Modulus();
                return uint32_t((reload_ + m - e % m) % m);
        }
    }

    uint32_t PeriodicCount(uint64_t elapsed, uint32_t reload) const {
        uint64_t phase = elapsed % reload;
        if (mode_ != 3) return uint32_t(reload - phase);
        // Mode 3 counts down by two, through each half of the period.
        uint32_t half = reload / 2;
        if (half == 0) return reload;
        return uint32_t((reload & ~1u) - 2 * (phase < half ? phase : phase - half));
    }

    int mode_ = 3;
    Access access_ = Access::low_high;
    bool bcd_ = false;
    bool gate_ = true;
    bool loaded_ = false;
    bool null_count_ = true;
    bool triggered_ = true;
    uint32_t reload_ = 0x10000;
    uint64_t start_ = 0;
    uint32_t old_reload_ = 0;  // a periodic count replaced at the end of its period
    uint64_t old_start_ = 0;
    uint64_t suspended_at_ = Never;
    uint16_t pending_ = 0;
    bool write_high_next_ = false;
    bool read_high_next_ = false;
    uint16_t latched_ = 0;
    int latch_count_ = 0;
    bool latch_high_next_ = false;
    uint8_t status_ = 0;
    bool status_latched_ = false;
};

// The speaker's level while the cone is pushed out, before the filter: the filtered square wave
// swings about half of it either way.
constexpr int32_t SpeakerStep = 16000;
// The filter's pole, of 32768: 0.998 at 44100 Hz, a cut-off of about 14 Hz.
constexpr int32_t SpeakerPole = 32702;

struct SpeakerSampler {
    uint64_t next_frame = 0;  // the first frame not sampled yet
    int32_t raw = 0;          // the unfiltered level at the last frame sampled
    int32_t level = 0;        // the filtered one
};

struct TimerState {
    Counter counters[3];
    uint8_t port_b = 0;          // 61h bits 0-3 as written
    uint64_t next_edge = Never;  // counter 0's next rising edge
    int alarm = 0;
    SpeakerSampler speaker;
};
constinit TimerState timer;

// What drives the speaker from a moment on: counter 2 and 61h as they were made then.
struct SpeakerSetting {
    uint64_t at_ns = 0;
    Counter counter;
    uint8_t port_b = 0;
};
// Oldest first; the first is in effect at the next frame to sample. A function static, not part
// of the constant-initialised state.
std::vector<SpeakerSetting>& SpeakerSettings() {
    static std::vector<SpeakerSetting> settings;
    return settings;
}

void NoteSpeakerSetting(uint64_t now_ns) {
    std::vector<SpeakerSetting>& settings = SpeakerSettings();
    SpeakerSetting setting{now_ns, timer.counters[2], timer.port_b};
    if (!settings.empty() && settings.back().at_ns == now_ns) {
        settings.back() = setting;
    } else {
        settings.push_back(setting);
    }
}

uint64_t FrameTimeNs(uint64_t frame) {
    return uint64_t((unsigned __int128)frame * 1000000000u / AudioRate);
}
uint64_t FramesUpTo(uint64_t now_ns) {
    return uint64_t((unsigned __int128)now_ns * AudioRate / 1000000000u) + 1;
}

// The cone's unfiltered level at `t_ns` under `setting`.
int32_t RawSpeakerLevel(const SpeakerSetting& setting, uint64_t t_ns) {
    if (!(setting.port_b & 0x02)) return 0;
    return setting.counter.Output(ClocksAt(t_ns)) ? SpeakerStep : 0;
}

uint64_t Now() { return ClocksAt(MachineTimeNs()); }

void Reschedule(uint64_t now) {
    timer.next_edge = timer.counters[0].NextRisingEdge(now);
    SetAlarm(timer.alarm, timer.next_edge == Never ? NoAlarm : NsOfClock(timer.next_edge));
}

// A rising edge of counter 0's output requests IRQ0. The controller latches the request, so
// edges that come while one is still pending merge into it; the line is never lowered here,
// which is what the latch makes of the output's falling edges.
void CatchUp(uint64_t now_ns) {
    uint64_t now = ClocksAt(now_ns);
    if (timer.next_edge <= now) RaiseIrq(0);
    Reschedule(now);
}

uint8_t TimerPortIn(uint16_t port) {
    uint64_t now = Now();
    if (port >= 0x40 && port <= 0x42) return timer.counters[port - 0x40].Read(now);
    if (port == 0x61) {
        bool refresh = (now / 18) & 1;
        return uint8_t((timer.port_b & 0x0F) | (refresh ? 0x10 : 0) |
                       (timer.counters[2].Output(now) ? 0x20 : 0));
    }
    return 0xFF;  // 43h cannot be read
}

void TimerPortOut(uint16_t port, uint8_t value) {
    uint64_t now = Now();
    if (timer.next_edge <= now) CatchUp(MachineTimeNs());  // edges before the change count first
    if (port >= 0x40 && port <= 0x42) {
        timer.counters[port - 0x40].Write(value, now);
    } else if (port == 0x43) {
        int channel = value >> 6;
        if (channel == 3) {  // read-back
            for (int c = 0; c < 3; ++c) {
                if (!(value & (2 << c))) continue;
                if (!(value & 0x20)) timer.counters[c].LatchCount(now);
                if (!(value & 0x10)) timer.counters[c].LatchStatus(now);
            }
        } else if ((value & 0x30) == 0) {
            timer.counters[channel].LatchCount(now);
        } else {
            timer.counters[channel].Control(value, now);
        }
    } else if (port == 0x61) {
        timer.port_b = value & 0x0F;
        timer.counters[2].SetGate(value & 0x01, now);
    }
    // What can change the speaker: counter 2's count or control word, and 61h (not the latch
    // and read-back commands, which a program's clock reads send all the time).
    const bool counter2_control = port == 0x43 && (value >> 6) == 2 && (value & 0x30) != 0;
    if (port == 0x42 || port == 0x61 || counter2_control) NoteSpeakerSetting(MachineTimeNs());
    Reschedule(now);
}

}  // namespace

void PowerOnTimer() {
    timer = TimerState{};
    timer.counters[0].PowerOn(3, 0x10000, true);
    timer.counters[1].PowerOn(2, 18, true);
    timer.counters[2].PowerOn(3, 0x10000, false);
    SpeakerSettings().clear();
    NoteSpeakerSetting(0);
    timer.alarm = OnAlarm(CatchUp);
    for (uint16_t port : {0x40, 0x41, 0x42, 0x43, 0x61}) {
        RegisterPort(port, TimerPortIn, TimerPortOut);
    }
    Reschedule(0);
}

void TakeSpeakerLevels(uint64_t now_ns, std::vector<SpeakerLevel>* levels) {
    std::vector<SpeakerSetting>& settings = SpeakerSettings();
    SpeakerSampler& s = timer.speaker;
    if (settings.empty()) return;  // not powered on
    const uint64_t end = FramesUpTo(now_ns);
    size_t current = 0;
    for (uint64_t n = s.next_frame; n < end; ++n) {
        const uint64_t t = FrameTimeNs(n);
        while (current + 1 < settings.size() && settings[current + 1].at_ns <= t) ++current;
        const SpeakerSetting& setting = settings[current];
        if (s.level == 0 && !(setting.port_b & 0x02) && s.raw == 0) {
            // Silent and staying so until the next setting: skip to it.
            if (current + 1 >= settings.size()) break;
            const uint64_t next = FramesUpTo(settings[current + 1].at_ns - 1);
            if (next > n + 1) n = next - 1;
            continue;
        }
        const int32_t raw = RawSpeakerLevel(setting, t);
        // y[n] = x[n] - x[n-1] + pole * y[n-1], rounded towards zero so a held level reaches 0.
        int32_t level = raw - s.raw + int32_t(int64_t(s.level) * SpeakerPole / 32768);
        level = level > 32767 ? 32767 : level < -32768 ? -32768 : level;
        s.raw = raw;
        if (level != s.level) levels->push_back(SpeakerLevel{t, int16_t(level)});
        s.level = level;
    }
    s.next_frame = end;
    settings.erase(settings.begin(), settings.begin() + std::ptrdiff_t(current));
}

}  // namespace pc
