// The BIOS keyboard service (int 16h) as a DOS program calls it: keys from the controller
// through the BIOS's interrupt 9 handler, the shift flags, waiting and polling.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "support/machine.h"

namespace {

constexpr uint32_t ZeroFlag = 0x0040;

using BiosKeyboard = zentar_test::QuietMachineTest;

MachineRegisters Int16(uint16_t ax, uint32_t cx = 0) {
    MachineRegisters r;
    r.EAX = ax;
    r.ECX = cx;
    CallInterrupt(0x16, &r);
    return r;
}

void Keys(const std::vector<uint8_t>& bytes) {
    pc::InjectScanCodes(bytes);
    zentar_test::LetKeyboardSend(int(bytes.size()));
}

bool LoadScript(const std::string& text) {
    std::string error;
    return zentar_test::LoadScriptText(text, &error);
}

TEST_F(BiosKeyboard, ReadsGiveTheStoredWordsTheStandardOnesInTheirOldForm) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> enhanced;  // successive AH=10h reads
        std::vector<uint16_t> standard;  // successive AH=00h reads
    };
    const Case cases[] = {
        {"a", {0x1E, 0x9E}, {0x1E61}, {0x1E61}},
        {"shifted a", {0x2A, 0x1E, 0x9E, 0xAA}, {0x1E41}, {0x1E41}},
        {"esc", {0x01, 0x81}, {0x011B}, {0x011B}},
        {"grey left", {0xE0, 0x4B, 0xE0, 0xCB}, {0x4BE0}, {0x4B00}},
        {"keypad enter", {0xE0, 0x1C, 0xE0, 0x9C}, {0xE00D}, {0x1C0D}},
        {"keypad slash", {0xE0, 0x35, 0xE0, 0xB5}, {0xE02F}, {0x352F}},
        {"f1", {0x3B, 0xBB}, {0x3B00}, {0x3B00}},
        {"f11 is unknown to the standard read",
         {0x57, 0xD7, 0x10, 0x90},
         {0x8500, 0x1071},
         {0x1071}},
        {"shift f12", {0x2A, 0x58, 0xD8, 0xAA, 0x39, 0xB9}, {0x8800, 0x3920}, {0x3920}},
        {"ctrl [", {0x1D, 0x1A, 0x9A, 0x9D}, {0x1A1B}, {0x1A1B}},
        {"ctrl enter", {0x1D, 0x1C, 0x9C, 0x9D}, {0x1C0A}, {0x1C0A}},
        {"ctrl backspace", {0x1D, 0x0E, 0x8E, 0x9D}, {0x0E7F}, {0x0E7F}},
        {"ctrl grey left", {0x1D, 0xE0, 0x4B, 0xE0, 0xCB, 0x9D}, {0x73E0}, {0x7300}},
        {"ctrl grey home", {0xE0, 0x1D, 0xE0, 0x47, 0xE0, 0xC7, 0xE0, 0x9D}, {0x77E0}, {0x7700}},
        {"ctrl keypad left (num lock off)", {0x1D, 0x4B, 0xCB, 0x9D}, {0x7300}, {0x7300}},
        {"alt grey up: enhanced only",
         {0x38, 0xE0, 0x48, 0xE0, 0xC8, 0xB8, 0x1E, 0x9E},
         {0x9800, 0x1E61},
         {0x1E61}},
        {"alt keypad 6 5 gives A", {0x38, 0x4D, 0xCD, 0x4C, 0xCC, 0xB8}, {0x0041}, {0x0041}},
        {"alt keypad 2 2 4 with right alt",
         {0xE0, 0x38, 0x50, 0xD0, 0x50, 0xD0, 0x4B, 0xCB, 0xE0, 0xB8},
         {0x00E0},
         {0x00E0}},
        {"alt keypad 3 0 0 wraps to 44",
         {0x38, 0x51, 0xD1, 0x52, 0xD2, 0x52, 0xD2, 0xB8},
         {0x002C},
         {0x002C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool enhanced : {true, false}) {
            pc::PowerOnReset();
            Keys(c.bytes);
            for (uint16_t want : enhanced ? c.enhanced : c.standard) {
                EXPECT_EQ(uint16_t(Int16(enhanced ? 0x1000 : 0x0000).EAX), want);
            }
            EXPECT_TRUE(Int16(0x1100).Flags & ZeroFlag);  // nothing left behind
        }
    }
}

TEST_F(BiosKeyboard, CheckShowsTheNextKeyAndLeavesIt) {
    MachineRegisters r = Int16(0x0100);
    EXPECT_TRUE(r.Flags & ZeroFlag);
    EXPECT_EQ(uint16_t(r.EAX), 0x0100);  // AX untouched when there is no key
    Keys({0x58, 0xD8, 0x30, 0xB0});      // F12, b
    r = Int16(0x1100);
    EXPECT_FALSE(r.Flags & ZeroFlag);
    EXPECT_EQ(uint16_t(r.EAX), 0x8600);  // the enhanced check sees F12
    r = Int16(0x0100);                   // the standard check throws F12 away
    EXPECT_FALSE(r.Flags & ZeroFlag);
    EXPECT_EQ(uint16_t(r.EAX), 0x3062);
    EXPECT_EQ(uint16_t(Int16(0x1100).EAX), 0x3062);  // F12 is gone for both
    EXPECT_EQ(uint16_t(Int16(0x0000).EAX), 0x3062);
    EXPECT_TRUE(Int16(0x0100).Flags & ZeroFlag);
}

TEST_F(BiosKeyboard, ShiftFlags) {
    Keys({0x2A, 0x1D, 0x3A, 0xBA});  // left shift and left ctrl held, caps lock toggled on
    MachineRegisters r = Int16(0x0200);
    EXPECT_EQ(r.EAX & 0xFF, 0x46u);
    EXPECT_EQ(ConventionalMemory[0x417], 0x46);
    r = Int16(0x1200);
    EXPECT_EQ(r.EAX & 0xFF, 0x46u);
    EXPECT_EQ((r.EAX >> 8) & 0xFF, 0x01u);  // left ctrl
    Keys({0x3A});                           // caps lock held down
    EXPECT_EQ((Int16(0x1200).EAX >> 8) & 0x40, 0x40u);
}

TEST_F(BiosKeyboard, CtrlAndAltAreTrackedPerSide) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint8_t flags1;  // 0417h bits 2-3
        uint8_t sides;   // AH=12h bits 0-3
    };
    const Case cases[] = {
        {"both ctrls, left released", {0x1D, 0xE0, 0x1D, 0x9D}, 0x04, 0x04},
        {"both ctrls, right released", {0x1D, 0xE0, 0x1D, 0xE0, 0x9D}, 0x04, 0x01},
        {"both ctrls released", {0x1D, 0xE0, 0x1D, 0x9D, 0xE0, 0x9D}, 0x00, 0x00},
        {"both alts, left released", {0x38, 0xE0, 0x38, 0xB8}, 0x08, 0x08},
        {"right alt and left ctrl", {0xE0, 0x38, 0x1D}, 0x0C, 0x09},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::PowerOnReset();
        Keys(c.bytes);
        MachineRegisters r = Int16(0x1200);
        EXPECT_EQ(r.EAX & 0x0C, c.flags1);
        EXPECT_EQ((r.EAX >> 8) & 0x0F, c.sides);
        EXPECT_EQ(ConventionalMemory[0x496] & 0x0C, c.sides & 0x0C);
    }
}

TEST_F(BiosKeyboard, Int15InterceptSeesEveryByteAndMayDropOrChangeIt) {
    std::vector<uint16_t> offered;
    pc::SetKeyboardIntercept([&](MachineRegisters* r) {
        offered.push_back(uint16_t(r->EAX));
        EXPECT_TRUE(r->Flags & CarryFlag);
        uint8_t code = uint8_t(r->EAX);
        if ((code & 0x7F) == 0x1E) r->Flags &= ~CarryFlag;                   // a: dropped
        if ((code & 0x7F) == 0x30) r->EAX = 0x4F00u | (code & 0x80) | 0x2E;  // b becomes c
    });
    int intercepts_tapped = 0;
    pc::SetTap([&](const pc::TapEvent& e) {
        if (e.kind == pc::TapEvent::Kind::interrupt && e.number == 0x15) ++intercepts_tapped;
    });
    Keys({0x1E, 0x9E, 0x30, 0xB0});
    pc::SetTap({});
    EXPECT_EQ(offered, (std::vector<uint16_t>{0x4F1E, 0x4F9E, 0x4F30, 0x4FB0}));
    EXPECT_EQ(intercepts_tapped, 4);
    EXPECT_EQ(uint16_t(Int16(0x1000).EAX), 0x2E63);
    EXPECT_TRUE(Int16(0x1100).Flags & ZeroFlag);

    pc::SetKeyboardIntercept({});  // without a hook every byte is kept as it came
    Keys({0x1E, 0x9E});
    EXPECT_EQ(uint16_t(Int16(0x1000).EAX), 0x1E61);
    MachineRegisters r;
    r.EAX = 0x8600;  // another int 15h function: not supported
    CallInterrupt(0x15, &r);
    EXPECT_TRUE(r.Flags & CarryFlag);
    EXPECT_EQ((r.EAX >> 8) & 0xFF, 0x86u);
}

TEST_F(BiosKeyboard, LockKeysToggleOncePerPress) {
    Keys({0x3A, 0x3A, 0x3A, 0xBA});  // held caps lock repeating
    EXPECT_EQ(Int16(0x0200).EAX & 0x40, 0x40u);
    Keys({0x3A, 0xBA});
    EXPECT_EQ(Int16(0x0200).EAX & 0x40, 0x00u);
}

TEST_F(BiosKeyboard, StoreKeystrokeFillsTheBufferUntilItIsFull) {
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(Int16(0x0500, 0x1E61).EAX & 0xFF, 0x00u) << i;
    }
    EXPECT_EQ(Int16(0x0500, 0x3062).EAX & 0xFF, 0x01u);  // the sixteenth does not fit
    EXPECT_EQ(uint16_t(Int16(0x1000).EAX), 0x1E61);
}

TEST_F(BiosKeyboard, PressAnyKeyLoopEndsWhenAScriptedKeyArrives) {
    ASSERT_TRUE(LoadScript("3 tap space\n"));
    int polls = 0;
    while (Int16(0x0100).Flags & ZeroFlag) ASSERT_LT(++polls, 1000000);
    EXPECT_GE(pc::RetraceCount(), 3u);  // the polls let time pass
    EXPECT_EQ(uint16_t(Int16(0x0000).EAX), 0x3920);
}

TEST_F(BiosKeyboard, ReadWaitsForAScriptedKey) {
    ASSERT_TRUE(LoadScript("5 tap q\n"));
    EXPECT_EQ(uint16_t(Int16(0x1000).EAX), 0x1071);
    EXPECT_GE(pc::RetraceCount(), 5u);
}

// The wait for a key ends when the interrupt that completes the key is taken, not at the next
// retrace: a key pressed now after its bytes' line times, a scripted key at its frame's retrace
// (still within the retrace pulse).
TEST_F(BiosKeyboard, ReadEndsAtTheInterruptThatBringsTheKey) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t word;
        uint64_t after_us;  // from the press to the end of the wait
    };
    const Case cases[] = {
        {"a", {0x1E, 0x9E}, 0x1E61, 1000},
        {"grey right: the prefix and the key", {0xE0, 0x4D, 0xE0, 0xCD}, 0x4DE0, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::IdleToNextRetrace();
        const uint64_t frame = pc::RetraceCount();
        const uint64_t pressed = pc::MachineTimeUs();
        pc::InjectScanCodes(c.bytes);
        EXPECT_EQ(uint16_t(Int16(0x1000).EAX), c.word);
        const uint64_t waited = pc::MachineTimeUs() - pressed;
        EXPECT_GE(waited, c.after_us);
        EXPECT_LE(waited, c.after_us + 20);
        EXPECT_EQ(pc::RetraceCount(), frame);
        Keys({});  // the break codes
    }
    ASSERT_TRUE(LoadScript("5 down right\n"));
    EXPECT_EQ(uint16_t(Int16(0x1000).EAX), 0x4DE0);
    EXPECT_EQ(pc::RetraceCount(), 5u);
    EXPECT_TRUE(PortIn(0x3DA) & 0x08);
}

TEST_F(BiosKeyboard, ReadWhenNoKeyCanEverArriveGivesEscAfterAFrame) {
    uint64_t before = pc::RetraceCount();
    EXPECT_EQ(uint16_t(Int16(0x0000).EAX), 0x011B);
    EXPECT_EQ(pc::RetraceCount(), before + 1);
}

TEST_F(BiosKeyboard, ConsoleCharactersArriveAsKeys) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x\n", 2), 2);
    close(fds[1]);
    pc::SetConsoleInput(fds[0]);
    MachineRegisters r = Int16(0x0100);
    EXPECT_FALSE(r.Flags & ZeroFlag);
    EXPECT_EQ(uint16_t(r.EAX), 0x2D78);
    EXPECT_EQ(uint16_t(Int16(0x0000).EAX), 0x2D78);  // the check left it for the read
    EXPECT_EQ(uint16_t(Int16(0x1000).EAX), 0x1C0D);  // Enter
    EXPECT_EQ(uint16_t(Int16(0x0000).EAX), 0x011B);  // the console has ended
    close(fds[0]);
}

}  // namespace
