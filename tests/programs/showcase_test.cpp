// The showcase program run headless with capture: it ends cleanly and its frames show what it
// drew on both displays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Shown {
    std::vector<fs::path> frames;
    PngImage middle;  // half-way through: the animation, at full brightness
    PngImage last;
};

TEST(Showcase, RunsHeadlessAndItsFramesShowTheScene) {
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "showcase";
    if (!fs::exists(program)) GTEST_SKIP() << "examples not built";
    zentar_test::TempDir temp("zentar_showcase");
    const fs::path dir = temp.path();
    ASSERT_FALSE(dir.empty());

    zentar_test::Command command;
    command.argv = {program.string()};
    command.cwd = program.parent_path().string();
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast",
                   "ZENTAR_CAPTURE=" + dir.string()};
    const zentar_test::ChildResult run = zentar_test::Run(command);
    const std::string& printed = run.out;
    EXPECT_EQ(run.status, 0) << printed << run.err;
    EXPECT_NE(printed.find("Showcase finished."), std::string::npos) << printed;

    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.insert(entry.path());
    Shown vga, vesa;
    for (const fs::path& file : files) {
        const PngImage image = ReadPng(file.string());
        ASSERT_TRUE(image.ok) << file;
        (image.width == 640 ? vesa : vga).frames.push_back(file);
    }
    ASSERT_GT(vga.frames.size(), 200u);
    ASSERT_GT(vesa.frames.size(), 100u);
    for (Shown* shown : {&vga, &vesa}) {
        shown->middle = ReadPng(shown->frames[shown->frames.size() / 2].string());
        shown->last = ReadPng(shown->frames.back().string());
    }

    EXPECT_EQ(vga.middle.height, 200);
    EXPECT_EQ(vesa.middle.height, 480);
    for (const Shown* shown : {&vga, &vesa}) {
        std::set<uint32_t> colours;
        for (int y = 0; y < shown->middle.height; y++)
            for (int x = 0; x < shown->middle.width; x++) colours.insert(shown->middle.At(x, y));
        EXPECT_GE(colours.size(), 40u);
    }
    // The grabbed tile put along the bottom: a white frame round a red box with a green centre.
    for (const auto& [shown, y] : {std::pair{&vga, 164}, std::pair{&vesa, 444}}) {
        const PngImage& image = shown->middle;
        const uint32_t frame = image.At(8 + 5, y);  // the top edge, clear of the diagonals
        EXPECT_GE(frame >> 16, 0xF0u);
        EXPECT_EQ(frame >> 16, frame & 0xFF);
        EXPECT_GT(image.At(8 + 2, y + 4) >> 16, (image.At(8 + 2, y + 4) >> 8 & 0xFF) + 40);  // red
        const uint32_t centre = image.At(8 + 12, y + 12);
        EXPECT_GT(centre >> 8 & 0xFF, (centre >> 16) + 40);  // green
    }
    // Both parts end faded out: the last frame caught is the fade's last retrace, a level or
    // two above black.
    for (const Shown* shown : {&vga, &vesa}) {
        const PngImage& image = shown->last;
        for (int y = 0; y < image.height; y += 7)
            for (int x = 0; x < image.width; x += 7)
                for (int shift : {0, 8, 16})
                    ASSERT_LE(image.At(x, y) >> shift & 0xFF, 0x10u) << x << "," << y;
    }
}

}  // namespace
