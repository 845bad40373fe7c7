// What the keyboard handler keeps beside KeyTable (presses since last asked, typed characters)
// and the milliseconds read from the interval timer, on the stand-in PC.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "support/machine.h"
#include "support/temp_dir.h"

namespace {

class Input : public zentar_test::QuietMachineTest {
protected:
    void SetUp() override {
        QuietMachineTest::SetUp();
        InstallKeyboard();
    }
    // Bytes through the controller, delivered while the program polls.
    static void Feed(const std::vector<uint8_t>& bytes) {
        pc::InjectScanCodes(bytes);
        zentar_test::LetKeyboardSend(int(bytes.size()));
    }
    static std::string Typed() {
        std::string text;
        while (uint8_t c = TypedCharacter()) text.push_back(char(c));
        return text;
    }
};

TEST_F(Input, PressesCountedOnceEachAndForgottenWhenAsked) {
    Feed({0x1E, 0x9E, 0x1E, 0x1E, 0x1E, 0x9E});  // a tap, then a press held and repeating
    EXPECT_EQ(KeyPressed(ScanA), 2);
    EXPECT_EQ(KeyPressed(ScanA), 0);
    EXPECT_EQ(KeyDown(ScanA), 0);
    Feed({0xE0, 0x4D, 0xE0, 0xCD, 0x4D, 0xCD});  // grey right and keypad 6 share entry 77
    EXPECT_EQ(KeyPressed(ScanRight), 2);
    EXPECT_EQ(KeyPressed(200), 0);
    Feed({0x01, 0x81, 0x39, 0xB9});
    ClearKeyPresses();
    EXPECT_EQ(KeyPressed(ScanEsc), 0);
    EXPECT_EQ(KeyPressed(ScanSpace), 0);
    Feed({0x01});
    RemoveKeyboard();
    InstallKeyboard();  // presses from before the install do not count
    EXPECT_EQ(KeyPressed(ScanEsc), 0);
}

// A tap held for one frame, against a loop that looks every third frame: wherever the tap
// falls, it is counted exactly once, where the held-key table sees it only on one phase.
TEST_F(Input, AOneFrameTapIsCountedOnEveryFrameItCanFallOn) {
    int seen_held = 0;
    for (int phase = 0; phase < 3; ++phase) {
        SCOPED_TRACE(phase);
        zentar_test::ResetMachineAndLibrary();
        pc::SetClock(pc::ClockMode::fast);
        zentar_test::TempDir dir;
        std::string path = (dir.path() / "tap.txt").string();
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "%d tap esc\n", 10 + phase);
        std::fclose(f);
        std::string error;
        ASSERT_TRUE(pc::LoadInputScript(path, &error)) << error;
        InstallKeyboard();
        int presses = 0, held = 0;
        for (int look = 0; look < 10; ++look) {
            for (int i = 0; i < 3; ++i) WaitRetrace();
            for (int i = 0; i < 40; ++i) PortIn(0x3DA);  // the loop's work, keys delivered
            presses += KeyPressed(ScanEsc);
            held += KeyDown(ScanEsc);
        }
        EXPECT_EQ(presses, 1);
        seen_held += held;
        RemoveKeyboard();
        pc::ClearInputScript();
    }
    EXPECT_EQ(seen_held, 1);  // what the table alone would have caught
}

struct TypingCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string text;
};

class Typing : public Input, public testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, GivesTheCharacters) {
    Feed(GetParam().bytes);
    EXPECT_EQ(Typed(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Typing,
    testing::Values(
        TypingCase{"Letters", {0x23, 0xA3, 0x17, 0x97}, "hi"},
        TypingCase{"Shift", {0x2A, 0x23, 0xA3, 0xAA, 0x17, 0x97}, "Hi"},
        TypingCase{"RightShiftDigitsAndSigns", {0x36, 0x02, 0x82, 0x0D, 0x8D, 0xB6, 0x0C}, "!+-"},
        TypingCase{"CapsLock", {0x3A, 0xBA, 0x23, 0xA3, 0x02}, "H1"},
        TypingCase{"CapsLockWithShiftGivesLowerCase", {0x3A, 0xBA, 0x2A, 0x23, 0x35, 0xAA}, "h?"},
        TypingCase{"CapsLockTwiceIsOff", {0x3A, 0xBA, 0x3A, 0xBA, 0x23}, "h"},
        TypingCase{"CapsLockRepeatingTogglesOnce", {0x3A, 0x3A, 0x3A, 0xBA, 0x23}, "H"},
        TypingCase{"BackspaceEnterTabEsc", {0x0E, 0x8E, 0x1C, 0x9C, 0x0F, 0x01}, "\b\r\t\x1b"},
        TypingCase{"KeypadEnterAndSlash", {0xE0, 0x1C, 0xE0, 0x9C, 0xE0, 0x35, 0x37}, "\r/*"},
        TypingCase{"RepeatRepeats", {0x1E, 0x1E, 0x1E, 0x9E}, "aaa"},
        TypingCase{"NoCharacter",
                   {0xE0, 0x4B, 0xE0, 0xCB, 0x3B, 0xBB, 0x2A, 0xAA, 0x1D, 0x1E,       0x9E,
                    0x9D, 0x38, 0x1F, 0x9F, 0xB8, 0xE0, 0x48, 0x57, 0x4C, 0x3A + 0x80},
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Input, QueueKeepsWhatFitsAndClears) {
    std::vector<uint8_t> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(0x1E);
        many.push_back(0x9E);
    }
    Feed(many);
    EXPECT_EQ(Typed(), std::string(TypedTextSize - 1, 'a'));
    Feed({0x30, 0xB0});
    ClearTypedText();
    EXPECT_EQ(TypedCharacter(), 0);
}

TEST_F(Input, CapsLockStartsAsTheBiosHadIt) {
    RemoveKeyboard();
    ConventionalMemory[0x417] |= 0x40;
    InstallKeyboard();
    Feed({0x1E, 0x9E});
    EXPECT_EQ(Typed(), "A");
}

TEST_F(Input, KeyTableUnchanged) {
    Feed({0x1E, 0xE0, 0x4D});
    EXPECT_EQ(LibraryState.KeyTable[0x1E], 1);
    EXPECT_EQ(LibraryState.KeyTable[0x4D], 1);
    EXPECT_EQ(LibraryState.KeyTable[0x60], 0);
    Feed({0x9E, 0xE0, 0xCD});
    for (int i = 0; i < 128; ++i) EXPECT_EQ(LibraryState.KeyTable[i], 0) << i;
}

// ---- time -------------------------------------------------------------------------------------

// Machine time and Milliseconds side by side, across many timer ticks.
void ExpectMillisecondsFollowTheTimer(int frames, uint32_t tolerance_ms) {
    StartMilliseconds();
    uint64_t start_us = pc::MachineTimeUs();
    uint32_t last = 0;
    for (int frame = 0; frame < frames; ++frame) {
        pc::IdleToNextRetrace();
        for (int i = 0; i < 97 * (frame % 7); ++i) PortIn(0x3DA);  // off the retrace, too
        uint64_t before_us = pc::MachineTimeUs();
        uint32_t ms = Milliseconds();
        uint64_t after_us = pc::MachineTimeUs();
        SCOPED_TRACE(frame);
        EXPECT_GE(ms, last);
        last = ms;
        EXPECT_GE(ms + tolerance_ms, uint32_t((before_us - start_us) / 1000));
        EXPECT_LE(ms, uint32_t((after_us - start_us) / 1000) + tolerance_ms);
    }
}

class Time : public zentar_test::QuietMachineTest {};

TEST_F(Time, FastClock) { ExpectMillisecondsFollowTheTimer(300, 1); }

TEST_F(Time, RealtimeClock) {
    pc::SetClock(pc::ClockMode::realtime);
    ExpectMillisecondsFollowTheTimer(20, 1);
    pc::SetClock(pc::ClockMode::fast);
}

TEST_F(Time, ATickWaitingWithInterruptsOffIsCounted) {
    StartMilliseconds();
    uint64_t start_us = pc::MachineTimeUs();
    DisableInterrupts();
    while (pc::MachineTimeUs() - start_us < 60000) PortIn(0x3DA);  // past the next tick
    uint32_t ms = Milliseconds();                                  // interrupts on again after
    uint64_t now_us = pc::MachineTimeUs();
    EXPECT_NEAR(double(ms), double(now_us - start_us) / 1000.0, 1.0);
}

TEST_F(Time, InitLibraryStartsAtItsTick) {
    for (int i = 0; i < 20; ++i) pc::IdleToNextRetrace();
    uint32_t ticks = uint32_t(ConventionalMemory[0x46C]) | ConventionalMemory[0x46D] << 8;
    testing::internal::CaptureStdout();
    ASSERT_EQ(InitLibrary(320, 200), 0);
    testing::internal::GetCapturedStdout();
    // The timer's ticks run on power-on's machine time: tick n began at n x 65536 counts.
    double tick_start_ms = ticks * 65536 * 1000.0 / 1193182.0;
    double now_ms = double(pc::MachineTimeUs()) / 1000.0;
    EXPECT_NEAR(double(Milliseconds()), now_ms - tick_start_ms, 1.0);
}

}  // namespace
