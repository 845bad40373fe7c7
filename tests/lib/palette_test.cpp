// The stored palette, DAC writes and both fades, seen through the DAC ports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/pc.h"
#include "support/machine.h"
#include "zentar.h"

namespace {

// One DAC entry as the program wrote it, and how many retraces began since the write before.
struct DacWrite {
    uint8_t index;
    uint8_t rgb[3];
    // Counted from the last completed triple, so a wait before a block shows as 1 on that block's
    // first entry and 0 on the entries after it.
    int retraces_before;
};

// Rebuilds DAC writes from the port traffic; retrace starts are seen as the status bit rising
// between two reads of 3DAh.
class DacRecorder {
public:
    // The tap keeps a pointer to this recorder, so it must be detached before any port traffic
    // that follows the recorder's lifetime.
    void Attach() {
        pc::SetTap([this](const pc::TapEvent& e) { See(e); });
    }
    static void Detach() { pc::SetTap({}); }
    std::vector<DacWrite> writes;
    int other_events = 0;

private:
    void See(const pc::TapEvent& e) {
        if (e.kind == pc::TapEvent::Kind::port_in && e.port == 0x3DA) {
            // Bit 3 of the status port is set during vertical retrace.
            const bool retrace = e.value & 0x08;
            if (retrace && !last_retrace_) edges_++;
            last_retrace_ = retrace;
        } else if (e.kind == pc::TapEvent::Kind::port_out && e.port == 0x3C8) {
            index_ = e.value;
            // A new index restarts the triple, as on the VGA DAC, so components left over from an
            // unfinished entry are dropped.
            component_ = 0;
        } else if (e.kind == pc::TapEvent::Kind::port_out && e.port == 0x3C9) {
            rgb_[component_++] = e.value;
            if (component_ == 3) {
                writes.push_back({index_, {rgb_[0], rgb_[1], rgb_[2]}, edges_});
                edges_ = 0;
                component_ = 0;
                // The DAC advances its index after each third component; a program may send all
                // 256 entries after one index write, and the byte wraps from 255 to 0.
                index_++;
            }
        } else {
            other_events++;
        }
    }
    // Starts as true so that attaching in the middle of a retrace counts no edge: a read with the
    // bit clear has to come first.
    bool last_retrace_ = true;
    int edges_ = 0;
    uint8_t index_ = 0;
    int component_ = 0;
    uint8_t rgb_[3] = {};
};

class Palette : public zentar_test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        SetVGAMode();
    }
    // Detaching here also covers a test that a failed ASSERT ended before its own Detach.
    void TearDown() override {
        DacRecorder::Detach();
        MachineTest::TearDown();
    }
    // Every entry different in every component, so that each level shows in what is sent.
    static void StoreRamps() {
        // 37 is odd, so the third component takes each byte value once over the 256 entries; entry
        // 7 gets 259 & 255 = 3.
        for (int i = 0; i < 256; i++) StorePaletteEntry(i, i, 255 - i, (i * 37) & 255);
    }
    static void ExpectDacShowsStored() {
        const uint8_t* dac = pc::Dac();
        for (int i = 0; i < 256; i++)
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(dac[i * 3 + k], LibraryState.StoredPalette[i][k] >> 2) << "entry " << i;
    }
};

TEST_F(Palette, ApplyPaletteSendsEveryEntryShiftedToSixBits) {
    StoreRamps();
    // Edge values for the shift: 255 >> 2 = 63, 3 >> 2 = 0 and 4 >> 2 = 1, read back below at
    // bytes 30 to 32 (entry 10 x 3).
    StorePaletteEntry(10, 255, 3, 4);
    DacRecorder rec;
    rec.Attach();
    ApplyPalette();
    DacRecorder::Detach();
    ASSERT_EQ(rec.writes.size(), 256u);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(rec.writes[i].index, i);
        EXPECT_EQ(rec.writes[i].retraces_before, 0);
    }
    EXPECT_EQ(rec.other_events, 0);  // no retrace wait, nothing else
    ExpectDacShowsStored();
    const uint8_t* dac = pc::Dac();
    EXPECT_EQ(dac[30], 63);
    EXPECT_EQ(dac[31], 0);
    EXPECT_EQ(dac[32], 1);
}

TEST_F(Palette, StoringTouchesNoPortAndSetColourTouchesOneEntryOnly) {
    StoreRamps();
    ApplyPalette();
    std::vector<uint8_t> dac(pc::Dac(), pc::Dac() + 768);
    DacRecorder rec;
    rec.Attach();
    StorePaletteEntry(200, 1, 2, 3);
    EXPECT_TRUE(rec.writes.empty());
    EXPECT_EQ(rec.other_events, 0);
    EXPECT_EQ(std::memcmp(pc::Dac(), dac.data(), 768), 0);

    SetColour(7, 255, 128, 7);
    DacRecorder::Detach();
    // Entry 7 starts at byte 21; 255, 128 and 7 shifted right by two give 63, 32 and 1. The other
    // 765 bytes must equal the snapshot.
    dac[21] = 63, dac[22] = 32, dac[23] = 1;
    EXPECT_EQ(std::memcmp(pc::Dac(), dac.data(), 768), 0);
    EXPECT_EQ(LibraryState.StoredPalette[7][0], 7);  // the stored copy is not SetColour's
    ApplyPalette();
    EXPECT_EQ(pc::Dac()[600], 0);  // entry 200 now shows 1, 2, 3 >> 2
    EXPECT_EQ(pc::Dac()[602], 0);
}

// One fade and its expected course: passes counts the scaled passes without the closing one, and
// the levels are multipliers over 256.
struct FadeCase {
    bool in;
    int32_t step;
    int passes;
    int first_level;
    int last_level;
};

void PrintTo(const FadeCase& c, std::ostream* os) {
    *os << (c.in ? "FadeIn(" : "FadeOut(") << c.step << ")";
}

class Fade : public Palette, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(Fade, PassesLevelsRetracesAndFinalState) {
    const FadeCase& c = GetParam();
    StoreRamps();
    // The value 4 shows as 1 when stored but as 0 at level 255, so this entry tells the closing
    // write from a scaled pass.
    StorePaletteEntry(5, 4, 4, 4);
    uint8_t stored[256][3];
    std::memcpy(stored, LibraryState.StoredPalette, sizeof stored);
    const uint64_t retraces = pc::RetraceCount();
    DacRecorder rec;
    rec.Attach();
    if (c.in) FadeIn(c.step);
    else FadeOut(c.step);
    DacRecorder::Detach();

    // Each pass waits once before each block of 64 entries, so four times; the closing write adds
    // no wait.
    EXPECT_EQ(pc::RetraceCount() - retraces, uint64_t(4 * c.passes));
    ASSERT_EQ(rec.writes.size(), size_t(256 * (c.passes + 1)));
    // The level moves by step + 1 per pass. Widening before the addition keeps the largest step
    // from overflowing 32 bits.
    const int64_t delta = (c.step < 0 ? 0 : int64_t{c.step}) + 1;  // a step of 2^31 - 1 too
    for (int p = 0; p < c.passes; p++) {
        const int64_t level = c.in ? c.first_level + p * delta : c.first_level - p * delta;
        for (int i = 0; i < 256; i++) {
            const DacWrite& w = rec.writes[p * 256 + i];
            ASSERT_EQ(w.index, i) << "pass " << p;
            ASSERT_EQ(w.retraces_before, i % 64 == 0 ? 1 : 0) << "pass " << p << " entry " << i;
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(w.rgb[k], ((stored[i][k] * level) >> 8) >> 2)
                    << "pass " << p << " entry " << i;
        }
        if (p == c.passes - 1) {
            EXPECT_EQ(level, c.last_level);
        }
    }
    // The closing 256 entries follow at once: black after a fade out, the stored colours
    // after a fade in.
    for (int i = 0; i < 256; i++) {
        const DacWrite& w = rec.writes[c.passes * 256 + i];
        ASSERT_EQ(w.index, i);
        ASSERT_EQ(w.retraces_before, 0);
    }
    if (c.in) {
        ExpectDacShowsStored();
    } else {
        for (int i = 0; i < 768; i++) ASSERT_EQ(pc::Dac()[i], 0) << i;
    }
    EXPECT_EQ(std::memcmp(stored, LibraryState.StoredPalette, sizeof stored), 0);
    if (!c.in) {
        ApplyPalette();  // the colours were only hidden
        ExpectDacShowsStored();
    }
}

// Passes run while the level stays within 0 to 255. Fading out by 8 goes 255, 246 and so on to 255
// - 28 x 9 = 3, which is 29 passes; fading in by 254 plays level 1 only, since the next would be
// 256.
INSTANTIATE_TEST_SUITE_P(
    Steps, Fade,
    ::testing::Values(FadeCase{false, 8, 29, 255, 3}, FadeCase{false, 12, 20, 255, 8},
                      FadeCase{false, 255, 1, 255, 255}, FadeCase{false, 0, 256, 255, 0},
                      FadeCase{true, 8, 29, 1, 253}, FadeCase{true, 254, 1, 1, 1},
                      FadeCase{true, 255, 1, 1, 1}, FadeCase{true, 0x7FFFFFFF, 1, 1, 1},
                      // a step below 0 is taken as 0, so the fade still ends
                      FadeCase{false, -1, 256, 255, 0}, FadeCase{true, -7, 255, 1, 255}),
    [](const auto& info) {
        // GoogleTest allows no minus sign in a test name, so -1 becomes OutMinus1.
        const int32_t s = info.param.step;
        return std::string(info.param.in ? "In" : "Out") + (s < 0 ? "Minus" : "") +
               std::to_string(s < 0 ? -s : s);
    });

TEST_F(Palette, LevelTwoFiftyFiveIsOneStepDarkerOnMultiplesOfFour) {
    StorePaletteEntry(0, 4, 8, 255);
    DacRecorder rec;
    rec.Attach();
    FadeOut(255);
    DacRecorder::Detach();
    ASSERT_GE(rec.writes.size(), 1u);
    EXPECT_EQ(rec.writes[0].rgb[0], 0);   // (4 x 255) >> 8 = 3
    EXPECT_EQ(rec.writes[0].rgb[1], 1);   // 7
    EXPECT_EQ(rec.writes[0].rgb[2], 63);  // 254
}

}  // namespace
