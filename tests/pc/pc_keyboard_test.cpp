// Keys from the keyboard to a DOS program: BIOS handler, BIOS buffer, int 21h 0Bh and 08h,
// and the console.
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include <thread>

#include <string>

#include "pc/pc.h"
#include "support/machine.h"

namespace {

using Keyboard = zentar_test::QuietMachineTest;

// Runs one int 21h function with AL and the other registers zero, and returns AL. In these tests
// 0Bh answers FFh while a character waits and 00h when none does, without waiting itself; 08h
// takes the next character.
uint8_t Dos(uint8_t ah) {
    MachineRegisters r;
    r.EAX = uint32_t(ah) << 8;
    CallInterrupt(0x21, &r);
    return uint8_t(r.EAX);
}

using zentar_test::LoadScriptText;

// Injected bytes cross the keyboard's line one after another, so machine time has to pass before
// DOS can be asked about them. The longest case below sends nine bytes.
void Settle() { zentar_test::LetKeyboardSend(16); }

TEST_F(Keyboard, KeysBecomeCharactersForDos) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> chars;  // what successive 08h calls return
    };
    const Case cases[] = {
        {"a", {0x1E, 0x9E}, {'a'}},
        {"shifted a", {0x2A, 0x1E, 0x9E, 0xAA}, {'A'}},
        {"shift released", {0x2A, 0xAA, 0x1E, 0x9E}, {'a'}},
        {"caps lock", {0x3A, 0xBA, 0x10, 0x90, 0x3A, 0xBA}, {'Q'}},
        {"ctrl c", {0x1D, 0x2E, 0xAE, 0x9D}, {0x03}},
        {"enter and esc", {0x1C, 0x9C, 0x01, 0x81}, {0x0D, 0x1B}},
        {"digit row", {0x02, 0x82, 0x0B, 0x8B}, {'1', '0'}},
        {"grey left: extended", {0xE0, 0x4B, 0xE0, 0xCB}, {0x00, 0x4B}},
        {"keypad 4 without num lock", {0x4B, 0xCB}, {0x00, 0x4B}},
        {"keypad 4 with num lock", {0x45, 0xC5, 0x4B, 0xCB}, {'4'}},
        {"f1", {0x3B, 0xBB}, {0x00, 0x3B}},
        {"key repeat", {0x1E, 0x1E, 0x1E, 0x9E}, {'a', 'a', 'a'}},
        {"fake shift around a grey key",
         {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA, 0x1E},
         {0x00, 0x48, 'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The num lock case toggles the lock only once, so each case starts from a reset to keep
        // such state out of the next.
        pc::PowerOnReset();
        pc::InjectScanCodes(c.bytes);
        Settle();
        for (uint8_t want : c.chars) {
            // Asked before every read, because 08h at the end of input returns a character too and
            // would blur a missing key. An extended key takes two reads, 00h and then its scan
            // code, and 0Bh must still say FFh between them.
            EXPECT_EQ(Dos(0x0B), 0xFF);
            EXPECT_EQ(Dos(0x08), want);
        }
        EXPECT_EQ(Dos(0x0B), 0x00);
    }
}

TEST_F(Keyboard, BufferHoldsFifteenKeys) {
    for (int i = 0; i < 20; ++i) pc::TypeCharacter(uint8_t('a' + i), 0);
    std::string got;
    while (Dos(0x0B) == 0xFF) got.push_back(char(Dos(0x08)));
    // Of the twenty characters a to t the first fifteen stay: a full buffer drops the new key and
    // keeps the oldest.
    EXPECT_EQ(got, "abcdefghijklmno");
}

TEST_F(Keyboard, ReadWaitsWhileTimePassesForAScriptedKey) {
    std::string error;
    ASSERT_TRUE(LoadScriptText("5 type x\n", &error)) << error;
    EXPECT_EQ(Dos(0x0B), 0x00);
    EXPECT_EQ(Dos(0x08), 'x');
    EXPECT_EQ(pc::RetraceCount(), 5u);
}

TEST_F(Keyboard, ReadWaitsForScriptedKeyStrokesThroughTheBiosHandler) {
    std::string error;
    ASSERT_TRUE(LoadScriptText("3 tap lshift\n4 down lshift\n5 tap b\n6 up lshift\n", &error))
        << error;
    // The shift strokes of frames 3 and 4 give no character, so the read goes on to frame 5, where
    // b arrives with shift still held.
    EXPECT_EQ(Dos(0x08), 'B');
    EXPECT_EQ(pc::RetraceCount(), 5u);
}

TEST_F(Keyboard, ReadAtTheEndOfAllInputReturnsEscAndLetsAFramePass) {
    uint64_t before = pc::RetraceCount();
    EXPECT_EQ(Dos(0x08), pc::ConsoleEndOfInput);
    EXPECT_EQ(Dos(0x08), pc::ConsoleEndOfInput);
    EXPECT_EQ(pc::RetraceCount(), before + 2);
}

TEST_F(Keyboard, RedirectedStandardInputIsReadByteByByte) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "1\n", 2), 2);
    // With the only write end closed, end of file follows the two bytes, which is how the last
    // read learns that input is over.
    close(fds[1]);
    pc::SetConsoleInput(fds[0]);
    EXPECT_EQ(Dos(0x0B), 0xFF);
    EXPECT_EQ(Dos(0x08), '1');
    EXPECT_EQ(Dos(0x08), 0x0D);  // the line end is the Enter key
    EXPECT_EQ(Dos(0x0B), 0x00);
    EXPECT_EQ(Dos(0x08), pc::ConsoleEndOfInput);
    close(fds[0]);
}

// Redirected input that arrives late is still the next key, at the same machine time: a run
// does not depend on how soon the host hands the bytes over.
TEST_F(Keyboard, LateRedirectedInputIsWaitedForWithoutFramesPassing) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pc::SetConsoleInput(fds[0]);
    std::string error;
    // A decoy: a read that let frames pass while the pipe was empty could reach this key and
    // return 'a'.
    ASSERT_TRUE(LoadScriptText("100 tap a\n", &error)) << error;
    const uint64_t before = pc::RetraceCount();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(write(fds[1], "1", 1), 1);
        close(fds[1]);
    });
    EXPECT_EQ(Dos(0x08), '1');
    // The thread uses fds by reference, so it must finish before the array goes out of scope.
    writer.join();
    EXPECT_EQ(pc::RetraceCount(), before);
    close(fds[0]);
}

// Takes the byte and acknowledges the interrupt so that the next one can come, but stores nothing
// in the BIOS buffer.
void SilentHandler() {
    PortIn(0x60);
    PortOut(0x20, 0x20);
}

TEST_F(Keyboard, OwnHandlerKeepsKeysFromTheBios) {
    FarPointer h = HandlerAddress(SilentHandler);
    MachineRegisters r;
    // Function 25h sets the vector in AL, here 9 for the keyboard, to the handler at DS:EDX.
    r.EAX = 0x2509;
    r.DS = h.Selector;
    r.EDX = h.Offset;
    CallInterrupt(0x21, &r);
    pc::InjectScanCodes({0x1E, 0x9E});
    Settle();
    EXPECT_EQ(Dos(0x0B), 0x00);
    EXPECT_EQ(ConventionalMemory[0x41A], ConventionalMemory[0x41C]);  // head == tail
    // Scripted keys still to come go to that handler too: a DOS read cannot get them, so it
    // does not wait for them.
    std::string error;
    ASSERT_TRUE(LoadScriptText("500 type x\n", &error)) << error;
    EXPECT_EQ(Dos(0x08), pc::ConsoleEndOfInput);
    EXPECT_LT(pc::RetraceCount(), 5u);
}

TEST_F(Keyboard, OverwrittenBufferPointersEmptyTheBufferInsteadOfWritingElsewhere) {
    // The pointer is an offset from 400h, low byte first: 1234h would put the key at 1634h, the
    // byte checked below.
    ConventionalMemory[0x41C] = 0x34;  // tail far outside the buffer
    ConventionalMemory[0x41D] = 0x12;
    pc::TypeCharacter('z', 0x2C);
    EXPECT_EQ(ConventionalMemory[0x400 + 0x1234], 0);
    EXPECT_EQ(Dos(0x08), 'z');
    EXPECT_EQ(Dos(0x0B), 0x00);
}

}  // namespace
