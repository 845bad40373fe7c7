// The set of small modules that exercise every effect of the format, one concern each, for the
// player's tests, the comparison with the reference players, the fuzz seeds and the benchmark.
#pragma once

#include <string>
#include <vector>

#include "mod_builder.h"

namespace modbuild {

struct NamedModule {
    std::string name;
    Module module;
};

// The instruments every module starts from: 1 square, 2 saw, 3 a one-shot noise burst, 4 a
// rounded wave with an attack before its loop, 5 and 6 the square with finetune +3 and -5.
inline Module Instruments(int channels = 4) {
    Module m;
    m.channels = channels;
    Sample square{Wave('q', 32, 8), 64, 0, 0, 256, "square"};
    Sample saw{Wave('s', 64, 4), 48, 0, 0, 256, "saw"};
    std::vector<int8_t> burst = Wave('n', 1, 3000, 90);
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = (int8_t)(burst[i] * (3000 - (int)i) / 3000);
    Sample noise{burst, 64, 0, 0, 0, "noise"};
    std::vector<int8_t> round = Wave('t', 40, 10, 120);
    std::vector<int8_t> body = Wave('r', 50, 8, 80);
    round.insert(round.end(), body.begin(), body.end());
    Sample rounded{round, 56, 0, 400, 400, "rounded"};
    Sample up = square;
    up.finetune = 3;
    Sample down = square;
    down.finetune = -5;
    m.samples = {square, saw, noise, rounded, up, down};
    return m;
}

// Ends the song after `rows` rows of pattern 0 of a one-order song.
inline void EndAfter(Module& m, int pattern, int rows, int channel = 3) {
    m.Effect(pattern, rows - 1, channel, 0xD, 0);
}

inline std::vector<NamedModule> EffectModules() {
    std::vector<NamedModule> all;
    auto add = [&](const std::string& name, const Module& m) { all.push_back({name, m}); };
    {  // Notes on every channel, sample changes, a note without a sample, a sample without a note.
        Module m = Instruments();
        const int tune[] = {0, 4, 7, 12, 16, 19, 24, 28, 31, 35, 24, 12};
        for (int r = 0; r < 24; ++r) {
            m.Cell(0, r, 0, 1 + r % 2, Note(tune[r % 12]));
            if (r % 4 == 0) m.Cell(0, r, 1, 4, Note(12 + r / 4));
            if (r % 3 == 0) m.Cell(0, r, 2, r % 6 ? 0 : 2, Note(24 - r / 3));
            if (r % 8 == 0) m.Cell(0, r, 3, 3, Note(20));
        }
        m.Cell(0, 10, 1, 2, 0);  // sample number alone: the volume of sample 2
        EndAfter(m, 0, 24);
        add("notes", m);
    }
    {  // Arpeggio, with both nibbles and one.
        Module m = Instruments();
        m.Cell(0, 0, 0, 1, Note(12), 0x0, 0x37);
        m.Cell(0, 0, 1, 2, Note(5), 0x0, 0xC0);
        for (int r = 1; r < 12; ++r) {
            m.Effect(0, r, 0, 0x0, 0x37);
            m.Effect(0, r, 1, 0x0, r < 6 ? 0xC0 : 0x47);
        }
        m.Cell(0, 12, 2, 4, Note(24), 0x0, 0x05);
        for (int r = 13; r < 20; ++r) m.Effect(0, r, 2, 0x0, 0x05);
        EndAfter(m, 0, 20);
        add("arpeggio", m);
    }
    {  // Slides up and down, to and against the limits of 113 and 856.
        Module m = Instruments();
        m.Cell(0, 0, 0, 1, Note(20), 0x1, 0x08);
        m.Cell(0, 0, 1, 2, Note(10), 0x2, 0x06);
        for (int r = 1; r < 24; ++r) {
            m.Effect(0, r, 0, 0x1, 0x08);
            m.Effect(0, r, 1, 0x2, 0x06);
        }
        m.Cell(0, 4, 2, 1, Note(33), 0x1, 0x10);  // reaches 113 and stays
        for (int r = 5; r < 12; ++r) m.Effect(0, r, 2, 0x1, 0x10);
        m.Cell(0, 12, 2, 4, Note(2), 0x2, 0x20);  // reaches 856 and stays
        for (int r = 13; r < 24; ++r) m.Effect(0, r, 2, 0x2, 0x20);
        EndAfter(m, 0, 24);
        add("slides", m);
    }
    {  // Tone portamento, its memory, and with a volume slide.
        Module m = Instruments();
        m.Cell(0, 0, 0, 1, Note(12));
        m.Cell(0, 2, 0, 0, Note(24), 0x3, 0x04);
        for (int r = 3; r < 8; ++r) m.Effect(0, r, 0, 0x3, 0x00);
        m.Cell(0, 8, 0, 0, Note(5), 0x3, 0x00);
        for (int r = 9; r < 14; ++r) m.Effect(0, r, 0, 0x5, 0x02);
        m.Cell(0, 0, 1, 2, Note(30));
        m.Cell(0, 1, 1, 0, Note(18), 0x3, 0x10);
        for (int r = 2; r < 16; ++r) m.Effect(0, r, 1, 0x5, r < 8 ? 0x01 : 0x30);
        m.Cell(0, 14, 0, 1, Note(20), 0x3, 0x08);  // a sample number with the target: volume only
        EndAfter(m, 0, 18);
        add("portamento", m);
    }
    {  // Vibrato: sine, ramp and square, the kept position, and with a volume slide.
        Module m = Instruments();
        const int waves[] = {0x40, 0x41, 0x42, 0x44};
        for (int w = 0; w < 4; ++w) {
            int r0 = w * 6;
            m.Cell(0, r0, 0, 4, Note(15), 0xE, waves[w]);
            m.Effect(0, r0 + 1, 0, 0x4, 0x48);
            for (int r = r0 + 2; r < r0 + 6; ++r) m.Effect(0, r, 0, 0x4, r % 2 ? 0x00 : 0x83);
        }
        m.Cell(0, 0, 1, 2, Note(8), 0x4, 0x2F);
        for (int r = 1; r < 12; ++r) m.Effect(0, r, 1, 0x6, 0x01);
        for (int r = 12; r < 24; ++r) m.Effect(0, r, 1, 0x6, 0x20);
        EndAfter(m, 0, 24);
        add("vibrato", m);
    }
    {  // Tremolo in three waveforms.
        Module m = Instruments();
        const int waves[] = {0x70, 0x71, 0x72};
        for (int w = 0; w < 3; ++w) {
            int r0 = w * 8;
            m.Cell(0, r0, 0, 1, Note(14), 0xE, waves[w]);
            for (int r = r0 + 1; r < r0 + 8; ++r) m.Effect(0, r, 0, 0x7, r == r0 + 1 ? 0x4C : 0x00);
        }
        m.Cell(0, 0, 1, 4, Note(19), 0x7, 0x88);
        for (int r = 1; r < 24; ++r) m.Effect(0, r, 1, 0x7, 0x00);
        EndAfter(m, 0, 24);
        add("tremolo", m);
    }
    {  // Sample offset: into a one-shot and a looped sample, its memory, and past the end.
        Module m = Instruments();
        const int offsets[] = {0x00, 0x04, 0x08, 0x00, 0x0B, 0x40};
        for (int i = 0; i < 6; ++i) {
            m.Cell(0, i * 3, 0, 3, Note(12), 0x9, offsets[i]);
            m.Cell(0, i * 3, 1, 4, Note(17), 0x9, offsets[5 - i] / 2);
        }
        EndAfter(m, 0, 18);
        add("offset", m);
    }
    {  // Volume: set (and above 64), slides up and down, both nibbles.
        Module m = Instruments();
        m.Cell(0, 0, 0, 1, Note(12), 0xC, 0x10);
        for (int r = 1; r < 8; ++r) m.Effect(0, r, 0, 0xA, 0x20);
        m.Effect(0, 8, 0, 0xC, 0x50);
        for (int r = 9; r < 20; ++r) m.Effect(0, r, 0, 0xA, r < 14 ? 0x04 : 0x31);
        m.Cell(0, 0, 1, 2, Note(19));
        for (int r = 1; r < 20; ++r) m.Effect(0, r, 1, 0xA, r < 10 ? 0x0F : 0xF0);
        EndAfter(m, 0, 20);
        add("volume", m);
    }
    {  // Position jump and pattern break (decimal row), across three orders.
        Module m = Instruments();
        m.orders = {0, 2, 1, 2};
        m.Cell(0, 0, 0, 1, Note(12));
        m.Cell(0, 4, 0, 1, Note(16), 0xB, 0x02);  // to order 2: pattern 1
        m.Cell(1, 0, 1, 2, Note(19));
        m.Cell(1, 3, 1, 2, Note(24), 0xD, 0x12);  // to order 3, row 12
        m.Cell(2, 12, 2, 4, Note(14));
        m.Cell(2, 16, 2, 4, Note(9));
        m.Cell(2, 20, 3, 0, 0, 0xD, 0x00);  // order 4: past the end
        m.Pattern(2);
        add("jump", m);
    }
    {  // Pattern loop: a set row, two rounds, and a loop back to row 0.
        Module m = Instruments();
        m.Cell(0, 0, 0, 1, Note(12));
        m.Cell(0, 2, 0, 2, Note(19), 0xE, 0x60);
        m.Cell(0, 3, 1, 1, Note(24));
        m.Cell(0, 5, 0, 0, 0, 0xE, 0x62);
        m.Cell(0, 6, 2, 4, Note(7));
        m.Cell(0, 8, 1, 0, 0, 0xE, 0x61);  // channel 1's loop row is 0
        EndAfter(m, 0, 10);
        add("patternloop", m);
    }
    {  // Pattern delay, with slides running through the repeats.
        Module m = Instruments();
        m.Cell(0, 0, 0, 1, Note(12), 0xE, 0xE2);
        m.Cell(0, 0, 1, 2, Note(20), 0x1, 0x02);
        m.Cell(0, 1, 1, 0, 0, 0x1, 0x02);
        m.Cell(0, 2, 2, 4, Note(17), 0xE, 0xE1);
        m.Cell(0, 4, 0, 1, Note(24));
        EndAfter(m, 0, 6);
        add("patterndelay", m);
    }
    {  // Fine slides of pitch and volume.
        Module m = Instruments();
        m.Cell(0, 0, 0, 1, Note(12));
        for (int r = 1; r < 10; ++r) m.Effect(0, r, 0, 0xE, 0x13);
        for (int r = 10; r < 18; ++r) m.Effect(0, r, 0, 0xE, 0x25);
        m.Cell(0, 0, 1, 2, Note(19), 0xC, 0x08);
        for (int r = 1; r < 10; ++r) m.Effect(0, r, 1, 0xE, 0xA6);
        for (int r = 10; r < 18; ++r) m.Effect(0, r, 1, 0xE, 0xB9);
        m.Cell(0, 0, 2, 1, Note(34));
        for (int r = 1; r < 6; ++r) m.Effect(0, r, 2, 0xE, 0x1F);  // against 113
        EndAfter(m, 0, 18);
        add("fineslides", m);
    }
    {  // Retrigger, note cut and note delay.
        Module m = Instruments();
        m.Cell(0, 0, 0, 3, Note(12), 0xE, 0x92);
        m.Effect(0, 1, 0, 0xE, 0x93);
        m.Cell(0, 4, 0, 3, Note(19), 0xE, 0x91);
        m.Cell(0, 0, 1, 1, Note(24), 0xE, 0xC3);
        m.Cell(0, 2, 1, 2, Note(24), 0xE, 0xC0);
        m.Cell(0, 4, 1, 1, Note(17), 0xE, 0xC9);  // past the row: never cuts
        m.Cell(0, 0, 2, 4, Note(14), 0xE, 0xD2);
        m.Cell(0, 3, 2, 1, Note(26), 0xE, 0xD4);
        m.Cell(0, 6, 2, 2, Note(21), 0xE, 0xD8);  // past the row: never starts
        m.Cell(0, 7, 2, 0, Note(9));
        EndAfter(m, 0, 10);
        add("retrigger", m);
    }
    {  // Speed and tempo: slower, faster, a tempo on the same row as a note.
        Module m = Instruments();
        m.Cell(0, 0, 0, 1, Note(12), 0xF, 0x03);
        m.Cell(0, 2, 0, 1, Note(14), 0xF, 0x8C);
        m.Cell(0, 4, 1, 2, Note(17), 0xF, 0x0A);
        m.Cell(0, 6, 0, 1, Note(19), 0xF, 0x21);
        m.Cell(0, 7, 1, 2, Note(21), 0xF, 0x02);
        m.Cell(0, 9, 0, 1, Note(24), 0xF, 0xFF);
        EndAfter(m, 0, 14);
        add("speedtempo", m);
    }
    {  // Finetune: from the samples and set by E5x with a note.
        Module m = Instruments();
        for (int r = 0; r < 16; r += 2) {
            m.Cell(0, r, 0, 5, Note(10 + r));
            m.Cell(0, r, 1, 6, Note(10 + r));
        }
        m.Cell(0, 16, 2, 1, Note(12), 0xE, 0x57);
        m.Cell(0, 18, 2, 0, Note(14));
        m.Cell(0, 20, 2, 1, Note(12), 0xE, 0x58);
        EndAfter(m, 0, 22);
        add("finetune", m);
    }
    {  // Glissando: tone portamento in semitone steps.
        Module m = Instruments();
        m.Cell(0, 0, 0, 1, Note(12), 0xE, 0x31);
        m.Cell(0, 1, 0, 0, Note(24), 0x3, 0x03);
        for (int r = 2; r < 12; ++r) m.Effect(0, r, 0, 0x3, 0x00);
        EndAfter(m, 0, 12);
        add("glissando", m);
    }
    {  // Sample loops: a loop past the sample's end, a zero-length sample, a loop start > 0.
        Module m = Instruments();
        Sample past{Wave('s', 50, 6), 64, 0, 200, 300, "loop past end"};  // 300 bytes, ends at 500
        Sample empty{{}, 64, 0, 0, 0, "empty"};
        m.samples.push_back(past);   // 7
        m.samples.push_back(empty);  // 8
        m.Cell(0, 0, 0, 7, Note(14));
        m.Cell(0, 0, 1, 4, Note(12));
        m.Cell(0, 4, 2, 1, Note(19));
        m.Cell(0, 8, 2, 8, Note(19));  // the empty sample: silence
        m.Cell(0, 12, 2, 1, Note(21));
        EndAfter(m, 0, 16);
        add("loops", m);
    }
    {  // Order table entries after the song that name patterns the file does not hold.
        Module m = Instruments();
        m.orders = {0, 1};
        m.extraOrders = {5, 9, 63};
        m.Cell(0, 0, 0, 1, Note(12));
        m.Cell(1, 0, 1, 2, Note(19));
        m.Cell(0, 7, 3, 0, 0, 0xD, 0);
        m.Cell(1, 7, 3, 0, 0, 0xD, 0);
        add("unusedorders", m);
    }
    for (int channels : {6, 8}) {  // More channels: both sides, the effects on the last ones.
        Module m = Instruments(channels);
        m.signature = channels == 6 ? "6CHN" : "8CHN";
        for (int c = 0; c < channels; ++c) {
            m.Cell(0, c, c, 1 + c % 4, Note(8 + 3 * c));
            m.Effect(0, c + 2, c, 0xA, 0x04);
        }
        m.Cell(0, 10, channels - 1, 2, Note(30), 0x4, 0x46);
        m.Effect(0, 11, channels - 1, 0x4, 0x00);
        EndAfter(m, 0, 16, channels - 1);
        add(channels == 6 ? "six" : "eight", m);
    }
    {  // The 15-sample layout: no signature.
        Module m = Instruments();
        m.fifteen = true;
        m.signature.clear();
        m.samples.resize(4);
        for (int r = 0; r < 16; r += 2) m.Cell(0, r, r / 2 % 4, 1 + r / 2 % 4, Note(r + 5));
        EndAfter(m, 0, 16);
        add("fifteen", m);
    }
    // A tempo command of 125 (no change) on the first row marks every module with more than 15
    // samples as the Amiga tracker's own: players that guess the tracker from the effects used
    // (openmpt123 does) then play it by that tracker's rules, as the kit always does.
    for (NamedModule& n : all) {
        if (n.module.fifteen) continue;
        std::vector<uint8_t>& first = n.module.Pattern(n.module.orders[0]);
        for (int c = 0; c < n.module.channels; ++c) {
            uint8_t* cell = &first[(size_t)c * 4];
            if ((cell[2] & 0x0F) == 0 && cell[3] == 0) {
                cell[2] |= 0x0F;
                cell[3] = 0x7D;
                break;
            }
        }
    }
    return all;
}

}  // namespace modbuild
