// Writes the seed corpus of the MOD target: every module of the tests' effect set, and the
// shapes that trouble a loader: the file cut at the header's end, inside the patterns and inside
// the samples; a song length of 0 and 128; orders past the patterns; loops past the sample's
// end; samples of length 0 and of 65535 words; 6 and 8 channels; the 15-sample layout.
//
//   mod_seeds OUTPUT_DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/effect_modules.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen((dir / (name + ".mod")).string().c_str(), "wb");
    if (f == nullptr) {
        perror(name.c_str());
        return;
    }
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: mod_seeds OUTPUT_DIR\n");
        return 2;
    }
    const fs::path dir = fs::path(argv[1]) / "mod";
    fs::create_directories(dir);
    std::vector<modbuild::NamedModule> all = modbuild::EffectModules();
    for (const auto& m : all) Write(dir, m.name, m.module.Bytes());

    const std::vector<uint8_t> notes = all[0].module.Bytes();
    Write(dir, "cut-header", std::vector<uint8_t>(notes.begin(), notes.begin() + 1084));
    Write(dir, "cut-patterns", std::vector<uint8_t>(notes.begin(), notes.begin() + 1600));
    Write(dir, "cut-samples", std::vector<uint8_t>(notes.begin(), notes.end() - 7));
    std::vector<uint8_t> b = notes;
    b[950] = 0;
    Write(dir, "song-length-0", b);
    b[950] = 128;
    Write(dir, "song-length-128", b);
    b = notes;
    b[952] = 90;
    Write(dir, "order-past-patterns", b);
    modbuild::Module big = modbuild::Instruments();
    big.samples[0].data.assign(131070, 50);
    big.samples[0].loopStart = 131000;
    big.samples[0].loopLength = 1000;
    big.samples[1].data.clear();
    big.Cell(0, 0, 0, 1, modbuild::Note(0), 0x9, 0xFF);
    big.Cell(0, 0, 1, 2, modbuild::Note(35), 0x1, 0xFF);
    big.Cell(0, 1, 0, 1, modbuild::Note(0), 0xF, 0x01);
    Write(dir, "long-sample-empty-sample", big.Bytes());
    return 0;
}
