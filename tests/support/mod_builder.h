// Tracker modules built in code: samples synthesised, patterns written cell by cell, and the
// bytes of the MOD file. Shared by the music tests, the fuzz seeds and the benchmarks; the
// modules it makes are ours to ship and to hand to other players.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace modbuild {

// Periods of C-1 to B-3 (finetune 0); Note(0) is C-1, Note(12) C-2, Note(35) B-3.
inline int Note(int index) {
    static const int periods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    return periods[index < 0 ? 0 : (index > 35 ? 35 : index)];
}

struct Sample {
    std::vector<int8_t> data;
    int volume = 64;
    int finetune = 0;  // -8 to 7
    // In bytes; written as words. A loop length of 0 writes the one-word "no loop".
    int loopStart = 0;
    int loopLength = 0;
    std::string name;
};

// One period of a waveform, repeated: square, saw, triangle, a rounded wave and noise.
inline std::vector<int8_t> Wave(char kind, int period, int periods, int amplitude = 100) {
    std::vector<int8_t> out;
    uint32_t seed = 12345;
    for (int i = 0; i < period * periods; ++i) {
        int phase = i % period;
        int v = 0;
        switch (kind) {
            case 'q':
                v = phase < period / 2 ? amplitude : -amplitude;
                break;
            case 's':
                v = -amplitude + 2 * amplitude * phase / period;
                break;
            case 't': {
                int half = period / 2;
                v = phase < half ? -amplitude + 2 * amplitude * phase / half
                                 : amplitude - 2 * amplitude * (phase - half) / (period - half);
                break;
            }
            case 'r': {  // a parabola per half: close to a sine, in integers
                int half = period / 2;
                int p = phase % half;
                int bump = 4 * amplitude * p * (half - p) / (half * half);
                v = phase < half ? bump : -bump;
                break;
            }
            default:
                seed = seed * 1103515245u + 12345u;
                v = (int)((seed >> 16) % (2 * amplitude + 1)) - amplitude;
                break;
        }
        out.push_back((int8_t)v);
    }
    return out;
}

struct Module {
    std::string title = "zentar test";
    std::string signature = "M.K.";  // "" with fifteen = true: the old 15-sample layout
    bool fifteen = false;
    int channels = 4;
    std::vector<Sample> samples;                 // up to 31 (15)
    std::vector<uint8_t> orders = {0};           // the song
    std::vector<uint8_t> extraOrders;            // written after the song's orders (unused entries)
    std::vector<std::vector<uint8_t>> patterns;  // 64 rows x channels x 4 bytes each
    int restart = 127;

    std::vector<uint8_t>& Pattern(int index) {
        while ((int)patterns.size() <= index)
            patterns.emplace_back(64 * (size_t)channels * 4, uint8_t(0));
        return patterns[index];
    }
    // One cell: sample 0 keeps the channel's sample, period 0 is no note.
    void Cell(int pattern, int row, int channel, int sample, int period, int effect = 0,
              int parameter = 0) {
        uint8_t* c = &Pattern(pattern)[((size_t)row * channels + channel) * 4];
        c[0] = (uint8_t)((sample & 0xF0) | ((period >> 8) & 0x0F));
        c[1] = (uint8_t)(period & 0xFF);
        c[2] = (uint8_t)(((sample & 0x0F) << 4) | (effect & 0x0F));
        c[3] = (uint8_t)parameter;
    }
    void Effect(int pattern, int row, int channel, int effect, int parameter) {
        Cell(pattern, row, channel, 0, 0, effect, parameter);
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        auto put16 = [&](int v) {
            out.push_back((uint8_t)(v >> 8));
            out.push_back((uint8_t)v);
        };
        std::string t = title;
        t.resize(20, '\0');
        out.insert(out.end(), t.begin(), t.end());
        const int count = fifteen ? 15 : 31;
        for (int i = 0; i < count; ++i) {
            Sample s = i < (int)samples.size() ? samples[i] : Sample{};
            if (i >= (int)samples.size()) s.volume = 0;
            std::string n = s.name;
            n.resize(22, '\0');
            out.insert(out.end(), n.begin(), n.end());
            put16((int)s.data.size() / 2);
            out.push_back((uint8_t)(s.finetune & 15));
            out.push_back((uint8_t)s.volume);
            put16(s.loopStart / 2);
            put16(s.loopLength > 0 ? s.loopLength / 2 : 1);
        }
        out.push_back((uint8_t)orders.size());
        out.push_back((uint8_t)restart);
        std::vector<uint8_t> table(128, 0);
        for (size_t i = 0; i < orders.size(); ++i) table[i] = orders[i];
        for (size_t i = 0; i < extraOrders.size(); ++i) table[orders.size() + i] = extraOrders[i];
        out.insert(out.end(), table.begin(), table.end());
        if (!fifteen) out.insert(out.end(), signature.begin(), signature.end());
        for (const auto& p : patterns) out.insert(out.end(), p.begin(), p.end());
        for (const auto& s : samples)
            for (int8_t b : s.data) out.push_back((uint8_t)b);
        return out;
    }
};

}  // namespace modbuild
