// The scroll demo run as a program, headless, with scripted keys and captured frames. Each
// captured frame is compared pixel for pixel with a picture built here from the same data files:
// the tiled background with the sprite where the demo's rules put it in that frame.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "support/child_process.h"
#include "support/png_image.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string BinDir = ZENTAR_BIN_DIR;
const std::string Prompt = "\nPress 1 for VGA, 2 for SVGA\n";

struct RunResult {
    int status = -1;     // exit status, 128 + signal, or -1 when it did not end in time
    std::string output;  // standard output and standard error together
};

struct DemoRun {
    std::string directory = BinDir;
    std::string answer;       // bytes on standard input
    std::string script;       // ZENTAR_INPUT contents, none when empty
    std::string capture_dir;  // ZENTAR_CAPTURE, none when empty
    std::string capture_frames;
    std::string preload;
};

RunResult RunDemo(const DemoRun& run, const fs::path& scratch) {
    const fs::path script_path = scratch / "input.txt";
    if (!run.script.empty()) std::ofstream(script_path) << run.script;
    zentar_test::Command command;
    command.argv = {BinDir + "/scrolldemo"};
    command.cwd = run.directory;
    command.input = run.answer;
    command.stderr_to_stdout = true;
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast"};
    if (!run.script.empty()) command.env.push_back("ZENTAR_INPUT=" + script_path.string());
    if (!run.capture_dir.empty()) command.env.push_back("ZENTAR_CAPTURE=" + run.capture_dir);
    if (!run.capture_frames.empty())
        command.env.push_back("ZENTAR_CAPTURE_FRAMES=" + run.capture_frames);
    if (!run.preload.empty()) command.env.push_back("LD_PRELOAD=" + run.preload);
    const zentar_test::ChildResult r = zentar_test::Run(command);
    RunResult result;
    result.status = r.status;
    result.output = r.out + (r.timed_out ? "\n(killed: it ran past its time)" : "");
    return result;
}

// ---- what the demo should show ----------------------------------------------------------------

struct Config {
    int32_t width;
    int32_t height;
    int32_t view_width;
    int32_t view_height;
    int32_t bottom;  // lower turning line of y
};
constexpr Config VGA = {320, 800, 320, 200, 700};
constexpr Config SVGA = {640, 960, 640, 480, 580};

struct KeyEvent {
    uint64_t retrace;
    uint8_t scan_code;  // 1, 75 or 77
    bool down;
};

struct Position {
    int32_t x;
    int32_t y;
};

// The demo's frame loop, played from the script. A scripted event is applied as its retrace
// begins, inside the demo's WaitRetrace: the Esc test that closes the same frame sees it, the
// arrow tests see it in the next frame. first_wait is the retrace at which frame 1 waited.
struct Playback {
    std::vector<Position> frames;  // frames[f - 1] is the position drawn in frame f
};

Playback Play(const Config& config, const std::vector<KeyEvent>& events, uint64_t first_wait) {
    auto held = [&events](uint8_t code, uint64_t retrace) {
        bool down = false;
        for (const KeyEvent& e : events) {
            if (e.scan_code == code && e.retrace <= retrace) down = e.down;
        }
        return down;
    };
    Playback play;
    int32_t x = 160;
    int32_t y = 100;
    int32_t dy = 2;
    for (uint64_t frame = 1; frame <= 1000; frame++) {
        const uint64_t moves_see = first_wait + frame - 2;  // events up to the previous wait
        if (held(77, moves_see) && x < 280) x += 2;
        if (held(75, moves_see) && x > 40) x -= 2;
        y += dy;
        if (y > config.bottom) {
            y = config.bottom;
            dy = -2;
        } else if (y < 100) {
            y = 100;
            dy = 2;
        }
        play.frames.push_back({x, y});
        if (held(1, first_wait + frame - 1)) break;
    }
    return play;
}

// Pictures built in this process with the library from the demo's own data files.
class Reference {
public:
    bool Build(const Config& config) {
        config_ = config;
        pc::PowerOnReset();
        if (InitLibrary(config.width, config.height) != 0) return false;
        SetVGAMode();
        if (LoadPCXPalette((BinDir + "/backt.pcx").c_str(), 0) != 0) return false;
        if (LoadSPR((BinDir + "/32.spr").c_str(), 1) != 0) return false;
        for (int32_t y = 0; y < config.height; y += 200) {
            for (int32_t x = 0; x < config.width; x += 320) DrawSpriteOpaque(0, x, y);
        }
        background_.assign(LibraryState.VirtualScreen,
                           LibraryState.VirtualScreen +
                               size_t(config.width) * size_t(config.height));
        // The colours as the stand-in's monitor shows them: every index once on the display.
        for (int i = 0; i < 256; i++) LibraryState.DisplayMemory[i] = uint8_t(i);
        const pc::Picture shown = pc::CurrentPicture();
        if (shown.width < 256) return false;
        for (int i = 0; i < 256; i++) {
            const uint8_t* p = shown.rgb.data() + i * 3;
            colours_[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
        return true;
    }

    // First difference between the captured picture and the sprite at the position, or "".
    std::string Compare(const PngImage& image, Position at) {
        if (image.width != config_.view_width || image.height != config_.view_height) {
            return "size " + std::to_string(image.width) + "x" + std::to_string(image.height);
        }
        memcpy(LibraryState.VirtualScreen, background_.data(), background_.size());
        DrawSPRSprite(1, at.x - 32, at.y - 32);
        const int32_t top = at.y - 100;
        for (int32_t row = 0; row < config_.view_height; row++) {
            const uint8_t* line =
                LibraryState.VirtualScreen + size_t(top + row) * size_t(config_.width);
            for (int32_t col = 0; col < config_.view_width; col++) {
                if (image.At(col, row) != colours_[line[col]]) {
                    return "pixel (" + std::to_string(col) + ", " + std::to_string(row) + ")";
                }
            }
        }
        return "";
    }

private:
    Config config_{};
    std::vector<uint8_t> background_;
    uint32_t colours_[256] = {};
};

// Captured frames by retrace number.
std::map<uint64_t, fs::path> Captures(const fs::path& dir) {
    std::map<uint64_t, fs::path> frames;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        unsigned long long number = 0;
        if (sscanf(name.c_str(), "frame-%llu.png", &number) == 1) frames[number] = entry.path();
    }
    return frames;
}

std::string Script(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class ScrollDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_dir_.path().empty());
        fs::create_directories(scratch_ / "capture");
    }
    void TearDown() override {
        if (HasFailure()) scratch_dir_.Keep();
    }

    // Plays the run back against the captures: every captured frame of the loop shows what the
    // model draws in that frame, a frame is missing only where it repeats the one before, and
    // nothing follows the last frame's predecessor (the last frame is presented just before the
    // demo leaves graphics mode, so no retrace captures it). Returns the model's frames.
    // windows: the retrace ranges that were captured, all of them when empty.
    Playback CheckFrames(const Config& config, const std::vector<KeyEvent>& events,
                         const std::map<uint64_t, fs::path>& captures,
                         const std::vector<std::pair<uint64_t, uint64_t>>& windows = {}) {
        auto in_window = [&windows](uint64_t number) {
            if (windows.empty()) return true;
            for (const auto& [a, b] : windows) {
                if (number >= a && number <= b) return true;
            }
            return false;
        };
        Reference reference;
        EXPECT_TRUE(reference.Build(config)) << "reference pictures";

        // Frame 1 (sprite one step down from the start) identifies the retrace of its wait.
        uint64_t first_wait = 0;
        for (const auto& [number, path] : captures) {
            if (reference.Compare(ReadPng(path.string()), {160, 102}).empty()) {
                first_wait = number - 1;
                break;
            }
        }
        EXPECT_NE(first_wait, 0u) << "no captured frame shows the first step";
        const Playback play = Play(config, events, first_wait);
        const uint64_t frames = play.frames.size();

        for (uint64_t f = 1; f + 1 <= frames; f++) {
            const uint64_t number = first_wait + f;
            if (!in_window(number)) continue;
            const auto it = captures.find(number);
            const Position at = play.frames[f - 1];
            const bool repeat =
                f > 1 && at.x == play.frames[f - 2].x && at.y == play.frames[f - 2].y;
            if (it == captures.end()) {
                EXPECT_TRUE(repeat)
                    << "frame " << f << " (retrace " << number << ") was not captured";
                continue;
            }
            EXPECT_FALSE(repeat) << "frame " << f << " should repeat the one before";
            const std::string diff = reference.Compare(ReadPng(it->second.string()), at);
            EXPECT_EQ(diff, "") << "frame " << f << " at x " << at.x << ", y " << at.y;
        }
        EXPECT_EQ(captures.rbegin()->first, first_wait + frames - 1)
            << "the loop should end after frame " << frames;
        return play;
    }

    zentar_test::TempDir scratch_dir_{"scrolldemo_test"};
    const fs::path scratch_ = scratch_dir_.path();
};

TEST_F(ScrollDemoTest, VGASteeredWithArrowsUntilEsc) {
    // Grey arrows and the keypad's 4 and 6 share entries 75 and 77.
    const std::vector<KeyEvent> events = {
        {80, 77, true},   {120, 77, false},                    // right: 160 to 240
        {140, 75, true},  {150, 77, true},  {160, 75, false},  // left, both held, right to the edge
        {200, 75, true},  {210, 75, false}, {210, 77, false},  // both held at 280
        {220, 75, true},  {350, 77, true},                     // left to the edge, both held at 40
        {365, 75, false}, {365, 77, false}, {385, 1, true}};   // Esc after the lower turn
    DemoRun run;
    run.answer = "1";
    run.capture_dir = (scratch_ / "capture").string();
    run.script =
        Script({"80 down right", "120 up right", "140 down left", "150 down right", "160 up left",
                "200 down left", "210 up left", "210 up right", "220 down kp4", "350 down kp6",
                "365 up kp4", "365 up kp6", "385 down esc"});
    const RunResult result = RunDemo(run, scratch_);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.rfind(Prompt, 0), 0u) << result.output;

    const auto captures = Captures(scratch_ / "capture");
    ASSERT_FALSE(captures.empty());
    const Playback play = CheckFrames(VGA, events, captures);

    // The model reached the cases worth seeing, so the comparisons above covered them.
    ASSERT_GT(play.frames.size(), 302u);
    int32_t x_min = 1000, x_max = 0, at_278 = 0, at_40_both = 0;
    for (size_t f = 0; f < play.frames.size(); f++) {
        x_min = std::min(x_min, play.frames[f].x);
        x_max = std::max(x_max, play.frames[f].x);
        if (play.frames[f].x == 278) at_278++;
        if (play.frames[f].x == 40 && f > 0 && play.frames[f - 1].x == 40) at_40_both++;
    }
    EXPECT_EQ(x_min, 40);
    EXPECT_EQ(x_max, 280);
    EXPECT_GT(at_278, 5) << "both arrows held at the right edge stay at 278";
    EXPECT_GT(at_40_both, 5);
    EXPECT_EQ(play.frames[299].y, 700);  // the lower turning line, twice
    EXPECT_EQ(play.frames[300].y, 700);
    EXPECT_EQ(play.frames[301].y, 698);
    EXPECT_EQ(play.frames[60].x, 240) << "40 retraces of the right arrow, 40 steps";
}

TEST_F(ScrollDemoTest, SVGAEndsByItselfAfter1000Frames) {
    DemoRun run;
    run.answer = "2";
    run.capture_dir = (scratch_ / "capture").string();
    // The start, both turning lines, and the end (frames after 1000 would be captured too).
    const std::vector<std::pair<uint64_t, uint64_t>> windows = {{0, 66},
                                                                {295, 306},
                                                                {535, 550},
                                                                {1050, 1100}};
    for (const auto& [a, b] : windows) {
        if (!run.capture_frames.empty()) run.capture_frames += ",";
        run.capture_frames += std::to_string(a) + "-" + std::to_string(b);
    }
    const RunResult result = RunDemo(run, scratch_);
    ASSERT_EQ(result.status, 0) << result.output;

    const auto captures = Captures(scratch_ / "capture");
    ASSERT_FALSE(captures.empty());
    const Playback play = CheckFrames(SVGA, {}, captures, windows);
    EXPECT_EQ(play.frames.size(), 1000u);
    EXPECT_EQ(play.frames[239].y, 580);
    EXPECT_EQ(play.frames[240].y, 580);
    EXPECT_EQ(play.frames[480].y, 100);
    EXPECT_EQ(play.frames[481].y, 100);
    // Captured frames lay inside each window checked above, not only at the edges.
    int in_windows = 0;
    for (const auto& [number, path] : captures) in_windows += number >= 295 ? 1 : 0;
    EXPECT_GT(in_windows, 30);
}

TEST_F(ScrollDemoTest, AnyAnswerButOneChoosesSVGA) {
    for (const std::string answer : {"1", "x", "\r"}) {
        SCOPED_TRACE("answer " + answer);
        fs::remove_all(scratch_ / "capture");
        DemoRun run;
        run.answer = answer;
        run.capture_dir = (scratch_ / "capture").string();
        run.script = Script({"70 down esc"});
        const RunResult result = RunDemo(run, scratch_);
        ASSERT_EQ(result.status, 0) << result.output;
        const auto captures = Captures(scratch_ / "capture");
        ASSERT_FALSE(captures.empty());
        const PngImage last = ReadPng(captures.rbegin()->second.string());
        EXPECT_EQ(last.width, answer == "1" ? 320 : 640);
        EXPECT_EQ(last.height, answer == "1" ? 200 : 480);
    }
}

// Events at frame 0 happen before the first retrace: the answer typed there is the one the
// prompt reads, and the key held from frame 0 is down when the frame loop starts.
TEST_F(ScrollDemoTest, ScriptedEventsAtFrameZeroReachTheProgram) {
    DemoRun run;
    run.capture_dir = (scratch_ / "capture").string();
    run.script = Script({"0 type 1", "0 down esc"});
    const RunResult result = RunDemo(run, scratch_);
    ASSERT_EQ(result.status, 0) << result.output;
    const auto captures = Captures(scratch_ / "capture");
    ASSERT_FALSE(captures.empty());
    EXPECT_EQ(ReadPng(captures.rbegin()->second.string()).width, 320);  // VGA: "1" was read
    EXPECT_LT(captures.rbegin()->first, 200u);  // Esc held: it ends as soon as it looks
}

TEST_F(ScrollDemoTest, MissingDataEndsWithItsMessageAndTheFileItMisses) {
    struct Case {
        const char* keep;  // the one data file left in the directory
        const char* message;
        const char* missing;
    };
    for (const Case& c : {Case{"backt.pcx", "Error loading SPR", "32.spr"},
                          Case{"32.spr", "Error loading PCX", "backt.pcx"}}) {
        SCOPED_TRACE(c.message);
        const fs::path dir = scratch_ / c.keep;
        fs::create_directories(dir);
        fs::copy_file(fs::path(BinDir) / c.keep, dir / c.keep);
        DemoRun run;
        run.directory = dir.string();
        run.answer = "1";
        const RunResult result = RunDemo(run, scratch_);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output.rfind(Prompt, 0), 0u) << result.output;
        // Printed last: the message exactly as it stands, then the line that says why.
        const std::string tail = std::string(c.message) + "\n" + c.missing +
                                 " cannot be opened: it must be in the current directory.\n";
        ASSERT_GE(result.output.size(), tail.size()) << result.output;
        EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail) << result.output;
    }
}

struct SignalCase {
    const char* name;
    int signal;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ScrollDemoSignal : public ScrollDemoTest, public ::testing::WithParamInterface<SignalCase> {};

// At the prompt on a terminal the machine puts the terminal into raw mode; ended there by
// Ctrl+C or a kill, the program gives the terminal back as it found it and dies of the signal.
TEST_P(ScrollDemoSignal, AtThePromptGivesTheTerminalBack) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios before {};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON) << "a fresh terminal is line by line";

    zentar_test::Command command;
    command.argv = {BinDir + "/scrolldemo"};
    command.cwd = BinDir;
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast"};
    command.stdin_fd = slave;
    const pid_t pid = zentar_test::Start(command, slave, slave);
    ASSERT_GT(pid, 0);

    // The prompt is out and the terminal raw: the program waits for its key.
    std::string said;
    struct termios now {};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < until) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buffer[256];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) said.append(buffer, size_t(n));
        }
        waiting = tcgetattr(slave, &now) == 0 && !(now.c_lflag & ICANON) &&
                  said.find("Press 1 for VGA") != std::string::npos;
    }
    EXPECT_TRUE(waiting) << said;
    EXPECT_FALSE(now.c_lflag & (ICANON | ECHO)) << "the prompt reads raw keys";

    kill(pid, GetParam().signal);
    const int status = zentar_test::Wait(pid, 10);
    if (status < 0) zentar_test::Kill(pid);
    EXPECT_EQ(status, 128 + GetParam().signal) << "ended by the signal itself";
    struct termios after {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0) << "control characters";
    close(slave);
    close(master);
}

INSTANTIATE_TEST_SUITE_P(Signals, ScrollDemoSignal,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT},
                                           SignalCase{"Terminate", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollDemoTest, NoMemoryForTheGrabBufferEndsBeforeAnything) {
#if ZENTAR_UNDER_ASAN || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a preloaded allocator does not mix with the sanitizer runtime";
#endif
    const fs::path preload = SCROLL_REFUSE_GRAB_BUFFER;
    ASSERT_TRUE(fs::exists(preload)) << preload;
    DemoRun run;
    run.answer = "1";
    run.preload = preload.string();
    const RunResult result = RunDemo(run, scratch_);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "Not enough memory\n");
}

}  // namespace
