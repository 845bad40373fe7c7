// Stands in for your tracker: writes the game's music, theme.mod, a 4-channel module of about
// half a minute whose samples are synthesised here and whose patterns are written note by note.
// With music of your own, drop makemusic and put your module beside the game.
//
//   makemusic theme.mod
//
// The file is the tracker format itself: a 20-byte title, 31 sample headers (name, length in
// words, finetune, volume, loop start and length in words, all big-endian), the song length,
// 127, the order table, "M.K.", the patterns (64 rows of 4 cells: sample, period, effect,
// parameter), then the samples' signed 8-bit bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Periods of C-1 to B-3: the notes the format plays at finetune 0.
const int Periods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                         428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                         214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

struct Sample {
    const char* name;
    std::vector<int8_t> data;  // an even number of bytes
    int volume;
    int loopStart;   // bytes
    int loopLength;  // bytes, 0: plays once
};

int8_t Clip(double v) { return (int8_t)std::lround(v > 127 ? 127 : (v < -127 ? -127 : v)); }

// One cycle of 64 bytes, repeated: a pulse with a soft edge for the lead.
Sample Lead() {
    std::vector<int8_t> d;
    for (int i = 0; i < 64; ++i) d.push_back(Clip(90 * std::tanh(3 * std::sin(2 * M_PI * i / 64))));
    return {"lead", d, 44, 0, 64};
}

// A saw with its second harmonic, one 64-byte cycle: the bass.
Sample Bass() {
    std::vector<int8_t> d;
    for (int i = 0; i < 64; ++i) {
        double t = (double)i / 64;
        d.push_back(Clip(80 * (2 * t - 1) + 30 * std::sin(4 * M_PI * t)));
    }
    return {"bass", d, 56, 0, 64};
}

// A kick: a sine falling in pitch, dying away; plays once.
Sample Kick() {
    std::vector<int8_t> d;
    double phase = 0;
    for (int i = 0; i < 3000; ++i) {
        phase += 2 * M_PI * (180.0 * std::exp(-i / 600.0) + 40) / 8287;
        d.push_back(Clip(120 * std::exp(-i / 900.0) * std::sin(phase)));
    }
    return {"kick", d, 64, 0, 0};
}

// A snare: noise over a short tone, dying away quickly; plays once.
Sample Snare() {
    std::vector<int8_t> d;
    uint32_t seed = 2024;
    for (int i = 0; i < 2400; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double noise = ((seed >> 24) & 0xFF) / 127.5 - 1;
        double tone = std::sin(2 * M_PI * 190 * i / 8287.0);
        d.push_back(Clip(110 * std::exp(-i / 500.0) * (0.8 * noise + 0.4 * tone)));
    }
    return {"snare", d, 48, 0, 0};
}

// A soft chord voice: three sines an octave, a fifth and a tenth up, 128 bytes a cycle.
Sample Pad() {
    std::vector<int8_t> d;
    for (int i = 0; i < 128; ++i) {
        double t = 2 * M_PI * i / 128;
        d.push_back(Clip(50 * std::sin(t) + 25 * std::sin(2 * t) + 15 * std::sin(3 * t)));
    }
    return {"pad", d, 36, 0, 128};
}

enum { LeadSample = 1, BassSample, KickSample, SnareSample, PadSample };

struct Pattern {
    uint8_t cells[64][4][4] = {};
    void Set(int row, int channel, int sample, int note, int effect = 0, int parameter = 0) {
        int period = note < 0 ? 0 : Periods[note];
        uint8_t* c = cells[row][channel];
        c[0] = (uint8_t)((sample & 0xF0) | (period >> 8));
        c[1] = (uint8_t)(period & 0xFF);
        c[2] = (uint8_t)(((sample & 0x0F) << 4) | effect);
        c[3] = (uint8_t)parameter;
    }
};

// Notes as semitones from C-1: C-2 is 12, A-2 21.
const int C1 = 0, F1 = 5, G1 = 7, A1 = 9, C2 = 12, G2 = 19, A2 = 21, C3 = 24, D3 = 26, E3 = 28,
          G3 = 31;

// The drums and bass every pattern shares, over a chord root per bar of 16 rows.
void Groove(Pattern& p, const int roots[4], bool fill) {
    for (int bar = 0; bar < 4; ++bar) {
        int r0 = bar * 16;
        for (int r = 0; r < 16; r += 4)
            p.Set(r0 + r, 2, r % 8 == 0 ? KickSample : SnareSample, r % 8 == 0 ? C2 : G2);
        for (int r = 0; r < 16; r += 2)
            p.Set(r0 + r, 1, BassSample, roots[bar] + (r % 8 == 6 ? 12 : 0), 0xC, r % 4 ? 40 : 56);
        // Arpeggio: root, third and fifth; a minor third over A, a major one over the others.
        const int chord = roots[bar] % 12 == 9 ? 0x37 : 0x47;
        p.Set(r0, 3, PadSample, roots[bar] + 12, 0x0, chord);
        for (int r = 1; r < 16; ++r) p.Set(r0 + r, 3, 0, -1, 0x0, chord);
    }
    if (fill)
        for (int r = 56; r < 64; ++r)
            p.Set(r, 2, SnareSample, G2 + (r - 56), 0xC, 20 + (r - 56) * 5);
}

std::vector<Pattern> Song() {
    std::vector<Pattern> patterns(4);
    const int rootsA[4] = {A1, F1, C1 + 12, G1};
    const int rootsB[4] = {F1, G1, A1, A1};
    // 0: the groove alone, the tempo set on the first row.
    Groove(patterns[0], rootsA, false);
    patterns[0].Set(0, 0, 0, -1, 0xF, 140);
    // 1 and 2: the tune over it, with vibrato on the long notes and a slide into the last.
    const int tune[] = {E3, -1, D3, C3, -1, A2, -1, -1, C3, -1, D3, -1, E3, -1, G3, -1,
                        E3, -1, D3, C3, -1, A2, -1, G2, A2, -1, -1, -1, -1, -1, -1, -1};
    for (int k = 1; k <= 2; ++k) {
        Groove(patterns[k], k == 1 ? rootsA : rootsB, k == 2);
        for (int i = 0; i < 32; ++i) {
            int row = i * 2;
            if (tune[i] >= 0)
                patterns[k].Set(row, 0, LeadSample, tune[i] + (k == 2 && i >= 16 ? 2 : 0));
            else patterns[k].Set(row, 0, 0, -1, 0x4, 0x46);
        }
        patterns[k].Set(60, 0, 0, A2, 0x3, 0x10);
    }
    // 3: the ending, the lead dying away, then a break to the end of the song.
    Groove(patterns[3], rootsA, false);
    patterns[3].Set(0, 0, LeadSample, A2);
    for (int r = 1; r < 32; ++r) patterns[3].Set(r, 0, 0, -1, 0xA, 0x02);
    patterns[3].Set(47, 3, 0, -1, 0xD, 0x00);
    return patterns;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: makemusic OUTPUT.mod\n");
        return 2;
    }
    std::vector<Sample> samples = {Lead(), Bass(), Kick(), Snare(), Pad()};
    std::vector<Pattern> patterns = Song();
    const std::vector<uint8_t> orders = {0, 1, 2, 1, 2, 3};

    std::vector<uint8_t> out;
    auto put16 = [&](int v) {
        out.push_back((uint8_t)(v >> 8));
        out.push_back((uint8_t)v);
    };
    std::string title = "zentar game theme";
    title.resize(20, '\0');
    out.insert(out.end(), title.begin(), title.end());
    for (int i = 0; i < 31; ++i) {
        std::string name = i < (int)samples.size() ? samples[i].name : "";
        name.resize(22, '\0');
        out.insert(out.end(), name.begin(), name.end());
        if (i < (int)samples.size()) {
            const Sample& s = samples[i];
            put16((int)s.data.size() / 2);
            out.push_back(0);  // finetune
            out.push_back((uint8_t)s.volume);
            put16(s.loopStart / 2);
            put16(s.loopLength > 0 ? s.loopLength / 2 : 1);
        } else {
            put16(0), out.push_back(0), out.push_back(0), put16(0), put16(1);
        }
    }
    out.push_back((uint8_t)orders.size());
    out.push_back(127);
    for (int i = 0; i < 128; ++i) out.push_back(i < (int)orders.size() ? orders[i] : 0);
    for (char c : std::string("M.K.")) out.push_back((uint8_t)c);
    for (const Pattern& p : patterns)
        out.insert(out.end(), &p.cells[0][0][0], &p.cells[0][0][0] + sizeof p.cells);
    for (const Sample& s : samples)
        for (int8_t b : s.data) out.push_back((uint8_t)b);

    FILE* f = fopen(argv[1], "wb");
    if (f == nullptr || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
