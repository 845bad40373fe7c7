// The game template run as a program, headless, with scripted keys: where the ship ends up,
// that it stays on the screen, that the last frame shows the background with the ship there,
// and the message and status when its art is missing.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "support/child_process.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path GameDir = fs::path(ZENTAR_BUILD_DIR) / "examples" / "template";

struct RunResult {
    int status = -1;  // exit status, 128 + signal, -1 when it did not end in time
    std::string output;
};

// Runs the built game in `directory` with `script` as its scripted input.
RunResult RunGame(const fs::path& directory, const std::string& script, const fs::path& scratch,
                  const fs::path& capture = {}) {
    const fs::path script_path = scratch / "keys.txt";
    std::ofstream(script_path) << script;
    zentar_test::Command command;
    command.argv = {(GameDir / "game").string()};
    command.cwd = directory.string();
    command.stderr_to_stdout = true;
    // A game that never sees Esc is ended with status 3 instead of hanging the test.
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast",
                   "ZENTAR_INPUT=" + script_path.string(), "ZENTAR_FRAME_LIMIT=3000"};
    if (!capture.empty()) command.env.push_back("ZENTAR_CAPTURE=" + capture.string());
    const zentar_test::ChildResult r = zentar_test::Run(command);
    return {r.status, r.out + (r.timed_out ? "\n(killed: it ran past its time)" : "")};
}

class TemplateGame : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch_dir_.path().empty()); }
    void TearDown() override {
        if (HasFailure()) scratch_dir_.Keep();
    }
    zentar_test::TempDir scratch_dir_{"zentar-template"};
    const fs::path scratch_ = scratch_dir_.path();
};

struct SteerCase {
    const char* name;
    const char* script;  // the game loop starts after the library's 60 start-up retraces
    int x;
    int y;
};

// The ship is 24x24 and starts in the middle of the 320x200 screen at (148, 88); it moves
// 2 pixels a frame for each arrow held and stays inside the screen.
const SteerCase SteerCases[] = {
    {"EscAtOnce", "100 tap esc\n", 148, 88},
    {"RightThenDownThenBackALittle",
     "100 down right\n130 up right\n140 down down\n160 up down\n"
     "170 down left\n170 down up\n180 up left\n180 up up\n200 tap esc\n",
     188, 108},
    {"KeypadArrowsToo", "100 down kp6\n110 up kp6\n110 down kp2\n115 up kp2\n200 tap esc\n", 168,
     98},
    {"HeldIntoTheTopLeftCorner", "100 down left\n100 down up\n400 tap esc\n", 0, 0},
    {"HeldIntoTheBottomRightCorner", "100 down right\n100 down down\n400 tap esc\n", 296, 176},
};

void PrintTo(const SteerCase& c, std::ostream* os) { *os << c.name; }

class TemplateSteering : public TemplateGame, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(TemplateSteering, EndsWhereTheKeysTookTheShip) {
    const SteerCase& c = GetParam();
    const RunResult run = RunGame(GameDir, c.script, scratch_);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string expected =
        "Ship at " + std::to_string(c.x) + "," + std::to_string(c.y) + "\n";
    ASSERT_GE(run.output.size(), expected.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - expected.size()), expected) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Keys, TemplateSteering, ::testing::ValuesIn(SteerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last frame presented: the background with its own palette and the ship on top, built
// here with the library from the same files.
TEST_F(TemplateGame, LastFrameShowsTheShipOverTheBackground) {
    const fs::path capture = scratch_ / "capture";
    const RunResult run = RunGame(GameDir, SteerCases[1].script, scratch_, capture);
    ASSERT_EQ(run.status, 0) << run.output;

    std::vector<fs::path> frames;
    for (const auto& entry : fs::directory_iterator(capture)) frames.push_back(entry.path());
    ASSERT_FALSE(frames.empty());
    std::sort(frames.begin(), frames.end());
    const PngImage shown = ReadPng(frames.back().string());
    ASSERT_TRUE(shown.ok);
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 200);

    pc::PowerOnReset();
    ASSERT_EQ(InitLibrary(320, 200), 0);
    ASSERT_EQ(LoadPCXPalette((GameDir / "field.pcx").c_str(), 0), 0);
    ASSERT_EQ(LoadSPR((GameDir / "ship.spr").c_str(), 1), 0);
    DrawSpriteOpaque(0, 0, 0);
    DrawSPRSprite(1, SteerCases[1].x, SteerCases[1].y);

    int mismatches = 0;
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            const uint8_t* rgb =
                LibraryState.StoredPalette[LibraryState.VirtualScreen[y * 320 + x]];
            uint32_t expected = 0;
            // The DAC keeps 6 bits a component; the capture widens them back to 8.
            for (int c = 0; c < 3; c++) {
                expected = expected << 8 |
                           static_cast<uint32_t>(std::lround((rgb[c] >> 2) * 255.0 / 63.0));
            }
            if (shown.At(x, y) != expected && mismatches++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): shown " << std::hex
                              << shown.At(x, y) << ", expected " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    FreeAll();
}

TEST_F(TemplateGame, MissingArtEndsWithAMessage) {
    // An empty directory: no field.pcx.
    RunResult run = RunGame(scratch_, "100 tap esc\n", scratch_);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(
                  "Cannot load field.pcx: cannot open the file (no such file, or not readable)\n"),
              std::string::npos)
        << run.output;

    // The background but no sprite.
    fs::copy_file(GameDir / "field.pcx", scratch_ / "field.pcx");
    run = RunGame(scratch_, "100 tap esc\n", scratch_);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(
                  "Cannot load ship.spr: cannot open the file (no such file, or not readable)\n"),
              std::string::npos)
        << run.output;
}

// The art recipe of the template's README: an indexed PNG as a paint program saves it, made
// into PCX by ImageMagick, then into SPR by sprmake. The palette's order and every index must
// come through, colour 0 turning transparent: sprites share the background's palette by index.
bool WriteIndexedPng(const fs::path& path, int width, int height,
                     const std::vector<uint8_t>& pixels, const png_color palette[256]) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, pixels.data() + static_cast<size_t>(y) * width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

int RunTool(const std::vector<std::string>& argv) {
    zentar_test::Command command;
    command.argv = argv;
    command.timeout_seconds = 60;
    return zentar_test::Run(command).status;
}

TEST_F(TemplateGame, ArtRecipeKeepsPaletteAndIndices) {
    if (RunTool({"convert", "-version"}) != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";

    // An odd width, indices at both ends and in the run-count range (C0h and up), and a
    // palette in no sorted order with entries the picture never uses.
    constexpr int Width = 9;
    constexpr int Height = 5;
    std::vector<uint8_t> pixels(Width * Height);
    for (int i = 0; i < Width * Height; i++) pixels[i] = static_cast<uint8_t>((i * 29 + 3) % 256);
    pixels[0] = 0;
    pixels[1] = 0;
    pixels[Width * 2 + 4] = 0;
    pixels[Width * Height - 1] = 255;
    pixels[Width * 3 + 1] = 0xC0;
    pixels[Width * 3 + 2] = 0xC0;
    png_color palette[256];
    for (int i = 0; i < 256; i++) {
        palette[i] = {static_cast<png_byte>((i * 97 + 11) % 256),
                      static_cast<png_byte>((i * 53) % 256), static_cast<png_byte>(255 - i)};
    }
    const fs::path png = scratch_ / "art.png";
    const fs::path pcx = scratch_ / "art.pcx";
    const fs::path spr = scratch_ / "art.spr";
    ASSERT_TRUE(WriteIndexedPng(png, Width, Height, pixels, palette));
    ASSERT_EQ(RunTool({"convert", png.string(), pcx.string()}), 0);
    ASSERT_EQ(RunTool({ZENTAR_BIN_DIR "/sprmake", pcx.string(), spr.string()}), 0);

    pc::PowerOnReset();
    ASSERT_EQ(InitLibrary(320, 200), 0);
    ASSERT_EQ(LoadPCXPalette(pcx.c_str(), 0), 0);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(LibraryState.StoredPalette[i][0], palette[i].red) << "entry " << i;
        EXPECT_EQ(LibraryState.StoredPalette[i][1], palette[i].green) << "entry " << i;
        EXPECT_EQ(LibraryState.StoredPalette[i][2], palette[i].blue) << "entry " << i;
    }
    ASSERT_EQ(LibraryState.SpriteSize[0].Width, Width);
    ASSERT_EQ(LibraryState.SpriteSize[0].Height, Height);
    EXPECT_EQ(std::vector<uint8_t>(LibraryState.SpriteData[0],
                                   LibraryState.SpriteData[0] + Width * Height),
              pixels);

    // The SPR sprite over a screen of colour 7: colour 0 shows the screen.
    ASSERT_EQ(LoadSPR(spr.c_str(), 1), 0);
    ClearScreen(7);
    DrawSPRSprite(1, 10, 20);
    for (int y = 0; y < Height; y++) {
        for (int x = 0; x < Width; x++) {
            const uint8_t index = pixels[y * Width + x];
            EXPECT_EQ(GetPixel(10 + x, 20 + y), index == 0 ? 7 : index)
                << "(" << x << ", " << y << ")";
        }
    }
    FreeAll();
}

}  // namespace
