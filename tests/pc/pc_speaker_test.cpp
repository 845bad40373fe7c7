// The PC speaker through the timer's ports, as a program drives it: counter 2 in mode 3 with the
// gate and the data bit of port 61h set is a tone at 1193182 / count Hz in the audio frames; the
// gate or the data bit off is silence; the card's output and the speaker's add up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace {

// n microseconds of bus time (port 80h answers nothing).
void Spend(uint64_t us) {
    for (uint64_t i = 0; i < us; ++i) PortIn(0x80);
}

void ProgramCounter2(uint16_t count) {
    PortOut(0x43, 0xB6);  // counter 2, low then high byte, mode 3
    PortOut(0x42, uint8_t(count));
    PortOut(0x42, uint8_t(count >> 8));
}

class SpeakerTest : public ::testing::Test {
protected:
    void SetUp() override { PowerOn("none"); }
    void TearDown() override {
        pc::SetAudioHook(nullptr);
        std::string error;
        pc::SetSoundBlaster("", &error);
        pc::PowerOnReset();
    }

    void PowerOn(const std::string& card) {
        std::string error;
        ASSERT_TRUE(pc::SetSoundBlaster(card, &error)) << error;
        pc::SetClock(pc::ClockMode::fast);
        pc::PowerOnReset();
        left.clear();
        right.clear();
        pc::SetAudioHook([this](uint64_t first, const int16_t* frames, size_t count) {
            if (left.empty()) first_frame = first;
            for (size_t i = 0; i < count; ++i) {
                left.push_back(frames[2 * i]);
                right.push_back(frames[2 * i + 1]);
            }
        });
    }

    // The frequency of the left side from frame `from` on, by its rising zero crossings.
    double Frequency(size_t from) const {
        std::vector<double> rising;
        for (size_t i = from + 1; i < left.size(); ++i) {
            if (left[i - 1] < 0 && left[i] >= 0) {
                rising.push_back(double(i - 1) + double(-left[i - 1]) / (left[i] - left[i - 1]));
            }
        }
        if (rising.size() < 2) return 0;
        return (rising.size() - 1) * double(pc::AudioRate) / (rising.back() - rising.front());
    }

    std::vector<int16_t> left, right;
    uint64_t first_frame = 0;
};

TEST_F(SpeakerTest, ToneShowsAtItsProgrammedFrequencyOnBothSides) {
    for (double hertz : {110.0, 440.0, 1000.0, 2500.0}) {
        SCOPED_TRACE(hertz);
        PowerOn("none");
        const uint16_t count = uint16_t(std::lround(1193182.0 / hertz));
        ProgramCounter2(count);
        PortOut(0x61, uint8_t(PortIn(0x61) | 3));
        Spend(500000);
        pc::FlushAudio();
        ASSERT_GT(left.size(), 20000u);
        EXPECT_NEAR(Frequency(left.size() / 4), 1193182.0 / count, 0.002 * hertz);
        EXPECT_EQ(left, right);
        int16_t peak = 0;
        for (size_t i = left.size() / 4; i < left.size(); ++i) peak = std::max(peak, left[i]);
        EXPECT_GT(peak, 6000);
        EXPECT_LT(peak, 12000);
    }
}

TEST_F(SpeakerTest, GateOrDataBitOffIsSilence) {
    struct Case {
        const char* what;
        uint8_t port_b_after;
    };
    for (const Case& c : {Case{"gate off", 0x02}, Case{"data bit off", 0x01}, Case{"both", 0}}) {
        SCOPED_TRACE(c.what);
        PowerOn("none");
        ProgramCounter2(1193);
        PortOut(0x61, 3);
        Spend(100000);
        PortOut(0x61, c.port_b_after);
        pc::FlushAudio();
        const size_t off = left.size();
        Spend(400000);
        pc::FlushAudio();
        ASSERT_GT(left.size(), off + 10000);
        // A held level dies away within a quarter of a second; then nothing but silence.
        for (size_t i = off + pc::AudioRate / 4; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << i;
    }
    PowerOn("none");  // never sounded: no frames at all
    ProgramCounter2(1193);
    PortOut(0x61, 1);
    Spend(100000);
    pc::FlushAudio();
    EXPECT_TRUE(left.empty());
}

TEST_F(SpeakerTest, DataBitToggledByHandMovesTheCone) {
    PowerOn("none");
    for (int i = 0; i < 200; ++i) {
        PortOut(0x61, (i & 1) ? 0x02 : 0x00);
        Spend(1000);  // 500 Hz: a toggle every millisecond
    }
    pc::FlushAudio();
    EXPECT_NEAR(Frequency(left.size() / 4), 500.0, 1.0);
}

TEST_F(SpeakerTest, TheCardAndTheSpeakerAddUp) {
    PowerOn("A220 I7 D1 H5 T6");
    PortOut(0x226, 1);
    Spend(3);
    PortOut(0x226, 0);
    Spend(100);
    ASSERT_EQ(PortIn(0x22A), 0xAA);
    PortOut(0x224, 0x22);  // master and voice full
    PortOut(0x225, 0xFF);
    PortOut(0x224, 0x04);
    PortOut(0x225, 0xFF);
    PortOut(0x22C, 0x10);  // direct sample C0h: 16384
    Spend(10);
    PortOut(0x22C, 0xC0);
    Spend(1000);
    ProgramCounter2(2712);  // 440 Hz
    PortOut(0x61, 3);
    Spend(300000);
    pc::FlushAudio();
    ASSERT_GT(left.size(), 10000u);
    double mean = 0;
    int16_t low = 32767, high = -32768;
    for (size_t i = left.size() / 2; i < left.size(); ++i) {
        mean += left[i];
        low = std::min(low, left[i]);
        high = std::max(high, left[i]);
    }
    mean /= double(left.size() - left.size() / 2);
    EXPECT_NEAR(mean, 16384, 300);  // the card's level, the speaker's wave about it
    EXPECT_GT(high - low, 12000);
    std::vector<int16_t> tone(left.begin() + std::ptrdiff_t(left.size() / 2), left.end());
    for (int16_t& v : tone) v = int16_t(v - 16384);
    left = tone;
    EXPECT_NEAR(Frequency(0), 1193182.0 / 2712, 1.0);
}

}  // namespace
