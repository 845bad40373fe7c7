// The mouse example run headless on scripted mouse events: the arrow where the script put the
// mouse, a mark per click, the lamps of the buttons held, and what it prints at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

uint32_t Shown(int r, int g, int b) {
    auto expand = [](int c) { return uint32_t(std::lround((c >> 2) * 255.0 / 63.0)); };
    return expand(r) << 16 | expand(g) << 8 | expand(b);
}
const uint32_t Ground = Shown(16, 24, 48), MarkColour = Shown(255, 200, 40),
               LampOn = Shown(255, 64, 48), LampOff = Shown(80, 32, 32), Edge = 0,
               Body = Shown(255, 255, 255);

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome RunMouse(const fs::path& dir, const std::string& script,
                 std::vector<std::string> settings = {}) {
    std::ofstream(dir / "input") << script;
    zentar_test::Command command;
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "mouse";
    command.argv = {program.string()};
    command.cwd = program.parent_path().string();
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast",
                   "ZENTAR_INPUT=" + (dir / "input").string(), "ZENTAR_FRAME_LIMIT=2000"};
    command.env.insert(command.env.end(), settings.begin(), settings.end());
    const zentar_test::ChildResult r = zentar_test::Run(command);
    return {r.status, r.out};
}

TEST(MouseExample, FollowsTheScriptedMouse) {
    zentar_test::TempDir dir;
    const fs::path frames = dir.path() / "frames";
    // Mode 13h: 40 mickeys across are 20 pixels, 20 down are 10 lines.
    Outcome run = RunMouse(dir.path(),
                           "70 mouse to 100 50\n80 mouse left click\n90 mouse by 40 20\n"
                           "95 mouse right down\n100 mouse left click\n110 tap esc\n",
                           {"ZENTAR_CAPTURE=" + frames.string(), "ZENTAR_CAPTURE_FRAMES=105"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Mouse at 120,60, buttons 2, 2 clicks\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("DOS date 1994-06-01, time 12:00:0"), std::string::npos) << run.out;
    // The loop's frames at the 70.086 Hz of mode 13h, measured with Milliseconds.
    unsigned long ms = 0;
    int loops = 0;
    size_t at = run.out.find("Ran ");
    ASSERT_NE(at, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at, "Ran %lu ms over %d frames", &ms, &loops), 2);
    EXPECT_GT(loops, 40);
    EXPECT_NEAR(double(ms), loops * 1000.0 / 70.086, 1.5);

    PngImage shot = ReadPng((frames / "frame-000105.png").string());
    ASSERT_TRUE(shot.ok);
    EXPECT_EQ(shot.At(120, 60), Edge);  // the arrow's tip on the position
    EXPECT_EQ(shot.At(121, 62), Body);
    EXPECT_EQ(shot.At(100, 50), MarkColour);  // the first click's mark
    EXPECT_EQ(shot.At(99, 49), MarkColour);
    EXPECT_EQ(shot.At(103, 53), Ground);
    EXPECT_EQ(shot.At(255, 188), LampOff);  // left up
    EXPECT_EQ(shot.At(277, 188), LampOn);   // right held
    EXPECT_EQ(shot.At(299, 188), LampOff);
}

TEST(MouseExample, SaysSoWithoutADriver) {
    zentar_test::TempDir dir;
    Outcome run = RunMouse(dir.path(), "", {"ZENTAR_MOUSE=none"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("No mouse driver is loaded.\n"), std::string::npos) << run.out;
}

}  // namespace
