// The keyboard handler on the stand-in PC: bytes go in through the keyboard controller and come
// out as KeyTable entries, with the vector-9 services and the interrupt controller in between.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "support/machine.h"

namespace {

constexpr uint8_t VectorKeyboard = 0x09;

bool SameVector(FarPointer a, FarPointer b) {
    return a.Offset == b.Offset && a.Selector == b.Selector;
}

// What the program did on the bus while bytes were being delivered.
struct BusCount {
    int data_reads = 0;            // port 60h
    int eois = 0;                  // 20h written to port 20h
    int other_keyboard_ports = 0;  // 61h or 64h
};

class KeyboardTest : public zentar_test::MachineTest {
protected:
    // Feeds the bytes through the controller and lets the machine deliver them: interrupts are
    // taken between port accesses, so the program keeps polling the retrace status meanwhile.
    BusCount Feed(const std::vector<uint8_t>& bytes) {
        BusCount count;
        pc::SetTap([&count](const pc::TapEvent& e) {
            if (e.kind == pc::TapEvent::Kind::port_in && e.port == 0x60) count.data_reads++;
            if (e.kind == pc::TapEvent::Kind::port_out && e.port == 0x20 && e.value == 0x20)
                count.eois++;
            if (e.port == 0x61 || e.port == 0x64) count.other_keyboard_ports++;
        });
        pc::InjectScanCodes(bytes);
        for (int i = 0; i < 10000 && count.data_reads < static_cast<int>(bytes.size()); i++) {
            PortIn(0x3DA);
        }
        // A few more accesses: nothing further may arrive.
        for (int i = 0; i < 100; i++) PortIn(0x3DA);
        pc::SetTap({});
        return count;
    }
};

TEST_F(KeyboardTest, InstallSavesVectorAndRemoveGivesItBack) {
    const FarPointer bios = pc::ProtectedModeVector(VectorKeyboard);
    LibraryState.KeyTable[30] = 1;
    LibraryState.KeyTable[127] = 1;

    InstallKeyboard();
    EXPECT_EQ(LibraryState.KeyboardInstalled, 1);
    EXPECT_TRUE(SameVector(LibraryState.OldKeyboardVector, bios));
    EXPECT_TRUE(
        SameVector(pc::ProtectedModeVector(VectorKeyboard), HandlerAddress(KeyboardHandler)));
    for (int code = 0; code < 128; code++) {
        EXPECT_EQ(LibraryState.KeyTable[code], 0) << "entry " << code;
    }

    Feed({0x1E});
    RemoveKeyboard();
    EXPECT_EQ(LibraryState.KeyboardInstalled, 0);
    EXPECT_TRUE(SameVector(pc::ProtectedModeVector(VectorKeyboard), bios));
    // The table keeps the moment of removal, and later bytes go to the BIOS, not to it.
    EXPECT_EQ(KeyDown(30), 1);
    Feed({0x9E, 0x1F});
    EXPECT_EQ(KeyDown(30), 1);
    EXPECT_EQ(KeyDown(31), 0);
}

TEST_F(KeyboardTest, VectorServicesCarryTheFarPointers) {
    std::vector<pc::TapEvent> calls;
    pc::SetTap([&calls](const pc::TapEvent& e) {
        if (e.kind == pc::TapEvent::Kind::interrupt) calls.push_back(e);
    });
    InstallKeyboard();
    RemoveKeyboard();
    pc::SetTap({});

    ASSERT_EQ(calls.size(), 3u);
    const FarPointer handler = HandlerAddress(KeyboardHandler);
    EXPECT_EQ(calls[0].number, 0x21);
    EXPECT_EQ(calls[0].before.EAX & 0xFFFF, 0x3509u);
    EXPECT_EQ(calls[1].number, 0x21);
    EXPECT_EQ(calls[1].before.EAX & 0xFFFF, 0x2509u);
    EXPECT_EQ(calls[1].before.EDX, handler.Offset);
    EXPECT_EQ(calls[1].before.DS, handler.Selector);
    EXPECT_EQ(calls[2].before.EAX & 0xFFFF, 0x2509u);
    EXPECT_EQ(calls[2].before.EDX, calls[0].after.EBX);
    EXPECT_EQ(calls[2].before.DS, calls[0].after.ES);
}

TEST_F(KeyboardTest, CallsOutOfTurnKeepTheBiosVector) {
    const FarPointer bios = pc::ProtectedModeVector(VectorKeyboard);
    int dos_calls = 0;
    auto count_dos = [&dos_calls] {
        dos_calls = 0;
        pc::SetTap([&dos_calls](const pc::TapEvent& e) {
            if (e.kind == pc::TapEvent::Kind::interrupt && e.number == 0x21) dos_calls++;
        });
    };

    // Nothing saved yet: setting vector 9 would hand it a null pointer.
    count_dos();
    RemoveKeyboard();
    EXPECT_EQ(dos_calls, 0);
    EXPECT_TRUE(SameVector(pc::ProtectedModeVector(VectorKeyboard), bios));

    InstallKeyboard();
    Feed({0x1E});
    count_dos();
    InstallKeyboard();  // again: the saved vector stays the BIOS's, the held key stays held
    EXPECT_EQ(dos_calls, 0);
    EXPECT_TRUE(SameVector(LibraryState.OldKeyboardVector, bios));
    EXPECT_EQ(KeyDown(30), 1);

    RemoveKeyboard();
    EXPECT_TRUE(SameVector(pc::ProtectedModeVector(VectorKeyboard), bios));
    count_dos();
    RemoveKeyboard();
    EXPECT_EQ(dos_calls, 0);
    pc::SetTap({});
    EXPECT_TRUE(SameVector(pc::ProtectedModeVector(VectorKeyboard), bios));
    EXPECT_EQ(LibraryState.KeyboardInstalled, 0);
}

struct ByteCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> held;      // entries that read 1 afterwards
    std::vector<uint8_t> released;  // entries that read 0 afterwards
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class ByteSequenceTest : public KeyboardTest, public ::testing::WithParamInterface<ByteCase> {};

TEST_P(ByteSequenceTest, TableAfterBytes) {
    const ByteCase& c = GetParam();
    InstallKeyboard();
    const BusCount bus = Feed(c.bytes);
    const int n = static_cast<int>(c.bytes.size());
    EXPECT_EQ(bus.data_reads, n) << "one port 60h read per byte";
    EXPECT_EQ(bus.eois, n) << "one end of interrupt per byte";
    EXPECT_EQ(bus.other_keyboard_ports, 0) << "ports 61h and 64h are left alone";

    for (uint8_t code : c.held) EXPECT_EQ(KeyDown(code), 1) << "entry " << int(code);
    for (uint8_t code : c.released) EXPECT_EQ(KeyDown(code), 0) << "entry " << int(code);
    // Nothing else was touched.
    for (int code = 0; code < 128; code++) {
        bool listed = false;
        for (uint8_t h : c.held) listed |= h == code;
        if (!listed) {
            EXPECT_EQ(LibraryState.KeyTable[code], 0) << "entry " << code;
        }
    }
}

// Entries 96 (60h) and 97 (61h) are made held first where a prefix must be seen to clear them.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, ByteSequenceTest,
    ::testing::Values(
        ByteCase{"MakeOnly", {0x1E}, {30}, {}}, ByteCase{"MakeThenBreak", {0x1E, 0x9E}, {}, {30}},
        ByteCase{"BreakWithoutMake", {0x9E}, {}, {30}},
        ByteCase{"TwoKeysReleaseOne", {0x1E, 0x1F, 0x9E}, {31}, {30}},
        ByteCase{"KeyRepeat", {0x4D, 0x4D, 0x4D}, {77}, {}},
        ByteCase{"GreyRightPress", {0x60, 0xE0, 0x4D}, {77}, {96}},
        ByteCase{"GreyRightPressRelease", {0xE0, 0x4D, 0xE0, 0xCD}, {}, {77, 96}},
        ByteCase{"GreyAndKeypadShareEntry", {0x4D, 0xE0, 0xCD}, {}, {77}},
        ByteCase{"PrintScreenPress", {0x60, 0xE0, 0x2A, 0xE0, 0x37}, {42, 55}, {96}},
        ByteCase{"PausePress", {0x61, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}, {97, 29, 69}},
        ByteCase{"AckClearsItsEntry", {0x7A, 0xFA}, {}, {122}},
        ByteCase{"ExtremeBytes", {0x00, 0x7F, 0x80}, {127}, {0}},
        ByteCase{"EscHeldAmongOthers", {0x01, 0x4B, 0xCB}, {1}, {75}}),
    [](const ::testing::TestParamInfo<ByteCase>& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, KeyHeldBeforeInstallReadsUpUntilItsNextMake) {
    // The BIOS sees the press; the table starts clean anyway.
    Feed({0x4B});
    LibraryState.KeyTable[75] = 1;  // left over from an earlier run of the handler
    InstallKeyboard();
    EXPECT_EQ(KeyDown(75), 0);
    Feed({0x4B});  // typematic repeat of the same key
    EXPECT_EQ(KeyDown(75), 1);
}

TEST_F(KeyboardTest, KeyDownAboveTableReadsZero) {
    // KeyboardInstalled (1) lies right after the table: a read past its end would show it.
    InstallKeyboard();
    Feed({0x7F, 0x00});
    ASSERT_EQ(LibraryState.KeyboardInstalled, 1);
    for (int code : {128, 129, 200, 255}) {
        EXPECT_EQ(KeyDown(static_cast<uint8_t>(code)), 0) << "code " << code;
    }
    EXPECT_EQ(KeyDown(127), 1);
    EXPECT_EQ(KeyDown(0), 1);
}

TEST_F(KeyboardTest, HandlerKeysNeverReachTheBiosBuffer) {
    InstallKeyboard();
    Feed({0x1E, 0x9E});
    RemoveKeyboard();
    MachineRegisters regs;
    regs.EAX = 0x0B00;  // DOS: is a character waiting?
    CallInterrupt(0x21, &regs);
    EXPECT_EQ(LowByte(regs.EAX), 0);
}

// FatalError runs in a child; an exit hook there reports what the machine looked like at the end,
// right after the message (which must carry no line break of its own).
std::vector<pc::TapEvent>* g_calls = nullptr;
FarPointer g_bios_vector;

void ReportAtExit() {
    fflush(stdout);  // the message, exactly as FatalError printed it
    const bool restored = SameVector(pc::ProtectedModeVector(VectorKeyboard), g_bios_vector);
    // Index of the vector-9 set and of the text-mode switch among the software interrupts.
    int set_vector = -1;
    int text_mode = -1;
    for (size_t i = 0; i < g_calls->size(); i++) {
        const pc::TapEvent& e = (*g_calls)[i];
        if (e.number == 0x21 && (e.before.EAX & 0xFFFF) == 0x2509) set_vector = static_cast<int>(i);
        if (e.number == 0x10 && (e.before.EAX & 0xFFFF) == 0x0003) text_mode = static_cast<int>(i);
    }
    const char* order = set_vector < 0           ? (text_mode < 0 ? "none" : "text-only")
                        : text_mode < 0          ? "vector-only"
                        : set_vector < text_mode ? "vector-then-text"
                                                 : "text-then-vector";
    fprintf(stderr, "restored=%d installed=%d mode=%x order=%s\n", restored ? 1 : 0,
            LibraryState.KeyboardInstalled, pc::VideoMode(), order);
}

void DieWith(bool install) {
    g_bios_vector = pc::ProtectedModeVector(VectorKeyboard);
    g_calls = new std::vector<pc::TapEvent>;
    if (install) InstallKeyboard();
    pc::SetTap([](const pc::TapEvent& e) {
        if (e.kind == pc::TapEvent::Kind::interrupt) g_calls->push_back(e);
    });
    atexit(ReportAtExit);
    dup2(STDERR_FILENO, STDOUT_FILENO);  // so the death test sees the message too
    FatalError("Error loading SPR");
}

TEST_F(KeyboardTest, FatalErrorGivesTheKeyboardBackBeforeTextMode) {
    EXPECT_EXIT(DieWith(true), ::testing::ExitedWithCode(1),
                "Error loading SPRrestored=1 installed=0 mode=3 order=vector-then-text");
}

TEST_F(KeyboardTest, FatalErrorWithoutHandlerLeavesVectorAlone) {
    EXPECT_EXIT(DieWith(false), ::testing::ExitedWithCode(1),
                "Error loading SPRrestored=1 installed=0 mode=3 order=text-only");
}

}  // namespace
