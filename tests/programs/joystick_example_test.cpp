// The joystick example run headless on scripted input: it calibrates from the script's stick,
// then its frames show the dot, the lamps, the count bars and an empty second socket.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A colour as the example sets it (8-bit components, the DAC keeps their top 6 bits) and as the
// capture shows the DAC entry.
uint32_t Shown(int r, int g, int b) {
    auto expand = [](int c) { return uint32_t(std::lround((c >> 2) * 255.0 / 63.0)); };
    return expand(r) << 16 | expand(g) << 8 | expand(b);
}
const uint32_t Black = 0, Dot = Shown(255, 240, 40), LampOn = Shown(255, 48, 32),
               LampOff = Shown(72, 24, 24), Bar = Shown(40, 200, 80), Missing = Shown(160, 24, 24),
               Label = Shown(230, 230, 230);

// Whether any pixel of the rectangle (inclusive) has the label colour.
bool LabelIn(const PngImage& image, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (image.At(x, y) == Label) return true;
    return false;
}

// The calibration answers of a script: upper left, lower right, centre, each with its button.
const char* const Calibration =
    "70 joy 1 x 0\n70 joy 1 y 0\n70 joy 1 button 1 down\n75 joy 1 button 1 up\n"
    "80 joy 1 x 1000\n80 joy 1 y 1000\n80 joy 1 button 2 down\n85 joy 1 button 2 up\n"
    "90 joy 1 x 500\n90 joy 1 y 500\n90 joy 1 button 1 down\n95 joy 1 button 1 up\n";

// Runs the built example in its directory with the script and the extra settings (NAME=VALUE);
// returns its exit status.
int RunExample(const fs::path& program, const fs::path& dir, const std::string& script,
               const std::vector<std::string>& settings, std::string* printed) {
    std::ofstream(dir / "input") << script;
    zentar_test::Command command;
    command.argv = {program.string()};
    command.cwd = program.parent_path().string();
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast",
                   "ZENTAR_INPUT=" + (dir / "input").string(), "ZENTAR_FRAME_LIMIT=2000"};
    command.env.insert(command.env.end(), settings.begin(), settings.end());
    const zentar_test::ChildResult run = zentar_test::Run(command);
    *printed += run.out;
    return run.status;
}

// The last frame captured in [first, last].
PngImage LastIn(const std::set<fs::path>& files, int first, int last) {
    PngImage image;
    for (const fs::path& f : files) {
        int n = std::stoi(f.stem().string().substr(6));  // frame-NNNNNN
        if (n >= first && n <= last) image = ReadPng(f.string());
    }
    return image;
}

TEST(JoystickExample, CalibratesFromTheStickAndDrawsBothSockets) {
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "joystick";
    if (!fs::exists(program)) GTEST_SKIP() << "examples not built";
    zentar_test::TempDir temp("zentar_joystick");
    const fs::path dir = temp.path();
    ASSERT_FALSE(dir.empty());
    fs::create_directories(dir / "frames");
    // The library's banner waits 60 frames; the calibration answers come after it.
    std::string printed;
    const int status = RunExample(program, dir,
                                  std::string(Calibration) +
                                      "120 joy 1 x 1000\n120 joy 1 y 250\n140 joy 1 button 2 down\n"
                                      "160 joy 2 plug\n"
                                      "200 tap esc\n",
                                  {"ZENTAR_CAPTURE=" + (dir / "frames").string(),
                                   "ZENTAR_CAPTURE_FRAMES=140-150,180-190"},
                                  &printed);
    EXPECT_EQ(status, 0) << printed;
    EXPECT_NE(printed.find("Joystick 1 Calibration\n\nPush joystick to upper left"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Center joystick and press button 1\n\n"), std::string::npos) << printed;

    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir / "frames")) files.insert(entry.path());
    const PngImage before = LastIn(files, 140, 150);
    const PngImage after = LastIn(files, 180, 190);
    ASSERT_TRUE(before.ok && after.ok) << files.size() << " frames captured";

    // Stick 1's field has its centre at (84, 76), 6 pixels a position step. Full right is
    // X 10; a quarter up is a count of 299 against 24 / 574: Y -5.
    EXPECT_EQ(before.At(84 + 60, 76 - 30), Dot);
    EXPECT_EQ(before.At(84 - 20, 76 - 30), Black);
    EXPECT_EQ(before.At(26, 146), LampOff);   // button 1, beside its label
    EXPECT_EQ(before.At(140, 150), LampOn);   // button 2
    EXPECT_EQ(before.At(24 + 60, 169), Bar);  // X count 1124 of 2000: 69 pixels
    EXPECT_EQ(before.At(24 + 75, 169), Black);
    EXPECT_EQ(before.At(24 + 15, 179), Bar);  // Y count 299: 19 pixels
    EXPECT_EQ(before.At(24 + 25, 179), Black);
    // No stick 2: its field (left edge 175) is crossed out and has no bars.
    EXPECT_EQ(before.At(175 + 30, 16 + 30), Missing);
    EXPECT_EQ(before.At(175 + 10, 169), Black);
    // Stick 2 plugged in, centred but never calibrated: every count gives 10, the corner.
    EXPECT_EQ(after.At(175 + 30, 16 + 30), Black);
    EXPECT_EQ(after.At(235 + 60, 76 + 60), Dot);
    EXPECT_EQ(after.At(175 + 10, 169), Bar);
    // Labels: each stick named above its field; stick 1 calibrated ("CALIBRATED" starts at
    // column 44), stick 2 not ("NOT CALIBRATED" starts at 179).
    EXPECT_TRUE(LabelIn(before, 56, 4, 111, 11));
    EXPECT_TRUE(LabelIn(before, 207, 4, 262, 11));
    EXPECT_TRUE(LabelIn(before, 44, 189, 123, 196));
    EXPECT_FALSE(LabelIn(before, 24, 189, 43, 196));
    EXPECT_TRUE(LabelIn(before, 179, 189, 194, 196));
}

// A tap of Esc that lasts one frame ends the tester whichever frame it falls on, though one
// turn of its loop (both sticks read, then the retrace) takes longer than a frame.
TEST(JoystickExample, AOneFrameTapOfEscEndsItOnEveryFrame) {
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "joystick";
    if (!fs::exists(program)) GTEST_SKIP() << "examples not built";
    zentar_test::TempDir temp("zentar_joystick_tap");
    const fs::path dir = temp.path();
    ASSERT_FALSE(dir.empty());
    for (int frame = 200; frame < 206; ++frame) {
        std::string printed;
        const int status =
            RunExample(program, dir,
                       std::string(Calibration) + std::to_string(frame) + " tap esc\n", {},
                       &printed);
        EXPECT_EQ(status, 0) << "tap at frame " << frame << " (3: never seen)";
    }
}

}  // namespace
