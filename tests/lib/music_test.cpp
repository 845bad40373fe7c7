// The music player: loading modules into slots (and refusing what is not a whole module), the
// song's timing in frames, the mixer's entry point, and the routines that start, stop, pause,
// place and quieten the song.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "support/effect_modules.h"
#include "support/temp_dir.h"

namespace {

using modbuild::Module;
using modbuild::Note;

class Music : public ::testing::Test {
protected:
    void TearDown() override {
        StopMusic();
        for (int32_t s = 0; s < MusicSlotCount; ++s) FreeMusic(s);
        SetMusicVolume(64);
        SetMusicRepeat(1);
        SetMusicInterpolation(1);
        ResumeMusic();
    }
    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "m.mod") {
        std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
        return path;
    }
    uint8_t Load(const Module& m, int32_t slot = 0) {
        return LoadMOD(Write(m.Bytes()).c_str(), slot);
    }
    std::vector<int16_t> Render(int32_t slot = 0, int32_t order = 0, uint32_t rate = 44100) {
        std::vector<int16_t> out(rate * 60 * 2);
        uint32_t n = RenderMusic(slot, order, rate, out.data(), rate * 60);
        out.resize((size_t)n * 2);
        return out;
    }
    zentar_test::TempDir dir_{"zentar-music"};
};

// A one-pattern song with a looped square on channel 0 that ends after `rows` rows.
Module Simple(int rows = 8) {
    Module m = modbuild::Instruments();
    m.Cell(0, 0, 0, 1, Note(12));
    modbuild::EndAfter(m, 0, rows);
    return m;
}

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(Music, EverySignatureGivesItsChannels) {
    const struct {
        const char* signature;
        int channels;
    } cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"4CHN", 4}, {"6CHN", 6},
                 {"8CHN", 8}, {"CD81", 8}, {"OKTA", 8}, {"OCTA", 8}};
    for (const auto& c : cases) {
        Module m = modbuild::Instruments(c.channels);
        m.signature = c.signature;
        m.Cell(0, 0, c.channels - 1, 1, Note(12));
        ASSERT_EQ(Load(m), 0) << c.signature;
        EXPECT_EQ(LibraryState.MusicSlots[0].Channels, c.channels) << c.signature;
        EXPECT_EQ(LibraryState.MusicSlots[0].SampleCount, 31);
        // The last channel sounds: its pattern data was read at the right width.
        EXPECT_FALSE(Render().empty());
    }
    Module old = Simple();
    old.fifteen = true;
    old.samples.resize(4);
    ASSERT_EQ(Load(old), 0);
    EXPECT_EQ(LibraryState.MusicSlots[0].SampleCount, 15);
    EXPECT_EQ(LibraryState.MusicSlots[0].Channels, 4);
}

TEST_F(Music, HeaderFieldsAreTakenAsThePlayersOfTheDayTookThem) {
    Module m = Simple();
    m.samples[0].volume = 90;      // above 64: the loudest
    m.samples[1].loopStart = 200;  // 256 bytes long: the loop ends with it
    m.samples[1].loopLength = 200;
    m.samples[2].loopStart = 4000;  // past the end: no loop
    m.samples[2].loopLength = 100;
    m.samples[3].finetune = -3;
    m.extraOrders = {40, 3};  // unused orders naming absent patterns
    ASSERT_EQ(Load(m), 0);
    const MusicModule& slot = LibraryState.MusicSlots[0];
    EXPECT_EQ(slot.Samples[0].Volume, 64);
    EXPECT_EQ(slot.Samples[1].LoopStart, 200u);
    EXPECT_EQ(slot.Samples[1].LoopLength, 56u);
    EXPECT_EQ(slot.Samples[1].Length, 256u);
    EXPECT_EQ(slot.Samples[2].LoopLength, 0u);
    EXPECT_EQ(slot.Samples[2].Length, 3000u);
    EXPECT_EQ(slot.Samples[3].Finetune, -3);
    EXPECT_EQ(slot.PatternCount, 1);
    EXPECT_EQ(slot.SongLength, 1);
    // The sample bytes are the file's, each followed by the byte an interpolating voice reads
    // after the last one: the loop's first byte, or 0.
    const int8_t* saw = slot.SampleData + slot.Samples[1].Start;
    EXPECT_EQ(memcmp(saw, m.samples[1].data.data(), 256), 0);
    EXPECT_EQ(saw[256], m.samples[1].data[200]);
    EXPECT_EQ(slot.SampleData[slot.Samples[2].Start + 3000], 0);
}

TEST_F(Music, WhatIsNotAWholeModuleIsRefusedAndTheSlotLeftEmpty) {
    const std::vector<uint8_t> good = Simple().Bytes();
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    const size_t song = 20 + 31 * 30;
    Module fifteen = Simple();
    fifteen.fifteen = true;
    fifteen.samples.resize(4);
    std::vector<uint8_t> old = fifteen.Bytes();
    std::vector<uint8_t> oldLoud = old;
    oldLoud[20 + 22 + 3] = 65;  // a volume above 64 in a file without a signature
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"shorter than the smallest header",
         std::vector<uint8_t>(good.begin(), good.begin() + 599)},
        {"cut inside the patterns", std::vector<uint8_t>(good.begin(), good.begin() + 1084 + 1000)},
        {"cut inside the samples", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"song length 0", with(song, 0)},
        {"song length 129", with(song, 129)},
        {"a played order of 128", with(song + 2, 128)},
        {"a played order past the patterns held", with(song + 2, 7)},
        {"no signature and no 15-sample module", with(1080, 'X')},
        {"15 samples with a loud volume", oldLoud},
        {"15 samples cut short", std::vector<uint8_t>(old.begin(), old.end() - 2)},
    };
    for (const auto& c : cases) {
        // A module already in the slot goes, whatever the new file holds.
        ASSERT_EQ(LoadMOD(Write(good).c_str(), 1), 0);
        EXPECT_EQ(LoadMOD(Write(c.bytes).c_str(), 1), 1) << c.what;
        EXPECT_EQ(LibraryState.MusicSlots[1].Block, nullptr) << c.what;
        EXPECT_EQ(PlayMusic(1, 0), 1) << c.what;
    }
    EXPECT_EQ(LoadMOD((dir_ / "absent.mod").string().c_str(), 0), 1);
    const std::string path = Write(good);
    EXPECT_EQ(LoadMOD(path.c_str(), -1), 1);
    EXPECT_EQ(LoadMOD(path.c_str(), MusicSlotCount), 1);
    EXPECT_EQ(LoadMOD(Write(old).c_str(), 0), 0);  // the 15-sample original loads
}

// ---------------------------------------------------------------------------------------------
// Timing

TEST_F(Music, TicksAreWholeFramesOfTwoAndAHalfSecondsOverTheTempo) {
    // Four rows of one tick; the tempo set on the first counts from the second tick.
    for (uint32_t rate : {8000u, 22050u, 44100u, 48000u}) {
        for (int tempo : {32, 125, 150, 255}) {
            Module m = Simple(4);
            m.Effect(0, 0, 1, 0xF, 1);
            m.Effect(0, 0, 2, 0xF, tempo);
            ASSERT_EQ(Load(m), 0);
            const size_t expected = rate * 5 / 250 + 3 * (rate * 5 / (2 * (size_t)tempo));
            EXPECT_EQ(Render(0, 0, rate).size() / 2, expected) << rate << " Hz, tempo " << tempo;
        }
    }
}

TEST_F(Music, TheSongEndsWhereItWouldPlayARowAgain) {
    const struct {
        const char* what;
        int rows;  // rows played from order 0
        void (*build)(Module&);
    } cases[] = {
        {"the last order's last row", 128,
         [](Module& m) {
             m.orders = {0, 0};
         }},
        {"a jump back", 3 + 10,
         [](Module& m) {
             m.orders = {0, 1};
             m.Effect(0, 2, 1, 0xB, 1);
             m.Effect(1, 9, 1, 0xB, 0);
         }},
        {"a pattern loop is no return", 2 + 4 * 4 + 2,
         [](Module& m) {
             m.Effect(0, 2, 1, 0xE, 0x60);
             m.Effect(0, 5, 1, 0xE, 0x63);
             m.Effect(0, 7, 1, 0xD, 0x00);
         }},
        {"a pattern delay repeats the row", 5 + 3,
         [](Module& m) {
             m.Effect(0, 1, 1, 0xE, 0xE3);
             m.Effect(0, 4, 1, 0xD, 0x00);
         }},
    };
    for (const auto& c : cases) {
        Module m = modbuild::Instruments();
        m.Cell(0, 0, 0, 1, Note(12));
        m.Pattern(1);
        c.build(m);
        ASSERT_EQ(Load(m), 0) << c.what;
        EXPECT_EQ(Render().size() / 2, (size_t)c.rows * 6 * 882) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// The mixer's entry point and the song's routines

TEST_F(Music, MixingAddsTheSameFramesWhateverTheBlocks) {
    ASSERT_EQ(Load(modbuild::EffectModules()[1].module), 0);  // arpeggio
    const std::vector<int16_t> whole = Render();
    ASSERT_GT(whole.size(), 20000u);
    SetMusicRepeat(0);
    ASSERT_EQ(PlayMusic(0, 0), 0);
    // Blocks of odd sizes, into an accumulator that already holds something.
    std::vector<int32_t> acc(whole.size() + 2000, 1000);
    size_t at = 0;
    uint32_t block = 1;
    while (at < acc.size() / 2) {
        uint32_t n = std::min<uint32_t>(block, (uint32_t)(acc.size() / 2 - at));
        MusicMixInto(acc.data() + at * 2, n, 44100);
        at += n;
        block = block * 3 % 1021 + 1;
    }
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(acc[i] - 1000, whole[i]) << i;
    // The song ended without repeat: nothing after it.
    for (size_t i = whole.size(); i < acc.size(); ++i) ASSERT_EQ(acc[i], 1000) << i;
    int32_t order, row;
    EXPECT_EQ(GetMusicPosition(&order, &row), 1);
    EXPECT_EQ(order, -1);
}

TEST_F(Music, PositionPauseVolumeStopAndRepeat) {
    Module m = Simple(64);
    m.orders = {0, 0, 0};
    ASSERT_EQ(Load(m), 0);
    EXPECT_EQ(PlayMusic(0, 3), 1);  // no such order
    ASSERT_EQ(PlayMusic(0, 1), 0);
    std::vector<int32_t> acc(2 * (5292 * 10 + 1), 0);
    int32_t order, row;
    MusicMixInto(acc.data(), 5292 * 10 + 1, 44100);  // ten rows and a frame into the eleventh
    ASSERT_EQ(GetMusicPosition(&order, &row), 0);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(row, 10);
    int64_t loud = 0;
    for (int32_t s : acc) loud += s < 0 ? -s : s;
    EXPECT_GT(loud, 0);

    // Paused: nothing added and the position holds.
    PauseMusic();
    std::vector<int32_t> quiet(2 * 4000, 0);
    MusicMixInto(quiet.data(), 4000, 44100);
    for (int32_t s : quiet) ASSERT_EQ(s, 0);
    GetMusicPosition(&order, &row);
    EXPECT_EQ(row, 10);
    ResumeMusic();

    // Half the volume gives half the frames (to within the rounding of each voice).
    ASSERT_EQ(PlayMusic(0, 0), 0);
    std::vector<int32_t> full(2 * 3000, 0), half(2 * 3000, 0);
    MusicMixInto(full.data(), 3000, 44100);
    SetMusicVolume(32);
    ASSERT_EQ(PlayMusic(0, 0), 0);
    MusicMixInto(half.data(), 3000, 44100);
    for (size_t i = 0; i < full.size(); ++i) ASSERT_NEAR(half[i], full[i] / 2, 2) << i;
    SetMusicVolume(1000);
    EXPECT_EQ(LibraryState.MusicVolume, 64);
    SetMusicVolume(-5);
    EXPECT_EQ(LibraryState.MusicVolume, 0);
    SetMusicVolume(64);

    // Repeating (the start value), the song goes round: three orders of 64 rows, twice.
    ASSERT_EQ(PlayMusic(0, 0), 0);
    std::vector<int32_t> round(2 * 5292 * 64 * 3 * 2 + 2, 0);
    MusicMixInto(round.data(), (uint32_t)round.size() / 2, 44100);
    EXPECT_EQ(LibraryState.Music.Ends, 2);
    ASSERT_EQ(GetMusicPosition(&order, &row), 0);
    EXPECT_EQ(order, 0);

    // Stopped, or its slot freed: nothing plays.
    StopMusic();
    EXPECT_EQ(GetMusicPosition(&order, &row), 1);
    std::vector<int32_t> none(2 * 1000, 0);
    MusicMixInto(none.data(), 1000, 44100);
    for (int32_t s : none) ASSERT_EQ(s, 0);
    ASSERT_EQ(PlayMusic(0, 0), 0);
    FreeMusic(0);
    EXPECT_EQ(GetMusicPosition(&order, &row), 1);
    MusicMixInto(none.data(), 1000, 44100);
    for (int32_t s : none) ASSERT_EQ(s, 0);
}

TEST_F(Music, RenderingLeavesThePlayingSongAlone) {
    ASSERT_EQ(Load(Simple(16), 0), 0);
    ASSERT_EQ(Load(modbuild::EffectModules()[0].module, 2), 0);
    ASSERT_EQ(PlayMusic(0, 0), 0);
    std::vector<int32_t> acc(2 * 10000, 0);
    MusicMixInto(acc.data(), 10000, 44100);
    int32_t order, row;
    GetMusicPosition(&order, &row);
    EXPECT_FALSE(Render(2).empty());
    int32_t order2, row2;
    ASSERT_EQ(GetMusicPosition(&order2, &row2), 0);
    EXPECT_EQ(order2, order);
    EXPECT_EQ(row2, row);
    EXPECT_EQ(LibraryState.Music.Slot, 0);
    EXPECT_EQ(RenderMusic(3, 0, 44100, nullptr, 0), 0u);  // an empty slot
}

// The game template's music, written by its makemusic: a whole module that plays to its end.
TEST_F(Music, TheTemplatesThemePlaysToItsEnd) {
    const std::string theme = std::string(ZENTAR_BUILD_DIR) + "/examples/template/theme.mod";
    if (!std::ifstream(theme).good()) GTEST_SKIP() << theme << " not built (no template)";
    ASSERT_EQ(LoadMOD(theme.c_str(), 0), 0);
    const std::vector<int16_t> song = Render();
    const double seconds = song.size() / 2 / 44100.0;
    EXPECT_GT(seconds, 20);
    EXPECT_LT(seconds, 60);
    int32_t peak = 0;
    size_t clipped = 0;
    for (int16_t v : song) {
        peak = std::max<int32_t>(peak, v < 0 ? -v : v);
        clipped += v == 32767 || v == -32768;
    }
    EXPECT_GT(peak, 8000);  // heard, and never clipped
    EXPECT_EQ(clipped, 0u);
}

}  // namespace
