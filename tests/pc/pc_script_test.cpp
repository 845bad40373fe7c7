// Scripted input: the line format, its errors, events arriving at their frames; and the
// settings that end a run (frame limit, bad values).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "pc/pc.h"
#include "support/machine.h"
#include "support/temp_dir.h"

namespace {

using Kind = pc::ScriptEvent::Kind;

class Script : public zentar_test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        pc::ClearInputScript();
        pc::SetClock(pc::ClockMode::fast);
        pc::SetConsoleInput(-1);
    }
    // A new file each time, in this test's own directory.
    std::string WriteScript(const std::string& text) {
        EXPECT_FALSE(temp_.path().empty());
        path_ = (temp_ / ("script-" + std::to_string(++scripts_) + ".txt")).string();
        std::ofstream(path_, std::ios::binary) << text;
        return path_;
    }
    zentar_test::TempDir temp_{"zentar-script"};
    std::string path_;
    int scripts_ = 0;
};

TEST_F(Script, ParsesEveryKindOfLine) {
    struct Case {
        const char* line;
        std::vector<pc::ScriptEvent> want;  // kind, frame, make, text, stick, index, value
    };
    auto key = [](Kind k, uint64_t f, std::vector<uint8_t> make) {
        pc::ScriptEvent e;
        e.kind = k, e.frame = f, e.make = std::move(make);
        return e;
    };
    auto typed = [](uint64_t f, std::string text) {
        pc::ScriptEvent e;
        e.kind = Kind::type_text, e.frame = f, e.text = std::move(text);
        return e;
    };
    auto joy = [](Kind k, uint64_t f, int stick, int index, int value) {
        pc::ScriptEvent e;
        e.kind = k, e.frame = f, e.stick = stick, e.index = index, e.value = value;
        return e;
    };
    const Case cases[] = {
        {"", {}},
        {"   # a comment", {}},
        {"10 down esc", {key(Kind::key_down, 10, {0x01})}},
        {"10 up ESC  # trailing comment", {key(Kind::key_up, 10, {0x01})}},
        {"3 down left", {key(Kind::key_down, 3, {0xE0, 0x4B})}},
        {"3 down kp4", {key(Kind::key_down, 3, {0x4B})}},
        {"0 down rshift", {key(Kind::key_down, 0, {0x36})}},
        {"7 down a", {key(Kind::key_down, 7, {0x1E})}},
        {"7 down 0", {key(Kind::key_down, 7, {0x0B})}},
        {"7 down f10", {key(Kind::key_down, 7, {0x44})}},
        {"7 down f12", {key(Kind::key_down, 7, {0x58})}},
        {"7 down 1e", {key(Kind::key_down, 7, {0x1E})}},
        {"7 down 0x39", {key(Kind::key_down, 7, {0x39})}},
        {"7 down e04d", {key(Kind::key_down, 7, {0xE0, 0x4D})}},
        {"4 tap space", {key(Kind::key_down, 4, {0x39}), key(Kind::key_up, 5, {0x39})}},
        {"2 type Hi # there", {typed(2, "Hi # there")}},
        {"2 type 1\\n\\e", {typed(2, "1\r\x1b")}},
        {"9 joy 1 x 750", {joy(Kind::joystick_axis, 9, 0, 0, 750)}},
        {"9 joy 2 y 0", {joy(Kind::joystick_axis, 9, 1, 1, 0)}},
        {"9 joy 1 button 2 down", {joy(Kind::joystick_button, 9, 0, 1, 1)}},
        {"9 joy 2 button 1 up", {joy(Kind::joystick_button, 9, 1, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<pc::ScriptEvent> got;
        std::string error;
        ASSERT_TRUE(pc::ParseScriptLine(c.line, &got, &error)) << error;
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.want[i].kind);
            EXPECT_EQ(got[i].frame, c.want[i].frame);
            EXPECT_EQ(got[i].make, c.want[i].make);
            EXPECT_EQ(got[i].text, c.want[i].text);
            EXPECT_EQ(got[i].stick, c.want[i].stick);
            EXPECT_EQ(got[i].index, c.want[i].index);
            EXPECT_EQ(got[i].value, c.want[i].value);
        }
    }
}

TEST_F(Script, RejectsBadLinesWithAReason) {
    const char* bad[] = {
        "down esc",             // no frame
        "-1 down esc",          //
        "12",                   // no event
        "12 press esc",         // unknown verb
        "12 down",              // no key
        "12 down esc enter",    // two keys
        "12 down escape",       // unknown name
        "12 down f13",          //
        "12 down 80",           // a break code is not a key
        "12 down e0e0",         //
        "12 down 123",          // three hex digits
        "12 type",              // nothing to type
        "12 type a\\q",         // unknown escape
        "12 type caf\xc3\xa9",  // no key types it
        "12 joy 3 x 5",         // no third stick
        "12 joy 1 x 1001",      //
        "12 joy 1 z 5",         //
        "12 joy 1 button 3 down",
        "12 joy 1 button 1 pressed",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        std::vector<pc::ScriptEvent> got;
        std::string error;
        EXPECT_FALSE(pc::ParseScriptLine(line, &got, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(got.empty());
    }
}

TEST_F(Script, LoadErrorNamesFileAndLine) {
    std::string path = WriteScript("# keys\n1 down esc\n\n2 dwon esc\n");
    std::string error;
    EXPECT_FALSE(pc::LoadInputScript(path, &error));
    EXPECT_NE(error.find(path + ":4:"), std::string::npos) << error;
    EXPECT_NE(error.find("dwon"), std::string::npos) << error;
    EXPECT_FALSE(pc::LoadInputScript("/nonexistent/keys.txt", &error));
    EXPECT_NE(error.find("/nonexistent/keys.txt"), std::string::npos);
}

// A line whose event is a comment has no event (the comment word was once read after it had
// been cut from the line, freed memory in the message).
TEST_F(Script, CommentInPlaceOfTheEventIsAMissingEvent) {
    for (const char* line : {"10 #note", "10 #", "7 #down esc"}) {
        SCOPED_TRACE(line);
        std::vector<pc::ScriptEvent> got;
        std::string error;
        EXPECT_FALSE(pc::ParseScriptLine(line, &got, &error));
        EXPECT_EQ(error, "an event is missing after the frame number");
        EXPECT_TRUE(got.empty());
    }
}

// Lines are bounded: one longer than the bound is an error naming the file and line, with only
// the start of the line echoed; a file that never ends its first line (a device of endless
// zero bytes) ends promptly with that error. A line of exactly the bound is read.
TEST_F(Script, OverlongLinesAreRefusedWithACutEcho) {
    const std::string longest = "# " + std::string(pc::ScriptLineLimit - 2, 'x');
    std::string error;
    EXPECT_TRUE(pc::LoadInputScript(WriteScript("1 down esc\n" + longest + "\n2 up esc\n"), &error))
        << error;

    const std::string path = WriteScript("1 down esc\n3 type " + std::string(10000000, 'a') + "\n");
    EXPECT_FALSE(pc::LoadInputScript(path, &error));
    EXPECT_EQ(error.rfind(path + ":2: a line longer than 4096 characters: 3 type aaa", 0), 0)
        << error;
    EXPECT_LT(error.size(), path.size() + 200);
    EXPECT_EQ(error.substr(error.size() - 3), "...");

    EXPECT_FALSE(pc::LoadInputScript("/dev/zero", &error));
    EXPECT_EQ(error.rfind("/dev/zero:1: a line longer than 4096 characters: ????", 0), 0) << error;
    EXPECT_LT(error.size(), 200u);
}

struct Arrival {
    uint8_t byte;
    uint64_t frame;
};
std::vector<Arrival> arrivals;

void RecordingHandler() {
    arrivals.push_back({PortIn(0x60), pc::RetraceCount()});
    PortOut(0x20, 0x20);
}

void InstallRecorder() {
    FarPointer h = HandlerAddress(RecordingHandler);
    MachineRegisters r;
    r.EAX = 0x2509;
    r.DS = h.Selector;
    r.EDX = h.Offset;
    CallInterrupt(0x21, &r);
}

void WaitRetraces(int n) {
    for (int i = 0; i < n; ++i) {
        while (PortIn(0x3DA) & 8) {}
        while (!(PortIn(0x3DA) & 8)) {}
    }
}

TEST_F(Script, EventsArriveAtTheirFramesThroughTheController) {
    InstallRecorder();
    arrivals.clear();
    std::string error;
    // Out of order in the file; applied by frame.
    ASSERT_TRUE(
        pc::LoadInputScript(WriteScript("3 up right\n2 down right\n4 tap esc\n6 type A\n"), &error))
        << error;
    WaitRetraces(8);
    const std::vector<std::pair<uint8_t, uint64_t>> want = {
        {0xE0, 2}, {0x4D, 2}, {0xE0, 3}, {0xCD, 3}, {0x01, 4}, {0x81, 5},
        {0x2A, 6}, {0x1E, 6}, {0x9E, 6}, {0xAA, 6},  // typed with the program's handler in place
    };
    ASSERT_EQ(arrivals.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(arrivals[i].byte, want[i].first) << i;
        EXPECT_EQ(arrivals[i].frame, want[i].second) << i;
    }
}

TEST_F(Script, JoystickLinesReachTheGamePort) {
    pc::SetJoystickAttached(true);
    std::string error;
    ASSERT_TRUE(
        pc::LoadInputScript(WriteScript("1 joy 1 button 1 down\n2 joy 1 button 1 up\n"), &error));
    WaitRetraces(1);
    EXPECT_EQ(PortIn(0x201) & 0x10, 0x00);  // pressed reads 0
    WaitRetraces(1);
    EXPECT_EQ(PortIn(0x201) & 0x10, 0x10);
}

TEST_F(Script, FrameLimitEndsTheProgram) {
    EXPECT_EXIT(
        {
            setenv("ZENTAR_FRAME_LIMIT", "3", 1);
            pc::ApplySettingsFromEnvironment();
            WaitRetraces(10);
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "frame limit");
}

TEST_F(Script, BadSettingsEndTheProgramNamingTheVariable) {
    std::string script = WriteScript("1 down esc\n2 jump\n");
    const std::pair<const char*, const char*> cases[] = {
        {"ZENTAR_CLOCK", "slow"},
        {"ZENTAR_DISPLAY", "printer"},
        {"ZENTAR_FRAME_LIMIT", "ten"},
        {"ZENTAR_FRAME_LIMIT", " -5"},  // not a huge limit after wrapping round
        {"ZENTAR_CAPTURE_FRAMES", "5-2"},
        {"ZENTAR_CAPTURE", "/proc/zentar-none/frames"},  // cannot be created
        {"ZENTAR_INPUT", script.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        std::string pattern = std::string(c.first) + ".*";
        if (std::string(c.first) == "ZENTAR_INPUT") pattern += ":2:";
        EXPECT_EXIT(
            {
                setenv(c.first, c.second, 1);
                pc::ApplySettingsFromEnvironment();
                std::exit(0);
            },
            ::testing::ExitedWithCode(2), pattern);
    }
}

}  // namespace
