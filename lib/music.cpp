// Tracker modules: the MOD loader and the player that the sound card's mixer runs.
//
// A song advances by ticks. Each tick lasts 2.5 / tempo seconds, counted in output frames and
// cut to a whole number of them, as the reference players count it; speed ticks make a row, 64
// rows a pattern, and the order table says which pattern plays at each position. On the first
// tick of a row each channel reads its cell (sample number, period, effect, parameter) and the
// effects that act once; the other ticks run the effects that slide, shake or repeat. The
// playing follows the Amiga tracker that made the format: its period table with finetune, its
// slide limits (113 to 856), its effect memories and its order of events within a row.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "load_error.h"
#include "slots.h"
#include "zentar.h"

namespace {

// The Amiga's audio clock (PAL): a period p plays AmigaClock / p samples a second.
constexpr uint64_t AmigaClock = 3546895;
constexpr int32_t RowsPerPattern = 64;
constexpr int32_t PeriodMin = 113;
constexpr int32_t PeriodMax = 856;

// Periods of the three octaves C-1 to B-3 for each finetune, rows in the order of the
// finetune nibble (0 to 7, then -8 to -1).
constexpr int16_t PeriodTable[16][36] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 340,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
};

// A quarter of a sine wave and its mirror, 0 to 255: the vibrato and tremolo shape.
constexpr uint8_t SineTable[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                   224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                   212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

uint32_t BigEndianWord(const uint8_t* p) { return (uint32_t)(p[0] << 8 | p[1]); }

// The finetune nibble as eighths of a semitone, and the table row it selects.
int32_t SignedNibble(uint8_t nibble) {
    return (nibble & 8) ? (int32_t)(nibble & 15) - 16 : nibble & 15;
}
const int16_t* FinetuneRow(int32_t finetune) { return PeriodTable[finetune & 15]; }

// ---------------------------------------------------------------------------------------------
// Loading

// Layout of the two kinds of file.
constexpr uint32_t TitleBytes = 20;
constexpr uint32_t SampleHeaderBytes = 30;
constexpr uint32_t SignatureOffset = 1080;
constexpr uint32_t Header31 = 1084;  // 31 samples, orders, signature
constexpr uint32_t Header15 = 600;   // 15 samples, orders

// The 8 bytes after sample i's name: length, finetune, volume, loop start and length.
const uint8_t* SampleHeader(const uint8_t* file, int32_t i) {
    return file + TitleBytes + (size_t)i * SampleHeaderBytes + 22;
}

// Channels for a signature at offset 1080; 0 for none known.
int32_t ChannelsOfSignature(const uint8_t* s) {
    static const char* const four[] = {"M.K.", "M!K!", "FLT4", "4CHN"};
    static const char* const eight[] = {"8CHN", "CD81", "OKTA", "OCTA"};
    for (const char* name : four)
        if (memcmp(s, name, 4) == 0) return 4;
    if (memcmp(s, "CD61", 4) == 0) return 6;
    // "1CHN" to "8CHN": the PC trackers' count of channels.
    if (s[0] >= '1' && s[0] <= '8' && memcmp(s + 1, "CHN", 3) == 0) return s[0] - '0';
    for (const char* name : eight)
        if (memcmp(s, name, 4) == 0) return 8;
    return 0;
}

// The sample headers, song length and orders of a file of `samples` samples, checked; false
// when a field cannot belong to a module. Pattern numbers are looked at by the caller.
bool ReadHeader(const uint8_t* file, int32_t samples, MusicModule* m) {
    m->SampleCount = samples;
    for (int32_t i = 0; i < 31; i++) m->Samples[i] = MusicSample{};
    for (int32_t i = 0; i < samples; i++) {
        const uint8_t* h = SampleHeader(file, i);
        uint32_t length = BigEndianWord(h) * 2;
        uint32_t loopStart = BigEndianWord(h + 4) * 2;
        uint32_t loopLength = BigEndianWord(h + 6) * 2;
        // A volume above 64 is a byte of something else in a file without a signature; in one
        // with, it is taken as the loudest volume, as the players of the day did.
        if (h[3] > 64 && samples == 15) return false;
        if (samples == 15 && (h[2] != 0 || length > 65535)) return false;
        MusicSample& s = m->Samples[i];
        s.Length = length;
        s.Volume = h[3] > 64 ? 64 : h[3];
        s.Finetune = SignedNibble(h[2]);
        // A loop of one word or less is no loop. A loop that starts past the sample's end is
        // dropped; one that runs past it ends with the sample.
        if (loopLength > 2 && loopStart < length) {
            if (loopStart + loopLength > length) loopLength = length - loopStart;
            if (loopLength > 2) {
                s.LoopStart = loopStart;
                s.LoopLength = loopLength;
                s.Length = loopStart + loopLength;  // nothing after the loop's end ever plays
            }
        }
    }
    const uint8_t* song = file + TitleBytes + (size_t)samples * SampleHeaderBytes;
    m->SongLength = song[0];
    // The old trackers kept their timer's speed in the next byte: 120 (or 0) is the usual 50
    // ticks a second, others count (240 - byte) x 122 timer counts a tick.
    m->TimerTick = 0;
    if (samples == 15 && song[1] != 0 && song[1] != 120 && song[1] < 240)
        m->TimerTick = (240 - song[1]) * 122;
    if (m->SongLength < 1 || m->SongLength > 128) return false;
    memcpy(m->Orders, song + 2, 128);
    return true;
}

// Highest pattern number among the first `count` orders, plus one; -1 when one is 128 or more.
int32_t PatternsNamed(const uint8_t* orders, int32_t count) {
    int32_t highest = 0;
    for (int32_t i = 0; i < count; i++) {
        if (orders[i] >= 128) return -1;
        if (orders[i] > highest) highest = orders[i];
    }
    return highest + 1;
}

// Checks the file's layout and builds the slot's block: patterns as in the file, then each
// sample's bytes followed by its guard byte. False for anything that is not a whole module.
bool ParseModule(const uint8_t* file, uint32_t size, MusicModule* m, bool* no_memory) {
    int32_t channels = 0;
    uint32_t header = Header15;
    int32_t samples = 15;
    if (size >= Header31) channels = ChannelsOfSignature(file + SignatureOffset);
    if (channels != 0) {
        header = Header31;
        samples = 31;
    } else {
        channels = 4;
    }
    if (size < header || !ReadHeader(file, samples, m)) return false;
    m->Channels = channels;
    uint32_t sampleBytes = 0;
    for (int32_t i = 0; i < samples; i++) sampleBytes += BigEndianWord(SampleHeader(file, i)) * 2;
    const uint32_t patternBytes = RowsPerPattern * (uint32_t)channels * 4;
    // Patterns are counted over the whole order table, as the format says; a file whose unused
    // orders name patterns it does not hold is counted over the song's orders alone.
    int32_t patterns = PatternsNamed(m->Orders, 128);
    if (patterns < 0 || header + (uint32_t)patterns * patternBytes + sampleBytes > size)
        patterns = PatternsNamed(m->Orders, m->SongLength);
    if (patterns < 0 || (samples == 15 && patterns > 64)) return false;
    const uint32_t allPatterns = (uint32_t)patterns * patternBytes;
    if (header + allPatterns + sampleBytes > size) return false;
    for (int32_t i = m->SongLength; i < 128; i++)
        if (m->Orders[i] >= patterns) m->Orders[i] = 0;

    // Block: patterns, then per sample its played bytes and one guard byte.
    uint32_t blockSize = allPatterns;
    for (int32_t i = 0; i < samples; i++) blockSize += m->Samples[i].Length + 1;
    uint8_t* block = (uint8_t*)malloc(blockSize);
    if (block == nullptr) {
        *no_memory = true;
        return false;
    }
    memcpy(block, file + header, allPatterns);
    const uint8_t* source = file + header + allPatterns;
    uint32_t at = allPatterns;
    for (int32_t i = 0; i < samples; i++) {
        MusicSample& s = m->Samples[i];
        memcpy(block + at, source, s.Length);
        block[at + s.Length] = s.LoopLength != 0 ? source[s.LoopStart] : 0;
        s.Start = at - allPatterns;
        at += s.Length + 1;
        source += (size_t)BigEndianWord(SampleHeader(file, i)) * 2;
    }
    m->Block = block;
    m->Patterns = block;
    m->SampleData = (const int8_t*)(block + allPatterns);
    m->PatternCount = patterns;
    return true;
}

bool SlotInRange(int32_t slot) { return slot >= 0 && slot < MusicSlotCount; }

// ---------------------------------------------------------------------------------------------
// Playing

// Frames of one tick at the tempo: 2.5 / tempo seconds, cut to a whole frame.
uint32_t TickFrames(uint32_t rate, const MusicPlayer* p) {
    if (p->TimerTick != 0) return (uint32_t)((uint64_t)rate * (uint32_t)p->TimerTick / 709379);
    return (uint32_t)(((uint64_t)rate * 5) / ((uint64_t)p->Tempo * 2));
}

// Periods of the octave below the table (C-0 to B-0) and above it (C-4 to B-4), at finetune 0:
// twice and half the table's outer octaves, as the trackers with five octaves wrote them.
constexpr int16_t LowOctave[12] = {1712, 1616, 1524, 1440, 1356, 1280,
                                   1208, 1140, 1076, 1016, 960,  906};
constexpr int16_t HighOctave[12] = {107, 101, 95, 90, 85, 80, 76, 72, 68, 64, 60, 57};

int32_t FiveOctavePeriod(int32_t note) {
    if (note < 12) return LowOctave[note];
    if (note >= 48) return HighOctave[note - 48];
    return PeriodTable[0][note - 12];
}

// The note (0 C-0 to 59 B-4) nearest a cell's period; -1 for one well outside those octaves.
int32_t NoteOfPeriod(int32_t period) {
    if (period < 50 || period > 1820) return -1;
    int32_t best = 0;
    int32_t bestDistance = 1 << 30;
    for (int32_t i = 0; i < 60; i++) {
        int32_t d = FiveOctavePeriod(i) - period;
        if (d < 0) d = -d;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The period a cell's note plays at with the channel's finetune: the table's row for the three
// octaves, twice or half of it an octave below or above. A period far outside plays as written.
int32_t TunedPeriod(int32_t cellPeriod, int32_t finetune) {
    const int32_t note = NoteOfPeriod(cellPeriod);
    if (note < 0) return cellPeriod;
    const int16_t* row = FinetuneRow(finetune);
    if (note < 12) return row[note] * 2;
    if (note >= 48) return finetune == 0 ? HighOctave[note - 48] : (row[note - 24] + 1) / 2;
    return row[note - 12];
}

// The first note of the channel's finetune row at or above the pitch of period (its period at
// or below), as arpeggio and glissando find it.
int32_t NoteAtOrAbove(int32_t period, int32_t finetune) {
    const int16_t* row = FinetuneRow(finetune);
    for (int32_t i = 0; i < 36; i++)
        if (row[i] <= period) return i;
    return 35;
}

void SetStep(MusicVoice* v, uint32_t rate) {
    if (v->OutputPeriod <= 0 || rate == 0) {
        v->Step = 0;
        return;
    }
    v->Step = (AmigaClock << 32) / ((uint64_t)(uint32_t)v->OutputPeriod * rate);
}

// Starts the channel's sample from offset bytes in.
void Trigger(const MusicModule* m, MusicVoice* v, uint32_t offset) {
    if (v->Sample < 1 || v->Sample > m->SampleCount) {
        v->Data = nullptr;
        return;
    }
    const MusicSample& s = m->Samples[v->Sample - 1];
    if (s.Length == 0) {
        v->Data = nullptr;
        return;
    }
    v->SwapPending = 0;
    v->Data = m->SampleData + s.Start;
    v->End = s.Length;
    v->LoopStart = s.LoopStart;
    v->LoopLength = s.LoopLength;
    // An offset at or past the end goes on with the loop, or leaves a one-shot sample silent.
    if (offset >= s.Length) {
        if (s.LoopLength == 0) {
            v->Data = nullptr;
            return;
        }
        offset = s.LoopStart;
    }
    v->Position = (uint64_t)offset << 32;
    if ((v->VibratoWave & 4) == 0) v->VibratoPosition = 0;
    if ((v->TremoloWave & 4) == 0) v->TremoloPosition = 0;
}

// The value of a vibrato or tremolo wave at a position of 0 to 63: 0 to 255 and its sign.
int32_t WaveValue(int32_t wave, int32_t position) {
    int32_t value;
    switch (wave & 3) {
        case 0:
            value = SineTable[position & 31];
            break;
        case 1:
            value = (position & 31) * 8;
            break;  // ramp: down in pitch, then up
        default:
            value = 255;
            break;  // square (3, "random", as square)
    }
    if ((wave & 3) == 1 && position >= 32) value = 255 - value;
    return position < 32 ? value : -value;
}

void VolumeSlide(MusicVoice* v, uint8_t parameter) {
    if (parameter >> 4) v->Volume = Clamp(v->Volume + (parameter >> 4), 0, 64);
    else v->Volume = Clamp(v->Volume - (parameter & 15), 0, 64);
}

void TonePortamento(MusicVoice* v) {
    if (v->PortaTarget == 0) return;
    if (v->Period < v->PortaTarget) {
        v->Period += v->PortaSpeed;
        if (v->Period >= v->PortaTarget) {
            v->Period = v->PortaTarget;
            v->PortaTarget = 0;
        }
    } else {
        v->Period -= v->PortaSpeed;
        if (v->Period <= v->PortaTarget) {
            v->Period = v->PortaTarget;
            v->PortaTarget = 0;
        }
    }
    v->OutputPeriod = v->Period;
    if (v->Glissando)
        v->OutputPeriod = FinetuneRow(v->Finetune)[NoteAtOrAbove(v->Period, v->Finetune)];
}

void Vibrato(MusicVoice* v) {
    int32_t delta = WaveValue(v->VibratoWave, v->VibratoPosition) * v->VibratoDepth / 128;
    v->OutputPeriod = v->Period + delta;
    v->VibratoPosition = (v->VibratoPosition + v->VibratoSpeed) & 63;
}

void Tremolo(MusicVoice* v) {
    int32_t delta = WaveValue(v->TremoloWave, v->TremoloPosition) * v->TremoloDepth / 64;
    v->OutputVolume = Clamp(v->Volume + delta, 0, 64);
    v->TremoloPosition = (v->TremoloPosition + v->TremoloSpeed) & 63;
}

// A slide of the period by delta (negative: up in pitch), held to the Amiga's limits; a period
// already beyond a limit (a note outside the table) is not pulled back to it.
void SlidePitch(MusicVoice* v, int32_t delta) {
    const int32_t low = v->Period < PeriodMin ? v->Period : PeriodMin;
    const int32_t high = v->Period > PeriodMax ? v->Period : PeriodMax;
    v->Period = v->OutputPeriod = Clamp(v->Period + delta, low, high);
}

// E1x, E2x, EAx and EBx: once on a row's first tick (and on each first tick of its repeats).
void FineSlides(MusicVoice* v) {
    if (v->Effect != 0xE) return;
    const int32_t y = v->Parameter & 15;
    switch (v->Parameter >> 4) {
        case 0x1:
            SlidePitch(v, -y);
            break;
        case 0x2:
            SlidePitch(v, y);
            break;
        case 0xA:
            v->Volume = v->OutputVolume = Clamp(v->Volume + y, 0, 64);
            break;
        case 0xB:
            v->Volume = v->OutputVolume = Clamp(v->Volume - y, 0, 64);
            break;
        default:
            break;
    }
}

bool IsVisited(const MusicPlayer* p, int32_t order, int32_t row) {
    return (p->Visited[order][row >> 3] >> (row & 7)) & 1;
}

void MarkVisited(MusicPlayer* p, int32_t order, int32_t row, bool on) {
    uint8_t bit = (uint8_t)(1 << (row & 7));
    if (on) p->Visited[order][row >> 3] |= bit;
    else p->Visited[order][row >> 3] &= (uint8_t)~bit;
}

// The first tick of a row: every channel reads its cell; then the effects that act once.
void ReadRow(MusicPlayer* p, const MusicModule* m) {
    const int32_t pattern = m->Orders[p->Order];
    const uint8_t* cells =
        m->Patterns + ((size_t)pattern * RowsPerPattern + (size_t)p->Row) * (size_t)m->Channels * 4;
    MarkVisited(p, p->Order, p->Row, true);
    p->SoundingOrder = p->Order;
    p->SoundingRow = p->Row;
    for (int32_t c = 0; c < m->Channels; c++) {
        MusicVoice* v = &p->Voices[c];
        const uint8_t* cell = cells + (size_t)c * 4;
        const int32_t sample = (cell[0] & 0xF0) | (cell[2] >> 4);
        const int32_t period = (cell[0] & 0x0F) << 8 | cell[1];
        const uint8_t effect = cell[2] & 0x0F;
        const uint8_t x = cell[3];
        const uint8_t sub = x >> 4;
        v->Effect = effect;
        v->Parameter = x;
        v->HasNote = period != 0;
        v->DelayedPeriod = 0;
        if (sample != 0 && sample <= m->SampleCount) {
            v->Sample = sample;
            v->Volume = m->Samples[sample - 1].Volume;
            v->Finetune = m->Samples[sample - 1].Finetune;
            // Without a note the Amiga tracker only changed the sample its hardware would take
            // next: the voice plays on to its end, then on into the new sample's loop.
            if (period == 0 && v->Data != nullptr) {
                const MusicSample& s = m->Samples[sample - 1];
                v->SwapPending = 1;
                v->SwapData = s.LoopLength != 0 ? m->SampleData + s.Start : nullptr;
                v->SwapEnd = s.Length;
                v->SwapLoopStart = s.LoopStart;
                v->SwapLoopLength = s.LoopLength;
            }
        }
        if (effect == 0x9 && x != 0) v->OffsetMemory = (uint32_t)x * 256;
        if (effect == 0xE && sub == 0x5) v->Finetune = SignedNibble(x & 15);
        if (period != 0) {
            if (effect == 0x3 || effect == 0x5) {
                v->PortaTarget = TunedPeriod(period, v->Finetune);
            } else if (effect == 0xE && sub == 0xD && (x & 15) != 0) {
                v->DelayedPeriod = TunedPeriod(period, v->Finetune);
            } else {
                v->Period = TunedPeriod(period, v->Finetune);
                Trigger(m, v, effect == 0x9 ? v->OffsetMemory : 0);
            }
        }
        v->OutputPeriod = v->Period;
        v->OutputVolume = v->Volume;
        switch (effect) {
            case 0x3:
                if (x != 0) v->PortaSpeed = x;
                break;
            case 0x4:
                if (sub != 0) v->VibratoSpeed = sub;
                if ((x & 15) != 0) v->VibratoDepth = x & 15;
                break;
            case 0x7:
                if (sub != 0) v->TremoloSpeed = sub;
                if ((x & 15) != 0) v->TremoloDepth = x & 15;
                break;
            case 0xB:
                p->NextOrder = x;
                p->NextRow = 0;
                break;
            case 0xC:
                v->Volume = v->OutputVolume = x > 64 ? 64 : x;
                break;
            case 0xD:
                if (p->NextOrder < 0) p->NextOrder = p->Order + 1;
                p->NextRow = (x >> 4) * 10 + (x & 15);
                if (p->NextRow >= RowsPerPattern) p->NextRow = 0;
                break;
            case 0xE:
                switch (sub) {
                    case 0x3:
                        v->Glissando = x & 15;
                        break;
                    case 0x4:
                        v->VibratoWave = x & 7;
                        break;
                    case 0x6:
                        if ((x & 15) == 0) {
                            v->LoopRow = p->Row;
                        } else if (v->LoopCount == 0) {
                            v->LoopCount = x & 15;
                            p->LoopJump = 1;
                            p->LoopTarget = v->LoopRow;
                        } else if (--v->LoopCount != 0) {
                            p->LoopJump = 1;
                            p->LoopTarget = v->LoopRow;
                        }
                        break;
                    case 0x7:
                        v->TremoloWave = x & 7;
                        break;
                    case 0x9:
                        // A retrigger of 0 ticks does nothing; without a note it restarts now.
                        if ((x & 15) != 0 && period == 0) Trigger(m, v, 0);
                        break;
                    case 0xC:
                        if ((x & 15) == 0) v->Volume = v->OutputVolume = 0;
                        break;
                    case 0xE:  // the rightmost channel's counts
                        p->PatternDelay = x & 15;
                        p->Delayed = (x & 15) != 0;
                        break;
                    default:
                        break;
                }
                break;
            case 0xF:
                if (x == 0) break;
                if (x < 32) {
                    p->Speed = x;
                } else {
                    p->Tempo = x;
                    p->TimerTick = 0;
                }
                break;
            default:
                break;
        }
        FineSlides(v);
    }
}

// A tick after the first of a row (or any tick of a row's repeat): the effects that run on.
void RunEffects(MusicPlayer* p, const MusicModule* m) {
    for (int32_t c = 0; c < m->Channels; c++) {
        MusicVoice* v = &p->Voices[c];
        const uint8_t x = v->Parameter;
        const uint8_t sub = x >> 4;
        v->OutputPeriod = v->Period;
        v->OutputVolume = v->Volume;
        switch (v->Effect) {
            case 0x0:
                if (x != 0) {
                    int32_t shift = p->Tick % 3 == 1 ? sub : (p->Tick % 3 == 2 ? x & 15 : 0);
                    int32_t note = NoteAtOrAbove(v->Period, v->Finetune) + shift;
                    if (shift != 0)
                        v->OutputPeriod = FinetuneRow(v->Finetune)[note > 35 ? 35 : note];
                }
                break;
            case 0x1:
                SlidePitch(v, -x);
                break;
            case 0x2:
                SlidePitch(v, x);
                break;
            case 0x3:
                TonePortamento(v);
                break;
            case 0x4:
                Vibrato(v);
                break;
            case 0x5:
                TonePortamento(v);
                VolumeSlide(v, x);
                v->OutputVolume = v->Volume;
                break;
            case 0x6:
                Vibrato(v);
                VolumeSlide(v, x);
                v->OutputVolume = v->Volume;
                break;
            case 0x7:
                Tremolo(v);
                break;
            case 0xA:
                VolumeSlide(v, x);
                v->OutputVolume = v->Volume;
                break;
            case 0xE:
                switch (sub) {
                    case 0x9:
                        if ((x & 15) != 0 && p->Tick % (x & 15) == 0) Trigger(m, v, 0);
                        break;
                    case 0xC:
                        if (p->Tick == (x & 15)) v->Volume = v->OutputVolume = 0;
                        break;
                    case 0xD:
                        if (p->Tick == (x & 15) && v->DelayedPeriod != 0) {
                            v->Period = v->OutputPeriod = v->DelayedPeriod;
                            v->DelayedPeriod = 0;
                            Trigger(m, v, 0);
                        }
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }
}

// After a row's last tick: repeats, loops, breaks and jumps, and the song's end.
void EndRow(MusicPlayer* p, const MusicModule* m) {
    if (p->PatternDelay > 0) {
        p->PatternDelay--;
        p->Repeating = 1;
        return;
    }
    p->Repeating = 0;
    int32_t order = p->Order;
    int32_t row;
    if (p->LoopJump) {
        // The loop's rows play again without counting as a return.
        row = p->LoopTarget;
        for (int32_t r = row; r <= p->Row; r++) MarkVisited(p, order, r, false);
    } else if (p->NextOrder >= 0) {
        order = p->NextOrder;
        row = p->NextRow;
        // After a row's repeats the Amiga tracker had already stepped on a row.
        if (p->Delayed && ++row >= RowsPerPattern) {
            row = 0;
            order++;
        }
    } else {
        row = p->Row + 1;
        if (row >= RowsPerPattern) {
            row = 0;
            order++;
        }
    }
    p->LoopJump = 0;
    p->Delayed = 0;
    p->NextOrder = -1;
    p->NextRow = 0;
    bool end = false;
    if (order >= m->SongLength) {
        order = 0;
        end = true;
    }
    // A row played before is the end, unless a pattern loop is still going round: a break
    // inside it may lead anywhere before the loop comes back.
    bool looping = false;
    for (int32_t c = 0; c < m->Channels; c++) looping = looping || p->Voices[c].LoopCount != 0;
    if (!looping && IsVisited(p, order, row)) end = true;
    p->Order = order;
    p->Row = row;
    if (end) {
        p->Ends++;
        memset(p->Visited, 0, sizeof p->Visited);
        if (!p->Repeat) p->Ended = 1;
    }
}

void StartPlayer(MusicPlayer* p, int32_t slot, int32_t order, uint8_t repeat) {
    memset(p, 0, sizeof *p);
    p->TimerTick = LibraryState.MusicSlots[slot].TimerTick;
    p->Slot = slot;
    p->Order = order;
    p->SoundingOrder = order;
    p->Speed = 6;
    p->Tempo = 125;
    p->NextOrder = -1;
    p->Repeat = repeat;
    p->Playing = 1;
}

// One tick: its length is taken at the tempo before its effects run, so a new tempo counts from
// the next tick.
void AdvanceTick(MusicPlayer* p, const MusicModule* m, uint32_t rate) {
    if (p->Ended) {
        p->Playing = 0;
        return;
    }
    p->TickFramesLeft = TickFrames(rate, p);
    if (p->TickFramesLeft == 0) p->TickFramesLeft = 1;
    if (p->Tick == 0 && !p->Repeating) {
        ReadRow(p, m);
    } else if (p->Tick == 0) {
        // A repeat's first tick gives the fine slides again, and nothing that runs on.
        for (int32_t c = 0; c < m->Channels; c++) FineSlides(&p->Voices[c]);
    } else {
        RunEffects(p, m);
    }
    p->Rate = rate;
    for (int32_t c = 0; c < m->Channels; c++) {
        MusicVoice* v = &p->Voices[c];
        SetStep(v, rate);
        // More than four channels share the same headroom: each is scaled by 4 / channels.
        v->Gain = v->OutputVolume * LibraryState.MusicVolume * 4 / m->Channels;
    }
    if (++p->Tick >= p->Speed) {
        p->Tick = 0;
        EndRow(p, m);
    }
}

// A voice whose position reached its end: on into its loop, or into the sample waiting to take
// over; false when it falls silent.
bool WrapVoice(MusicVoice* v, uint64_t* position) {
    if (v->SwapPending) {
        v->SwapPending = 0;
        if (v->SwapData == nullptr) {
            v->Data = nullptr;
            return false;
        }
        // The new sample's loop, from its start.
        v->Data = v->SwapData;
        v->End = v->SwapEnd;
        v->LoopStart = v->SwapLoopStart;
        v->LoopLength = v->SwapLoopLength;
        *position = ((uint64_t)v->LoopStart << 32) | (uint32_t)*position;
        return true;
    }
    if (v->LoopLength == 0) {
        v->Data = nullptr;
        return false;
    }
    const uint32_t index =
        v->LoopStart + ((uint32_t)(*position >> 32) - v->LoopStart) % v->LoopLength;
    *position = ((uint64_t)index << 32) | (uint32_t)*position;
    return true;
}

// Adds one voice's frames into the accumulator, which starts at the voice's side; other is the
// offset from there to the other side (1 or -1).
void MixVoice(MusicVoice* v, int32_t* acc, int32_t other, uint32_t frames, uint8_t linear) {
    if (v->Data == nullptr || v->Step == 0) return;
    if (v->Gain == 0) {
        // A silent voice still moves on, so that it comes back where it would have been.
        uint64_t position = v->Position + v->Step * frames;
        // Beyond 4 G bytes (a step that large is nonsense anyway): at the end.
        if (position < v->Position) position = (uint64_t)v->End << 32;
        if ((uint32_t)(position >> 32) >= v->End && !WrapVoice(v, &position)) return;
        v->Position = position;
        return;
    }
    const uint64_t step = v->Step;
    const int32_t gain = v->Gain;
    uint64_t position = v->Position;
    while (frames > 0) {
        if (position >= (uint64_t)v->End << 32 && !WrapVoice(v, &position)) return;
        const int8_t* data = v->Data;
        const uint64_t end = (uint64_t)v->End << 32;
        // The frames before the position passes the end: no checks inside them.
        const uint64_t before = (end - position + step - 1) / step;
        const uint32_t run = before < frames ? (uint32_t)before : frames;
        int32_t* own = acc;
        int32_t* opposite = acc + other;
        // Three quarters to the channel's side, a quarter to the other.
        if (linear) {
            for (size_t f = 0; f < run; f++) {
                const uint32_t index = (uint32_t)(position >> 32);
                // The samples are signed bytes: their values are the sound, not characters.
                // NOLINTBEGIN(bugprone-signed-char-misuse,cert-str34-c)
                const int32_t s0 = data[index];
                const int32_t s1 = data[index + 1];
                // NOLINTEND(bugprone-signed-char-misuse,cert-str34-c)
                const int32_t fraction = (int32_t)((uint32_t)position >> 16);
                const int32_t s = (s0 * 256 + (((s1 - s0) * fraction) >> 8)) * gain >> 13;
                const int32_t quarter = s >> 2;
                own[f * 2] += s - quarter;
                opposite[f * 2] += quarter;
                position += step;
            }
        } else {
            for (size_t f = 0; f < run; f++) {
                const int32_t s = data[(uint32_t)(position >> 32)] * gain >> 5;
                const int32_t quarter = s >> 2;
                own[f * 2] += s - quarter;
                opposite[f * 2] += quarter;
                position += step;
            }
        }
        acc += (size_t)run * 2;
        frames -= run;
    }
    v->Position = position;
}

// Frames of the player into the accumulator, ticking as they pass; returns the frames mixed
// before the song stopped (all of them while it plays on).
uint32_t Mix(MusicPlayer* p, int32_t* acc, uint32_t frames, uint32_t rate) {
    if (rate == 0) return 0;
    uint32_t mixed = 0;
    while (frames > 0 && p->Playing) {
        const MusicModule* m = &LibraryState.MusicSlots[p->Slot];
        if (m->Block == nullptr) {
            p->Playing = 0;
            break;
        }
        if (p->TickFramesLeft == 0) AdvanceTick(p, m, rate);
        if (!p->Playing) break;
        if (rate != p->Rate) {
            p->Rate = rate;
            for (int32_t c = 0; c < m->Channels; c++) SetStep(&p->Voices[c], rate);
        }
        uint32_t n = frames < p->TickFramesLeft ? frames : p->TickFramesLeft;
        for (int32_t c = 0; c < m->Channels; c++) {
            // Amiga sides: channels 0 and 3 of each four on the left, 1 and 2 on the right.
            int32_t side = ((c & 3) == 1 || (c & 3) == 2) ? 1 : 0;
            MixVoice(&p->Voices[c], acc + side, side ? -1 : 1, n, LibraryState.MusicInterpolation);
        }
        acc += (size_t)n * 2;
        frames -= n;
        mixed += n;
        p->TickFramesLeft -= n;
    }
    return mixed;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The library's routines

void FreeMusic(int32_t slot) {
    if (!SlotInRange(slot)) return;
    // The mixer reads the slot in the card's interrupt: the song stops before its block goes.
    if (LibraryState.Music.Playing && LibraryState.Music.Slot == slot) StopMusic();
    free(LibraryState.MusicSlots[slot].Block);
    memset(&LibraryState.MusicSlots[slot], 0, sizeof(MusicModule));
}

uint8_t LoadMOD(const char* name, int32_t slot) {
    if (!SlotInRange(slot))
        return LoadFailedFormat(name, "slot %ld is outside 0 to %ld", (long)slot,
                                (long)MusicSlotCount - 1);
    FreeMusic(slot);
    FILE* file = name != nullptr ? fopen(name, "rb") : nullptr;
    if (file == nullptr) return LoadFailed(name, CannotOpen);
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    // The largest module: 31 samples of 128 KB and 128 patterns of 8 channels.
    const long largest = (long)Header31 + 128L * 64 * 8 * 4 + 31L * 131070;
    if (size >= 0 && size < (long)Header15) {
        fclose(file);
        return LoadFailedFormat(name, "too short for a module (%ld bytes)", size);
    }
    if (size > largest) {
        fclose(file);
        return LoadFailedFormat(name, "%ld bytes: larger than the largest module (%ld bytes)", size,
                                largest);
    }
    uint8_t* bytes = ReadFileBytes(file, name, size);
    if (bytes == nullptr) return 1;
    MusicModule module;
    memset(&module, 0, sizeof module);
    bool no_memory = false;
    const bool parsed = ParseModule(bytes, (uint32_t)size, &module, &no_memory);
    free(bytes);
    if (no_memory) return LoadFailedFormat(name, "no memory for its %ld bytes of song", size);
    if (!parsed)
        return LoadFailed(name, "damaged, or not a module of 15 or 31 samples the player reads");
    LibraryState.MusicSlots[slot] = module;
    return LoadSucceeded();
}

uint8_t PlayMusic(int32_t slot, int32_t order) {
    if (!SlotInRange(slot) || LibraryState.MusicSlots[slot].Block == nullptr) return 1;
    if (order < 0 || order >= LibraryState.MusicSlots[slot].SongLength) return 1;
    DisableInterrupts();
    StartPlayer(&LibraryState.Music, slot, order, LibraryState.Music.Repeat);
    EnableInterrupts();
    return 0;
}

void StopMusic() {
    DisableInterrupts();
    LibraryState.Music.Playing = 0;
    EnableInterrupts();
}

void PauseMusic() { LibraryState.Music.Paused = 1; }
void ResumeMusic() { LibraryState.Music.Paused = 0; }
void SetMusicVolume(int32_t volume) { LibraryState.MusicVolume = Clamp(volume, 0, 64); }
void SetMusicRepeat(uint8_t repeat) { LibraryState.Music.Repeat = repeat != 0; }
void SetMusicInterpolation(uint8_t linear) { LibraryState.MusicInterpolation = linear != 0; }

uint8_t GetMusicPosition(int32_t* order, int32_t* row) {
    DisableInterrupts();
    const MusicPlayer& p = LibraryState.Music;
    const uint8_t playing = p.Playing;
    *order = playing ? p.SoundingOrder : -1;
    *row = playing ? p.SoundingRow : -1;
    EnableInterrupts();
    return playing ? 0 : 1;
}

void MusicMixInto(int32_t* acc, uint32_t frames, uint32_t rate) {
    if (LibraryState.Music.Paused) return;
    Mix(&LibraryState.Music, acc, frames, rate);
}

uint32_t RenderMusic(int32_t slot, int32_t order, uint32_t rate, int16_t* frames, uint32_t limit) {
    if (!SlotInRange(slot) || LibraryState.MusicSlots[slot].Block == nullptr) return 0;
    if (order < 0 || order >= LibraryState.MusicSlots[slot].SongLength || rate == 0) return 0;
    MusicPlayer* p = &LibraryState.MusicRender;
    StartPlayer(p, slot, order, 0);
    // In blocks through a small accumulator, clipped as the card's mixer clips.
    int32_t acc[2 * 512];
    uint32_t done = 0;
    while (done < limit && p->Playing) {
        const uint32_t n = limit - done < 512 ? limit - done : 512;
        memset(acc, 0, sizeof acc);
        const uint32_t mixed = Mix(p, acc, n, rate);
        for (uint32_t i = 0; i < mixed * 2; i++)
            frames[done * 2 + i] = (int16_t)Clamp(acc[i], -32768, 32767);
        done += mixed;
    }
    return done;
}
