// The game template run as a program, headless, with scripted keys: where the ship ends up,
// that it stays on the screen, that the last frame shows the background with the ship there,
// and the message and status when its art is missing.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
// After Esc the game asks for a name; a second Esc leaves it out.
const SteerCase SteerCases[] = {
    {"EscAtOnce", "100 tap esc\n130 tap esc\n", 148, 88},
    {"RightThenDownThenBackALittle",
     "100 down right\n130 up right\n140 down down\n160 up down\n"
     "170 down left\n170 down up\n180 up left\n180 up up\n200 tap esc\n230 tap esc\n",
     188, 108},
    {"KeypadArrowsToo",
     "100 down kp6\n110 up kp6\n110 down kp2\n115 up kp2\n200 tap esc\n230 tap esc\n", 168, 98},
    {"HeldIntoTheTopLeftCorner", "100 down left\n100 down up\n400 tap esc\n430 tap esc\n", 0, 0},
    {"HeldIntoTheBottomRightCorner", "100 down right\n100 down down\n400 tap esc\n430 tap esc\n",
     296, 176},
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

// The name typed after Esc, with Shift, a slip taken back with Backspace and keys that type
// nothing, goes into the log; Enter ends it.
TEST_F(TemplateGame, AsksForThePilotsName) {
    const RunResult run = RunGame(GameDir,
                                  "100 tap esc\n120 type Acx\n130 tap backspace\n132 tap left\n"
                                  "134 tap f1\n140 type e Bo\\n\n",
                                  scratch_);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Your name for the log: "), std::string::npos) << run.output;
    const std::string expected = "Pilot: Ace Bo\nShip at 148,88\n";
    ASSERT_GE(run.output.size(), expected.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - expected.size()), expected) << run.output;
}

// The last frame presented: the background with its own palette and the ship on top, built
// here with the library from the same files.
TEST_F(TemplateGame, LastFrameShowsTheShipOverTheBackground) {
    const fs::path capture = scratch_ / "capture";
    const RunResult run = RunGame(GameDir, SteerCases[1].script, scratch_, capture);
    ASSERT_EQ(run.status, 0) << run.output;

    std::vector<fs::path> frames;
    for (const auto& entry : fs::directory_iterator(capture)) {
        if (entry.path().extension() == ".png") frames.push_back(entry.path());  // not sound.wav
    }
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

// The samples of a capture's sound.wav (left, right), after its 44-byte header.
std::vector<int16_t> ReadCapturedSound(const fs::path& capture) {
    std::ifstream in(capture / "sound.wav", std::ios::binary);
    const std::vector<char> wav((std::istreambuf_iterator<char>(in)), {});
    if (wav.size() <= 44) return {};
    std::vector<int16_t> s((wav.size() - 44) / 2);
    std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    return s;
}

// Loudest level of left and right in the span of game frames [from, to) (44100 / 70.086 frames
// of sound each).
int Loudest(const std::vector<int16_t>& s, int from, int to) {
    int peak = 0;
    for (size_t i = size_t(from * 44100 / 70.086) * 2;
         i < size_t(to * 44100 / 70.086) * 2 && i < s.size(); ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

// The game's sounds on its events, judged on top of its music: the same run with the music alone
// (no effect files) gives the music's samples, which the music's timing (the mixer's sample
// count, not the program's) makes the same in both runs; what the full run adds to them is the
// effects: nothing until the ship first moves (the engine starts with it), the engine's loop
// while it moves, the zap on Space. Without its sound files and its music it plays the same game,
// silent.
TEST_F(TemplateGame, SoundsFollowItsEvents) {
    // The second Esc leaves the name out at the prompt after the game.
    const char* script = "100 down right\n130 up right\n200 tap space\n260 tap esc\n300 tap esc\n";
    const fs::path capture = scratch_ / "sound";
    const RunResult run = RunGame(GameDir, script, scratch_, capture);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<int16_t> all = ReadCapturedSound(capture);
    ASSERT_FALSE(all.empty());

    const fs::path music_dir = scratch_ / "music";
    fs::create_directory(music_dir);
    for (const char* name : {"field.pcx", "ship.spr", "theme.mod"})
        fs::copy_file(GameDir / name, music_dir / name);
    const fs::path music_capture = scratch_ / "music-sound";
    const RunResult music_run = RunGame(music_dir, script, scratch_, music_capture);
    ASSERT_EQ(music_run.status, 0) << music_run.output;
    const std::vector<int16_t> music = ReadCapturedSound(music_capture);
    EXPECT_GT(Loudest(music, 0, 100), 2000);  // the music plays before the ship moves
    EXPECT_GT(Loudest(music, 140, 200), 2000);

    std::vector<int16_t> effects(std::min(all.size(), music.size()));
    for (size_t i = 0; i < effects.size(); ++i) {
        const int d = int(all[i]) - int(music[i]);
        effects[i] = int16_t(std::clamp(d, -32768, 32767));
    }
    EXPECT_EQ(Loudest(effects, 0, 100), 0);       // before the ship moves
    EXPECT_GT(Loudest(effects, 105, 130), 2000);  // the engine
    EXPECT_LT(Loudest(effects, 140, 200), 64);    // stopped: faded out
    EXPECT_GT(Loudest(effects, 202, 215), 2000);  // the zap

    // Without the sound files and the music: the same run, no sound.
    for (const char* name : {"field.pcx", "ship.spr"})
        fs::copy_file(GameDir / name, scratch_ / name);
    const fs::path quiet = scratch_ / "quiet";
    const RunResult silent = RunGame(scratch_, script, scratch_, quiet);
    ASSERT_EQ(silent.status, 0) << silent.output;
    for (const RunResult* r : {&silent, &music_run}) {
        EXPECT_EQ(r->output.substr(r->output.rfind("Ship at")),
                  run.output.substr(run.output.rfind("Ship at")));
    }
    std::ifstream q(quiet / "sound.wav", std::ios::binary);
    const std::vector<char> quiet_wav((std::istreambuf_iterator<char>(q)), {});
    for (size_t i = 44; i < quiet_wav.size(); ++i) ASSERT_EQ(quiet_wav[i], 0) << "byte " << i;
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
