// The README's hello, world, run as built: it shows its sprite and text, and Esc ends it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/png_image.h"

namespace {

namespace fs = std::filesystem;

TEST(HelloExample, DrawsItsSpriteAndEndsOnEsc) {
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "hello";
    ASSERT_TRUE(fs::exists(program)) << "hello is not built";
    const fs::path dir = fs::temp_directory_path() / ("zentar_hello_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "input") << "100 tap esc\n";
    const std::string command = "cd '" + program.parent_path().string() +
                                "' && ZENTAR_DISPLAY=headless ZENTAR_CLOCK=fast ZENTAR_INPUT='" +
                                (dir / "input").string() + "' ZENTAR_CAPTURE='" +
                                (dir / "frames").string() +
                                "' ZENTAR_CAPTURE_FRAMES=90 ZENTAR_FRAME_LIMIT=1000 ./hello "
                                "</dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: Esc was never seen";
    const PngImage frame = ReadPng((dir / "frames" / "frame-000090.png").string());
    fs::remove_all(dir);
    ASSERT_TRUE(frame.ok);
    // The red ball in the middle, over the blue starfield.
    const uint32_t centre = frame.At(150, 105);
    EXPECT_GT(centre >> 16 & 0xFF, 2 * (centre & 0xFF)) << std::hex << centre;
    const uint32_t corner = frame.At(10, 190);
    EXPECT_LE(corner >> 16 & 0xFF, corner & 0xFF) << std::hex << corner;
}

}  // namespace
