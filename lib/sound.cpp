// Sound: the Sound Blaster found from BLASTER and driven through its DSP, the DMA controller and
// its interrupt; the voices mixed in its interrupt handler into an auto-init DMA buffer of two
// blocks in DOS memory. While the card plays one block, the handler of the interrupt that ended
// the other fills that one again.
//
// Everything here runs in integer arithmetic: the handler interrupts the program anywhere, and
// the processor's floating-point state is not saved for it.
#include <stdlib.h>
#include <string.h>

#include "zentar.h"

namespace {

constexpr uint8_t DosInterrupt = 0x21;
constexpr uint8_t DpmiInterrupt = 0x31;
constexpr uint16_t PicCommand = 0x20;
constexpr uint16_t PicMask = 0x21;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint16_t DelayPort = 0x80;   // nothing answers: a read is one bus cycle of waiting
constexpr uint32_t TickCount = 0x46C;  // the BIOS's 18.2 Hz tick count
constexpr uint32_t OutputRate = 22050;

// DSP ports, from the base.
constexpr uint16_t MixerIndex = 0x4;
constexpr uint16_t MixerData = 0x5;
constexpr uint16_t DspReset = 0x6;
constexpr uint16_t DspRead = 0xA;
constexpr uint16_t DspWrite = 0xC;
constexpr uint16_t DspStatus = 0xE;  // read: data waiting (b7); acknowledges 8-bit interrupts
constexpr uint16_t DspAck16 = 0xF;

constexpr int DspPolls = 10000;

SoundRecord& S() { return LibraryState.Sound; }

// ---- the DSP ----------------------------------------------------------------------------------
bool DspWriteByte(uint8_t value) {
    for (int i = 0; i < DspPolls; i++) {
        if ((PortIn(uint16_t(S().Base + DspWrite)) & 0x80) == 0) {
            PortOut(uint16_t(S().Base + DspWrite), value);
            return true;
        }
    }
    return false;
}

int DspReadByte() {
    for (int i = 0; i < DspPolls; i++) {
        if (PortIn(uint16_t(S().Base + DspStatus)) & 0x80)
            return PortIn(uint16_t(S().Base + DspRead));
    }
    return -1;
}

// Reset: 1, at least 3 us, 0; the DSP answers AAh within about 100 us.
bool ResetDsp() {
    PortOut(uint16_t(S().Base + DspReset), 1);
    for (int i = 0; i < 4; i++) PortIn(DelayPort);
    PortOut(uint16_t(S().Base + DspReset), 0);
    return DspReadByte() == 0xAA;
}

uint8_t MixerGet(uint8_t index) {
    PortOut(uint16_t(S().Base + MixerIndex), index);
    return PortIn(uint16_t(S().Base + MixerData));
}

void MixerSet(uint8_t index, uint8_t value) {
    PortOut(uint16_t(S().Base + MixerIndex), index);
    PortOut(uint16_t(S().Base + MixerData), value);
}

// ---- the DMA controller -----------------------------------------------------------------------
// Mask, mode, address, page and count (transfers - 1) of a channel: 0-3 in bytes, 5-7 in words.
void ProgramDma(int channel, uint32_t physical, uint32_t bytes, bool auto_init) {
    static const uint8_t page_ports[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    const bool words = channel >= 4;
    const int c = channel & 3;
    const uint16_t mask = words ? 0xD4 : 0x0A;
    const uint16_t mode = words ? 0xD6 : 0x0B;
    const uint16_t flip_flop = words ? 0xD8 : 0x0C;
    const uint16_t address_port = uint16_t(words ? 0xC0 + 4 * c : 2 * c);
    const uint16_t count_port = uint16_t(words ? 0xC2 + 4 * c : 2 * c + 1);
    const uint32_t address = words ? (physical >> 1) & 0xFFFF : physical & 0xFFFF;
    const uint32_t count = (words ? bytes / 2 : bytes) - 1;
    PortOut(mask, uint8_t(0x04 | c));
    PortOut(flip_flop, 0);
    // Single mode, memory to the card, with or without auto-initialisation.
    PortOut(mode, uint8_t((auto_init ? 0x58 : 0x48) | c));
    PortOut(address_port, uint8_t(address));
    PortOut(address_port, uint8_t(address >> 8));
    PortOut(page_ports[channel], uint8_t(physical >> 16));
    PortOut(count_port, uint8_t(count));
    PortOut(count_port, uint8_t(count >> 8));
    PortOut(mask, uint8_t(c));
}

void MaskDma(int channel) { PortOut(channel >= 4 ? 0xD4 : 0x0A, uint8_t(0x04 | (channel & 3))); }

// ---- the environment -----------------------------------------------------------------------
// "A220 I7 D1 H5 T6": false unless A, I and D are there and usable by this driver.
bool ReadBlaster() {
    const char* text = getenv("BLASTER");
    if (text == nullptr) return false;
    int32_t base = -1, irq = -1, dma8 = -1, dma16 = 0;
    const char* p = text;
    while (*p == ' ') p++;
    while (*p != '\0') {
        char letter = *p++;
        if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
        int32_t value = 0;
        int digits = 0;
        const int radix = letter == 'A' || letter == 'P' ? 16 : 10;
        for (; *p != '\0' && *p != ' '; p++, digits++) {
            int d = *p >= '0' && *p <= '9'   ? *p - '0'
                    : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                    : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                                             : 99;
            if (d >= radix || digits == 5) return false;
            value = value * radix + d;
        }
        if (digits == 0) return false;
        if (letter == 'A') base = value;
        if (letter == 'I') irq = value;
        if (letter == 'D') dma8 = value;
        if (letter == 'H') dma16 = value;
        while (*p == ' ') p++;
    }
    if (base < 0x200 || base > 0x2F0 || (base & 0xF) != 0) return false;
    // The master interrupt controller's lines only; 0 (timer), 1 (keyboard) are not a card's.
    if (irq < 2 || irq > 7) return false;
    if (dma8 < 0 || dma8 > 3 || dma8 == 2) return false;
    if (dma16 != 0 && (dma16 < 5 || dma16 > 7)) return false;
    S().Base = uint16_t(base);
    S().Irq = uint8_t(irq);
    S().Dma8 = uint8_t(dma8);
    S().Dma16 = uint8_t(dma16);
    return true;
}

// ---- vectors, the interrupt controller and DOS memory ------------------------------------------
uint8_t Vector() { return uint8_t(0x08 + S().Irq); }

void SetVector(FarPointer vector) {
    MachineRegisters regs;
    regs.EAX = 0x2500u | Vector();
    regs.DS = vector.Selector;
    regs.EDX = vector.Offset;
    CallInterrupt(DosInterrupt, &regs);
}

FarPointer GetVector() {
    MachineRegisters regs;
    regs.EAX = 0x3500u | Vector();
    CallInterrupt(DosInterrupt, &regs);
    FarPointer vector;
    vector.Offset = regs.EBX;
    vector.Selector = regs.ES;
    return vector;
}

void SetIrqMasked(bool masked) {
    const uint8_t bit = uint8_t(1 << S().Irq);
    const uint8_t mask = PortIn(PicMask);
    PortOut(PicMask, masked ? uint8_t(mask | bit) : uint8_t(mask & ~bit));
}

// Twice the buffer from DOS memory, so that a part of it crosses no 64 KB boundary (128 KB for
// a 16-bit channel, whose page register holds the address bits from 17 up).
bool AllocateBuffer(uint32_t bytes) {
    MachineRegisters regs;
    regs.EAX = 0x0100;
    regs.EBX = (2 * bytes + 15) / 16;
    CallInterrupt(DpmiInterrupt, &regs);
    if (regs.Flags & CarryFlag) return false;
    S().BufferSelector = uint16_t(regs.EDX);
    uint32_t start = (regs.EAX & 0xFFFF) * 16;
    const uint32_t boundary = S().Format == SoundFormat16Stereo ? 0x20000 : 0x10000;
    if (start / boundary != (start + bytes - 1) / boundary)
        start = (start / boundary + 1) * boundary;
    S().BufferAddress = start;
    return true;
}

void FreeBuffer() {
    if (S().BufferSelector == 0) return;
    MachineRegisters regs;
    regs.EAX = 0x0101;
    regs.EDX = S().BufferSelector;
    CallInterrupt(DpmiInterrupt, &regs);
    S().BufferSelector = 0;
}

// Waits for the handler to count an interrupt, for at most about three timer ticks (and a
// bounded number of polls whatever the timer does): false when none came.
bool AwaitInterrupt(uint32_t before) {
    const volatile uint32_t* ticks = (const volatile uint32_t*)LinearPointer(TickCount);
    const volatile uint32_t* count = &S().Interrupts;
    const uint32_t start = *ticks;
    for (int32_t i = 0; i < 2000000; i++) {
        if (*count != before) return true;
        if (*ticks - start > 3) return false;
        PortIn(DelayPort);
    }
    return *count != before;
}

// ---- mixing -------------------------------------------------------------------------------------
int32_t Clip16(int32_t v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

void SetGains(VoiceRecord& v) {
    int32_t pan = v.Pan < -256 ? -256 : v.Pan > 256 ? 256 : v.Pan;
    int32_t volume = v.Volume < 0 ? 0 : v.Volume > FullVolume ? FullVolume : v.Volume;
    v.GainLeft = volume * (pan > 0 ? 256 - pan : 256) / 256;
    v.GainRight = volume * (pan < 0 ? 256 + pan : 256) / 256;
}

void SetStep(VoiceRecord& v, uint32_t rate) {
    const SoundSlotRecord& slot = S().Slots[v.Slot];
    int32_t pitch = v.Pitch < 1 ? 1 : v.Pitch > 16 * NormalPitch ? 16 * NormalPitch : v.Pitch;
    const uint64_t step =
        ((uint64_t)(uint32_t)slot.Rate * (uint32_t)pitch << 8) / (rate ? rate : 1);
    v.Step = step == 0 ? 1 : step > 0x7FFFFFFF ? 0x7FFFFFFF : (uint32_t)step;
}

// `count` frames at steady gains, none of whose positions reach the last frame before `end`:
// every value and its successor lie in the slot. The work of nearly every frame.
inline void MixSteady(VoiceRecord& v, int32_t* acc, uint32_t count, const int16_t* data,
                      uint32_t channels) {
    uint32_t position = v.Position, fraction = v.Fraction;
    const uint32_t whole_step = v.Step >> 16, part_step = v.Step & 0xFFFF;
    const int32_t gain_left = v.GainLeft, gain_right = v.GainRight;
    for (size_t k = 0; k < count; k++) {
        const int16_t* a = data + (size_t)position * channels;
        const int32_t part = (int32_t)(fraction >> 1);  // 15 bits: the product fits 32
        const int32_t left = a[0] + (((a[channels] - a[0]) * part) >> 15);
        const int32_t right = channels == 2 ? a[1] + (((a[3] - a[1]) * part) >> 15) : left;
        acc[2 * k] += (left * gain_left) >> 8;
        acc[2 * k + 1] += (right * gain_right) >> 8;
        fraction += part_step;
        position += whole_step + (fraction >> 16);
        fraction &= 0xFFFF;
    }
    v.Position = position;
    v.Fraction = fraction;
}

void MixVoice(VoiceRecord& v, int32_t* acc, uint32_t frames, uint32_t rate) {
    const SoundSlotRecord& slot = S().Slots[v.Slot];
    if (slot.Loaded != 1 || slot.Samples == nullptr || slot.Frames <= 0) {
        v.Active = 0;
        return;
    }
    SetStep(v, rate);
    const bool loops = v.Looping && slot.LoopStart >= 0 && slot.LoopStart < slot.LoopEnd &&
                       slot.LoopEnd <= slot.Frames;
    if (!loops) v.Looping = 0;
    const uint32_t end = (uint32_t)(loops ? slot.LoopEnd : slot.Frames);
    const uint32_t loop_length = loops ? (uint32_t)(slot.LoopEnd - slot.LoopStart) : 0;
    const uint32_t channels = slot.Channels == 2 ? 2 : 1;
    const int16_t* data = slot.Samples;
    // Past the last frame the line runs to the loop's start again, or stays at the last frame.
    const int16_t* after_end =
        loops ? data + (size_t)slot.LoopStart * channels : data + (size_t)(end - 1) * channels;
    size_t i = 0;
    while (i < frames) {
        if (v.Position >= end) {
            if (!loops) {
                v.Active = 0;
                return;
            }
            v.Position = (uint32_t)slot.LoopStart + (v.Position - end) % loop_length;
        }
        if (v.RampDirection == 0 && v.Position + 1 < end) {
            // As many frames as stay short of the last one (at least one).
            const uint64_t room = ((uint64_t)(end - 1 - v.Position) << 16) - v.Fraction;
            uint64_t count = (room - 1) / v.Step + 1;
            if (count > frames - i) count = frames - i;
            if (channels == 2) MixSteady(v, acc + 2 * i, (uint32_t)count, data, 2);
            else MixSteady(v, acc + 2 * i, (uint32_t)count, data, 1);
            i += (size_t)count;
            continue;
        }
        // One frame the careful way: at the end of the slot or the loop, or fading.
        const int16_t* a = data + (size_t)v.Position * channels;
        const int16_t* b = v.Position + 1 < end ? a + channels : after_end;
        const int32_t part = (int32_t)(v.Fraction >> 1);
        const int32_t left = a[0] + (((b[0] - a[0]) * part) >> 15);
        const int32_t right = channels == 2 ? a[1] + (((b[1] - a[1]) * part) >> 15) : left;
        int32_t gain_left = v.GainLeft, gain_right = v.GainRight;
        if (v.RampDirection != 0) {
            gain_left = gain_left * v.Ramp / SoundRampFrames;
            gain_right = gain_right * v.Ramp / SoundRampFrames;
        }
        acc[2 * i] += (left * gain_left) >> 8;
        acc[2 * i + 1] += (right * gain_right) >> 8;
        if (v.RampDirection != 0) {
            v.Ramp += v.RampDirection;
            if (v.Ramp >= SoundRampFrames) {
                v.Ramp = SoundRampFrames;
                v.RampDirection = 0;
            } else if (v.Ramp <= 0) {
                v.Active = 0;  // faded out
                return;
            }
        }
        const uint32_t fraction = v.Fraction + (v.Step & 0xFFFF);
        v.Position += (v.Step >> 16) + (fraction >> 16);
        v.Fraction = fraction & 0xFFFF;
        i++;
    }
}

// The accumulator after the master volume, clipped, in the card's format.
void WriteBlock(const int32_t* acc, uint32_t frames, uint8_t* out) {
    const int32_t master = S().MasterVolume;
    for (size_t i = 0; i < frames; i++) {
        const int32_t left = Clip16((acc[2 * i] * master) >> 8);
        const int32_t right = Clip16((acc[2 * i + 1] * master) >> 8);
        switch (S().Format) {
            case SoundFormat16Stereo:
                out[4 * i] = uint8_t(left);
                out[4 * i + 1] = uint8_t(left >> 8);
                out[4 * i + 2] = uint8_t(right);
                out[4 * i + 3] = uint8_t(right >> 8);
                break;
            case SoundFormat8Stereo:
                out[2 * i] = uint8_t((left >> 8) + 128);
                out[2 * i + 1] = uint8_t((right >> 8) + 128);
                break;
            default:
                out[i] = uint8_t((((left + right) >> 1) >> 8) + 128);
                break;
        }
    }
}

void FillBlock(uint32_t block) {
    int32_t* acc = S().Accumulator;
    memset(acc, 0, sizeof S().Accumulator);
    MixVoices(acc, SoundBlockFrames, S().OutputRate);
    // The song playing (if any) adds into the same accumulator, after the voices and before the
    // master volume; its ticks are counted in these frames, so it plays the same on every run.
    MusicMixInto(acc, SoundBlockFrames, S().OutputRate);
    WriteBlock(acc, SoundBlockFrames, LinearPointer(S().BufferAddress + block * S().BlockBytes));
}

uint32_t FrameBytes() {
    return S().Format == SoundFormat16Stereo ? 4 : S().Format == SoundFormat8Stereo ? 2 : 1;
}

// ---- start and stop --------------------------------------------------------------------------
// The card's output started: rate, DMA over both blocks, and the auto-init command.
bool StartOutput() {
    const uint32_t buffer_bytes = 2 * S().BlockBytes;
    const bool sixteen = S().Format == SoundFormat16Stereo;
    ProgramDma(sixteen ? S().Dma16 : S().Dma8, S().BufferAddress, buffer_bytes, true);
    if (S().DspMajor >= 4) {
        const uint32_t samples = SoundBlockFrames * 2 - 1;  // stereo: two a frame
        return DspWriteByte(0x41) && DspWriteByte(uint8_t(OutputRate >> 8)) &&
               DspWriteByte(uint8_t(OutputRate)) && DspWriteByte(sixteen ? 0xB6 : 0xC6) &&
               DspWriteByte(sixteen ? 0x30 : 0x20) && DspWriteByte(uint8_t(samples)) &&
               DspWriteByte(uint8_t(samples >> 8));
    }
    const bool stereo = S().Format == SoundFormat8Stereo;
    const uint32_t channels = stereo ? 2 : 1;
    const uint8_t tc =
        uint8_t(256 - (1000000 + channels * OutputRate / 2) / (channels * OutputRate));
    const uint32_t bytes = S().BlockBytes - 1;
    if (!DspWriteByte(0xD1) || !DspWriteByte(0x40) || !DspWriteByte(tc) || !DspWriteByte(0x48) ||
        !DspWriteByte(uint8_t(bytes)) || !DspWriteByte(uint8_t(bytes >> 8))) {
        return false;
    }
    // SB Pro stereo sends twice the bytes: beyond the normal mode's 23 kHz, the high-speed one.
    return DspWriteByte(stereo ? 0x90 : 0x1C);
}

// An interrupt from the card on the IRQ of BLASTER, by command and then by a short transfer on
// each DMA channel the driver uses: a card elsewhere fails here instead of staying silent.
bool CheckCard() {
    S().Probing = 1;
    uint32_t before = S().Interrupts;
    if (!DspWriteByte(0xF2) || !AwaitInterrupt(before)) return false;
    uint8_t* probe = LinearPointer(S().BufferAddress);
    memset(probe, 0x80, 4);
    before = S().Interrupts;
    ProgramDma(S().Dma8, S().BufferAddress, 2, false);
    if (!DspWriteByte(0x40) || !DspWriteByte(0xD3) || !DspWriteByte(0x14) || !DspWriteByte(1) ||
        !DspWriteByte(0) || !AwaitInterrupt(before)) {
        return false;
    }
    if (S().Format == SoundFormat16Stereo) {
        memset(probe, 0, 4);
        before = S().Interrupts;
        ProgramDma(S().Dma16, S().BufferAddress, 4, false);
        if (!DspWriteByte(0x41) || !DspWriteByte(uint8_t(OutputRate >> 8)) ||
            !DspWriteByte(uint8_t(OutputRate)) || !DspWriteByte(0xB0) || !DspWriteByte(0x10) ||
            !DspWriteByte(1) || !DspWriteByte(0) || !AwaitInterrupt(before)) {
            return false;
        }
    }
    S().Probing = 0;
    return true;
}

void SaveLevels() {
    if (S().DspMajor < 3) return;
    S().OldLevels[0] = MixerGet(0x0E);
    S().OldLevels[1] = MixerGet(0x22);
    S().OldLevels[2] = MixerGet(0x04);
    if (S().DspMajor >= 4) {
        for (int r = 0; r < 4; r++) S().OldLevels[3 + r] = MixerGet(uint8_t(0x30 + r));
    }
    MixerSet(0x22, 0xFF);
    MixerSet(0x04, 0xFF);
    if (S().DspMajor == 3) MixerSet(0x0E, uint8_t(S().OldLevels[0] | 0x02));  // stereo
}

void RestoreLevels() {
    if (S().DspMajor < 3) return;
    MixerSet(0x0E, S().OldLevels[0]);
    MixerSet(0x22, S().OldLevels[1]);
    MixerSet(0x04, S().OldLevels[2]);
    if (S().DspMajor >= 4) {
        for (int r = 0; r < 4; r++) MixerSet(uint8_t(0x30 + r), S().OldLevels[3 + r]);
    }
}

// Undoes InstallSound from the step it reached: 3 the card plays, 2 the handler is in, 1 the
// buffer is there.
void TakeDown(int reached) {
    if (reached >= 2) {
        ResetDsp();  // stops every transfer and interrupt of the card
        MaskDma(S().Dma8);
        if (S().Dma16 != 0) MaskDma(S().Dma16);
        if (reached >= 3) RestoreLevels();
        SetIrqMasked(S().OldMaskBit != 0);
        SetVector(S().OldVector);
    }
    if (reached >= 1) FreeBuffer();
    S().Probing = 0;
}

void RemoveSoundAtExit() { RemoveSound(); }

// The timer's counter 2 and system control port B, whose bits 0 (counter 2's gate) and 1 (the
// speaker's data) let its output reach the cone.
constexpr uint16_t TimerCounter2 = 0x42;
constexpr uint16_t TimerControl = 0x43;
constexpr uint16_t SystemPortB = 0x61;
constexpr uint8_t Counter2SquareWave = 0xB6;  // counter 2, low byte then high, mode 3, binary
constexpr uint32_t TimerHz = 1193182;

void SpeakerOffAtExit() { SpeakerOff(); }

}  // namespace

void SoundHandler() {
    SoundRecord& s = LibraryState.Sound;
    // Both acknowledges: reading +Eh and +Fh each ends only its own kind of interrupt.
    PortIn(uint16_t(s.Base + DspStatus));
    if (s.DspMajor >= 4) PortIn(uint16_t(s.Base + DspAck16));
    s.Interrupts = s.Interrupts + 1;
    if (!s.Probing && s.Installed) {
        FillBlock(s.NextBlock);
        s.NextBlock ^= 1;
    }
    PortOut(PicCommand, EndOfInterrupt);
}

uint32_t InstallSound(void) {
    SoundRecord& s = LibraryState.Sound;
    if (s.Installed) return 0;
    if (!ReadBlaster()) return 1;
    if (!ResetDsp() || !DspWriteByte(0xE1)) return 1;
    const int major = DspReadByte(), minor = DspReadByte();
    if (major < 2 || minor < 0) return 1;  // DSP 1.x has no auto-init
    s.DspMajor = uint8_t(major);
    s.DspMinor = uint8_t(minor);
    s.Format = major >= 4   ? (s.Dma16 != 0 ? SoundFormat16Stereo : SoundFormat8Stereo)
               : major == 3 ? SoundFormat8Stereo
                            : SoundFormat8Mono;
    if (major < 4) s.Dma16 = 0;
    // The rate the card really plays: the SB16's own, or what the time constant gives.
    if (major >= 4) {
        s.OutputRate = OutputRate;
    } else {
        const uint32_t channels = s.Format == SoundFormat8Stereo ? 2 : 1;
        const uint32_t tc = 256 - (1000000 + channels * OutputRate / 2) / (channels * OutputRate);
        s.OutputRate = 1000000 / (256 - tc) / channels;
    }
    s.BlockBytes = SoundBlockFrames * FrameBytes();
    if (!AllocateBuffer(2 * s.BlockBytes)) return 1;

    s.OldVector = GetVector();
    s.OldMaskBit = uint8_t((PortIn(PicMask) >> s.Irq) & 1);
    s.Interrupts = 0;
    SetVector(HandlerAddress(SoundHandler));
    SetIrqMasked(false);
    if (!CheckCard() || !ResetDsp()) {
        TakeDown(2);
        return 1;
    }
    SaveLevels();
    s.MasterVolume = FullVolume;
    for (VoiceRecord& v : s.Voices) v.Active = 0;
    s.Installed = 1;
    s.NextBlock = 0;
    FillBlock(0);
    FillBlock(1);
    if (!StartOutput()) {
        s.Installed = 0;
        TakeDown(3);
        return 1;
    }
    if (!s.ExitRoutineSet) {
        s.ExitRoutineSet = 1;
        atexit(RemoveSoundAtExit);
    }
    return 0;
}

void RemoveSound(void) {
    SoundRecord& s = LibraryState.Sound;
    if (!s.Installed) return;
    s.Installed = 0;
    TakeDown(3);
    for (VoiceRecord& v : s.Voices) v.Active = 0;
}

// ---- the PC speaker -----------------------------------------------------------------------------
void SpeakerTone(uint32_t hertz) {
    if (hertz == 0) {
        SpeakerOff();
        return;
    }
    uint32_t count = hertz > TimerHz ? 2 : (TimerHz + hertz / 2) / hertz;
    if (count < 2) count = 2;
    if (count > 0xFFFF) count = 0xFFFF;
    SoundRecord& s = LibraryState.Sound;
    if (!s.SpeakerExitSet) {
        s.SpeakerExitSet = 1;
        atexit(SpeakerOffAtExit);
    }
    DisableInterrupts();  // nothing else may touch the timer between the two bytes
    PortOut(TimerControl, Counter2SquareWave);
    PortOut(TimerCounter2, uint8_t(count));
    PortOut(TimerCounter2, uint8_t(count >> 8));
    EnableInterrupts();
    PortOut(SystemPortB, uint8_t((PortIn(SystemPortB) & 0x0F) | 0x03));  // 4-7 read only
}

void SpeakerOff(void) { PortOut(SystemPortB, uint8_t(PortIn(SystemPortB) & 0x0C)); }

// ---- voices ---------------------------------------------------------------------------------------
int32_t PlaySoundOn(int32_t voice, int32_t slot, int32_t volume, int32_t pan, int32_t pitch,
                    uint8_t loop) {
    SoundRecord& s = LibraryState.Sound;
    if (!s.Installed || voice < 0 || voice >= VoiceCount || slot < 0 || slot >= SoundSlotCount)
        return -1;
    if (s.Slots[slot].Loaded != 1 || s.Slots[slot].Frames <= 0) return -1;
    VoiceRecord v{};
    v.Slot = slot;
    v.Volume = volume;
    v.Pan = pan;
    v.Pitch = pitch;
    v.Looping = loop ? 1 : 0;
    v.RampDirection = 1;
    v.Started = ++s.VoiceStarts;
    v.Active = 1;
    SetGains(v);
    SetStep(v, s.OutputRate);
    DisableInterrupts();
    s.Voices[voice] = v;
    EnableInterrupts();
    return voice;
}

int32_t PlaySound(int32_t slot, int32_t volume, int32_t pan, int32_t pitch, uint8_t loop) {
    SoundRecord& s = LibraryState.Sound;
    // A free voice; else the one fading out that is nearest its end (taking it cuts least);
    // else the oldest.
    int32_t free_voice = -1, fading = -1, oldest = 0;
    for (int32_t i = 0; i < VoiceCount; i++) {
        const VoiceRecord& v = s.Voices[i];
        if (!v.Active) {
            free_voice = i;
            break;
        }
        if (v.RampDirection < 0 && (fading < 0 || v.Ramp < s.Voices[fading].Ramp)) fading = i;
        if (v.Started < s.Voices[oldest].Started) oldest = i;
    }
    const int32_t chosen = free_voice >= 0 ? free_voice : fading >= 0 ? fading : oldest;
    return PlaySoundOn(chosen, slot, volume, pan, pitch, loop);
}

void SetVoice(int32_t voice, int32_t volume, int32_t pan, int32_t pitch) {
    if (voice < 0 || voice >= VoiceCount) return;
    VoiceRecord& v = LibraryState.Sound.Voices[voice];
    DisableInterrupts();
    v.Volume = volume;
    v.Pan = pan;
    v.Pitch = pitch;
    SetGains(v);
    EnableInterrupts();
}

void StopVoice(int32_t voice) {
    if (voice < 0 || voice >= VoiceCount) return;
    VoiceRecord& v = LibraryState.Sound.Voices[voice];
    DisableInterrupts();
    if (v.Active) {
        if (v.RampDirection == 0) v.Ramp = SoundRampFrames;
        v.RampDirection = -1;
    }
    EnableInterrupts();
}

void StopAllSounds(void) {
    for (int32_t i = 0; i < VoiceCount; i++) StopVoice(i);
}

uint8_t VoicePlaying(int32_t voice) {
    if (voice < 0 || voice >= VoiceCount) return 0;
    return LibraryState.Sound.Voices[voice].Active;
}

void SetSoundVolume(int32_t volume) {
    LibraryState.Sound.MasterVolume = volume < 0 ? 0 : volume > FullVolume ? FullVolume : volume;
}

void MixVoices(int32_t* accumulator, uint32_t frames, uint32_t rate) {
    for (VoiceRecord& v : LibraryState.Sound.Voices) {
        if (v.Active) MixVoice(v, accumulator, frames, rate);
    }
}
