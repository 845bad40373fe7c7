// The sound example run as built, headless with a capture: the sound it makes is written as
// sound.wav beside the frames, the same on every fast-clock run; the blip of blip.wav is in it
// sample for sample (each of the card's 22050 Hz frames in two of the file's 44100 Hz ones, after
// the voice's fade-in) once Space was pressed; without a card the program runs silent.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path Bin = ZENTAR_BIN_DIR;

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The 16-bit samples after a plain 44-byte header (what both the stand-in and make_sounds
// write), with the header's fields checked.
std::vector<int16_t> Samples(const std::vector<uint8_t>& wav, int channels, int rate) {
    auto u16 = [&](size_t at) { return uint32_t(wav[at] | wav[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() < 44) return {};
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(u16(22), uint32_t(channels));
    EXPECT_EQ(u32(24), uint32_t(rate));
    EXPECT_EQ(u32(40), wav.size() - 44);
    std::vector<int16_t> s;
    for (size_t at = 44; at + 1 < wav.size(); at += 2) s.push_back(int16_t(u16(at)));
    return s;
}

class SoundExample : public ::testing::Test {
protected:
    int Run(const fs::path& capture, const std::string& blaster = "") {
        std::ofstream(dir / "keys") << "80 tap space\n200 tap esc\n";
        zentar_test::Command command;
        command.argv = {(Bin / "sound").string()};
        command.cwd = Bin.string();
        command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast",
                       "ZENTAR_INPUT=" + (dir / "keys").string(),
                       "ZENTAR_CAPTURE=" + capture.string(), "ZENTAR_FRAME_LIMIT=1000"};
        if (!blaster.empty()) command.env.push_back("ZENTAR_BLASTER=" + blaster);
        return zentar_test::Run(command).status;
    }
    zentar_test::TempDir dir{"zentar-sound"};
};

TEST_F(SoundExample, CapturesTheSameSoundEveryRunWithTheBlipInIt) {
    ASSERT_TRUE(fs::exists(Bin / "sound")) << "the sound example is not built";
    ASSERT_EQ(Run(dir / "a"), 0);
    ASSERT_EQ(Run(dir / "b"), 0);
    const std::vector<uint8_t> a = ReadFile(dir / "a" / "sound.wav");
    EXPECT_EQ(a, ReadFile(dir / "b" / "sound.wav"));
    const std::vector<int16_t> heard = Samples(a, 2, 44100);
    // 200 frames of the 400-line modes' 70.086 Hz, 44100 frames a second.
    EXPECT_NEAR(double(heard.size() / 2), 200 / 70.086 * 44100, 1000);
    const std::vector<int16_t> blip = Samples(ReadFile(Bin / "blip.wav"), 1, 22050);
    ASSERT_GT(blip.size(), 1000u);
    // Silent until the key (frame 80, 1.14 s) has been seen and a block mixed with it.
    size_t first = 0;
    while (first < heard.size() && heard[first] == 0) ++first;
    ASSERT_LT(first, heard.size());
    EXPECT_NEAR(double(first / 2) / 44100, 80 / 70.086, 0.06);
    // After the fade-in, each blip sample on both sides of two output frames, in one of the
    // two phases of the 2:1 pairing.
    bool found = false;
    const size_t near = first / 2;
    for (size_t start = near < 4 ? 0 : near - 4; start < near + 4 && !found; ++start) {
        size_t match = 0;
        for (size_t k = 64; k < blip.size() && 2 * (start + 2 * k) + 3 < heard.size(); ++k) {
            const size_t f = start + 2 * k;
            if (heard[2 * f] != blip[k] || heard[2 * f + 1] != blip[k] ||
                heard[2 * f + 2] != blip[k])
                break;
            ++match;
        }
        found = match == blip.size() - 64;
    }
    EXPECT_TRUE(found);
}

TEST_F(SoundExample, RunsSilentWithoutACard) {
    ASSERT_EQ(Run(dir / "none", "none"), 0);
    EXPECT_FALSE(fs::exists(dir / "none" / "sound.wav"));
    bool pictures = false;  // it still shows its screen
    for (const auto& entry : fs::directory_iterator(dir / "none"))
        pictures = pictures || entry.path().extension() == ".png";
    EXPECT_TRUE(pictures);
}

}  // namespace
