// Keys typed in a terminal reach the keyboard controller as make and break codes: the bytes a
// terminal sends for each key, the made-up key-up, auto-repeat, and how DOS gets characters
// from them through the BIOS's vector 9 without getting any twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "support/machine.h"

namespace {

std::vector<uint8_t> seen;  // bytes the program's own handler read from port 60h

void RecordingHandler() {
    seen.push_back(PortIn(0x60));
    PortOut(0x20, 0x20);
}

uint8_t Dos(uint8_t ah) {
    MachineRegisters r;
    r.EAX = uint32_t(ah) << 8;
    CallInterrupt(0x21, &r);
    return uint8_t(r.EAX);
}

void SetVector9(FarPointer h) {
    MachineRegisters r;
    r.EAX = 0x2509;
    r.DS = h.Selector;
    r.EDX = h.Offset;
    CallInterrupt(0x21, &r);
}

// The machine's console is the slave side of a fresh pseudo-terminal; the test types on the
// master side.
class Terminal : public zentar_test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        pc::ClearInputScript();
        pc::SetClock(pc::ClockMode::fast);
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
        pc::SetConsoleInput(slave_);
        seen.clear();
    }
    void TearDown() override {
        pc::SetConsoleInput(-1);
        struct termios after {};
        if (slave_ >= 0) {
            // Handing the console elsewhere gives the terminal back as it was.
            EXPECT_EQ(tcgetattr(slave_, &after), 0);
            EXPECT_EQ(after.c_lflag, before_.c_lflag);
            close(slave_);
        }
        if (master_ >= 0) close(master_);
        MachineTest::TearDown();
    }
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        usleep(20000);  // through the pty
    }
    // Lets frames pass with the bus busy so interrupts are delivered.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            pc::IdleToNextRetrace();
            for (int j = 0; j < 16; ++j) PortIn(0x3DA);
        }
    }
    int master_ = -1;
    int slave_ = -1;
    struct termios before_ {};
};

TEST_F(Terminal, WhatIsTypedArrivesAsMakeAndBreakCodes) {
    SetVector9(HandlerAddress(RecordingHandler));
    struct Case {
        const char* what;
        std::string typed;
        std::vector<uint8_t> codes;  // everything the handler reads, key-ups included
    };
    const Case cases[] = {
        {"a letter", "a", {0x1E, 0x9E}},
        {"a capital holds Shift around it", "A", {0x2A, 0x1E, 0x9E, 0xAA}},
        {"two keys: the first is up before the second", "ab", {0x1E, 0x9E, 0x30, 0xB0}},
        {"auto-repeat is a repeated make", "aaa", {0x1E, 0x1E, 0x1E, 0x9E}},
        {"a lone Esc", "\x1b", {0x01, 0x81}},
        {"Enter", "\n", {0x1C, 0x9C}},
        {"Backspace (DEL)", "\x7f", {0x0E, 0x8E}},
        {"Ctrl+A", "\x01", {0x1D, 0x1E, 0x9E, 0x9D}},
        {"Alt+x (the Esc prefix)", "\x1bx", {0x38, 0x2D, 0xAD, 0xB8}},
        {"up arrow", "\x1b[A", {0xE0, 0x48, 0xE0, 0xC8}},
        {"left arrow, application mode", "\x1bOD", {0xE0, 0x4B, 0xE0, 0xCB}},
        {"Ctrl+right", "\x1b[1;5C", {0x1D, 0xE0, 0x4D, 0xE0, 0xCD, 0x9D}},
        {"Page Down", "\x1b[6~", {0xE0, 0x51, 0xE0, 0xD1}},
        {"F1", "\x1bOP", {0x3B, 0xBB}},
        {"F5", "\x1b[15~", {0x3F, 0xBF}},
        {"F12", "\x1b[24~", {0x58, 0xD8}},
        {"Esc, then an arrow", "\x1b\x1b[B", {0x01, 0x81, 0xE0, 0x50, 0xE0, 0xD0}},
        {"an unknown sequence is dropped", "\x1b[99~", {}},
        {"no key types it", "\xc3\xa9", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        Type(c.typed);
        Frames(30);
        EXPECT_EQ(seen, c.codes);
    }
}

// The key stays down for some frames, so a program that looks once a frame sees it, and goes
// up by itself soon after.
TEST_F(Terminal, AKeyIsHeldForSomeFramesThenReleased) {
    SetVector9(HandlerAddress(RecordingHandler));
    Type("z");
    Frames(1);
    ASSERT_EQ(seen, std::vector<uint8_t>({0x2C}));
    int frames_down = 1;
    while (seen.size() == 1 && frames_down < 100) {
        Frames(1);
        ++frames_down;
    }
    EXPECT_EQ(seen, std::vector<uint8_t>({0x2C, 0xAC}));
    EXPECT_GE(frames_down, 3);
    EXPECT_LE(frames_down, 15);
}

// Through the BIOS's vector 9 the key strokes become characters in the BIOS buffer, which DOS
// reads; the console does not hand the same key over a second time.
TEST_F(Terminal, DosGetsEachTypedCharacterOnceThroughTheBios) {
    Type("1xY\n");
    EXPECT_EQ(Dos(0x08), '1');
    EXPECT_EQ(Dos(0x08), 'x');
    EXPECT_EQ(Dos(0x08), 'Y');
    EXPECT_EQ(Dos(0x08), 0x0D);
    Frames(30);
    EXPECT_EQ(Dos(0x0B), 0x00) << "a character came twice";
    // An arrow is an extended key: 00h, then its scan code.
    Type("\x1b[C");
    EXPECT_EQ(Dos(0x08), 0x00);
    EXPECT_EQ(Dos(0x08), 0x4D);
    // A byte no key types is still handed to DOS as it came.
    Type("\xe9");
    EXPECT_EQ(Dos(0x08), 0xE9);
    Frames(30);
    EXPECT_EQ(Dos(0x0B), 0x00);
}

// With the program's own handler, DOS sees nothing of the keys: they went to the handler.
TEST_F(Terminal, KeysForTheProgramsHandlerAreNotDosCharacters) {
    SetVector9(HandlerAddress(RecordingHandler));
    Type("q");
    Frames(30);
    EXPECT_EQ(seen, std::vector<uint8_t>({0x10, 0x90}));
    EXPECT_EQ(Dos(0x0B), 0x00);
}

TEST_F(Terminal, TheTerminalIsRawWhileTheMachineReadsIt) {
    Frames(1);
    struct termios now {};
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_FALSE(now.c_lflag & (ICANON | ECHO));
    EXPECT_TRUE(now.c_lflag & ISIG) << "Ctrl+C still interrupts";
}

}  // namespace
