// The PC speaker from the library: SpeakerTone's pitch as the machine's audio shows it (the
// count's rounding and its limits), SpeakerOff's silence, and the speaker turned off by FatalError
// and at the program's end.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "support/machine.h"

namespace {

class SpeakerTest : public zentar_test::QuietMachineTest {
protected:
    void SetUp() override {
        QuietMachineTest::SetUp();
        pc::SetAudioHook([this](uint64_t, const int16_t* frames, size_t count) {
            for (size_t i = 0; i < count; ++i) left.push_back(frames[2 * i]);
        });
    }
    void TearDown() override {
        pc::SetAudioHook(nullptr);
        QuietMachineTest::TearDown();
    }

    static void Wait(uint32_t ms) {
        const uint32_t start = Milliseconds();
        while (Milliseconds() - start < ms) PortIn(0x80);
    }

    // The frequency of frames [from, to), by their rising zero crossings; 0 with fewer than two.
    double Frequency(size_t from, size_t to) const {
        std::vector<double> rising;
        for (size_t i = from + 1; i < to; ++i) {
            if (left[i - 1] < 0 && left[i] >= 0) {
                rising.push_back(double(i - 1) + double(-left[i - 1]) / (left[i] - left[i - 1]));
            }
        }
        if (rising.size() < 2) return 0;
        return (rising.size() - 1) * double(pc::AudioRate) / (rising.back() - rising.front());
    }

    std::vector<int16_t> left;
};

TEST_F(SpeakerTest, ToneSoundsAtTheCountsPitchUntilSpeakerOff) {
    struct Case {
        uint32_t hertz;
        double expected;  // 1193182 / the count the library must choose
    };
    for (const Case& c : {Case{440, 1193182.0 / 2712}, Case{1000, 1193182.0 / 1193},
                          Case{3000, 1193182.0 / 398}, Case{1, 1193182.0 / 65535}}) {
        SCOPED_TRACE(c.hertz);
        left.clear();
        SpeakerTone(c.hertz);
        Wait(c.hertz < 100 ? 1500 : 300);
        pc::FlushAudio();
        const size_t on_end = left.size();
        ASSERT_GT(on_end, 5000u);
        EXPECT_NEAR(Frequency(on_end / 3, on_end), c.expected, 0.001 * c.expected);
        EXPECT_EQ(PortIn(0x61) & 3, 3);
        SpeakerOff();
        EXPECT_EQ(PortIn(0x61) & 3, 0);
        Wait(400);
        pc::FlushAudio();
        for (size_t i = on_end + pc::AudioRate / 4; i < left.size(); ++i) ASSERT_EQ(left[i], 0);
    }
    SpeakerTone(440);
    SpeakerTone(0);  // the same as SpeakerOff
    EXPECT_EQ(PortIn(0x61) & 3, 0);
}

// In a child: the speaker sounding, then the program ends one way or the other; an exit hook
// reports port 61h's speaker bits. For FatalError the hook comes after the tone, so it runs
// before the library's own exit routine and sees what FatalError itself did; for a plain exit it
// comes before, so it runs last.
void ReportSpeaker() {
    fflush(stdout);
    fprintf(stderr, "speaker=%d\n", PortIn(0x61) & 3);
}

void EndWhileSounding(bool fatal) {
    if (!fatal) atexit(ReportSpeaker);
    SpeakerTone(880);
    if (fatal) {
        atexit(ReportSpeaker);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        FatalError("Out of memory ");
    }
    exit(0);
}

TEST_F(SpeakerTest, FatalErrorAndTheProgramsEndTurnItOff) {
    EXPECT_EXIT(EndWhileSounding(true), ::testing::ExitedWithCode(1), "Out of memory speaker=0");
    EXPECT_EXIT(EndWhileSounding(false), ::testing::ExitedWithCode(0), "speaker=0");
}

}  // namespace
