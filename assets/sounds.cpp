// Makes the sound example's effects, the way the pictures are drawn: by code, into the files
// the example loads. "blip.wav" is a falling square-wave blip (16-bit mono, 22050 Hz, 0.2 s);
// "chime.voc" two bell-like tones (8-bit, 11025 Hz, 0.6 s), a VOC file of the old format.
//
//   make_sounds blip.wav chime.voc
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
void Text(Bytes& b, const char* t) {
    while (*t) b.push_back(uint8_t(*t++));
}

bool Save(const char* path, const Bytes& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A square wave falling from 1200 Hz to 300 Hz, fading out.
Bytes Blip() {
    const int rate = 22050, frames = rate / 5;
    Bytes data;
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / frames;
        phase += (1200.0 - 900.0 * t) / rate;
        const double square = std::fmod(phase, 1.0) < 0.5 ? 1.0 : -1.0;
        const double envelope = (1.0 - t) * (1.0 - t);
        Put16(data, uint32_t(uint16_t(int16_t(std::lround(12000 * square * envelope)))));
    }
    Bytes b;
    Text(b, "RIFF");
    Put32(b, uint32_t(36 + data.size()));
    Text(b, "WAVEfmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, rate);
    Put32(b, rate * 2);
    Put16(b, 2);
    Put16(b, 16);
    Text(b, "data");
    Put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Two partials of a bell (880 Hz and 2.76 times it), struck twice.
Bytes Chime() {
    const int time_constant = 256 - 1000000 / 11025;  // 166: 11111 Hz
    const double rate = 1000000.0 / (256 - time_constant);
    const int frames = int(rate * 0.6);
    Bytes data;
    for (int i = 0; i < frames; ++i) {
        const double t = i / rate;
        const double local = t < 0.25 ? t : t - 0.25;
        const double f = t < 0.25 ? 880.0 : 660.0;
        const double v = std::exp(-6 * local) * (0.7 * std::sin(2 * M_PI * f * local) +
                                                 0.3 * std::sin(2 * M_PI * 2.76 * f * local));
        data.push_back(uint8_t(128 + std::lround(90 * v)));
    }
    Bytes b;
    Text(b, "Creative Voice File");
    b.push_back(0x1A);
    Put16(b, 0x1A);
    Put16(b, 0x010A);
    Put16(b, uint16_t(~0x010A + 0x1234));
    const uint32_t length = uint32_t(data.size() + 2);
    b.push_back(1);  // sound data: time constant, 8-bit PCM, samples
    b.push_back(uint8_t(length));
    b.push_back(uint8_t(length >> 8));
    b.push_back(uint8_t(length >> 16));
    b.push_back(uint8_t(time_constant));
    b.push_back(0);
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sounds blip.wav chime.voc\n");
        return 2;
    }
    if (!Save(argv[1], Blip()) || !Save(argv[2], Chime())) {
        std::perror("make_sounds");
        return 1;
    }
    return 0;
}
