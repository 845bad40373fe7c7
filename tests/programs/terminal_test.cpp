// The programs in a plain terminal and without one: keys typed in a terminal (a pseudo-terminal
// here) reach a program's own keyboard handler, the terminal is given back on every way out,
// and a headless run where no key can ever come says once what to set.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path GameDir = fs::path(ZENTAR_BUILD_DIR) / "examples" / "template";
const fs::path BinDir = ZENTAR_BIN_DIR;
const std::string Hint = "set ZENTAR_INPUT=FILE to script its keys, or ZENTAR_FRAME_LIMIT=N";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A pseudo-terminal: the program gets the slave side as its standard input, output and error.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave_ >= 0) tcgetattr(slave_, &before_);
    }
    ~Pty() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    bool ok() const { return slave_ >= 0; }
    int slave() const { return slave_; }
    void Type(const std::string& bytes) {
        EXPECT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What the program wrote so far (read from the master side, waiting at most ms).
    const std::string& Said(int ms) {
        struct pollfd p = {master_, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            char buffer[512];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            said_.append(buffer, size_t(n));
            ms = 0;
        }
        return said_;
    }
    bool Raw() const {
        struct termios now {};
        return tcgetattr(slave_, &now) == 0 && !(now.c_lflag & (ICANON | ECHO));
    }
    // The terminal as it was before the program ran.
    void ExpectGivenBack() const {
        struct termios after {};
        ASSERT_EQ(tcgetattr(slave_, &after), 0);
        EXPECT_EQ(after.c_iflag, before_.c_iflag);
        EXPECT_EQ(after.c_oflag, before_.c_oflag);
        EXPECT_EQ(after.c_lflag, before_.c_lflag);
        EXPECT_EQ(std::memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc), 0);
    }

private:
    int master_ = -1;
    int slave_ = -1;
    struct termios before_ {};
    std::string said_;
};

pid_t StartOnTerminal(Pty& pty, const fs::path& program, const fs::path& cwd) {
    zentar_test::Command command;
    command.argv = {program.string()};
    command.cwd = cwd.string();
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast"};
    command.stdin_fd = pty.slave();
    return zentar_test::Start(command, pty.slave(), pty.slave());
}

// Waits until the program made the terminal raw (it is reading keys), up to a minute.
bool WaitUntilRaw(Pty& pty) {
    for (int i = 0; i < 6000 && !pty.Raw(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pty.Raw();
}

// Types Esc every 50 ms until the program ends (it may not have its handler in place for the
// first one), for up to a minute; its exit status, or -1.
int TypeEscUntilItEnds(Pty& pty, pid_t pid) {
    for (int i = 0; i < 1200; ++i) {
        pty.Type("\x1b");
        int status = zentar_test::Wait(pid, 0.05);
        if (status >= 0) return status;
    }
    zentar_test::Kill(pid);
    return -1;
}

// The template game reads keys through its own vector 9 handler: Esc typed in a plain terminal
// ends it, and the terminal is as it was.
TEST(TerminalKeys, EscTypedInTheTerminalEndsTheGame) {
    if (!fs::exists(GameDir / "game")) GTEST_SKIP() << "template not built";
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const pid_t pid = StartOnTerminal(pty, GameDir / "game", GameDir);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntilRaw(pty)) << pty.Said(100);
    EXPECT_EQ(TypeEscUntilItEnds(pty, pid), 0) << pty.Said(100);
    pty.ExpectGivenBack();
}

// Headless in a terminal, a program says so at start, and how to end it; piped, it does not.
TEST(TerminalKeys, HeadlessInATerminalSaysSoAndHowToEnd) {
    if (!fs::exists(BinDir / "hello")) GTEST_SKIP() << "hello not built";
    constexpr const char* Words =
        "zentar: running headless: no picture is shown; keys come from this terminal, Esc ends "
        "the game\r\n";
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const pid_t pid = StartOnTerminal(pty, BinDir / "hello", BinDir);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntilRaw(pty)) << pty.Said(100);
    EXPECT_EQ(TypeEscUntilItEnds(pty, pid), 0) << pty.Said(100);
    const std::string said = pty.Said(100);
    EXPECT_NE(said.find(Words), std::string::npos) << said;
    EXPECT_EQ(said.find(Words), said.rfind(Words)) << "once only: " << said;
    pty.ExpectGivenBack();

    zentar_test::Command piped;
    piped.argv = {(BinDir / "hello").string()};
    piped.cwd = BinDir.string();
    piped.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast", "ZENTAR_FRAME_LIMIT=30"};
    const zentar_test::ChildResult run = zentar_test::Run(piped);
    EXPECT_EQ(run.err.find("running headless"), std::string::npos) << run.err;
}

// A message that does not end its line (the intro demo's, printed as it stands) is followed on a
// terminal by a line end at exit, so the shell's prompt starts a line of its own; piped, the
// output stays exactly as written (IntroDemoFailures).
TEST(TerminalKeys, TheLastLineIsEndedAtExit) {
    if (!fs::exists(BinDir / "introdemo")) GTEST_SKIP() << "introdemo not built";
    zentar_test::TempDir empty("zentar-intro-noart");
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const pid_t pid = StartOnTerminal(pty, BinDir / "introdemo", empty.path());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(zentar_test::Wait(pid, 20), 1);
    const std::string said = pty.Said(100);
    const size_t at = said.find("Error loading Pcx");
    ASSERT_NE(at, std::string::npos) << said;
    // The demo's message is followed by a line naming the file, which ends its line itself: the
    // line end at exit is then not added again (the terminal's own mapping makes \n a \r\n).
    EXPECT_EQ(said.substr(at),
              "Error loading Pcx\r\nbackt.pcx cannot be opened: it must be in the current "
              "directory.\r\n")
        << said;
    // No hint: the demo never reads keys.
    EXPECT_EQ(said.find("running headless"), std::string::npos) << said;
}

// Text mode first (the prompt: a DOS read through the BIOS), then the demo's own handler.
TEST(TerminalKeys, TheScrollDemoTakesItsAnswerAndThenEscFromTheTerminal) {
    if (!fs::exists(BinDir / "scrolldemo")) GTEST_SKIP() << "scrolldemo not built";
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const pid_t pid = StartOnTerminal(pty, BinDir / "scrolldemo", BinDir);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 500 && pty.Said(10).find("Press 1 for VGA") == std::string::npos; ++i) {}
    ASSERT_NE(pty.Said(0).find("Press 1 for VGA"), std::string::npos) << pty.Said(0);
    pty.Type("1");
    EXPECT_EQ(TypeEscUntilItEnds(pty, pid), 0) << pty.Said(100);
    pty.ExpectGivenBack();
}

struct ExitCase {
    const char* name;
    int signal;  // 0: none, the program ends by itself
    bool art;    // run beside the game's art; without it the library's fatal error ends it
    int status;
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class TerminalGivenBack : public ::testing::TestWithParam<ExitCase> {};

// Raw from the first frame on, the terminal is given back however the program ends.
TEST_P(TerminalGivenBack, WhateverEndsTheGame) {
    const ExitCase& c = GetParam();
    if (!fs::exists(GameDir / "game")) GTEST_SKIP() << "template not built";
    zentar_test::TempDir empty("zentar-noart");
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const pid_t pid = StartOnTerminal(pty, GameDir / "game", c.art ? GameDir : empty.path());
    ASSERT_GT(pid, 0);
    int status = -1;
    if (c.signal != 0) {
        ASSERT_TRUE(WaitUntilRaw(pty)) << pty.Said(100);
        kill(pid, c.signal);
        status = zentar_test::Wait(pid, 20);
    } else {
        status = zentar_test::Wait(pid, 20);
        EXPECT_NE(pty.Said(100).find(".pcx"), std::string::npos) << "the message names the art";
    }
    if (status < 0) zentar_test::Kill(pid);
    EXPECT_EQ(status, c.status) << pty.Said(100);
    pty.ExpectGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalGivenBack,
                         ::testing::Values(ExitCase{"FatalError", 0, false, 1},
                                           ExitCase{"Interrupt", SIGINT, true, 128 + SIGINT},
                                           ExitCase{"HangUp", SIGHUP, true, 128 + SIGHUP},
                                           ExitCase{"Quit", SIGQUIT, true, 128 + SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HintCase {
    const char* name;
    const char* script;       // ZENTAR_INPUT contents; none when empty
    const char* frame_limit;  // ZENTAR_FRAME_LIMIT; none when empty
    bool hint;                // the hint is expected (then the run is ended by the test)
    int status;               // without the hint: how the run ends
};
void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class HeadlessHint : public ::testing::TestWithParam<HintCase> {};

// Standard input is /dev/null: the game waits for an Esc that cannot come.
TEST_P(HeadlessHint, SaidOnceWhenNoKeyCanComeAndTheGameKeepsReading) {
    const HintCase& c = GetParam();
    if (!fs::exists(GameDir / "game")) GTEST_SKIP() << "template not built";
    zentar_test::TempDir temp("zentar-hint");
    zentar_test::Command command;
    command.argv = {(GameDir / "game").string()};
    command.cwd = GameDir.string();
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast"};
    if (*c.script) {
        std::ofstream(temp / "keys.txt") << c.script;
        command.env.push_back("ZENTAR_INPUT=" + (temp / "keys.txt").string());
    }
    if (*c.frame_limit) command.env.push_back(std::string("ZENTAR_FRAME_LIMIT=") + c.frame_limit);
    const fs::path err = temp / "err";
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(err_fd, 0);
    const pid_t pid = zentar_test::Start(command, -1, err_fd);
    close(err_fd);
    ASSERT_GT(pid, 0);
    if (c.hint) {
        for (int i = 0; i < 600 && ReadFile(err).find(Hint) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // More frames in vain: still said only once.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(zentar_test::Wait(pid, 0), -1) << "the game goes on";
        zentar_test::Kill(pid);
        const std::string said = ReadFile(err);
        EXPECT_EQ(Count(said, Hint), 1u) << said;
        EXPECT_EQ(Count(said, "\n"), 1u) << "one line: " << said;
    } else {
        const int status = zentar_test::Wait(pid, 60);
        if (status < 0) zentar_test::Kill(pid);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ReadFile(err).find(Hint), std::string::npos) << ReadFile(err);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, HeadlessHint,
    ::testing::Values(HintCase{"NoInputAtAll", "", "", true, 0},
                      HintCase{"ScriptEndedWithoutEsc", "100 tap up\n", "", true, 0},
                      HintCase{"ScriptEndsIt", "100 tap up\n6000 tap esc\n6030 tap esc\n", "",
                               false, 0},
                      HintCase{"FrameLimitEndsIt", "", "6000", false, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A demo that runs its course without keys is not told anything.
TEST(HeadlessHint, NotSaidToTheScrollDemoEndingByItself) {
    if (!fs::exists(BinDir / "scrolldemo")) GTEST_SKIP() << "scrolldemo not built";
    zentar_test::Command command;
    command.argv = {(BinDir / "scrolldemo").string()};
    command.cwd = BinDir.string();
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast"};
    command.input = "1";
    const zentar_test::ChildResult r = zentar_test::Run(command);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(Hint), std::string::npos) << r.err;
}

}  // namespace
