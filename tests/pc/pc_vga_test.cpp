// The VGA and its BIOS through ports and int 10h, the way the library drives them.
#include <gtest/gtest.h>
#include <chrono>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/testing/hooks.h"
#include "support/machine.h"

namespace {

class Vga : public zentar_test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        pc::SetClock(pc::ClockMode::fast);
    }
};

MachineRegisters Int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    MachineRegisters r;
    r.EAX = eax;
    r.EBX = ebx;
    r.ECX = ecx;
    r.EDX = edx;
    CallInterrupt(0x10, &r);
    return r;
}

const uint8_t* DacEntry(int i) { return pc::Dac() + i * 3; }

TEST_F(Vga, DacWritesAutoIncrementMaskToSixBitsAndWrap) {
    PortOut(0x3C8, 0xFE);
    const uint8_t bytes[] = {0xFF, 0x40, 0x3F, 1, 2, 3, 4, 5, 6};  // entries FEh, FFh, then 00h
    for (uint8_t b : bytes) PortOut(0x3C9, b);
    EXPECT_EQ(DacEntry(0xFE)[0], 0x3F);
    EXPECT_EQ(DacEntry(0xFE)[1], 0x00);
    EXPECT_EQ(DacEntry(0xFE)[2], 0x3F);
    EXPECT_EQ(DacEntry(0xFF)[0], 1);
    EXPECT_EQ(DacEntry(0xFF)[2], 3);
    EXPECT_EQ(DacEntry(0x00)[0], 4);
    EXPECT_EQ(DacEntry(0x00)[2], 6);
    EXPECT_EQ(PortIn(0x3C8), 0x01);  // the write address moved past the wrap
}

TEST_F(Vga, DacReadsBackThroughTheReadAddress) {
    PortOut(0x3C8, 10);
    for (uint8_t b : {11, 12, 13, 21, 22, 23}) PortOut(0x3C9, b);
    PortOut(0x3C7, 10);
    EXPECT_EQ(PortIn(0x3C7) & 3, 3);  // read mode
    uint8_t got[6];
    for (uint8_t& g : got) g = PortIn(0x3C9);
    const uint8_t want[6] = {11, 12, 13, 21, 22, 23};
    EXPECT_EQ(std::memcmp(got, want, 6), 0);
    PortOut(0x3C8, 0);
    EXPECT_EQ(PortIn(0x3C7) & 3, 0);  // write mode
}

TEST_F(Vga, NewAddressRestartsAPartialTriple) {
    PortOut(0x3C8, 7);
    PortOut(0x3C9, 30);
    PortOut(0x3C8, 8);  // red of 7 was written; the next three go to entry 8 from red
    for (uint8_t b : {1, 2, 3}) PortOut(0x3C9, b);
    EXPECT_EQ(DacEntry(7)[0], 30);
    EXPECT_EQ(DacEntry(8)[0], 1);
    EXPECT_EQ(DacEntry(8)[2], 3);
    EXPECT_EQ(PortIn(0x3C8), 9);
}

// Polls 3DAh the way the library's retrace wait does and measures in bus time.
uint64_t NextRetraceStart() {
    while (PortIn(0x3DA) & 0x08) {}
    while (!(PortIn(0x3DA) & 0x08)) {}
    return pc::MachineTimeUs();
}

TEST_F(Vga, RetraceBitPeriodAndLengthFollowTheMode) {
    struct Case {
        uint32_t eax, ebx;
        uint64_t period_us;
    };
    const Case cases[] = {{0x0013, 0, 14268},
                          {0x4F02, 0x101, 16683},
                          {0x4F02, 0x100, 14268},
                          {0x0003, 0, 14268}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode set " << std::hex << c.eax << " " << c.ebx);
        Int10(c.eax, c.ebx);
        NextRetraceStart();
        NextRetraceStart();  // the new timing holds from the frame after the mode set
        uint64_t start = NextRetraceStart();
        uint64_t retraces = pc::RetraceCount();
        while (PortIn(0x3DA) & 0x08) {}
        uint64_t sync_us = pc::MachineTimeUs() - start;  // to the first poll that saw it end
        uint64_t next = NextRetraceStart();
        EXPECT_GE(sync_us, 63u);  // 2 lines of 31.78 us
        EXPECT_LE(sync_us, 64u);
        EXPECT_NEAR(double(next - start), double(c.period_us), 1.0);
        EXPECT_EQ(pc::RetraceCount(), retraces + 1);
    }
}

TEST_F(Vga, RetraceHookSeesEveryRetraceInOrder) {
    std::vector<uint64_t> frames;
    pc::SetRetraceHook([&](uint64_t n) { frames.push_back(n); });
    pc::IdleToNextRetrace();
    for (int i = 0; i < 3; ++i) NextRetraceStart();
    pc::SetRetraceHook({});
    EXPECT_EQ(frames, (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(pc::RetraceCount(), 4u);
}

// In the realtime clock the pulses that came and went while the host kept the program from
// polling are still reported, each once, with a poll outside the pulse between them, so that
// a wait for the end of one pulse and the start of the next sees each; more than 16 are not
// held (a host that stays slow would keep the program behind).
TEST_F(Vga, RealtimeClockReportsEachRetraceThePollsMissed) {
    for (int stall_ms : {50, 400}) {
        SCOPED_TRACE(std::to_string(stall_ms) + " ms without a poll");
        pc::SetClock(pc::ClockMode::realtime);
        while (!(PortIn(0x3DA) & 0x08)) {}  // a pulse seen: none held
        const uint64_t seen = pc::RetracesSeen();
        const uint64_t begun = pc::RetraceCount();
        usleep(useconds_t(stall_ms) * 1000);
        // The first poll brings the clock up to now; the pulses it missed follow at once.
        auto poll = [] { return (PortIn(0x3DA) & 0x08) ? '1' : '0'; };
        std::string polls(1, poll());
        const uint64_t missed = pc::RetraceCount() - begun;
        const uint64_t held = std::min<uint64_t>(missed, 16);
        while (polls.size() + 1 < 2 * held) polls += poll();
        const uint64_t seen_now = pc::RetracesSeen() - seen;
        pc::SetClock(pc::ClockMode::fast);
        ASSERT_GE(missed, uint64_t(stall_ms) * 1000000 / 14268100 - 1);  // 70.086 Hz
        std::string want;
        for (uint64_t n = 0; n < held; ++n) want += n == 0 ? "1" : "01";
        EXPECT_EQ(polls, want);
        EXPECT_EQ(seen_now, held);
    }
}

// The bit follows the pulse in the realtime clock: a loop that polls while bit 3 is set sees it
// end about 64 us after it began, and a missed pulse is reported by one poll, after which the
// bit again follows the pulse. (Timed on machine time, which the interval timer counts.)
TEST_F(Vga, RealtimeClockRetraceBitLastsThePulseAndAMissedOneIsReportedOnce) {
    pc::SetClock(pc::ClockMode::realtime);
    uint64_t set_us[3] = {};
    for (uint64_t& us : set_us) {
        while (PortIn(0x3DA) & 0x08) {}
        while (!(PortIn(0x3DA) & 0x08)) {}
        const uint64_t start = pc::MachineTimeUs();
        while (PortIn(0x3DA) & 0x08) {}
        PortIn(0x61);  // the program's next access (a timer read) comes at once
        us = pc::MachineTimeUs() - start;
    }
    usleep(40000);  // the program held back past a pulse
    const bool reported = PortIn(0x3DA) & 0x08;
    const uint64_t after_report = pc::MachineTimeUs();
    int set_after = 0;  // polls that still read the bit set after the one that reported it
    while (PortIn(0x3DA) & 0x08) ++set_after;
    PortIn(0x61);
    const uint64_t report_us = pc::MachineTimeUs() - after_report;
    pc::SetClock(pc::ClockMode::fast);
    // 64 us, or less when the wait woke inside the pulse; the margin is for a busy host.
    for (uint64_t us : set_us) EXPECT_LT(us, 5000u) << "the bit lasts the pulse, not a frame";
    EXPECT_TRUE(reported);
    EXPECT_LT(report_us, 5000u);
    EXPECT_LE(set_after, 80) << "reported once, not held";
}

// A host stall far longer than a frame (a debugger, a suspended terminal): when the program
// polls again the frames in between are counted and the script events they held applied, but
// not one retrace at a time: the retrace hook, through which frames are shown, sees none of them.
TEST_F(Vga, RealtimeClockCountsTheFramesOfALongStallWithoutShowingThem) {
    std::string error;
    ASSERT_TRUE(zentar_test::LoadScriptText("30 joy 1 button 1 down\n", &error)) << error;
    std::vector<uint64_t> hooked;
    pc::SetRetraceHook([&hooked](uint64_t n) { hooked.push_back(n); });

    pc::SetClock(pc::ClockMode::realtime);
    PortIn(0x3DA);
    const uint64_t before = pc::RetraceCount();
    const auto start = std::chrono::steady_clock::now();
    usleep(1200000);  // 84 frames: past the 64 after which the clock stops stepping frame by frame
    PortIn(0x3DA);
    const uint64_t after = pc::RetraceCount();
    const double stalled_ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count());
    const uint8_t buttons = PortIn(0x201);
    pc::SetClock(pc::ClockMode::fast);
    pc::SetRetraceHook({});

    ASSERT_LT(before, 30u) << "the scripted press came before the stall";
    // Mode 03h: 449 lines of 800 dots at 25.175 MHz, 14268.1 us a frame (70.086 Hz).
    const double frames = stalled_ns / 14268100.0;
    EXPECT_GE(double(after - before), frames - 2) << "every frame of the stall is counted";
    EXPECT_LE(double(after - before), frames + 1);
    size_t shown = 0;
    for (uint64_t n : hooked) shown += n > before;
    EXPECT_LE(shown, 2u) << "the stalled frames are not shown one by one";
    EXPECT_EQ(buttons & 0x10, 0) << "the press of frame 30 was applied: button 1 of stick A down";
}

// Bus time is spent in the realtime clock too: a burst of accesses cannot run ahead of the wall
// clock by more than a couple of milliseconds.
TEST_F(Vga, RealtimeClockSpendsTheBusTimeOfEveryAccess) {
    pc::SetClock(pc::ClockMode::realtime);
    const auto start = std::chrono::steady_clock::now();
    const uint64_t machine_before = pc::MachineTimeUs();
    for (int i = 0; i < 20000; ++i) PortIn(0x201);
    const auto wall_us = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    const uint64_t machine_us = pc::MachineTimeUs() - machine_before;
    pc::SetClock(pc::ClockMode::fast);
    EXPECT_GE(machine_us, 20000u);
    EXPECT_GE(wall_us, 20000 - 2000);
}

TEST_F(Vga, DisplayDisabledBitCoversTheVerticalBlank) {
    Int10(0x13);
    NextRetraceStart();
    EXPECT_EQ(PortIn(0x3DA) & 0x01, 0x01);  // in vertical sync the display is off
    // Just after the frame starts again the active lines show pixels for 640 of every 800
    // dots (25.42 of 31.78 us) and are blank for the rest.
    while (PortIn(0x3DA) & 0x01) {}
    uint64_t shown = pc::MachineTimeUs();
    while (!(PortIn(0x3DA) & 0x01)) {}
    uint64_t blank = pc::MachineTimeUs();
    while (PortIn(0x3DA) & 0x01) {}
    uint64_t next_line = pc::MachineTimeUs();
    EXPECT_GE(blank - shown, 25u);
    EXPECT_LE(blank - shown, 26u);
    EXPECT_GE(next_line - blank, 6u);
    EXPECT_LE(next_line - blank, 7u);
}

TEST_F(Vga, ModeSetsClearDisplayMemoryUnlessAskedToKeepIt) {
    Int10(0x13);
    std::memset(ConventionalMemory + 0xA0000, 0x55, 64000);
    Int10(0x93);  // bit 7: keep memory
    EXPECT_EQ(ConventionalMemory[0xA0000 + 63999], 0x55);
    Int10(0x13);
    EXPECT_EQ(ConventionalMemory[0xA0000], 0);
    EXPECT_EQ(ConventionalMemory[0xA0000 + 63999], 0);

    Int10(0x4F02, 0x101);
    Int10(0x4F05, 0, 0, 4);
    std::memset(ConventionalMemory + 0xA0000, 0x66, 0x10000);
    Int10(0x4F02, 0x8101);  // bit 15: keep memory
    EXPECT_EQ(pc::FrameMemory()[4 * 65536 + 10], 0x66);
    Int10(0x4F02, 0x101);
    std::vector<uint8_t> frame = pc::FrameMemory();
    EXPECT_EQ(frame[4 * 65536 + 10], 0);
    EXPECT_EQ(pc::WindowPosition(), 0u);

    ConventionalMemory[0xB8000] = 'x';
    Int10(0x0003);
    EXPECT_EQ(pc::VideoMode(), 0x03);
    EXPECT_EQ(ConventionalMemory[0xB8000], ' ');
    EXPECT_EQ(ConventionalMemory[0xB8001], 0x07);
    EXPECT_EQ(ConventionalMemory[0x449], 0x03);
}

TEST_F(Vga, ModeSetLoadsTheBiosPalette) {
    PortOut(0x3C8, 0);
    for (int i = 0; i < 768; ++i) PortOut(0x3C9, 9);
    Int10(0x13);
    struct Entry {
        int index;
        uint8_t r, g, b;
    };
    const Entry entries[] = {{0, 0, 0, 0},        {6, 0x2A, 0x15, 0},      {15, 0x3F, 0x3F, 0x3F},
                             {16, 0, 0, 0},       {31, 0x3F, 0x3F, 0x3F},  {32, 0, 0, 0x3F},
                             {36, 0x3F, 0, 0x3F}, {40, 0x3F, 0, 0},        {44, 0x3F, 0x3F, 0},
                             {48, 0, 0x3F, 0},    {52, 0, 0x3F, 0x3F},     {55, 0, 0x10, 0x3F},
                             {104, 0, 0, 0x1C},   {247, 0x0B, 0x0C, 0x10}, {248, 0, 0, 0}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(DacEntry(e.index)[0], e.r);
        EXPECT_EQ(DacEntry(e.index)[1], e.g);
        EXPECT_EQ(DacEntry(e.index)[2], e.b);
    }
}

// The mode information block as QueryVESAMode reads it: through a DOS block.
std::vector<uint8_t> ModeInfo(uint16_t mode, uint32_t* status) {
    MachineRegisters r;
    r.EAX = 0x0100;
    r.EBX = 0x20;
    CallInterrupt(0x31, &r);
    EXPECT_EQ(r.Flags & CarryFlag, 0u);
    uint16_t segment = uint16_t(r.EAX), selector = uint16_t(r.EDX);
    uint8_t* block = ConventionalMemory + segment * 16;
    std::memset(block, 0xCC, 512);
    uint8_t* s = block + 256;
    std::memset(s, 0, 50);
    s[0x1C] = 0x01, s[0x1D] = 0x4F;  // EAX = 4F01h
    s[0x18] = uint8_t(mode), s[0x19] = uint8_t(mode >> 8);
    s[0x22] = uint8_t(segment), s[0x23] = uint8_t(segment >> 8);
    r = MachineRegisters{};
    r.EAX = 0x0300;
    r.EBX = 0x10;
    r.ES = selector;
    r.EDI = 256;
    CallInterrupt(0x31, &r);
    EXPECT_EQ(r.Flags & CarryFlag, 0u);
    *status = uint32_t(s[0x1C] | s[0x1D] << 8);
    std::vector<uint8_t> info(block, block + 256);
    r = MachineRegisters{};
    r.EAX = 0x0101;
    r.EDX = selector;
    CallInterrupt(0x31, &r);
    return info;
}

uint16_t Word(const std::vector<uint8_t>& b, int at) { return uint16_t(b[at] | b[at + 1] << 8); }

TEST_F(Vga, ModeInformationGivesGranularityAndGeometry) {
    struct Case {
        uint16_t mode;
        uint16_t granularity;
        uint16_t height;
    };
    const Case cases[] = {{0x101, 64, 480}, {0x100, 64, 400}, {0x101, 4, 480}, {0x100, 0, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << std::dec << c.granularity);
        pc::SetWindowGranularityKB(c.granularity);
        uint32_t status = 0;
        std::vector<uint8_t> info = ModeInfo(c.mode, &status);
        EXPECT_EQ(status, 0x004Fu);
        EXPECT_EQ(Word(info, 0x04), c.granularity);
        EXPECT_EQ(Word(info, 0x00) & 0x19, 0x19);  // supported, colour, graphics
        EXPECT_EQ(info[0x02] & 0x07, 0x07);        // window A readable and writable
        EXPECT_EQ(Word(info, 0x06), 64);
        EXPECT_EQ(Word(info, 0x08), 0xA000);
        EXPECT_EQ(Word(info, 0x10), 640);
        EXPECT_EQ(Word(info, 0x12), 640);
        EXPECT_EQ(Word(info, 0x14), c.height);
        EXPECT_EQ(info[0x19], 8);
        EXPECT_EQ(info[0x1B], 4);
        EXPECT_EQ(info[0xFF], 0);  // the whole 256 bytes are the block
    }
    uint32_t status = 0;
    ModeInfo(0x102, &status);
    EXPECT_EQ(status, 0x014Fu);
    EXPECT_EQ(pc::DosBlocksInUse(), 0);
}

TEST_F(Vga, VesaModeSetsAndTheirFailures) {
    EXPECT_EQ(Int10(0x4F02, 0x100).EAX, 0x004Fu);
    EXPECT_EQ(pc::VideoMode(), 0x100);
    EXPECT_EQ(Int10(0x4F02, 0x4013).EAX, 0x014Fu);  // no linear frame buffer in mode 13h
    EXPECT_EQ(pc::VideoMode(), 0x100);
    EXPECT_EQ(Int10(0x4F02, 0x107).EAX, 0x014Fu);
    EXPECT_EQ(Int10(0x4F02, 0x013).EAX, 0x004Fu);  // a VGA mode number is a BIOS mode set
    EXPECT_EQ(pc::VideoMode(), 0x13);
    EXPECT_EQ(Int10(0x4F05, 0, 0, 1).EAX, 0x034Fu);  // no window in mode 13h
}

// A write through the window at A0000h lands in the bank selected at that moment.
TEST_F(Vga, WindowWritesLandInTheSelectedBank) {
    struct Case {
        uint16_t granularity;
        uint32_t position;  // window position in granularity units
        uint32_t frame_offset;
    };
    const Case cases[] = {{64, 0, 0},         {64, 3, 3 * 65536}, {64, 4, 4 * 65536},
                          {4, 48, 3 * 65536}, {4, 17, 17 * 4096}, {4, 64, 4 * 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.granularity << " KB, position " << c.position);
        pc::SetWindowGranularityKB(c.granularity);
        Int10(0x4F02, 0x101);
        EXPECT_EQ(Int10(0x4F05, 0, 0, c.position).EAX, 0x004Fu);
        EXPECT_EQ(pc::WindowPosition(), c.position);
        ConventionalMemory[0xA0000] = 0xA1;
        ConventionalMemory[0xAFFFF] = 0xA2;
        EXPECT_EQ(Int10(0x4F05, 0, 0, c.position == 0 ? 1 : 0).EAX, 0x004Fu);  // move away
        std::vector<uint8_t> frame = pc::FrameMemory();
        EXPECT_EQ(frame[c.frame_offset], 0xA1);
        EXPECT_EQ(frame[c.frame_offset + 0xFFFF], 0xA2);
        // Back to the bank: the window shows what was written there.
        Int10(0x4F05, 0, 0, c.position);
        EXPECT_EQ(ConventionalMemory[0xA0000], 0xA1);
        MachineRegisters got = Int10(0x4F05, 0x0100);  // BH=1: get position
        EXPECT_EQ(got.EDX & 0xFFFF, c.position);
    }
    pc::SetWindowGranularityKB(64);
    EXPECT_EQ(Int10(0x4F05, 0, 0, 16).EAX, 0x014Fu);      // beyond 1 MB of frame memory
    EXPECT_EQ(Int10(0x4F05, 0x0001, 0, 0).EAX, 0x014Fu);  // window B does not exist
}

TEST_F(Vga, PictureShowsPixelsThroughTheDac) {
    Int10(0x13);
    PortOut(0x3C8, 1);
    for (uint8_t b : {63, 0, 32}) PortOut(0x3C9, b);
    ConventionalMemory[0xA0000 + 5 * 320 + 7] = 1;
    pc::Picture p = pc::CurrentPicture();
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    const uint8_t* px = &p.rgb[(5 * 320 + 7) * 3];
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 130);  // round(32 * 255 / 63)
    PortOut(0x3C6, 0xFE);   // the PEL mask sends pixel 1 to entry 0
    EXPECT_EQ(pc::CurrentPicture().rgb[(5 * 320 + 7) * 3], 0);

    Int10(0x4F02, 0x101);
    Int10(0x4F05, 0, 0, 4);
    PortOut(0x3C8, 2);
    for (uint8_t b : {0, 63, 0}) PortOut(0x3C9, b);
    ConventionalMemory[0xA0000 + (479 * 640 + 639) - 4 * 65536] = 2;  // last pixel, in bank 4
    p = pc::CurrentPicture();
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    EXPECT_EQ(p.rgb[(479 * 640 + 639) * 3 + 1], 255);

    Int10(0x0003);
    EXPECT_EQ(pc::CurrentPicture().width, 0);
}

// VBE 2.0's linear frame buffer: found through 4F00h and 4F01h, mapped through DPMI 0800h,
// chosen at the mode set by bit 14; a VBE 1.2 card has none of it.
MachineRegisters Int31(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t esi, uint32_t edi) {
    MachineRegisters r;
    r.EAX = eax;
    r.EBX = ebx;
    r.ECX = ecx;
    r.ESI = esi;
    r.EDI = edi;
    CallInterrupt(0x31, &r);
    return r;
}

// A VBE call with a 512-byte buffer, from protected mode through a DOS block (0300h), the
// buffer filled with CCh and `signature` first; the buffer after the call.
std::vector<uint8_t> VbeBuffer(uint32_t function, uint16_t cx, const char* signature,
                               uint32_t* status) {
    MachineRegisters r;
    r.EAX = 0x0100;
    r.EBX = 0x30;
    CallInterrupt(0x31, &r);
    EXPECT_EQ(r.Flags & CarryFlag, 0u);
    uint16_t segment = uint16_t(r.EAX), selector = uint16_t(r.EDX);
    uint8_t* block = ConventionalMemory + segment * 16;
    std::memset(block, 0xCC, 512);
    if (signature) std::memcpy(block, signature, 4);
    uint8_t* s = block + 512;
    std::memset(s, 0, 50);
    s[0x1C] = uint8_t(function), s[0x1D] = uint8_t(function >> 8);
    s[0x18] = uint8_t(cx), s[0x19] = uint8_t(cx >> 8);
    s[0x22] = uint8_t(segment), s[0x23] = uint8_t(segment >> 8);
    r = MachineRegisters{};
    r.EAX = 0x0300;
    r.EBX = 0x10;
    r.ES = selector;
    r.EDI = 512;
    CallInterrupt(0x31, &r);
    *status = uint32_t(s[0x1C] | s[0x1D] << 8);
    std::vector<uint8_t> info(block, block + 512);
    r = MachineRegisters{};
    r.EAX = 0x0101;
    r.EDX = selector;
    CallInterrupt(0x31, &r);
    return info;
}

uint32_t Dword(const std::vector<uint8_t>& b, int at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | uint32_t(b[at + 3]) << 24;
}

TEST_F(Vga, LinearFrameBufferIsFoundMappedAndWrittenDirectly) {
    uint32_t status = 0;
    std::vector<uint8_t> info = VbeBuffer(0x4F00, 0, "VBE2", &status);
    ASSERT_EQ(status, 0x004Fu);
    EXPECT_EQ(Word(info, 4), 0x0200);
    info = VbeBuffer(0x4F01, 0x101, nullptr, &status);
    ASSERT_EQ(status, 0x004Fu);
    EXPECT_TRUE(info[0] & 0x80);
    const uint32_t physical = Dword(info, 0x28);
    EXPECT_GE(physical, ConventionalMemorySize);

    // 640 x 480 bytes mapped; again, the same linear address.
    const uint32_t bytes = 640 * 480;
    MachineRegisters m =
        Int31(0x0800, physical >> 16, physical & 0xFFFF, bytes >> 16, bytes & 0xFFFF);
    ASSERT_FALSE(m.Flags & CarryFlag);
    const uint32_t linear = (m.EBX & 0xFFFF) << 16 | (m.ECX & 0xFFFF);
    MachineRegisters again = Int31(0x0800, physical >> 16, physical & 0xFFFF, 0, 0x1000);
    EXPECT_EQ((again.EBX & 0xFFFF) << 16 | (again.ECX & 0xFFFF), linear);
    uint8_t* frame = LinearPointer(linear);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(LinearPointer(linear + bytes - 1), frame + bytes - 1);
    EXPECT_EQ(LinearPointer(linear + bytes), nullptr);  // past what was mapped

    // What cannot be mapped: no bytes, an address no device decodes, more than the card has.
    const uint32_t refused[][3] = {{physical, 0, 0}, {0x80000000u, 0, 0x1000}, {physical, 0x20, 0}};
    for (const auto& q : refused) {
        MachineRegisters f = Int31(0x0800, q[0] >> 16, q[0] & 0xFFFF, q[1], q[2]);
        EXPECT_TRUE(f.Flags & CarryFlag) << std::hex << q[0];
        EXPECT_EQ(f.EAX & 0xFFFF, 0x8021u);
    }

    // The mode through the buffer: writes there are the picture; the window is not decoded.
    EXPECT_EQ(Int10(0x4F02, 0x4101).EAX, 0x004Fu);
    EXPECT_EQ(pc::VideoMode(), 0x101);
    frame[0] = 0x11;
    frame[5 * 65536 - 1] = 0x22;
    frame[bytes - 1] = 0x33;
    ConventionalMemory[0xA0000 + 1] = 0x44;
    std::vector<uint8_t> memory = pc::FrameMemory();
    EXPECT_EQ(memory[0], 0x11);
    EXPECT_EQ(memory[5 * 65536 - 1], 0x22);
    EXPECT_EQ(memory[bytes - 1], 0x33);
    EXPECT_EQ(memory[1], 0x00);
    // A banked mode set afterwards shows the same memory through the window again.
    EXPECT_EQ(Int10(0x4F02, 0x8101).EAX, 0x004Fu);
    EXPECT_EQ(ConventionalMemory[0xA0000], 0x11);
}

TEST_F(Vga, VbeOnePointTwoCardHasNoLinearFrameBuffer) {
    pc::SetLinearFrameBufferFitted(false);
    pc::PowerOnReset();
    uint32_t status = 0;
    std::vector<uint8_t> info = VbeBuffer(0x4F00, 0, "VBE2", &status);
    ASSERT_EQ(status, 0x004Fu);
    EXPECT_EQ(Word(info, 4), 0x0102);
    EXPECT_EQ(info[256], 0xCC);  // the 256-byte form only
    info = VbeBuffer(0x4F01, 0x101, nullptr, &status);
    ASSERT_EQ(status, 0x004Fu);
    EXPECT_FALSE(info[0] & 0x80);
    EXPECT_EQ(Dword(info, 0x28), 0u);
    EXPECT_EQ(Int10(0x4F02, 0x4101).EAX, 0x014Fu);
    EXPECT_EQ(Int10(0x4F02, 0x0101).EAX, 0x004Fu);
    MachineRegisters m = Int31(0x0800, 0xE000, 0, 0, 0x1000);
    EXPECT_TRUE(m.Flags & CarryFlag);
    pc::SetLinearFrameBufferFitted(true);
}

}  // namespace
