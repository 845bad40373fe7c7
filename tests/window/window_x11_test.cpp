// The window frontend in a real window: each test starts its own X server (Xvfb), runs a
// program with ZENTAR_DISPLAY=window, and looks at the window from outside: screenshots with
// xwd, keys with xdotool, closing as a window manager or another client would. Skipped where
// Xvfb, xdotool, xwd or convert are missing, or where the build has no window frontend.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/frontends/window_layout.h"
#include "support/child_process.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#ifndef WINDOW_PROBE
#define WINDOW_PROBE ""
#endif
#ifndef CLOSE_WINDOW
#define CLOSE_WINDOW ""
#endif
#ifndef TINY_WM
#define TINY_WM ""
#endif
#ifndef ZENTAR_WINDOW_BUILT
#define ZENTAR_WINDOW_BUILT 0
#endif

const std::string Probe = WINDOW_PROBE;
#ifndef MOUSE_PROBE
#define MOUSE_PROBE ""
#endif
const std::string MouseProbe = MOUSE_PROBE;
// How long a wait for what a test asked for may last: long enough for a machine busy with other
// builds. Every wait ends as soon as the thing happens, so a quiet machine stays fast.
constexpr double Patience = 60;
// The scroll demo ends by itself after 1000 frames; in the realtime clock a window runs, those
// take at least 1000 retraces at 70.086 Hz of wall time, however fast or slow the host is.
constexpr auto ScrollDemoOwnEnd = std::chrono::milliseconds(14268);
const std::string ScrollDemo = std::string(ZENTAR_BIN_DIR) + "/scrolldemo";

bool OnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

struct Spawn {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=VALUE added to a copy of ours without ZENTAR_*
    std::string cwd;
    int stdin_fd = -1;   // -1: /dev/null
    int stdout_fd = -1;  // -1: /dev/null
    int stderr_fd = 2;
};

// The display and SDL's settings of the caller stay out too: each program sees our server.
zentar_test::Command CommandOf(const Spawn& s) {
    zentar_test::Command command;
    command.argv = s.argv;
    command.env = s.env;
    command.drop = {"ZENTAR_", "DISPLAY=", "SDL_", "LD_PRELOAD="};
    command.cwd = s.cwd;
    command.stdin_fd = s.stdin_fd;
    return command;
}

pid_t Start(const Spawn& s) { return zentar_test::Start(CommandOf(s), s.stdout_fd, s.stderr_fd); }

// The exit status, 128 + signal for a signal, or -1 when it did not end in time.
int WaitFor(pid_t pid, double seconds) { return zentar_test::Wait(pid, seconds); }

// Whether the child has ended, without reaping it (its status is still there for WaitFor).
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name_end = text.rfind(')');
    return name_end == std::string::npos || text.size() < name_end + 3 || text[name_end + 2] == 'Z';
}

void Kill(pid_t pid) { zentar_test::Kill(pid); }

// Runs a command to its end; its standard output, and its status in *status.
std::string RunTool(const std::vector<std::string>& argv, const std::string& display,
                    int* status = nullptr, double seconds = Patience) {
    Spawn s;
    s.argv = argv;
    s.env = {"DISPLAY=" + display};
    zentar_test::Command command = CommandOf(s);
    command.timeout_seconds = seconds;
    const auto started = Clock::now();
    const zentar_test::ChildResult r = zentar_test::Run(command);
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    if (took > 2) {  // said, for a test that fails on a loaded machine
        std::string line;
        for (const std::string& word : argv) line += word + " ";
        std::fprintf(stderr, "%s: %.1f s, status %d%s\n", line.c_str(), took, r.status,
                     r.timed_out ? " (timed out)" : "");
    }
    if (status) *status = r.status;
    return r.out;
}

class RealWindow : public testing::Test {
protected:
    void SetUp() override {
        if (!ZENTAR_WINDOW_BUILT) GTEST_SKIP() << "this build has no window frontend";
        for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert"}) {
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_FALSE(Probe.empty());
        ASSERT_FALSE(dir_.empty());
        StartServer();
    }

    void TearDown() override {
        for (pid_t pid : programs_) Kill(pid);
        // Asked to stop, the server removes its lock file; killed, it would leave a stale one
        // that two servers starting at once could both take over.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            if (WaitFor(server_, 5) < 0) Kill(server_);
        }
        if (HasFailure()) {
            temp_.Keep();
            std::fprintf(stderr, "files kept in %s\n", dir_.c_str());
        }
    }

    // -noreset: by default the server starts afresh whenever its last client leaves, refusing
    // connections meanwhile, and xdotool comes and goes all the time.
    // A display number of our own, spread by process id so that tests running at once rarely
    // ask for the same one; a number in use makes Xvfb give up, and the next one is tried.
    // Xvfb writes the number to the pipe once it accepts clients.
    void StartServer() {
        for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
            int number = 200 + int((unsigned(getpid()) * 7u + unsigned(attempt) * 131u) % 3000u);
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            const std::string number_text = std::to_string(number);
            std::string name(1, ':');  // (":" + a temporary trips g++ 12's -Wrestrict at -O2)
            name += number_text;
            Spawn s;
            s.argv = {"Xvfb",    name,      "-displayfd",   std::to_string(fds[1]),
                      "-screen", "0",       "1280x1024x24", "-nolisten",
                      "tcp",     "-noreset"};
            s.stderr_fd = open((dir_ / "xvfb.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            pid_t pid = Start(s);
            close(fds[1]);
            close(s.stderr_fd);
            std::string said;
            struct pollfd p = {fds[0], POLLIN, 0};
            while (poll(&p, 1, int(Patience * 1000)) > 0) {
                char c = 0;
                if (read(fds[0], &c, 1) != 1 || c == '\n') break;
                said += c;
            }
            close(fds[0]);
            if (said == number_text) {
                server_ = pid;
                display_ = name;
            } else {
                Kill(pid);
            }
        }
        ASSERT_FALSE(display_.empty()) << ReadFile(dir_ / "xvfb.log");
    }

    // Starts a program in the window; its standard output goes to OUT.txt in the test's folder.
    pid_t StartInWindow(const std::string& program, std::vector<std::string> env,
                        const std::string& cwd, int stdin_fd = -1, const std::string& out = "out") {
        Spawn s;
        s.argv = {program};
        env.push_back("DISPLAY=" + display_);
        env.push_back("ZENTAR_DISPLAY=window");
        s.env = env;
        s.cwd = cwd;
        s.stdin_fd = stdin_fd;
        s.stdout_fd = open((dir_ / (out + ".txt")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        s.stderr_fd = open((dir_ / (out + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = Start(s);
        close(s.stdout_fd);
        close(s.stderr_fd);
        programs_.push_back(pid);
        return pid;
    }

    // The program's mapped window, once it has one. Ask once the program has said it is up (a
    // prompt, "ready"): while the frontend opens, the first window can be replaced by another
    // one for the renderer, and a loaded machine may find the first before it goes.
    std::string WindowOf(pid_t pid) {
        auto until = Clock::now() + std::chrono::duration<double>(Patience);
        while (Clock::now() < until) {
            std::string ids =
                RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)},
                        display_);
            std::string id = ids.substr(0, ids.find('\n'));
            if (!id.empty()) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        int status = 0;
        std::string all = RunTool({"xdotool", "search", "--name", ""}, display_, &status);
        std::fprintf(stderr, "no window for %d; status %d; windows: %s\n", int(pid), status,
                     all.c_str());
        std::string tree = RunTool({"xwininfo", "-root", "-tree"}, display_);
        std::fprintf(stderr, "%s\n", tree.c_str());
        return "";
    }

    bool WaitForText(const std::string& out, const std::string& text, double seconds = Patience) {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            if (ReadFile(dir_ / (out + ".txt")).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The probe, shown and with its keyboard handler in place; the window focused.
    std::string StartProbe(std::vector<std::string> env = {}, const std::string& cwd = "") {
        probe_ = StartInWindow(Probe, std::move(env), cwd.empty() ? dir_.string() : cwd);
        EXPECT_TRUE(WaitForText("out", "ready\n")) << ReadFile(dir_ / "out.err");
        std::string window = WindowOf(probe_);
        EXPECT_FALSE(window.empty()) << ReadFile(dir_ / "out.err");
        Focus(window);
        return window;
    }

    // Waits for a program started here; it is not killed at the end once it has ended.
    int Wait(pid_t pid, double seconds) {
        int status = WaitFor(pid, seconds);
        if (status >= 0)
            programs_.erase(std::remove(programs_.begin(), programs_.end(), pid), programs_.end());
        return status;
    }

    // The focus moved to the window, the request made again every few seconds: on a loaded
    // machine a request made while the window was still being mapped can go unanswered.
    void Focus(const std::string& window) {
        auto until = Clock::now() + std::chrono::duration<double>(Patience);
        int status = -1;
        while (status != 0 && Clock::now() < until) {
            RunTool({"xdotool", "windowfocus", "--sync", window}, display_, &status, 5);
        }
    }

    // Each key pressed and held until the program shows it has seen the press, then released,
    // and the next key sent once it has seen the release: `seen` says whether it has (the
    // probe prints every change of KeyDown, so by default: its output grew). Without such a
    // sign a key is held for 80 ms, as a person would. A program that looks at KeyDown once a
    // frame would miss a press and release that reached it between two looks, which a loaded
    // host does to keys held for a fixed time.
    void Keys(const std::vector<std::string>& keys, std::function<bool()> seen = {}) {
        for (const std::string& key : keys) {
            for (const char* action : {"keydown", "keyup"}) {
                const size_t before = ReadFile(dir_ / "out.txt").size();
                RunTool({"xdotool", action, key}, display_);
                auto until = Clock::now() + std::chrono::duration<double>(Patience);
                auto shown = [&] {
                    if (seen) return seen();
                    return ReadFile(dir_ / "out.txt").size() > before || Ended(probe_);
                };
                if (!seen && probe_ < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(80));
                    continue;
                }
                while (!shown() && Clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        }
    }

    PngImage Screenshot(const std::string& window) {
        fs::path png = dir_ / ("shot-" + std::to_string(shots_++) + ".png");
        std::string command = "xwd -silent -id " + window + " | convert xwd:- png:" + png.string();
        RunTool({"sh", "-c", command}, display_);
        return ReadPng(png.string());
    }

    // The test card as a headless run captures it: the last picture it showed, after the keys
    // of the script (which end with a).
    PngImage HeadlessProbePicture(const std::string& keys = "90 tap a\n") {
        const fs::path frames = dir_ / ("headless-" + std::to_string(headless_runs_++));
        WriteFile(dir_ / "keys.txt", keys);
        Spawn s;
        s.argv = {Probe};
        s.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CAPTURE=" + frames.string(),
                 "ZENTAR_INPUT=" + (dir_ / "keys.txt").string()};
        EXPECT_EQ(WaitFor(Start(s), Patience), 30);
        return ReadPng(LastFrame(frames).string());
    }

    static fs::path LastFrame(const fs::path& frames) {
        fs::path last;
        for (const auto& entry : fs::directory_iterator(frames)) {
            if (last.empty() || entry.path().filename() > last.filename()) last = entry.path();
        }
        return last;
    }

    zentar_test::TempDir temp_{"zentar-window"};
    const fs::path dir_ = temp_.path();
    std::string display_;
    pid_t server_ = -1;
    pid_t probe_ = -1;
    std::vector<pid_t> programs_;
    int shots_ = 0;
    int headless_runs_ = 0;
};

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

// Where the picture is in a screenshot: everything that is not black (the test card has a
// yellow frame on its outermost pixels).
Box PictureBox(const PngImage& shot) {
    Box b{shot.width, shot.height, -1, -1};
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.At(x, y) == 0) continue;
            b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
        }
    }
    return b;
}

// The screenshot's picture read back at the card's own size, sampling the middle of each
// card pixel: exact for whole factors.
PngImage SampleBack(const PngImage& shot, const Box& box, int width, int height) {
    PngImage out;
    out.width = width;
    out.height = height;
    out.ok = true;
    out.rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int sx = box.x0 + int((x + 0.5) * box.w() / width);
            int sy = box.y0 + int((y + 0.5) * box.h() / height);
            const uint8_t* p = shot.rgb.data() + (size_t(sy) * shot.width + sx) * 3;
            std::copy(p, p + 3, out.rgb.data() + (size_t(y) * width + x) * 3);
        }
    }
    return out;
}

int Differences(const PngImage& a, const PngImage& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) n += a.At(x, y) != b.At(x, y);
    }
    return n;
}

struct PictureCase {
    const char* name;
    const char* scaling;
    const char* aspect;
    int resize_w, resize_h;  // 0: as the window opened
    int want_w, want_h;      // the picture's rectangle
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class RealWindowPicture : public RealWindow, public testing::WithParamInterface<PictureCase> {};

TEST_P(RealWindowPicture, ShowsTheHeadlessCaptureScaled) {
    const PictureCase& c = GetParam();
    PngImage reference = HeadlessProbePicture();
    ASSERT_TRUE(reference.ok);
    ASSERT_EQ(reference.width, 320);

    std::string window = StartProbe(
        {std::string("ZENTAR_SCALING=") + c.scaling, std::string("ZENTAR_ASPECT=") + c.aspect});
    ASSERT_FALSE(window.empty());
    if (c.resize_w)
        RunTool({"xdotool", "windowmove", "--sync", window, "0", "0"}, display_);  // all on screen
    if (c.resize_w)
        RunTool({"xdotool", "windowsize", "--sync", window, std::to_string(c.resize_w),
                 std::to_string(c.resize_h)},
                display_);

    // The window opens at 3x 320x240 (or 320x200) on this 1280x1024 screen; after a resize it
    // redraws at the new size.
    PngImage shot;
    Box box;
    auto until = Clock::now() + std::chrono::duration<double>(Patience);
    do {
        shot = Screenshot(window);
        box = PictureBox(shot);
    } while ((box.w() != c.want_w || box.h() != c.want_h) && Clock::now() < until);
    ASSERT_TRUE(shot.ok);
    if (!c.resize_w) {
        EXPECT_EQ(shot.width, 960);
        EXPECT_EQ(shot.height, std::string(c.aspect) == "none" ? 600 : 720);
    }
    ASSERT_EQ(box.w(), c.want_w);
    ASSERT_EQ(box.h(), c.want_h);
    EXPECT_EQ(box.x0, (shot.width - c.want_w) / 2);
    EXPECT_EQ(box.y0, (shot.height - c.want_h) / 2);

    if (std::string(c.scaling) == "integer") {
        // Whole factors: every window pixel is its card pixel's colour.
        int fx = c.want_w / 320, fy = c.want_h / 200;
        int wrong = 0;
        for (int y = 0; y < box.h(); ++y) {
            for (int x = 0; x < box.w(); ++x) {
                wrong += shot.At(box.x0 + x, box.y0 + y) != reference.At(x / fx, y / fy);
            }
        }
        EXPECT_EQ(wrong, 0);
    } else {
        // Sharp: the middle of every card pixel shows its colour, and most window pixels are
        // unblended card colours (a plain smooth stretch would blend nearly all of the checks).
        EXPECT_LE(Differences(SampleBack(shot, box, 320, 200), reference), 320 * 200 / 100);
        int exact = 0;
        for (int y = 0; y < box.h(); ++y) {
            for (int x = 0; x < box.w(); ++x) {
                int rx = int((x + 0.5) * 320 / box.w()), ry = int((y + 0.5) * 200 / box.h());
                exact += shot.At(box.x0 + x, box.y0 + y) == reference.At(rx, ry);
            }
        }
        EXPECT_GE(double(exact) / (box.w() * box.h()), 0.6);
    }
    Keys({"a"});
    EXPECT_EQ(Wait(probe_, Patience), 30);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RealWindowPicture,
    testing::Values(PictureCase{"IntegerAt4by3", "integer", "4:3", 0, 0, 960,
                                600},  // 3x4 would not fit
                    PictureCase{"IntegerAt4by3Resized", "integer", "4:3", 960, 800, 960, 800},
                    PictureCase{"IntegerSquarePixels", "integer", "none", 0, 0, 960, 600},
                    PictureCase{"SharpAt4by3", "sharp", "4:3", 0, 0, 960, 720},
                    PictureCase{"SharpAt4by3Resized", "sharp", "4:3", 1000, 700, 933, 700},
                    PictureCase{"SharpSquarePixels", "sharp", "none", 0, 0, 960, 600}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// The window's picture as the processor's sharp scaling draws it (the window's way under
// Xvfb): `reference` scaled into the picture's rectangle for the window's size, black around.
// How many window pixels differ from that.
int WrongPixels(const PngImage& shot, const PngImage& reference, pc::window::Scaling scaling) {
    using namespace pc::window;
    if (!shot.ok) return -1;
    const Rect rect = PictureRect(reference.width, reference.height, scaling, Aspect::four_by_three,
                                  shot.width, shot.height);
    Factors whole;
    const Factors f = scaling == Scaling::integer &&
                              IntegerFactors(reference.width, reference.height,
                                             Aspect::four_by_three, shot.width, shot.height, &whole)
                          ? whole
                          : PrescaleFactors(reference.width, reference.height, rect, 0);
    std::vector<uint32_t> picture(size_t(reference.width) * reference.height);
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x)
            picture[size_t(y) * reference.width + x] = 0xFF000000u | reference.At(x, y);
    std::vector<uint32_t> scaled(size_t(rect.w) * rect.h);
    ScaleSharp(picture.data(), reference.width, reference.height, f, scaled.data(), rect.w, rect.w,
               rect.h);
    int wrong = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const bool inside =
                x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
            const uint32_t want =
                inside ? scaled[size_t(y - rect.y) * rect.w + size_t(x - rect.x)] & 0xFFFFFFu : 0;
            wrong += shot.At(x, y) != want;
        }
    }
    return wrong;
}

struct ChangeCase {
    const char* name;
    const char* scaling;
    int resize_w, resize_h;  // 0: as the window opened
    const char* renderer;    // SDL_RENDER_DRIVER, "" for the window's own choice (its surface)
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RealWindowChanges : public RealWindow, public testing::WithParamInterface<ChangeCase> {};

// Only what changed is drawn again: a picture that changes in a few rows, then one whose
// indices stay and whose DAC changes, each shows in full in the window, pixel for pixel, with
// the rows that did not change still right around them.
TEST_P(RealWindowChanges, ShowAFewRowsAndAPaletteChangeRight) {
    const ChangeCase& c = GetParam();
    const pc::window::Scaling scaling = std::string(c.scaling) == "integer"
                                            ? pc::window::Scaling::integer
                                            : pc::window::Scaling::sharp;
    const PngImage card = HeadlessProbePicture();
    const PngImage rows = HeadlessProbePicture("90 tap 1\n150 tap a\n");
    const PngImage palette = HeadlessProbePicture("90 tap 1\n150 tap 2\n210 tap a\n");
    ASSERT_TRUE(card.ok && rows.ok && palette.ok);
    ASSERT_GT(Differences(card, rows), 0);
    ASSERT_GT(Differences(rows, palette), 0);

    std::vector<std::string> env = {std::string("ZENTAR_SCALING=") + c.scaling};
    if (*c.renderer) env.push_back(std::string("SDL_RENDER_DRIVER=") + c.renderer);
    std::string window = StartProbe(env);
    ASSERT_FALSE(window.empty());
    if (c.resize_w) {
        RunTool({"xdotool", "windowmove", "--sync", window, "0", "0"}, display_);
        RunTool({"xdotool", "windowsize", "--sync", window, std::to_string(c.resize_w),
                 std::to_string(c.resize_h)},
                display_);
    }
    // Screenshots until the window shows `want` (a loaded host may take a while to draw).
    auto shows = [&](const PngImage& want) {
        int wrong = -1;
        auto until = Clock::now() + std::chrono::duration<double>(Patience);
        while (wrong != 0 && Clock::now() < until) {
            PngImage shot = Screenshot(window);
            const bool sized =
                !c.resize_w || (shot.width == c.resize_w && shot.height == c.resize_h);
            wrong = sized ? WrongPixels(shot, want, scaling) : -1;
        }
        return wrong;
    };
    EXPECT_EQ(shows(card), 0);
    Keys({"1"});
    ASSERT_TRUE(WaitForText("out", "rows changed\n"));
    EXPECT_EQ(shows(rows), 0);
    Keys({"2"});
    ASSERT_TRUE(WaitForText("out", "palette changed\n"));
    EXPECT_EQ(shows(palette), 0);
    Keys({"a"});
    EXPECT_EQ(Wait(probe_, Patience), 30);
}

INSTANTIATE_TEST_SUITE_P(Settings, RealWindowChanges,
                         testing::Values(ChangeCase{"Integer", "integer", 0, 0, ""},
                                         ChangeCase{"Sharp", "sharp", 0, 0, ""},
                                         ChangeCase{"SharpResized", "sharp", 1000, 700, ""},
                                         // A renderer named by the user: the picture is
                                         // scaled into a texture, the changed rows alone.
                                         ChangeCase{"SoftwareRenderer", "sharp", 0, 0, "software"},
                                         ChangeCase{"SoftwareGl", "sharp", 0, 0, "opengl"}),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                             return std::string(info.param.name);
                         });

struct KeyCase {
    const char* name;
    std::vector<std::string> keys;  // xdotool key names, sent one after another
    int status;                     // the probe's exit: the scan code of the key released
    std::vector<std::string> seen;
    std::vector<std::string> unseen;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class RealWindowKeys : public RealWindow, public testing::WithParamInterface<KeyCase> {};

TEST_P(RealWindowKeys, ReachKeyDown) {
    const KeyCase& c = GetParam();
    ASSERT_FALSE(StartProbe().empty());
    Keys(c.keys);
    EXPECT_EQ(Wait(probe_, Patience), c.status) << ReadFile(dir_ / "out.txt");
    std::string log = ReadFile(dir_ / "out.txt");
    for (const std::string& s : c.seen)
        EXPECT_NE(log.find(s + "\n"), std::string::npos) << s << " in\n" << log;
    for (const std::string& s : c.unseen)
        EXPECT_EQ(log.find(s + "\n"), std::string::npos) << s << " in\n" << log;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RealWindowKeys,
    testing::Values(
        KeyCase{"Letter", {"a"}, 30, {"down 30", "up 30"}, {}},
        KeyCase{"Escape", {"Escape"}, 1, {"down 1", "up 1"}, {}},
        // The grey arrow's E0h prefix leaves entry 96 alone; it shares keypad 6's entry.
        KeyCase{"GreyArrow", {"Right"}, 77, {"down 77", "up 77"}, {"down 96"}},
        KeyCase{"KeypadByPosition", {"KP_Left"}, 75, {"down 75"}, {}},
        KeyCase{"ShiftedLetter", {"shift+z"}, 44, {"down 42", "down 44", "up 42"}, {}},
        // Hotkeys: the modifier reaches the program, the key itself never does.
        KeyCase{"ScreenshotHotkey", {"ctrl+F5", "a"}, 30, {"down 29", "up 29"}, {"down 63"}},
        // (Without a window manager the fullscreen request can hold the machine up
        // longer than Alt is held, so only Enter's absence is asked for.)
        KeyCase{
            "FullscreenHotkey", {"alt+Return", "alt+Return", "a"}, 30, {"down 30"}, {"down 28"}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(RealWindow, CtrlF5WritesNewScreenshotsAndKeepsOldOnes) {
    PngImage reference = HeadlessProbePicture();
    ASSERT_TRUE(reference.ok);
    fs::path run = dir_ / "run";
    fs::create_directories(run / "capture");
    WriteFile(run / "capture" / "window_probe-0001.png", "an older file");

    ASSERT_FALSE(StartProbe({}, run.string()).empty());
    Keys({"ctrl+F5"});
    Keys({"ctrl+F5"});
    Keys({"a"});
    EXPECT_EQ(Wait(probe_, Patience), 30);

    EXPECT_EQ(ReadFile(run / "capture" / "window_probe-0001.png"), "an older file");
    for (const char* name : {"window_probe-0002.png", "window_probe-0003.png"}) {
        SCOPED_TRACE(name);
        PngImage shot = ReadPng((run / "capture" / name).string());
        ASSERT_TRUE(shot.ok);
        EXPECT_EQ(Differences(shot, reference), 0);  // the monitor's picture at the mode's size
    }
    EXPECT_FALSE(fs::exists(run / "capture" / "window_probe-0004.png"));
}

// The capture folder is made where the user started the program: the current directory, or
// ZENTAR_START_DIR when a launcher went elsewhere for the data. One line names the file.
TEST_F(RealWindow, CtrlF5SavesWhereTheUserStartedAndSaysSo) {
    struct Case {
        const char* name;
        bool start_dir;  // ZENTAR_START_DIR names another directory than the one it runs in
    };
    for (const Case& c : {Case{"CurrentDirectory", false}, Case{"StartDirectory", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path run = dir_ / c.name / "run", start = dir_ / c.name / "start";
        fs::create_directories(run);
        fs::create_directories(start);
        std::vector<std::string> env;
        if (c.start_dir) env.push_back("ZENTAR_START_DIR=" + start.string());
        ASSERT_FALSE(StartProbe(env, run.string()).empty());
        Keys({"ctrl+F5", "a"});
        EXPECT_EQ(Wait(probe_, Patience), 30);
        const fs::path shot = (c.start_dir ? start : run) / "capture" / "window_probe-0001.png";
        EXPECT_TRUE(ReadPng(shot.string()).ok);
        if (c.start_dir) {
            EXPECT_FALSE(fs::exists(run / "capture"));
        }
        const std::string said = ReadFile(dir_ / "out.err");
        EXPECT_NE(said.find("zentar: screenshot saved: " + shot.string() + "\n"), std::string::npos)
            << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

TEST_F(RealWindow, AltEnterTogglesFullscreen) {
    if (std::string(TINY_WM).empty()) GTEST_SKIP() << "no X11 headers for the window manager";
    Spawn wm;
    wm.argv = {TINY_WM};
    wm.env = {"DISPLAY=" + display_};
    wm.stdout_fd = open((dir_ / "wm.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    programs_.push_back(Start(wm));
    close(wm.stdout_fd);
    ASSERT_TRUE(WaitForText("wm", "ready\n"));

    std::string window = StartProbe();
    ASSERT_FALSE(window.empty());
    auto size = [&] { return RunTool({"xdotool", "getwindowgeometry", window}, display_); };
    auto wait_for = [&](const std::string& want) {
        auto until = Clock::now() + std::chrono::duration<double>(Patience);
        std::string got;
        while ((got = size()).find(want) == std::string::npos && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return got;
    };
    EXPECT_NE(wait_for("Geometry: 960x720").find("960x720"), std::string::npos);
    Keys({"alt+Return"});
    EXPECT_NE(wait_for("Geometry: 1280x1024").find("1280x1024"), std::string::npos);
    Box box;
    auto until = Clock::now() + std::chrono::duration<double>(Patience);
    while (box.w() != 1280 && Clock::now() < until) box = PictureBox(Screenshot(window));
    EXPECT_EQ(box.w(), 1280);  // the whole width of the screen, at 4:3
    EXPECT_EQ(box.h(), 960);
    EXPECT_EQ(box.y0, 32);
    Keys({"alt+Return"});
    EXPECT_NE(wait_for("Geometry: 960x720").find("960x720"), std::string::npos);
    Focus(window);
    Keys({"a"});
    EXPECT_EQ(Wait(probe_, Patience), 30);
}

TEST_F(RealWindow, LosingFocusReleasesHeldKeys) {
    std::string window = StartProbe();
    ASSERT_FALSE(window.empty());
    RunTool({"xdotool", "keydown", "a"}, display_);
    ASSERT_TRUE(WaitForText("out", "down 30\n"));
    std::string root = RunTool({"xdotool", "search", "--maxdepth", "0", "--name", ""}, display_);
    root = root.substr(0, root.find('\n'));
    ASSERT_FALSE(root.empty());
    Focus(root);
    EXPECT_EQ(Wait(probe_, Patience), 30) << ReadFile(dir_ / "out.txt");
    RunTool({"xdotool", "keyup", "a"}, display_);
}

// While the scroll demo's prompt waits for DOS's key input, vector 9 is the BIOS's: a key typed
// in the window goes through the keyboard controller and the BIOS handler into the BIOS buffer,
// and the answer picks the mode. Until then the window is black: the prompt is in the terminal.
TEST_F(RealWindow, KeysTypedInTheWindowAnswerTheDosPrompt) {
    fs::path frames = dir_ / "frames";
    pid_t pid = StartInWindow(ScrollDemo, {"ZENTAR_CAPTURE=" + frames.string()}, ZENTAR_BIN_DIR);
    ASSERT_TRUE(WaitForText("out", "Press 1 for VGA"));
    std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    Focus(window);
    Keys({"1"});
    auto until = Clock::now() + std::chrono::duration<double>(Patience);
    while (Clock::now() < until && (!fs::exists(frames) || fs::is_empty(frames))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(frames) && !fs::is_empty(frames)) << "the answer never arrived";
    PngImage first;
    while (Clock::now() < until && !first.ok)
        first = ReadPng(LastFrame(frames).string());  // may be half written
    EXPECT_EQ(first.width, 320) << "1 is the answer for VGA";
    EXPECT_EQ(first.height, 200);
    Keys({"Escape"}, [pid] { return Ended(pid); });
    EXPECT_EQ(Wait(pid, Patience), 0);
}

// One cell of the text screen in a screenshot of the window: how many of its dots are lit, and
// the brightest colour among them.
struct CellLook {
    int lit = 0;
    uint32_t brightest = 0;
};
CellLook LookAtCell(const PngImage& shot, const pc::window::Rect& picture, int column, int row) {
    // 9x16 dots a cell, 720x400 across the picture; the cell's inside, away from blurred edges.
    const double sx = picture.w / 720.0, sy = picture.h / 400.0;
    const int x0 = picture.x + int((column * 9 + 0.5) * sx),
              x1 = picture.x + int((column * 9 + 8) * sx);
    const int y0 = picture.y + int((row * 16 + 0.5) * sy),
              y1 = picture.y + int((row * 16 + 15.5) * sy);
    CellLook look;
    int best = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = shot.At(x, y);
            const int sum = int(c >> 16) + int((c >> 8) & 0xFF) + int(c & 0xFF);
            if (sum > 3 * 60) ++look.lit;
            if (sum > best) best = sum, look.brightest = c;
        }
    }
    return look;
}

// Text mode in the window, as a VGA monitor shows it: what the demo printed (its lines from
// the top, light grey on black) in 80x25 cells of a 720x400 picture across the 4:3 window, and
// the blinking cursor at the start of the line after the prompt. The terminal still gets the
// same text.
TEST_F(RealWindow, TextModeShowsWhatTheProgramPrinted) {
    pid_t pid = StartInWindow(ScrollDemo, {}, ZENTAR_BIN_DIR);
    ASSERT_TRUE(WaitForText("out", "Press 1 for VGA"));
    std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    // The text screen by lines, as a teletype lays out what was printed.
    std::vector<std::string> lines(1);
    for (char c : ReadFile(dir_ / "out.txt")) {
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    ASSERT_LE(lines.size(), 25u);
    const int cursor_row = int(lines.size()) - 1;
    // Screenshots until the window shows the text (it is drawn at the next frame after the
    // printing, whenever a busy host gets to it) with the cursor both on and off.
    bool shown = false, cursor_on = false, cursor_off = false;
    std::string wrong;  // the first cell that differs in the last screenshot
    auto until = Clock::now() + std::chrono::duration<double>(Patience);
    while (Clock::now() < until && !(cursor_on && cursor_off)) {
        PngImage shot = Screenshot(window);
        ASSERT_TRUE(shot.ok);
        const pc::window::Rect picture =
            pc::window::PictureRect(720, 400, pc::window::Scaling::sharp,
                                    pc::window::Aspect::four_by_three, shot.width, shot.height);
        EXPECT_NEAR(double(picture.w) / picture.h, 4.0 / 3.0, 0.01);
        wrong.clear();
        for (int row = 0; row < 25 && wrong.empty(); ++row) {
            for (int column = 0; column < 80 && wrong.empty(); ++column) {
                if (row == cursor_row && column == 0) continue;
                const std::string& line = row < int(lines.size()) ? lines[size_t(row)] : "";
                const char c = column < int(line.size()) ? line[size_t(column)] : ' ';
                const CellLook look = LookAtCell(shot, picture, column, row);
                const bool right =
                    c == ' ' ? look.lit == 0 : look.lit > 2 && look.brightest == 0xAAAAAAu;
                if (!right) {
                    // Light grey, the text colour 7, where there is a character.
                    wrong = "row " + std::to_string(row) + " column " + std::to_string(column) +
                            " '" + std::string(1, c) + "': " + std::to_string(look.lit) +
                            " dots lit, brightest " + std::to_string(look.brightest);
                }
            }
        }
        if (!wrong.empty()) continue;
        shown = true;
        const CellLook cursor = LookAtCell(shot, picture, 0, cursor_row);
        (cursor.lit > 0 ? cursor_on : cursor_off) = true;
    }
    EXPECT_TRUE(shown) << wrong;
    EXPECT_TRUE(cursor_on) << "the cursor is shown";
    EXPECT_TRUE(cursor_off) << "the cursor blinks";
    EXPECT_EQ(Wait(pid, 0), -1) << "still waiting for its answer";
}

TEST_F(RealWindow, ABadSettingEndsTheProgramNamingIt) {
    for (const char* setting : {"ZENTAR_SCALING=blurry", "ZENTAR_ASPECT=16:10"}) {
        SCOPED_TRACE(setting);
        pid_t pid = StartInWindow(Probe, {setting}, dir_.string());
        EXPECT_EQ(Wait(pid, Patience), 2);
        std::string name = std::string(setting).substr(0, std::string(setting).find('='));
        EXPECT_NE(ReadFile(dir_ / "out.err").find(name), std::string::npos)
            << ReadFile(dir_ / "out.err");
    }
}

// No X server answers: asked for by name the window is an error, not a window drawn nowhere.
TEST_F(RealWindow, AWindowWithoutADisplayIsAnError) {
    Spawn s;
    s.argv = {Probe};
    s.env = {"DISPLAY=:59999", "ZENTAR_DISPLAY=window"};
    s.stderr_fd = open((dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = Start(s);
    close(s.stderr_fd);
    EXPECT_EQ(WaitFor(pid, Patience), 2);
    EXPECT_NE(ReadFile(dir_ / "err.txt").find("ZENTAR_DISPLAY"), std::string::npos)
        << ReadFile(dir_ / "err.txt");
}

struct CloseCase {
    const char* name;
    bool window_manager;  // WM_DELETE_WINDOW as a window manager sends it; else destroyed outright
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class RealWindowClose : public RealWindow, public testing::WithParamInterface<CloseCase> {};

// The scroll demo on a terminal: its prompt puts the terminal into raw mode, the answer comes
// from the terminal, and closing the window ends it with status 0 and the terminal restored.
TEST_P(RealWindowClose, EndsTheProgramWithStatus0AndGivesTheTerminalBack) {
    if (GetParam().window_manager && std::string(CLOSE_WINDOW).empty())
        GTEST_SKIP() << "no X11 headers";
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);

    Spawn s;
    s.argv = {ScrollDemo};
    s.env = {"DISPLAY=" + display_, "ZENTAR_DISPLAY=window"};
    s.cwd = ZENTAR_BIN_DIR;
    s.stdin_fd = slave;
    s.stdout_fd = slave;
    pid_t pid = Start(s);
    programs_.push_back(pid);

    // The prompt is out once the terminal is raw: then the window, and the answer.
    std::string said;
    auto until = Clock::now() + std::chrono::duration<double>(Patience);
    struct termios now;
    while (Clock::now() < until) {
        char buffer[256];
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) said.append(buffer, size_t(n));
        }
        tcgetattr(slave, &now);
        if (said.find("Press 1 for VGA") != std::string::npos && !(now.c_lflag & ICANON)) break;
    }
    ASSERT_NE(said.find("Press 1 for VGA"), std::string::npos);
    ASSERT_FALSE(now.c_lflag & (ICANON | ECHO)) << "the prompt reads raw keys";
    std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(write(master, "1", 1), 1);
    const auto answered = Clock::now();

    // Running in mode 13h: the window shows the demo.
    until = Clock::now() + std::chrono::duration<double>(Patience);
    Box box;
    while (Clock::now() < until && box.w() <= 0) box = PictureBox(Screenshot(window));
    ASSERT_GT(box.w(), 0);

    if (GetParam().window_manager) {
        RunTool({CLOSE_WINDOW, window}, display_);
    } else {
        RunTool({"xdotool", "windowclose", window}, display_);
    }
    auto closed_at = Clock::now();
    EXPECT_EQ(Wait(pid, Patience), 0);
    auto took = Clock::now() - closed_at;
    std::printf("ended %.0f ms after the close\n",
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_LT(Clock::now() - answered, ScrollDemoOwnEnd) << "the close ended it, not its frames";
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
    close(master);
    close(slave);
}

INSTANTIATE_TEST_SUITE_P(Ways, RealWindowClose,
                         testing::Values(CloseCase{"WindowManager", true},
                                         CloseCase{"DestroyedByAnotherClient", false}),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.name);
                         });

// The scroll demo moves every frame: stopped at any moment, the window shows one of the frames
// a headless run of it captures, pixel for pixel; Esc then ends it long before its 1000 frames.
TEST_F(RealWindow, ScrollDemoShowsTheFramesAHeadlessRunCaptures) {
    fs::path frames = dir_ / "headless";
    WriteFile(dir_ / "answer.txt", "1");
    {
        Spawn s;
        s.argv = {ScrollDemo};
        s.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CAPTURE=" + frames.string()};
        s.cwd = ZENTAR_BIN_DIR;
        s.stdin_fd = open((dir_ / "answer.txt").c_str(), O_RDONLY);
        ASSERT_EQ(WaitFor(Start(s), Patience), 0);
        close(s.stdin_fd);
    }
    std::vector<PngImage> captured;
    for (const auto& entry : fs::directory_iterator(frames))
        captured.push_back(ReadPng(entry.path().string()));
    ASSERT_GT(captured.size(), 100u);

    int answer = open((dir_ / "answer.txt").c_str(), O_RDONLY);
    const auto started = Clock::now();
    pid_t pid = StartInWindow(ScrollDemo, {"ZENTAR_SCALING=integer"}, ZENTAR_BIN_DIR, answer);
    close(answer);
    ASSERT_TRUE(WaitForText("out", "Press 1 for VGA"));
    std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    Focus(window);
    // The captured frame the window's picture is, or -1 (then *fewest: in how few pixels it
    // differs from the closest one).
    auto which = [&](const PngImage& shot, int* fewest) {
        Box box{0, 60, 959, 659};  // 3x3 in the 960x720 window
        PngImage seen = SampleBack(shot, box, 320, 200);
        for (size_t i = 0; i < captured.size(); ++i) {
            if (seen.rgb == captured[i].rgb) return int(i);
        }
        if (fewest) {
            *fewest = 320 * 200;
            for (const PngImage& frame : captured)
                *fewest = std::min(*fewest, std::max(0, Differences(seen, frame)));
        }
        return -1;
    };
    // Until its frames run, the window may show what the demo had drawn so far of its setup
    // when a retrace came, and a loaded host makes that take a while: wait until the window has
    // shown two of its frames.
    auto until = Clock::now() + std::chrono::duration<double>(Patience);
    int first = -1, second = -1;
    while (second < 0 && Clock::now() < until) {
        PngImage shot = Screenshot(window);
        const int frame = shot.ok && shot.width == 960 ? which(shot, nullptr) : -1;
        if (first < 0) first = frame;
        else if (frame >= 0 && frame != first) second = frame;
    }
    ASSERT_GE(second, 0) << "the window never showed the demo's frames moving on";

    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGSTOP);
        PngImage shot = Screenshot(window);
        kill(pid, SIGCONT);
        ASSERT_TRUE(shot.ok);
        ASSERT_EQ(shot.width, 960);
        int fewest = 0;
        EXPECT_GE(which(shot, &fewest), 0) << "differs from every frame in " << fewest << " pixels";
    }

    Keys({"Escape"}, [pid] { return Ended(pid); });
    EXPECT_EQ(Wait(pid, Patience), 0);
    EXPECT_LT(Clock::now() - started, ScrollDemoOwnEnd) << "Esc ended it, not its frames";
}

// The mouse: a click takes the pointer for the program (the title says so, and how to give it
// back), host motion moves the driver's pointer and the buttons reach ReadMouse and MouseClicks;
// Ctrl+F10 and losing the focus give the pointer back.
class RealWindowMouse : public RealWindow {
protected:
    std::string Title(const std::string& window) {
        std::string name = RunTool({"xdotool", "getwindowname", window}, display_);
        return name.substr(0, name.find('\n'));
    }
    bool TitleSays(const std::string& window, const std::string& text) {
        auto until = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < until) {
            if (Title(window).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The last "mouse X Y B" line the probe printed.
    std::string LastMouse() {
        std::string log = ReadFile(dir_ / "out.txt");
        size_t at = log.rfind("mouse ");
        return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
    }
    bool MouseIs(const std::string& line) {
        auto until = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < until) {
            if (LastMouse() == line) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

TEST_F(RealWindowMouse, TakenOnAClickMovedAndGivenBack) {
    ASSERT_FALSE(MouseProbe.empty());
    pid_t pid = StartInWindow(MouseProbe, {}, dir_.string());
    std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForText("out", "ready\n")) << ReadFile(dir_ / "out.err");
    Focus(window);
    EXPECT_TRUE(TitleSays(window, "click to use the mouse")) << Title(window);
    ASSERT_TRUE(MouseIs("mouse 160 100 0")) << LastMouse();

    // Before the click the host's pointer is the host's: moving it changes nothing.
    RunTool({"xdotool", "mousemove", "--window", window, "50", "50"}, display_);
    RunTool({"xdotool", "mousemove_relative", "--", "30", "30"}, display_);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(LastMouse(), "mouse 160 100 0");

    RunTool({"xdotool", "click", "1"}, display_);  // takes the mouse; the click is not passed on
    ASSERT_TRUE(TitleSays(window, "mouse captured, Ctrl+F10 releases it")) << Title(window);
    // 40 mickeys right: 40 of the driver's 640 across, 20 pixels of mode 13h; 40 down: 20 lines.
    RunTool({"xdotool", "mousemove_relative", "--", "40", "40"}, display_);
    EXPECT_TRUE(MouseIs("mouse 180 120 0")) << ReadFile(dir_ / "out.txt");
    RunTool({"xdotool", "mousedown", "1"}, display_);
    EXPECT_TRUE(MouseIs("mouse 180 120 1")) << LastMouse();
    RunTool({"xdotool", "mousedown", "3"}, display_);
    EXPECT_TRUE(MouseIs("mouse 180 120 3")) << LastMouse();
    RunTool({"xdotool", "mouseup", "3", "mouseup", "1"}, display_);
    EXPECT_TRUE(MouseIs("mouse 180 120 0")) << LastMouse();
    EXPECT_TRUE(WaitForText("out", "clicks 1\n", 2));
    EXPECT_EQ(ReadFile(dir_ / "out.txt").find("clicks 2"), std::string::npos);

    Keys({"ctrl+F10"});
    EXPECT_TRUE(TitleSays(window, "click to use the mouse")) << Title(window);
    RunTool({"xdotool", "mousemove_relative", "--", "-40", "0"}, display_);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(LastMouse(), "mouse 180 120 0");  // given back: the host's own again

    RunTool({"xdotool", "mousemove", "--window", window, "100", "100", "click", "1"}, display_);
    ASSERT_TRUE(TitleSays(window, "mouse captured")) << Title(window);
    RunTool({"xdotool", "mousedown", "1"}, display_);
    EXPECT_TRUE(MouseIs("mouse 180 120 1")) << LastMouse();
    std::string root = RunTool({"xdotool", "search", "--maxdepth", "0", "--name", ""}, display_);
    Focus(root.substr(0, root.find('\n')));
    EXPECT_TRUE(TitleSays(window, "click to use the mouse")) << Title(window);
    EXPECT_TRUE(MouseIs("mouse 180 120 0")) << LastMouse();  // its button let go with it
    RunTool({"xdotool", "mouseup", "1"}, display_);

    Focus(window);
    Keys({"Escape"});
    EXPECT_EQ(Wait(pid, 10), 0) << ReadFile(dir_ / "out.txt");
}

TEST_F(RealWindowMouse, NoMouseLeavesThePointerAlone) {
    ASSERT_FALSE(MouseProbe.empty());
    pid_t pid = StartInWindow(MouseProbe, {"ZENTAR_MOUSE=none"}, dir_.string());
    std::string window = WindowOf(pid);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForText("out", "ready\n"));
    EXPECT_EQ(Wait(pid, 10), 1);  // InstallMouse: no driver
    EXPECT_EQ(ReadFile(dir_ / "out.txt").find("mouse "), std::string::npos);
}

}  // namespace
