// The Sound Blaster: DSP and mixer (see sound_blaster.h).
//
// Ports, from the base (220h by default)
//   +4h  W    mixer index                          (SB Pro, SB16)
//   +5h  R/W  mixer data of the indexed register   (SB Pro, SB16)
//   +6h  W    DSP reset: 1, then 0; the DSP answers AAh at +Ah 64 us after the 0
//   +Ah  R    DSP data: the next byte of an answer (the last one again when none waits)
//   +Ch  W    DSP command or argument byte
//        R    b7 = 1 while the DSP cannot take a byte (during a reset), others 1
//   +Eh  R    b7 = 1 while a byte waits at +Ah, others 1; the read acknowledges the 8-bit
//             transfer interrupt
//   +Fh  R    (SB16) acknowledges the 16-bit transfer interrupt; reads FFh
// Without a card none of these is decoded: they read FFh.
//
// DSP commands (arguments after the command byte)
//   10h s          8-bit sample s straight to the DAC
//   14h lo hi      8-bit single-cycle DMA output of (hi:lo)+1 bytes, one interrupt at the end
//   1Ch            (2.00+) 8-bit auto-init output in blocks of the 48h size
//   40h tc         time constant: transfer rate 1000000 / (256 - tc) bytes a second (two of
//                  them a frame in SB Pro stereo, mixer 0Eh bit 1)
//   41h hi lo      (SB16) output rate in Hz (5000-45000); 42h the same (the input rate)
//   48h lo hi      (2.00+) block size - 1 for 1Ch, 90h and 91h
//   90h, 91h       (2.01+) high-speed 8-bit auto-init / single-cycle output; the DSP takes no
//                  further command until a reset (90h) or the block's end (91h)
//   Bxh, Cxh m lo hi  (SB16) 16-bit (Bx) or 8-bit (Cx) transfer: b3 input, b2 auto-init, b1
//                  FIFO; mode m: b4 signed, b5 stereo; (hi:lo)+1 samples (words for Bx). Input
//                  (recording) is taken and ignored.
//   D0h/D4h        pause / continue 8-bit DMA; D5h/D6h (SB16) the same for 16-bit
//   DAh / D9h      (2.00+ / SB16) leave 8-bit / 16-bit auto-init at the end of the block
//   D1h / D3h      speaker (DAC output) on / off; the SB16 ignores both. D8h: FFh on, 00h off
//   E0h b          answers NOT b;  E1h answers the version (major, minor)
//   E4h b / E8h    (2.00+) write / read back the test register
//   F2h / F3h      raise the 8-bit / (SB16) 16-bit interrupt
// Other commands are ignored, and so are commands the card's DSP version does not have.
//
// Mixer registers (written at +5h after the index at +4h)
//   00h        reset: every level back to its power-on value
//   04h        voice level, b7-4 left, b3-0 right (4 bits; on the SB16 the top of 32h/33h)
//   0Eh        (SB Pro) b1 stereo output, b5 output filter off
//   22h        master level, as 04h (on the SB16 the top of 30h/31h)
//   30h/31h    (SB16) master level left / right, b7-3: 2 dB steps from 31 (0 dB) down
//   32h/33h    (SB16) voice level left / right, the same
//   80h        (SB16) IRQ select, read only here: 1 IRQ 2, 2 IRQ 5, 4 IRQ 7
//   81h        (SB16) DMA select, read only here: b0/b1/b3 DMA 0/1/3, b5-7 DMA 5-7
//   82h        (SB16) interrupt status: b0 8-bit, b1 16-bit (acknowledged at +Eh / +Fh)
// The SB 1.x and 2.0 have no mixer: +4h/+5h read FFh and their output is at full level. The
// levels take effect on every sample the DAC takes. FM synthesis, MIDI and recording are not
// there: the card plays digitised sound only.
//
// Time. A transfer starting at machine time t0 takes frame k (one sample per channel) from the
// DMA lines at t0 + k / rate, and holds it on the DAC until the next; the block's interrupt
// comes when its time is up, at t0 + frames / rate, which for auto-init is also when the next
// block's first frame is taken. The card catches up lazily: at its alarm (the end of the
// block), at every access to its ports or the DMA controllers' and when the audio junction
// collects its output. If the DMA controller gives no data (channel masked, or at its terminal
// count without auto-init) the transfer waits, checking again every millisecond, and goes on
// from where it stopped. A line that is already raised is not raised again: an interrupt not
// acknowledged at +Eh/+Fh blocks the next one, as the edge-triggered line does on the PC.
#include "sound_blaster.h"

#include <cmath>

#include "bus.h"
#include "clock.h"
#include "dma_lines.h"
#include "interrupt_lines.h"

namespace pc {
namespace {

constexpr uint64_t ResetAnswerDelayNs = 64000;
constexpr uint64_t StallRetryNs = 1000000;
constexpr uint8_t ResetAnswer = 0xAA;

enum class Width { eight, sixteen };

struct TransferState {
    bool active = false;
    Width width = Width::eight;
    bool stereo = false;
    bool is_signed = false;
    bool auto_init = false;
    bool exit_after_block = false;
    bool high_speed = false;
    bool paused = false;
    bool stalled = false;
    uint32_t block_samples = 0;  // samples (one per channel) in a block
    uint32_t frames_in_block = 0;
    uint32_t frames_taken = 0;  // of this block
    uint64_t frames_per_second = 1;
    uint64_t segment_start_ns = 0;  // when frame segment_first_frame was (or is) taken
    uint32_t segment_first_frame = 0;
};

struct Card {
    SoundBlasterSetting setting;
    // DSP
    bool reset_high = false;
    bool reset_pending = false;
    uint64_t reset_ready_ns = 0;
    uint8_t command = 0;
    int arguments_needed = 0;
    int arguments_taken = 0;
    uint8_t arguments[3] = {};
    uint8_t answers[16] = {};
    int answer_head = 0;
    int answer_count = 0;
    uint8_t last_answer = 0;
    uint8_t time_constant = 0;
    uint32_t rate_hz = 0;         // 41h; 0: the time constant rules
    uint16_t block_size = 0x7FF;  // 48h: bytes - 1
    bool speaker = false;
    uint8_t test_register = 0;
    TransferState transfer;
    uint8_t interrupt_status = 0;  // b0 8-bit, b1 16-bit
    bool line_raised = false;
    // Mixer
    uint8_t mixer_index = 0;
    uint8_t mixer[256] = {};
    int32_t gain_left_q16 = 65536;
    int32_t gain_right_q16 = 65536;
    // DAC output (the levels themselves are in Levels())
    bool levels_waiting = false;  // Levels() holds some since the junction last took them
    int16_t last_left = 0;
    int16_t last_right = 0;
    int alarm = 0;
};

// Constant-initialised, so that a power-on during another file's static initialisation (the
// machine's power switch) is not undone by this file's own initialisation afterwards.
constinit Card card;
constinit SoundBlasterSetting setting_in_use;  // kept across power-on

std::vector<SoundLevel>& Levels() {
    static std::vector<SoundLevel> levels;
    return levels;
}

int Major() {
    switch (card.setting.type) {
        case 1:
            return 1;
        case 3:
            return 2;
        case 2:
        case 4:
            return 3;
        default:
            return 4;
    }
}
int Minor() {
    switch (card.setting.type) {
        case 1:
            return 5;
        case 3:
            return 1;
        case 2:
            return 0;
        case 4:
            return 2;
        default:
            return 5;
    }
}
bool IsSb16() { return Major() >= 4; }
bool HasMixer() { return card.setting.type == 2 || card.setting.type == 4 || IsSb16(); }
bool AtLeast2() { return Major() >= 2; }

// ---- mixer levels ---------------------------------------------------------------------------
// A 5-bit level as a gain: 2 dB a step below 31.
int32_t LevelGainQ16(int level) {
    if (level >= 31) return 65536;
    return int32_t(std::lround(65536.0 * std::pow(10.0, -2.0 * (31 - level) / 20.0)));
}

void UpdateGains() {
    if (!HasMixer()) {
        card.gain_left_q16 = card.gain_right_q16 = 65536;
        return;
    }
    auto gain = [](uint8_t master, uint8_t voice) {
        return int32_t((int64_t(LevelGainQ16(master >> 3)) * LevelGainQ16(voice >> 3)) >> 16);
    };
    card.gain_left_q16 = gain(card.mixer[0x30], card.mixer[0x32]);
    card.gain_right_q16 = gain(card.mixer[0x31], card.mixer[0x33]);
}

void ResetMixer() {
    for (uint8_t& r : card.mixer) r = 0;
    // The card maker's power-on levels: 24 of 31 (-14 dB) for master and voice.
    for (int r = 0x30; r <= 0x33; ++r) card.mixer[r] = 24 << 3;
    UpdateGains();
}

// A 4-bit level of the SB Pro registers as the 5-bit one: n -> 2n + 1.
uint8_t FromNibble(uint8_t n) { return uint8_t(((n & 15) * 2 + 1) << 3); }
uint8_t ToNibble(uint8_t level) { return uint8_t(level >> 4); }

// ---- output ---------------------------------------------------------------------------------
void PutLevel(uint64_t at_ns, int32_t left, int32_t right) {
    if (!IsSb16() && !card.speaker) left = right = 0;
    const int16_t l = int16_t((left * card.gain_left_q16) >> 16);
    const int16_t r = int16_t((right * card.gain_right_q16) >> 16);
    if (l == card.last_left && r == card.last_right && card.levels_waiting) return;
    card.last_left = l;
    card.last_right = r;
    card.levels_waiting = true;
    Levels().push_back(SoundLevel{at_ns, l, r});
}

void SetLine() {
    if (card.interrupt_status != 0 && !card.line_raised) {
        card.line_raised = true;
        RaiseIrq(card.setting.irq);
    } else if (card.interrupt_status == 0 && card.line_raised) {
        card.line_raised = false;
        LowerIrq(card.setting.irq);
    }
}

void Interrupt(Width width) {
    card.interrupt_status = uint8_t(card.interrupt_status | (width == Width::eight ? 1 : 2));
    SetLine();
}

// ---- the transfer in machine time -------------------------------------------------------------
uint64_t TimeOfFrame(uint32_t frame) {
    const TransferState& t = card.transfer;
    const uint64_t frames = frame - t.segment_first_frame;
    return t.segment_start_ns +
           (frames * 1000000000ull + t.frames_per_second - 1) / t.frames_per_second;
}

void Reschedule() {
    const TransferState& t = card.transfer;
    uint64_t at = NoAlarm;
    if (t.active && !t.paused) {
        at = t.stalled ? MachineTimeNs() + StallRetryNs : TimeOfFrame(t.frames_in_block);
    }
    SetAlarm(card.alarm, at);
}

int16_t Sample(const uint8_t* unit) {
    const TransferState& t = card.transfer;
    if (t.width == Width::eight) {
        return int16_t(t.is_signed ? int8_t(unit[0]) * 256 : (int(unit[0]) - 128) * 256);
    }
    const uint16_t word = uint16_t(unit[0] | unit[1] << 8);
    return int16_t(t.is_signed ? word : word ^ 0x8000);
}

// Takes frame `frames_taken` from the DMA lines at `at_ns`; false if the controller gave too
// little (the transfer stalls).
bool TakeFrame(uint64_t at_ns) {
    TransferState& t = card.transfer;
    const int channels = t.stereo ? 2 : 1;
    const uint32_t done = t.frames_taken * uint32_t(channels);
    const uint32_t samples =
        t.block_samples - done < uint32_t(channels) ? t.block_samples - done : uint32_t(channels);
    const int channel = t.width == Width::eight ? card.setting.dma8 : card.setting.dma16;
    uint8_t units[4] = {};
    const size_t got = DmaTransfer(channel, units, samples);
    if (got < samples) return false;
    const int bytes = t.width == Width::eight ? 1 : 2;
    const int16_t left = Sample(units);
    const int16_t right = samples == 2 ? Sample(units + bytes) : left;
    PutLevel(at_ns, left, t.stereo ? right : left);
    return true;
}

void BlockEnded(uint64_t at_ns) {
    TransferState& t = card.transfer;
    Interrupt(t.width);
    if (t.auto_init && !t.exit_after_block) {
        t.frames_taken = 0;
        t.segment_first_frame = 0;
        t.segment_start_ns = at_ns;
        return;
    }
    t = TransferState{};
}

void CatchUp(uint64_t now_ns) {
    TransferState& t = card.transfer;
    while (t.active && !t.paused) {
        if (t.stalled) {
            // Waiting for the controller: try again now, and go on from here if it gives.
            if (!TakeFrame(now_ns)) break;
            t.stalled = false;
            t.segment_first_frame = t.frames_taken;
            t.segment_start_ns = now_ns;
            ++t.frames_taken;
            continue;
        }
        if (t.frames_taken < t.frames_in_block) {
            const uint64_t at = TimeOfFrame(t.frames_taken);
            if (at > now_ns) break;
            if (!TakeFrame(at)) {
                t.stalled = true;
                break;
            }
            ++t.frames_taken;
            continue;
        }
        const uint64_t end = TimeOfFrame(t.frames_in_block);
        if (end > now_ns) break;
        BlockEnded(end);
    }
}

void CatchUpNow() {
    if (!card.transfer.active) return;
    CatchUp(MachineTimeNs());
    Reschedule();
}

void AlarmRang(uint64_t now_ns) {
    CatchUp(now_ns);
    Reschedule();
}

// ---- DSP commands -----------------------------------------------------------------------------
void Answer(uint8_t byte) {
    if (card.answer_count == int(sizeof card.answers)) return;
    card.answers[(card.answer_head + card.answer_count) % int(sizeof card.answers)] = byte;
    ++card.answer_count;
}

uint64_t FramesPerSecond(bool stereo) {
    if (card.rate_hz != 0) return card.rate_hz;  // 41h: the SB16's own rate, in frames
    const uint64_t bytes_per_second = 1000000 / (256 - uint64_t(card.time_constant));
    // The time constant counts every byte; SB Pro stereo sends two of them a frame.
    return stereo && !IsSb16() ? bytes_per_second / 2 : bytes_per_second;
}

void StartTransfer(Width width, bool stereo, bool is_signed, bool auto_init, uint32_t samples,
                   bool high_speed) {
    CatchUpNow();
    TransferState& t = card.transfer;
    t = TransferState{};
    t.active = true;
    t.width = width;
    t.stereo = stereo;
    t.is_signed = is_signed;
    t.auto_init = auto_init;
    t.high_speed = high_speed;
    t.block_samples = samples;
    t.frames_in_block = (samples + (stereo ? 1 : 0)) / (stereo ? 2 : 1);
    t.frames_per_second = FramesPerSecond(stereo);
    if (t.frames_per_second == 0) t.frames_per_second = 1;
    t.segment_start_ns = MachineTimeNs();
    CatchUp(MachineTimeNs());
    Reschedule();
}

bool LegacyStereo() { return HasMixer() && (card.mixer[0x0E] & 0x02); }

void PauseTransfer(Width width, bool pause) {
    TransferState& t = card.transfer;
    if (!t.active || t.width != width || t.paused == pause) return;
    CatchUpNow();
    t.paused = pause;
    if (!pause) {
        t.segment_first_frame = t.frames_taken;
        t.segment_start_ns = MachineTimeNs();
    }
    Reschedule();
}

// The arguments each command takes; -1 for a command this DSP does not have.
int ArgumentsOf(uint8_t command) {
    if (IsSb16() && command >= 0xB0 && command <= 0xCF) return 3;
    switch (command) {
        case 0x10:
        case 0x40:
        case 0xE0:
            return 1;
        case 0x14:
            return 2;
        case 0x41:
        case 0x42:
            return IsSb16() ? 2 : -1;
        case 0x48:
            return AtLeast2() ? 2 : -1;
        case 0xE4:
            return AtLeast2() ? 1 : -1;
        case 0x1C:
        case 0xDA:
        case 0xE8:
            return AtLeast2() ? 0 : -1;
        case 0x90:
        case 0x91:
            return Major() > 2 || (Major() == 2 && Minor() >= 1) ? 0 : -1;
        case 0xD5:
        case 0xD6:
        case 0xD9:
        case 0xF3:
            return IsSb16() ? 0 : -1;
        case 0xD0:
        case 0xD1:
        case 0xD3:
        case 0xD4:
        case 0xD8:
        case 0xE1:
        case 0xF2:
            return 0;
        default:
            return -1;
    }
}

void RunCommand() {
    const uint8_t* a = card.arguments;
    const uint8_t c = card.command;
    if (c >= 0xB0 && c <= 0xCF) {
        if (c & 0x08) return;  // input: no recording on this card
        const bool sixteen = c < 0xC0;
        const uint32_t samples = uint32_t(a[1] | a[2] << 8) + 1;
        StartTransfer(sixteen ? Width::sixteen : Width::eight, a[0] & 0x20, a[0] & 0x10, c & 0x04,
                      samples, false);
        return;
    }
    switch (c) {
        case 0x10:
            CatchUpNow();
            PutLevel(MachineTimeNs(), (int(a[0]) - 128) * 256, (int(a[0]) - 128) * 256);
            break;
        case 0x14:
            StartTransfer(Width::eight, LegacyStereo(), false, false,
                          uint32_t(a[0] | a[1] << 8) + 1, false);
            break;
        case 0x1C:
            StartTransfer(Width::eight, LegacyStereo(), false, true, uint32_t(card.block_size) + 1,
                          false);
            break;
        case 0x90:
        case 0x91:
            StartTransfer(Width::eight, LegacyStereo(), false, c == 0x90,
                          uint32_t(card.block_size) + 1, true);
            break;
        case 0x40:
            card.time_constant = a[0];
            card.rate_hz = 0;
            break;
        case 0x41:
        case 0x42:
            card.rate_hz = uint32_t(a[0] << 8 | a[1]);
            if (card.rate_hz < 5000) card.rate_hz = 5000;
            if (card.rate_hz > 45000) card.rate_hz = 45000;
            break;
        case 0x48:
            card.block_size = uint16_t(a[0] | a[1] << 8);
            break;
        case 0xD0:
            PauseTransfer(Width::eight, true);
            break;
        case 0xD4:
            PauseTransfer(Width::eight, false);
            break;
        case 0xD5:
            PauseTransfer(Width::sixteen, true);
            break;
        case 0xD6:
            PauseTransfer(Width::sixteen, false);
            break;
        case 0xDA:
        case 0xD9:
            if (card.transfer.active &&
                card.transfer.width == (c == 0xDA ? Width::eight : Width::sixteen)) {
                CatchUpNow();
                card.transfer.exit_after_block = true;
            }
            break;
        case 0xD1:
        case 0xD3:
            if (!IsSb16()) {
                CatchUpNow();
                card.speaker = c == 0xD1;
                if (!card.speaker) PutLevel(MachineTimeNs(), 0, 0);  // the next sample speaks again
            }
            break;
        case 0xD8:
            Answer(card.speaker || IsSb16() ? 0xFF : 0x00);
            break;
        case 0xE0:
            Answer(uint8_t(~a[0]));
            break;
        case 0xE1:
            Answer(uint8_t(Major()));
            Answer(uint8_t(Minor()));
            break;
        case 0xE4:
            card.test_register = a[0];
            break;
        case 0xE8:
            Answer(card.test_register);
            break;
        case 0xF2:
            Interrupt(Width::eight);
            break;
        case 0xF3:
            Interrupt(Width::sixteen);
            break;
        default:
            break;
    }
}

void ResetDsp() {
    card.transfer = TransferState{};
    card.arguments_needed = card.arguments_taken = 0;
    card.answer_head = card.answer_count = 0;
    card.time_constant = 0;
    card.rate_hz = 0;
    card.block_size = 0x7FF;
    card.speaker = false;
    card.interrupt_status = 0;
    SetLine();
    SetAlarm(card.alarm, NoAlarm);
}

void TakeResetAnswer() {
    if (card.reset_pending && MachineTimeNs() >= card.reset_ready_ns) {
        card.reset_pending = false;
        Answer(ResetAnswer);
    }
}

bool Busy() { return card.reset_high || card.reset_pending; }

// ---- ports (named for the default base, 220h) -------------------------------------------------
// +4h: mixer index.
void WritePort224(uint16_t, uint8_t value) { card.mixer_index = value; }

// +5h: mixer data.
uint8_t ReadPort225(uint16_t) {
    const uint8_t i = card.mixer_index;
    switch (i) {
        case 0x04:
            return uint8_t(ToNibble(card.mixer[0x32]) << 4 | ToNibble(card.mixer[0x33]));
        case 0x22:
            return uint8_t(ToNibble(card.mixer[0x30]) << 4 | ToNibble(card.mixer[0x31]));
        case 0x0E:
            return card.mixer[0x0E];
        default:
            break;
    }
    if (IsSb16()) {
        switch (i) {
            case 0x30:
            case 0x31:
            case 0x32:
            case 0x33:
                return card.mixer[i];
            case 0x80: {
                const int irq = card.setting.irq;
                return uint8_t(irq == 2 ? 1 : irq == 5 ? 2 : irq == 7 ? 4 : 0);
            }
            case 0x81:
                return uint8_t(1 << card.setting.dma8 | 1 << card.setting.dma16);
            case 0x82: {
                CatchUpNow();
                return card.interrupt_status;
            }
            default:
                return card.mixer[i];
        }
    }
    return card.mixer[i];
}
void WritePort225(uint16_t, uint8_t value) {
    CatchUpNow();  // levels already played stay as they were
    const uint8_t i = card.mixer_index;
    switch (i) {
        case 0x00:
            ResetMixer();
            return;
        case 0x04:
            card.mixer[0x32] = FromNibble(value >> 4);
            card.mixer[0x33] = FromNibble(value);
            break;
        case 0x22:
            card.mixer[0x30] = FromNibble(value >> 4);
            card.mixer[0x31] = FromNibble(value);
            break;
        case 0x30:
        case 0x31:
        case 0x32:
        case 0x33:
            if (IsSb16()) card.mixer[i] = uint8_t(value & 0xF8);
            break;
        case 0x80:
        case 0x81:
        case 0x82:
            break;  // the configuration is the setting's
        default:
            card.mixer[i] = value;
            break;
    }
    UpdateGains();
}

// +6h: DSP reset.
void WritePort226(uint16_t, uint8_t value) {
    const bool high = value & 1;
    if (high && !card.reset_high) {
        CatchUpNow();
        ResetDsp();
    } else if (!high && card.reset_high) {
        card.reset_pending = true;
        card.reset_ready_ns = MachineTimeNs() + ResetAnswerDelayNs;
    }
    card.reset_high = high;
}

// +Ah: DSP data.
uint8_t ReadPort22A(uint16_t) {
    TakeResetAnswer();
    if (card.answer_count > 0) {
        card.last_answer = card.answers[card.answer_head];
        card.answer_head = (card.answer_head + 1) % int(sizeof card.answers);
        --card.answer_count;
    }
    return card.last_answer;
}

// +Ch: DSP command and data (write), write status (read).
uint8_t ReadPort22C(uint16_t) {
    TakeResetAnswer();
    return Busy() ? 0xFF : 0x7F;
}
void WritePort22C(uint16_t, uint8_t value) {
    if (Busy()) return;
    CatchUpNow();
    if (card.transfer.active && card.transfer.high_speed) return;  // deaf until reset / block end
    if (card.arguments_needed > card.arguments_taken) {
        card.arguments[card.arguments_taken++] = value;
        if (card.arguments_taken == card.arguments_needed) RunCommand();
        return;
    }
    const int arguments = ArgumentsOf(value);
    if (arguments < 0) return;
    card.command = value;
    card.arguments_needed = arguments;
    card.arguments_taken = 0;
    if (arguments == 0) RunCommand();
}

// +Eh: read status; acknowledges the 8-bit interrupt.
uint8_t ReadPort22E(uint16_t) {
    TakeResetAnswer();
    CatchUpNow();
    card.interrupt_status = uint8_t(card.interrupt_status & ~1);
    SetLine();
    return card.answer_count > 0 ? 0xFF : 0x7F;
}

// +Fh: (SB16) acknowledges the 16-bit interrupt.
uint8_t ReadPort22F(uint16_t) {
    CatchUpNow();
    card.interrupt_status = uint8_t(card.interrupt_status & ~2);
    SetLine();
    return 0xFF;
}

void CatchUpForDma() { CatchUpNow(); }

}  // namespace

void SetSoundBlasterSetting(const SoundBlasterSetting& setting) { setting_in_use = setting; }

SoundBlasterSetting CurrentSoundBlasterSetting() { return setting_in_use; }

void PowerOnSoundBlaster() {
    card = Card{};
    Levels().clear();
    card.setting = setting_in_use;
    if (!card.setting.fitted) return;
    ResetMixer();
    card.alarm = OnAlarm(AlarmRang);
    OnDmaCatchUp(CatchUpForDma);
    const uint16_t base = card.setting.base;
    if (HasMixer()) {
        RegisterPortWriter(uint16_t(base + 0x4), WritePort224);
        RegisterPort(uint16_t(base + 0x5), ReadPort225, WritePort225);
    }
    RegisterPortWriter(uint16_t(base + 0x6), WritePort226);
    RegisterPortReader(uint16_t(base + 0xA), ReadPort22A);
    RegisterPort(uint16_t(base + 0xC), ReadPort22C, WritePort22C);
    RegisterPortReader(uint16_t(base + 0xE), ReadPort22E);
    if (IsSb16()) RegisterPortReader(uint16_t(base + 0xF), ReadPort22F);
}

void TakeSoundBlasterLevels(uint64_t now_ns, std::vector<SoundLevel>* levels) {
    if (card.transfer.active) {
        CatchUp(now_ns);
        Reschedule();
    }
    if (!card.levels_waiting) return;
    levels->insert(levels->end(), Levels().begin(), Levels().end());
    Levels().clear();
    card.levels_waiting = false;
}

}  // namespace pc
