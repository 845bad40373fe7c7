// The music example run as built, headless with a capture: the same sound.wav on every fast-clock
// run, the music in it; the position it reports moves on with time, a skip moves it by one order
// either way, Down lowers the volume, Space pauses (silence after it); a module that is not there
// ends with a message; without a card it beeps on the PC speaker at its pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct Outcome {
    int status = -1;
    std::string out;
    std::vector<int16_t> sound;  // sound.wav's samples, left and right
};

class MusicExample : public ::testing::Test {
protected:
    Outcome Run(const std::string& keys, const std::string& blaster = "",
                const std::string& module = "") {
        const fs::path capture = dir / ("run" + std::to_string(runs++));
        std::ofstream(dir / "keys") << keys;
        zentar_test::Command command;
        command.argv = {(Bin / "music").string()};
        if (!module.empty()) command.argv.push_back(module);
        command.cwd = Bin.string();
        command.stderr_to_stdout = true;
        command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast",
                       "ZENTAR_INPUT=" + (dir / "keys").string(),
                       "ZENTAR_CAPTURE=" + capture.string(), "ZENTAR_FRAME_LIMIT=2000"};
        if (!blaster.empty()) command.env.push_back("ZENTAR_BLASTER=" + blaster);
        const zentar_test::ChildResult r = zentar_test::Run(command);
        Outcome o{r.status, r.out, {}};
        std::ifstream in(capture / "sound.wav", std::ios::binary);
        const std::vector<char> wav((std::istreambuf_iterator<char>(in)), {});
        if (wav.size() > 44) {
            o.sound.resize((wav.size() - 44) / 2);
            std::memcpy(o.sound.data(), wav.data() + 44, o.sound.size() * 2);
        }
        return o;
    }

    // "Stopped at order O row R, volume V": O * 64 + R, and V.
    static bool Position(const Outcome& o, int* where, int* volume) {
        int order = 0, row = 0;
        const size_t at = o.out.find("Stopped at order");
        if (at == std::string::npos) return false;
        if (std::sscanf(o.out.c_str() + at, "Stopped at order %d row %d, volume %d", &order, &row,
                        volume) != 3)
            return false;
        *where = order * 64 + row;
        return true;
    }

    static int Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
        int peak = 0;
        for (size_t i = from; i < to && i < s.size(); ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        return peak;
    }

    zentar_test::TempDir dir{"zentar-music"};
    int runs = 0;
};

// Sample index (left and right counted) of a game frame at the 400-line modes' 70.086 Hz.
size_t At(int frame) { return size_t(frame / 70.086 * 44100) * 2; }

TEST_F(MusicExample, SoundIsTheSameEveryRunAndPositionsFollowTheKeys) {
    ASSERT_TRUE(fs::exists(Bin / "music")) << "the music example is not built";
    const Outcome a = Run("600 tap esc\n");
    const Outcome b = Run("600 tap esc\n");
    ASSERT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(a.sound, b.sound);
    EXPECT_GT(Peak(a.sound, At(100), At(600)), 2000);
    int at_600 = 0, volume = 0;
    ASSERT_TRUE(Position(a, &at_600, &volume)) << a.out;
    EXPECT_EQ(volume, 64);

    struct Case {
        const char* keys;
        int order_change;  // from where the plain run stopped at frame 600
        int volume;
    };
    for (const Case& c :
         {Case{"600 tap right\n602 tap esc\n", 1, 64}, Case{"600 tap left\n602 tap esc\n", -1, 64},
          Case{"590 tap down\n595 tap down\n602 tap esc\n", 0, 56}}) {
        SCOPED_TRACE(c.keys);
        const Outcome o = Run(c.keys);
        ASSERT_EQ(o.status, 0) << o.out;
        int where = 0, v = 0;
        ASSERT_TRUE(Position(o, &where, &v)) << o.out;
        EXPECT_EQ(v, c.volume);
        if (c.order_change != 0) {
            EXPECT_EQ(where / 64, at_600 / 64 + c.order_change);
            EXPECT_LE(where % 64, 2);  // a skip starts the order from its first row
        } else {
            EXPECT_NEAR(where, at_600, 1);
        }
    }
    // Later is further on; a pause holds the position and silences the music.
    const Outcome early = Run("300 tap esc\n");
    int at_300 = 0;
    ASSERT_TRUE(Position(early, &at_300, &volume)) << early.out;
    EXPECT_GT(at_600, at_300 + 20);
    const Outcome paused = Run("300 tap space\n600 tap esc\n");
    int held = 0;
    ASSERT_TRUE(Position(paused, &held, &volume)) << paused.out;
    EXPECT_NE(paused.out.find(", paused"), std::string::npos);
    EXPECT_NEAR(held, at_300, 1);
    EXPECT_GT(Peak(paused.sound, At(200), At(300)), 2000);
    EXPECT_EQ(Peak(paused.sound, At(320), At(600)), 0);
}

TEST_F(MusicExample, WithoutACardItBeepsOnTheSpeaker) {
    const Outcome o = Run("200 tap esc\n", "none");
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("No sound card"), std::string::npos) << o.out;
    ASSERT_GT(o.sound.size(), 2000u);
    // Rising zero crossings of the left side over the beep's first 8000 frames.
    size_t first = 0;
    while (first < o.sound.size() && o.sound[first] == 0) ++first;
    std::vector<double> rising;
    for (size_t i = first + 2; i < o.sound.size() && i < first + 2 * 8000; i += 2) {
        const int before = o.sound[i - 2], now = o.sound[i];
        if (before < 0 && now >= 0)
            rising.push_back(double(i / 2 - 1) + double(-before) / (now - before));
    }
    ASSERT_GT(rising.size(), 10u);
    const double hertz = (rising.size() - 1) * 44100.0 / (rising.back() - rising.front());
    EXPECT_NEAR(hertz, 1193182.0 / 1356, 1.0);  // 880 Hz as the count gives it
}

TEST_F(MusicExample, MissingModuleEndsWithAMessage) {
    const Outcome o = Run("100 tap esc\n", "", "no-such.mod");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("music: cannot play no-such.mod: cannot open the file (no such file, or "
                         "not readable)"),
              std::string::npos)
        << o.out;
}

}  // namespace
