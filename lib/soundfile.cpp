// Sound slots: WAV and VOC files into 16-bit samples. A file is read whole (up to 32 MB) and
// taken apart in memory; every field is checked against the format and every length against
// what is left of the file, so nothing is read outside it. A file that fails leaves the slot
// empty.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "load_error.h"
#include "slots.h"
#include "zentar.h"

namespace {

constexpr long MaxSoundFileBytes = 32L * 1024 * 1024;
constexpr uint32_t MaxSoundFrames = 16u * 1024 * 1024;
constexpr uint32_t LowestRate = 1000;
constexpr uint32_t HighestRate = 192000;

uint32_t U16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t U24(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16); }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

bool SlotInRange(int32_t slot) { return slot >= 0 && slot < SoundSlotCount; }

// The whole file in a block of its own; nullptr, with the reason given to LoadError, when it
// cannot be opened or read, is empty or is larger than the loaders take.
uint8_t* ReadWholeFile(const char* name, uint32_t* size) {
    FILE* file = fopen(name, "rb");
    if (file == nullptr) {
        LoadFailed(name, CannotOpen);
        return nullptr;
    }
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    if (length == 0 || length > MaxSoundFileBytes) {
        fclose(file);
        if (length == 0) {
            LoadFailed(name, "an empty file");
        } else {
            LoadFailedFormat(name, "%ld bytes: larger than the 32 MB the sound loaders take",
                             length);
        }
        return nullptr;
    }
    *size = (uint32_t)length;
    return ReadFileBytes(file, name, length);
}

// The sample format of the data being collected.
struct Format {
    uint32_t rate;
    uint32_t channels;  // 1 or 2
    uint32_t bits;      // 8 (unsigned) or 16 (signed)
};

bool UsableFormat(const Format& f) {
    return f.rate >= LowestRate && f.rate <= HighestRate && (f.channels == 1 || f.channels == 2) &&
           (f.bits == 8 || f.bits == 16);
}

// Appends the whole frames of `bytes` in format f to out (when out is not null) at frame *frames.
void TakeFrames(const Format& f, const uint8_t* data, uint32_t bytes, int16_t* out,
                uint32_t* frames) {
    const uint32_t frame_bytes = f.channels * f.bits / 8;
    const uint32_t count = bytes / frame_bytes;
    if (out != nullptr) {
        int16_t* o = out + (size_t)*frames * f.channels;
        for (size_t i = 0; i < (size_t)count * f.channels; i++) {
            o[i] = f.bits == 8 ? (int16_t)((data[i] - 128) * 256) : (int16_t)U16(data + 2 * i);
        }
    }
    *frames += count;
}

// Puts what a loader made into the slot: the loop is the whole sound unless it gives one.
uint8_t FillSlot(int32_t slot, int16_t* samples, uint32_t frames, const Format& f,
                 uint32_t loop_start, uint32_t loop_end) {
    SoundSlotRecord& s = LibraryState.Sound.Slots[slot];
    s.Samples = samples;
    s.Frames = (int32_t)frames;
    s.Channels = (int32_t)f.channels;
    s.Rate = (int32_t)f.rate;
    bool loop_ok = loop_start < loop_end && loop_end <= frames;
    s.LoopStart = loop_ok ? (int32_t)loop_start : 0;
    s.LoopEnd = loop_ok ? (int32_t)loop_end : (int32_t)frames;
    s.Loaded = 1;
    return 0;
}

// The block for the samples; nullptr, with the reason given to LoadError, when there is no
// memory for it.
int16_t* SampleBlock(const char* name, uint32_t frames, const Format& f) {
    const size_t bytes = (size_t)frames * f.channels * sizeof(int16_t);
    int16_t* block = (int16_t*)malloc(bytes);
    if (block == nullptr)
        LoadFailedFormat(name, "no memory for its %lu frames of sound", (unsigned long)frames);
    return block;
}

// ---- WAV --------------------------------------------------------------------------------------
// "RIFF" size "WAVE", then chunks (id, size, data padded to even): "fmt " before "data".
uint8_t ParseWav(const char* name, const uint8_t* file, uint32_t size, int32_t slot) {
    if (size < 12 || memcmp(file, "RIFF", 4) != 0 || memcmp(file + 8, "WAVE", 4) != 0) return 1;
    const uint32_t riff = U32(file + 4);
    if (riff < 4 || riff > size - 8) return 1;  // the file holds all the RIFF claims
    const uint32_t end = 8 + riff;
    Format f{};
    bool have_format = false;
    uint32_t at = 12;
    while (end - at >= 8) {
        const uint8_t* chunk = file + at;
        const uint32_t length = U32(chunk + 4);
        const uint32_t body = at + 8;
        if (length > end - body) return 1;
        if (memcmp(chunk, "fmt ", 4) == 0) {
            if (have_format || length < 16) return 1;
            const uint8_t* p = file + body;
            f.channels = U16(p + 2);
            f.rate = U32(p + 4);
            f.bits = U16(p + 14);
            const uint32_t block_align = U16(p + 12);
            if (U16(p) != 1 || !UsableFormat(f)) return 1;  // PCM only
            if (block_align != f.channels * f.bits / 8 || U32(p + 8) != f.rate * block_align)
                return 1;
            have_format = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return 1;
            uint32_t frames = 0;
            TakeFrames(f, file + body, length, nullptr, &frames);
            if (frames == 0 || frames > MaxSoundFrames) return 1;
            int16_t* samples = SampleBlock(name, frames, f);
            if (samples == nullptr) return 1;
            frames = 0;
            TakeFrames(f, file + body, length, samples, &frames);
            return FillSlot(slot, samples, frames, f, 0, 0);
        }
        at = body + length;
        if ((length & 1) != 0) {
            if (at == end) break;
            at++;
        }
    }
    return 1;  // no data chunk
}

// ---- VOC --------------------------------------------------------------------------------------
// "Creative Voice File" 1Ah, header size (1Ah or more), version, NOT version + 1234h; then
// blocks of a type byte and a 24-bit length, type 0 ending them. Walked twice: once to check
// and count the frames, then to fill the block (`out` not null).
struct VocWalk {
    Format format;
    bool have_format;
    uint32_t frames;
    uint32_t loop_start;
    uint32_t loop_end;
    uint64_t silence_us;  // silence before the first sound, until its rate is known
};

bool AddSilence(VocWalk* w, uint64_t us, int16_t* out) {
    if (!w->have_format) {
        w->silence_us += us;
        return w->silence_us <= 3600000000ull;
    }
    const uint64_t frames = us * w->format.rate / 1000000;
    if (frames > MaxSoundFrames - w->frames) return false;
    if (out != nullptr) {
        memset(out + (size_t)w->frames * w->format.channels, 0,
               (size_t)frames * w->format.channels * sizeof(int16_t));
    }
    w->frames += (uint32_t)frames;
    return true;
}

// A sound block's data in format f: it must agree with the blocks before it.
bool AddSound(VocWalk* w, const Format& f, const uint8_t* data, uint32_t bytes, int16_t* out) {
    if (!UsableFormat(f)) return false;
    if (w->have_format) {
        if (f.rate != w->format.rate || f.channels != w->format.channels ||
            f.bits != w->format.bits)
            return false;
    } else {
        w->format = f;
        w->have_format = true;
        const uint64_t silence = w->silence_us;
        w->silence_us = 0;
        if (!AddSilence(w, silence, out)) return false;
    }
    uint32_t frames = 0;
    TakeFrames(f, data, bytes, nullptr, &frames);
    if (frames > MaxSoundFrames - w->frames) return false;
    TakeFrames(f, data, bytes, out, &w->frames);
    return true;
}

bool WalkVoc(const uint8_t* file, uint32_t size, VocWalk* w, int16_t* out) {
    *w = VocWalk{};
    const uint32_t header = U16(file + 20);
    if (header < 26 || header > size) return false;
    Format pending{};  // from an extended block (8), for the next block 1
    bool extended = false;
    Format last{};  // of the last sound block, for a continuation (2)
    bool have_last = false;
    uint32_t at = header;
    for (;;) {
        if (at == size) return true;  // the end of the file ends the blocks too
        const uint8_t type = file[at];
        if (type == 0) return true;
        if (size - at < 4) return false;
        const uint32_t length = U24(file + at + 1);
        const uint32_t body = at + 4;
        if (length > size - body) return false;
        const uint8_t* p = file + body;
        switch (type) {
            case 1: {  // sound data: time constant, pack (0: 8-bit PCM), samples
                if (length < 2) return false;
                Format f{};
                if (extended) {
                    f = pending;
                    extended = false;
                } else {
                    if (p[1] != 0) return false;
                    f.rate = 1000000 / (256 - (uint32_t)p[0]);
                    f.channels = 1;
                    f.bits = 8;
                }
                if (!AddSound(w, f, p + 2, length - 2, out)) return false;
                last = f;
                have_last = true;
                break;
            }
            case 2:  // more data in the format of the block before
                if (!have_last || !AddSound(w, last, p, length, out)) return false;
                break;
            case 3: {  // silence: frames - 1, time constant
                if (length < 3) return false;
                const uint64_t frames = (uint64_t)U16(p) + 1;
                const uint64_t us = frames * (256 - (uint64_t)p[2]);  // 1 us a time-constant step
                if (!AddSilence(w, us, out)) return false;
                break;
            }
            case 6:  // repeat: the loop starts here
                if (length < 2) return false;
                w->loop_start = w->frames;
                w->loop_end = 0;
                break;
            case 7:  // end of the repeat
                w->loop_end = w->frames;
                break;
            case 8: {  // extended: time constant word, pack, mode (0 mono, 1 stereo)
                if (length < 4) return false;
                const uint32_t tc = U16(p);
                if (p[2] != 0 || p[3] > 1) return false;
                pending.channels = (uint32_t)p[3] + 1;
                pending.rate = 256000000u / (pending.channels * (65536 - tc));
                pending.bits = 8;
                extended = true;
                break;
            }
            case 9: {  // sound data: rate, bits, channels, codec (0: 8-bit, 4: 16-bit PCM)
                if (length < 12) return false;
                Format f{};
                f.rate = U32(p);
                f.bits = p[4];
                f.channels = p[5];
                const uint32_t codec = U16(p + 6);
                if (!((codec == 0 && f.bits == 8) || (codec == 4 && f.bits == 16))) return false;
                if (!AddSound(w, f, p + 12, length - 12, out)) return false;
                last = f;
                have_last = true;
                break;
            }
            default:  // 4 marker, 5 text and others: skipped
                break;
        }
        at = body + length;
    }
}

uint8_t ParseVoc(const char* name, const uint8_t* file, uint32_t size, int32_t slot) {
    if (size < 26 || memcmp(file, "Creative Voice File\x1A", 20) != 0) return 1;
    const uint32_t version = U16(file + 22);
    if (version != 0x010A && version != 0x0114) return 1;
    if (U16(file + 24) != ((~version + 0x1234) & 0xFFFF)) return 1;
    VocWalk w;
    if (!WalkVoc(file, size, &w, nullptr) || !w.have_format || w.frames == 0) return 1;
    int16_t* samples = SampleBlock(name, w.frames, w.format);
    if (samples == nullptr) return 1;
    if (!WalkVoc(file, size, &w, samples)) {
        free(samples);
        return 1;
    }
    return FillSlot(slot, samples, w.frames, w.format, w.loop_start, w.loop_end);
}

// A failed parse that gave no reason of its own (only a want of memory does) is told as the
// file not being of the kind the loader takes.
uint8_t LoadSoundFile(const char* name, int32_t slot, const char* not_taken,
                      uint8_t (*parse)(const char*, const uint8_t*, uint32_t, int32_t)) {
    if (!SlotInRange(slot))
        return LoadFailedFormat(name, "slot %ld is outside 0 to %ld", (long)slot,
                                (long)SoundSlotCount - 1);
    ReleaseSoundSlot(slot);
    if (name == nullptr) return LoadFailed(name, CannotOpen);
    uint32_t size = 0;
    uint8_t* file = ReadWholeFile(name, &size);
    if (file == nullptr) return 1;
    LoadSucceeded();
    const uint8_t result = parse(name, file, size, slot);
    free(file);
    if (result == 0) return LoadSucceeded();
    if (LoadError()[0] == '\0') LoadFailed(name, not_taken);
    return 1;
}

}  // namespace

uint8_t LoadWAV(const char* name, int32_t slot) {
    return LoadSoundFile(name, slot,
                         "damaged, or not a PCM WAV file of 8 or 16 bits, one or two channels "
                         "and 1000 to 192000 Hz",
                         ParseWav);
}

uint8_t LoadVOC(const char* name, int32_t slot) {
    return LoadSoundFile(name, slot,
                         "damaged, or not a VOC file of 8- or 16-bit PCM in one format at 1000 to "
                         "192000 Hz",
                         ParseVoc);
}

uint8_t SetSoundLoop(int32_t slot, int32_t start, int32_t end) {
    if (!SlotInRange(slot)) return 1;
    SoundSlotRecord& s = LibraryState.Sound.Slots[slot];
    if (s.Loaded != 1 || start < 0 || start >= end || end > s.Frames) return 1;
    DisableInterrupts();
    s.LoopStart = start;
    s.LoopEnd = end;
    EnableInterrupts();
    return 0;
}

void ReleaseSoundSlot(int32_t slot) {
    if (!SlotInRange(slot)) return;
    SoundRecord& sound = LibraryState.Sound;
    DisableInterrupts();
    for (VoiceRecord& v : sound.Voices) {
        if (v.Active && v.Slot == slot) v.Active = 0;
    }
    SoundSlotRecord& s = sound.Slots[slot];
    int16_t* samples = s.Loaded == 1 ? s.Samples : nullptr;
    s = SoundSlotRecord{};
    EnableInterrupts();
    free(samples);
}
