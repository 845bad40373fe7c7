// The Sound Blaster and the DMA controllers through their ports, as a program drives them: the
// reset handshake and the version, each transfer's consumption of DMA bytes and its interrupt in
// machine time, auto-init, pause and exit, the acknowledge rules, positions read from the DMA
// controller, the mixer's levels, an absent card and a transfer on the wrong channel.
#include <gtest/gtest.h>
#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace {

struct Interrupts {
    std::vector<uint64_t> at_us;
    bool acknowledge_8 = true;
    bool acknowledge_16 = false;
    uint16_t base = 0x220;
};
Interrupts irqs;

void CardHandler() {
    irqs.at_us.push_back(pc::MachineTimeUs());
    if (irqs.acknowledge_8) PortIn(uint16_t(irqs.base + 0xE));
    if (irqs.acknowledge_16) PortIn(uint16_t(irqs.base + 0xF));
    PortOut(0x20, 0x20);
}

void SetVector(uint8_t number, InterruptRoutine routine) {
    FarPointer p = HandlerAddress(routine);
    MachineRegisters r;
    r.EAX = 0x2500u | number;
    r.DS = p.Selector;
    r.EDX = p.Offset;
    CallInterrupt(0x21, &r);
}

// n microseconds of bus time (port 80h answers nothing).
void Spend(uint64_t us) {
    for (uint64_t i = 0; i < us; ++i) PortIn(0x80);
}

class SoundBlasterTest : public ::testing::Test {
protected:
    void SetUp() override { Fit("A220 I7 D1 H5 T6"); }
    void TearDown() override {
        pc::SetAudioHook(nullptr);
        std::string error;
        pc::SetSoundBlaster("", &error);
        pc::PowerOnReset();
    }

    // A card of that setting, the machine powered on with it, the card's IRQ routed to the
    // handler and unmasked.
    void Fit(const std::string& setting) {
        std::string error;
        ASSERT_TRUE(pc::SetSoundBlaster(setting, &error)) << error;
        pc::SetClock(pc::ClockMode::fast);
        pc::PowerOnReset();
        irqs = Interrupts{};
        if (setting == "none") return;
        irqs.base = uint16_t(std::strtol(setting.c_str() + 1, nullptr, 16));
        const int irq = setting[6] - '0';
        SetVector(uint8_t(0x08 + irq), CardHandler);
        PortOut(0x21, uint8_t(PortIn(0x21) & ~(1 << irq)));
        EnableInterrupts();
        pc::SetAudioHook([this](uint64_t first, const int16_t* frames, size_t count) {
            if (audio_first == UINT64_MAX) audio_first = first;
            audio.insert(audio.end(), frames, frames + 2 * count);
        });
    }

    uint16_t Port(int offset) const { return uint16_t(irqs.base + offset); }

    bool Reset() {
        PortOut(Port(6), 1);
        Spend(3);
        PortOut(Port(6), 0);
        for (int i = 0; i < 1000; ++i) {
            if (PortIn(Port(0xE)) & 0x80) return PortIn(Port(0xA)) == 0xAA;
        }
        return false;
    }
    void Write(uint8_t b) {
        for (int i = 0; i < 1000 && (PortIn(Port(0xC)) & 0x80); ++i) {}
        PortOut(Port(0xC), b);
    }
    int Read() {
        for (int i = 0; i < 1000; ++i) {
            if (PortIn(Port(0xE)) & 0x80) return PortIn(Port(0xA));
        }
        return -1;
    }
    void Mixer(uint8_t index, uint8_t value) {
        PortOut(Port(4), index);
        PortOut(Port(5), value);
    }
    uint8_t MixerRead(uint8_t index) {
        PortOut(Port(4), index);
        return PortIn(Port(5));
    }

    // Channel 0-3: `bytes` from linear `address`; 4-7: `bytes` / 2 words.
    static void ProgramDma(int channel, uint32_t address, uint32_t bytes, bool auto_init) {
        static const uint8_t page_port[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
        const bool words = channel >= 4;
        const int c = channel & 3;
        const uint16_t mask = words ? 0xD4 : 0x0A, mode = words ? 0xD6 : 0x0B;
        const uint16_t flip = words ? 0xD8 : 0x0C;
        const uint16_t addr_port = uint16_t(words ? 0xC0 + 4 * c : 2 * c);
        const uint16_t count_port = uint16_t(words ? 0xC2 + 4 * c : 2 * c + 1);
        const uint32_t a = words ? (address >> 1) & 0xFFFF : address & 0xFFFF;
        const uint32_t count = (words ? bytes / 2 : bytes) - 1;
        PortOut(mask, uint8_t(4 | c));
        PortOut(flip, 0);
        PortOut(mode, uint8_t((auto_init ? 0x58 : 0x48) | c));
        PortOut(addr_port, uint8_t(a));
        PortOut(addr_port, uint8_t(a >> 8));
        PortOut(page_port[channel], uint8_t(address >> 16));
        PortOut(count_port, uint8_t(count));
        PortOut(count_port, uint8_t(count >> 8));
        PortOut(mask, uint8_t(c));
    }
    static uint16_t DmaCount(int channel) {
        const bool words = channel >= 4;
        const int c = channel & 3;
        const uint16_t count_port = uint16_t(words ? 0xC2 + 4 * c : 2 * c + 1);
        PortOut(words ? 0xD8 : 0x0C, 0);
        const uint8_t lo = PortIn(count_port);
        return uint16_t(lo | PortIn(count_port) << 8);
    }

    std::vector<int16_t> audio;  // frames from the audio hook, left and right
    uint64_t audio_first = UINT64_MAX;
};

TEST_F(SoundBlasterTest, ResetAnswersAfterItsDelayAndEachTypeTellsItsVersion) {
    struct Case {
        const char* setting;
        int major, minor;
    };
    for (const Case& c :
         {Case{"A220 I7 D1 H5 T6", 4, 5}, Case{"A240 I5 D3 T4", 3, 2}, Case{"A220 I5 D1 T2", 3, 0},
          Case{"A220 I7 D1 T3", 2, 1}, Case{"A220 I7 D1 T1", 1, 5}}) {
        SCOPED_TRACE(c.setting);
        Fit(c.setting);
        PortOut(Port(6), 1);
        EXPECT_EQ(PortIn(Port(0xC)) & 0x80, 0x80);  // busy while reset is held
        PortOut(Port(6), 0);
        EXPECT_EQ(PortIn(Port(0xE)) & 0x80, 0);  // no answer yet
        Spend(70);
        EXPECT_EQ(PortIn(Port(0xE)) & 0x80, 0x80);
        EXPECT_EQ(PortIn(Port(0xA)), 0xAA);
        EXPECT_EQ(PortIn(Port(0xE)) & 0x80, 0);
        Write(0xE1);
        EXPECT_EQ(Read(), c.major);
        EXPECT_EQ(Read(), c.minor);
        Write(0xE0);
        Write(0x5A);
        EXPECT_EQ(Read(), 0xA5);
        Write(0xD8);
        EXPECT_EQ(Read(), c.major >= 4 ? 0xFF : 0x00);  // the speaker is off after a reset
        EXPECT_STREQ(std::getenv("BLASTER"), c.setting);
    }
}

TEST_F(SoundBlasterTest, AbsentCardReadsAsOpenBusAndLeavesNoVariable) {
    Fit("none");
    for (int offset : {0x4, 0x5, 0x6, 0xA, 0xC, 0xE, 0xF}) EXPECT_EQ(PortIn(Port(offset)), 0xFF);
    PortOut(Port(6), 1);
    PortOut(Port(6), 0);
    Spend(200);
    EXPECT_EQ(PortIn(Port(0xA)), 0xFF);
    EXPECT_EQ(std::getenv("BLASTER"), nullptr);
    std::string error;
    EXPECT_FALSE(pc::SetSoundBlaster("A220 I10 D1 H5 T6", &error));
    EXPECT_NE(error.find("IRQ"), std::string::npos);
    EXPECT_FALSE(pc::SetSoundBlaster("A220 I7", &error));
    EXPECT_FALSE(pc::SetSoundBlaster("A22G I7 D1", &error));
}

TEST_F(SoundBlasterTest, DmaRegistersGoThroughTheFlipFlopAndMasksReadBack) {
    ProgramDma(1, 0x12345, 0x1000, true);
    PortOut(0x0A, 4 | 1);  // masked again: the registers stay as written
    PortOut(0x0C, 0);
    EXPECT_EQ(PortIn(0x02), 0x45);
    EXPECT_EQ(PortIn(0x02), 0x23);
    EXPECT_EQ(DmaCount(1), 0x0FFF);
    EXPECT_EQ(PortIn(0x83), 0x01);
    ProgramDma(5, 0x24680, 0x800, false);
    PortOut(0xD8, 0);
    EXPECT_EQ(PortIn(0xC4), 0x40);  // 24680h / 2 = 12340h: the low word
    EXPECT_EQ(PortIn(0xC4), 0x23);
    EXPECT_EQ(DmaCount(5), 0x03FF);
    EXPECT_EQ(PortIn(0x0F) & 0x0F, 0x0F);          // 0-3 masked (1 again above)
    EXPECT_EQ(PortIn(0xDE) & 0x0F, 0x0F & ~0x02);  // channel 5 open
    PortOut(0xDA, 0);                              // master clear
    EXPECT_EQ(PortIn(0xDE) & 0x0F, 0x0F);
}

// 14h: bytes taken at the rate, the interrupt when the block's time is up, then nothing.
TEST_F(SoundBlasterTest, SingleCycleTransferTakesItsBytesAtItsRateAndInterruptsOnce) {
    ASSERT_TRUE(Reset());
    const uint32_t buffer = 0x30000;
    for (int i = 0; i < 100; ++i) ConventionalMemory[buffer + i] = uint8_t(0x80 + i);
    ProgramDma(1, buffer, 100, false);
    Write(0x41);  // 10000 Hz
    Write(0x27);
    Write(0x10);
    Write(0x14);
    Write(99);
    Write(0);
    const uint64_t start = pc::MachineTimeUs();   // the transfer began at the 0
    Spend(5000 - (pc::MachineTimeUs() - start));  // 50 frames of 100 us
    // Frames 0-50 taken by 5000 us (frame k at k x 100 us).
    EXPECT_EQ(DmaCount(1), 100 - 51 - 1);
    EXPECT_TRUE(irqs.at_us.empty());
    Spend(6000);
    ASSERT_EQ(irqs.at_us.size(), 1u);
    EXPECT_NEAR(double(irqs.at_us[0] - start), 10000.0, 2.0);
    EXPECT_EQ(PortIn(0x08) & 0x02, 0x02);  // channel 1 at its terminal count
    EXPECT_EQ(PortIn(0x0F) & 0x02, 0x02);  // and masked itself
    // What the DAC put out: byte k for 100 us from frame k's time, at 44100 frames a second.
    pc::FlushAudio();
    ASSERT_NE(audio_first, UINT64_MAX);
    const uint64_t start_ns = start * 1000;
    for (uint64_t i = 0; i < audio.size() / 2; ++i) {
        const uint64_t t = (audio_first + i) * 1000000000ull / pc::AudioRate;
        if (t < start_ns + 1000 || t >= start_ns + 9000) continue;  // off the edges
        const int k = int((t - start_ns) / 100000);
        ASSERT_NEAR(audio[2 * i], k * 256, 256) << "frame " << i;
        ASSERT_EQ(audio[2 * i], audio[2 * i + 1]);
    }
}

// 1Ch with the DMA controller's auto-init: an interrupt every block, the address wrapping round
// the buffer; pause holds the position, exit ends after the block under way.
TEST_F(SoundBlasterTest, AutoInitWrapsPausesAndExits) {
    ASSERT_TRUE(Reset());
    ProgramDma(1, 0x40000, 200, true);
    Write(0x40);
    Write(256 - 100);  // 10000 bytes a second
    Write(0x48);
    Write(99);  // blocks of 100 bytes: 10 ms
    Write(0);
    Write(0x1C);
    const uint64_t start = pc::MachineTimeUs();
    Spend(45000 - (pc::MachineTimeUs() - start));
    ASSERT_EQ(irqs.at_us.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(double(irqs.at_us[i] - start), 10000.0 * (i + 1), 3);
    // 45 ms: 451 bytes taken, the 200-byte buffer round twice and 51 bytes in.
    EXPECT_NEAR(double(DmaCount(1)), 200 - 51 - 1, 1);
    Write(0xD0);
    const uint16_t held = DmaCount(1);
    Spend(30000);
    EXPECT_EQ(DmaCount(1), held);
    EXPECT_EQ(irqs.at_us.size(), 4u);
    Write(0xD4);
    Write(0xDA);  // the block under way is the last
    Spend(30000);
    EXPECT_EQ(irqs.at_us.size(), 5u);
    const uint16_t after = DmaCount(1);
    Spend(10000);
    EXPECT_EQ(DmaCount(1), after);
}

// In the realtime clock the blocks follow the wall clock: as many interrupts as 10 ms blocks
// have passed.
TEST_F(SoundBlasterTest, RealtimeClockGivesTheBlocksTheirTime) {
    ASSERT_TRUE(Reset());
    ProgramDma(1, 0x40000, 200, true);
    Write(0x40);
    Write(256 - 100);  // 10000 bytes a second
    Write(0x48);
    Write(99);
    Write(0);
    pc::SetClock(pc::ClockMode::realtime);
    Write(0x1C);
    const uint64_t start = pc::MachineTimeUs();
    // A loaded host may hold the program back between two port accesses; machine time then
    // jumps, and an interrupt due meanwhile comes at the next access. So each one is judged
    // against the longest such gap, never against the host's speed.
    uint64_t last = start, longest_gap_us = 0;
    while (last - start < 65000) {
        PortIn(0x80);
        const uint64_t now = pc::MachineTimeUs();
        longest_gap_us = std::max(longest_gap_us, now - last);
        last = now;
    }
    const uint64_t elapsed = last - start;
    pc::SetClock(pc::ClockMode::fast);
    EXPECT_NEAR(double(irqs.at_us.size()), double(elapsed) / 10000, 1.0);
    for (size_t i = 0; i < irqs.at_us.size(); ++i) {
        const double due = 10000.0 * double(i + 1);
        EXPECT_GE(double(irqs.at_us[i] - start), due - 2000.0) << i;  // never early
        EXPECT_LE(double(irqs.at_us[i] - start), due + 2000.0 + double(longest_gap_us)) << i;
    }
}

// B6h: 16-bit stereo auto-init on the high channel, acknowledged at +Fh; 82h shows which.
TEST_F(SoundBlasterTest, SixteenBitStereoCountsWordsAndUsesItsOwnAcknowledge) {
    ASSERT_TRUE(Reset());
    Mixer(0x22, 0xFF);
    Mixer(0x04, 0xFF);
    EXPECT_EQ(MixerRead(0x80), 0x04);  // IRQ 7
    EXPECT_EQ(MixerRead(0x81), 0x22);  // DMA 1 and 5
    const uint32_t buffer = 0x50000;
    for (int i = 0; i < 400; ++i) {  // 100 frames of (left, right) words: left i x 100, right -i
        const int16_t v = int16_t(i % 2 == 0 ? (i / 2) * 100 : -(i / 2));
        ConventionalMemory[buffer + 2 * i] = uint8_t(v);
        ConventionalMemory[buffer + 2 * i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    ProgramDma(5, buffer, 800, true);
    irqs.acknowledge_8 = false;
    irqs.acknowledge_16 = true;
    Write(0x41);
    Write(0x56);  // 22050 Hz
    Write(0x22);
    Write(0xB6);
    Write(0x30);  // signed stereo
    Write(199);   // 200 samples: 100 frames a block
    Write(0);
    const uint64_t start = pc::MachineTimeUs();  // the transfer began at the 0
    Spend(10000);
    // 100 / 22050 s = 4535 us a block.
    ASSERT_EQ(irqs.at_us.size(), 2u);
    EXPECT_NEAR(double(irqs.at_us[0] - start), 4535.15, 2);
    EXPECT_NEAR(double(irqs.at_us[1] - start), 9070.3, 2);
    // 10000 us: frames 0-220 taken, 442 words, 400 words round and 42 in.
    EXPECT_NEAR(double(DmaCount(5)), 400 - 42 - 1, 2);
    pc::FlushAudio();
    bool seen = false;
    for (size_t i = 0; i + 1 < audio.size(); i += 2) {
        if (audio[i] == 5000) {
            EXPECT_EQ(audio[i + 1], -50);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
    // An 8-bit acknowledge does not end a 16-bit interrupt: the next one is blocked.
    irqs.acknowledge_16 = false;
    Spend(10000);
    const size_t blocked = irqs.at_us.size();
    EXPECT_EQ(MixerRead(0x82) & 0x02, 0x02);
    PortIn(Port(0xE));
    Spend(10000);
    EXPECT_EQ(irqs.at_us.size(), blocked);
    PortIn(Port(0xF));
    EXPECT_EQ(MixerRead(0x82) & 0x02, 0);
    Spend(5000);
    EXPECT_GT(irqs.at_us.size(), blocked);
}

TEST_F(SoundBlasterTest, UnacknowledgedInterruptBlocksTheNextAndF2hRaisesOne) {
    ASSERT_TRUE(Reset());
    irqs.acknowledge_8 = false;
    Write(0xF2);
    Spend(10);
    ASSERT_EQ(irqs.at_us.size(), 1u);
    EXPECT_EQ(MixerRead(0x82) & 0x01, 0x01);
    Write(0xF2);
    Spend(10);
    EXPECT_EQ(irqs.at_us.size(), 1u);  // the line never fell
    PortIn(Port(0xE));
    Write(0xF2);
    Spend(10);
    EXPECT_EQ(irqs.at_us.size(), 2u);
    PortIn(Port(0xE));
    irqs.acknowledge_16 = true;
    Write(0xF3);
    Spend(10);
    EXPECT_EQ(irqs.at_us.size(), 3u);
}

// A program that believes BLASTER's D3 on a card at D1: the card waits for its channel.
TEST_F(SoundBlasterTest, TransferOnAnotherChannelWaitsForItsOwn) {
    ASSERT_TRUE(Reset());
    ProgramDma(3, 0x30000, 100, false);
    Write(0x40);
    Write(256 - 100);
    Write(0x14);
    Write(49);
    Write(0);
    Spend(20000);
    EXPECT_TRUE(irqs.at_us.empty());
    EXPECT_EQ(DmaCount(3), 99);  // untouched
    ProgramDma(1, 0x30000, 100, false);
    const uint64_t open = pc::MachineTimeUs();
    Spend(10000);
    ASSERT_EQ(irqs.at_us.size(), 1u);
    // It goes on within the millisecond it waits, and needs its 50 bytes' 5 ms.
    EXPECT_GE(irqs.at_us[0] - open, 5000u);
    EXPECT_LE(irqs.at_us[0] - open, 6100u);
}

// 90h: the DSP hears nothing but a reset.
TEST_F(SoundBlasterTest, HighSpeedModeIgnoresCommandsUntilReset) {
    Fit("A220 I5 D1 T4");
    ASSERT_TRUE(Reset());
    ProgramDma(1, 0x30000, 200, true);
    Write(0x40);
    Write(256 - 50);  // 20000 bytes a second
    Write(0x48);
    Write(39);  // blocks of 40 bytes: 2 ms
    Write(0);
    Write(0x90);
    const uint64_t start = pc::MachineTimeUs();
    Spend(5000);
    // No answer to E1h (polling +Eh would acknowledge the interrupts: one look only).
    Write(0xE1);
    Spend(10);
    EXPECT_EQ(PortIn(Port(0xE)) & 0x80, 0);
    Write(0xD0);  // no pause either
    Spend(5000);
    const double blocks = double(pc::MachineTimeUs() - start) / 2000;
    EXPECT_NEAR(double(irqs.at_us.size()), blocks, 1.0);
    ASSERT_TRUE(Reset());
    const size_t at_reset = irqs.at_us.size();
    Spend(5000);
    EXPECT_EQ(irqs.at_us.size(), at_reset);
    Write(0xE1);
    EXPECT_EQ(Read(), 3);
}

// Levels: full at 31/31, the power-on 24/24 is 14 dB twice; older DSPs are silent until D1h and
// have no SB16 commands.
TEST_F(SoundBlasterTest, MixerLevelsAndTheSpeakerShapeTheOutput) {
    struct Case {
        const char* setting;
        bool set_full, speaker_on;
        double expected;  // of a direct sample C0h (64 x 256 = 16384)
    };
    for (const Case& c :
         {Case{"A220 I7 D1 H5 T6", true, false, 16384},
          Case{"A220 I7 D1 H5 T6", false, false, 16384 * std::pow(10, -28.0 / 20)},
          Case{"A220 I7 D1 T4", true, false, 0}, Case{"A220 I7 D1 T4", true, true, 16384},
          Case{"A220 I7 D1 T3", false, true, 16384}}) {
        SCOPED_TRACE(c.setting);
        Fit(c.setting);
        audio.clear();
        ASSERT_TRUE(Reset());
        if (c.set_full) {
            Mixer(0x22, 0xFF);
            Mixer(0x04, 0xFF);
        }
        if (c.speaker_on) Write(0xD1);
        Write(0x10);
        Write(0xC0);
        Spend(1000);
        pc::FlushAudio();
        ASSERT_FALSE(audio.empty());
        EXPECT_NEAR(audio[audio.size() - 2], c.expected, 1.0);
        EXPECT_EQ(audio.back(), audio[audio.size() - 2]);
    }
    Write(0xB0);  // no such command on the 2.01: its bytes are commands again
    Write(0xE1);
    EXPECT_EQ(Read(), 2);
}

}  // namespace
