// The README's hello, world, run as built: it shows its sprite and text, and Esc ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(HelloExample, DrawsItsSpriteAndEndsOnEsc) {
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "hello";
    ASSERT_TRUE(fs::exists(program)) << "hello is not built";
    const zentar_test::TempDir dir("zentar-hello");
    ASSERT_FALSE(dir.path().empty());
    std::ofstream(dir / "input") << "100 tap esc\n";
    zentar_test::Command command;
    command.argv = {program.string()};
    command.cwd = program.parent_path().string();
    command.env = {"ZENTAR_DISPLAY=headless",
                   "ZENTAR_CLOCK=fast",
                   "ZENTAR_INPUT=" + (dir / "input").string(),
                   "ZENTAR_CAPTURE=" + (dir / "frames").string(),
                   "ZENTAR_CAPTURE_FRAMES=90",
                   "ZENTAR_FRAME_LIMIT=1000"};
    const zentar_test::ChildResult run = zentar_test::Run(command);
    EXPECT_EQ(run.status, 0) << "3: Esc was never seen";
    const PngImage frame = ReadPng((dir / "frames" / "frame-000090.png").string());
    ASSERT_TRUE(frame.ok);
    // The red ball in the middle, over the blue starfield.
    const uint32_t centre = frame.At(150, 105);
    EXPECT_GT(centre >> 16 & 0xFF, 2 * (centre & 0xFF)) << std::hex << centre;
    const uint32_t corner = frame.At(10, 190);
    EXPECT_LE(corner >> 16 & 0xFF, corner & 0xFF) << std::hex << corner;
}

// Run away from its art, it says which file failed and why, and where to run it.
TEST(HelloExample, MissingArtSaysWhichFileAndWhy) {
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "hello";
    ASSERT_TRUE(fs::exists(program)) << "hello is not built";
    const zentar_test::TempDir dir("zentar-hello-empty");
    zentar_test::Command command;
    command.argv = {program.string()};
    command.cwd = dir.path().string();
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast", "ZENTAR_FRAME_LIMIT=100"};
    command.stderr_to_stdout = true;
    const zentar_test::ChildResult run = zentar_test::Run(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("hello: backt.pcx: cannot open the file (no such file, or not "
                           "readable)\nhello: run me beside backt.pcx, 32.spr and text.pcx"),
              std::string::npos)
        << run.out;
}

// A display that cannot be reached, and no XDG_RUNTIME_DIR (a login over ssh, say): the run falls
// back to headless with the kit's own line only, no complaint of a window system's library.
TEST(HelloExample, AnUnreachableDisplayFallsBackWithoutForeignComplaints) {
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "hello";
    ASSERT_TRUE(fs::exists(program)) << "hello is not built";
    zentar_test::Command command;
    command.argv = {program.string()};
    command.cwd = program.parent_path().string();
    command.drop.push_back("XDG_RUNTIME_DIR=");
    command.drop.push_back("WAYLAND_DISPLAY=");
    command.drop.push_back("SDL_VIDEODRIVER=");
    command.env = {"DISPLAY=:97", "ZENTAR_CLOCK=fast", "ZENTAR_FRAME_LIMIT=5"};
    const zentar_test::ChildResult run = zentar_test::Run(command);
    EXPECT_EQ(run.status, 3) << run.err;  // the frame limit
    EXPECT_EQ(run.err.find("XDG_RUNTIME_DIR"), std::string::npos) << run.err;
    size_t at = 0;
    while (at < run.err.size()) {
        const size_t end = run.err.find('\n', at);
        const std::string line = run.err.substr(at, end - at);
        EXPECT_EQ(line.rfind("zentar: ", 0), 0u) << line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
}

}  // namespace
