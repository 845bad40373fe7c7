// Writes the seed corpora of the sound targets: WAV and VOC files of each kind the loaders take,
// and a few cut short, each after the target's 2 bytes of pitch (sound_fuzz.h).
//
//   make_sound_seeds OUTPUT_DIR      (writes OUTPUT_DIR/wav and OUTPUT_DIR/voc)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Low byte first, as both formats store numbers; bits above the 16th are dropped, which lets Put32
// pass its whole value for the low half.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
// The terminating zero is not written, so chunk names stay four bytes.
void Text(Bytes& b, const char* t) {
    while (*t) b.push_back(uint8_t(*t++));
}

Bytes Wav(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames) {
    Bytes data;
    for (uint32_t i = 0; i < frames * channels; ++i) {
        // 8-bit WAV samples are unsigned around 128; these run from 128 to 227.
        if (bits == 8) data.push_back(uint8_t(128 + (i * 37) % 100));
        else Put16(data, (i * 1237) & 0xFFFF);
    }
    Bytes b;
    Text(b, "RIFF");
    // Counts all that follows this field: "WAVE" 4, the fmt chunk 8 + 16, the data header 8, the
    // samples, and LIST 8 + 3 + 1 pad.
    Put32(b, uint32_t(4 + 24 + 8 + data.size() + 12));
    Text(b, "WAVE");
    Text(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * channels * bits / 8);
    Put16(b, uint16_t(channels * bits / 8));
    Put16(b, bits);
    Text(b, "LIST");
    // The odd size leaves out the pad byte, so a reader must skip four bytes to find "data".
    Put32(b, 3);
    b.insert(b.end(), {'a', 'b', 'c', 0});
    Text(b, "data");
    Put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes Voc(bool new_format) {
    Bytes b;
    Text(b, "Creative Voice File");
    b.push_back(0x1A);
    // Offset of the first block: 20 bytes of signature and three 16-bit fields make 26.
    Put16(b, 0x1A);
    const uint16_t version = new_format ? 0x0114 : 0x010A;
    Put16(b, version);
    // The header's check value, cut to 16 bits: 0x010A gives 0x1129.
    Put16(b, uint16_t(~version + 0x1234));
    if (new_format) {
        // The length is 24 bits: 12 bytes of format fields, then four 16-bit samples, two stereo
        // frames.
        b.insert(b.end(), {9, 12 + 8, 0, 0});
        Put32(b, 22050);
        b.insert(b.end(), {16, 2, 4, 0, 0, 0, 0, 0});
        for (int i = 0; i < 4; ++i) Put16(b, uint32_t(i * 9000));
    } else {
        // Divisor 156 means 1000000 / (256 - 156) = 10000 Hz; four samples follow.
        b.insert(b.end(), {1, 6, 0, 0, 156, 0, 0x80, 0xC0, 0x40, 0xFF});
        // Silence is stored as length minus one, so 9 is 10 samples.
        b.insert(b.end(), {3, 3, 0, 0, 9, 0, 156});
        // Count 0xFFFF repeats endlessly up to block 7.
        b.insert(b.end(), {6, 2, 0, 0, 0xFF, 0xFF});
        b.insert(b.end(), {2, 2, 0, 0, 0x10, 0xF0});
        b.insert(b.end(), {7, 0, 0, 0});
        b.insert(b.end(), {5, 3, 0, 0, 'h', 'i', 0});
    }
    // The terminator block is a lone type byte without a length.
    b.push_back(0);
    return b;
}

void Write(const fs::path& dir, const std::string& name, const Bytes& file) {
    fs::create_directories(dir);
    Bytes seed = {0x00, 0x01};  // pitch 256
    seed.insert(seed.end(), file.begin(), file.end());
    FILE* f = std::fopen((dir / name).string().c_str(), "wb");
    if (!f) return;
    std::fwrite(seed.data(), 1, seed.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sound_seeds OUTPUT_DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    Write(root / "wav", "8-bit-mono", Wav(1, 8000, 8, 50));
    Write(root / "wav", "16-bit-stereo", Wav(2, 44100, 16, 40));
    Write(root / "wav", "8-bit-stereo", Wav(2, 11025, 8, 33));
    const Bytes whole = Wav(1, 22050, 16, 20);
    // Leaves 33 of the 40 sample bytes the header declares, ending halfway through a sample.
    Write(root / "wav", "cut-in-data", Bytes(whole.begin(), whole.end() - 7));
    Write(root / "voc", "blocks-1-2-3-5-6-7", Voc(false));
    Write(root / "voc", "block-9-16-bit-stereo", Voc(true));
    return 0;
}
