// Sound on the stand-in PC: finding and starting the card from BLASTER and giving everything
// back, the failures that must end in silence, WAV and VOC files of every kind and their bad
// forms, and the mixer's levels, pan, pitch, loops, fades and clipping against values worked
// out by hand.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "pc/testing/hooks.h"
#include "support/machine.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as both WAV and VOC store their numbers. Bits above the sixteenth are dropped,
// which lets Put24 and Put32 pass the whole value and add the rest themselves.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// VOC block headers hold a three-byte length, which is what this is for.
void Put24(Bytes& b, uint32_t v) {
    Put16(b, v);
    b.push_back(uint8_t(v >> 16));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
// The terminating zero isn't written, so "RIFF" takes exactly four bytes.
void PutText(Bytes& b, const char* text) {
    for (; *text; ++text) b.push_back(uint8_t(*text));
}

// The defaults make a valid 16-bit mono file. The two deltas are added to the values worked out
// from the other fields, so a test can spoil one field and leave the rest in agreement. The tests
// fill this by position, so the order of the fields matters.
struct WavFields {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    int block_align_delta = 0;
    int byte_rate_delta = 0;
    uint32_t fmt_length = 16;
};

// A WAV file: "fmt " (from the fields), the chunks given before "data", then "data".
Bytes Wav(const WavFields& f, const Bytes& data, const Bytes& before_data = {}) {
    Bytes b;
    PutText(b, "RIFF");
    // A placeholder for the RIFF length, filled in at the end when the size is known.
    Put32(b, 0);
    PutText(b, "WAVE");
    PutText(b, "fmt ");
    Put32(b, f.fmt_length);
    // Bytes in a frame: 16-bit stereo gives 2 * 16 / 8 = 4.
    const uint32_t align = uint32_t(f.channels * f.bits / 8 + f.block_align_delta);
    Put16(b, f.format);
    Put16(b, f.channels);
    Put32(b, f.rate);
    // The byte rate follows the align as written, delta included. A spoiled align of 3 at 22050 Hz
    // gives 66150, so the two still agree and the align is wrong only against channels and bits.
    Put32(b, uint32_t(int(f.rate * align) + f.byte_rate_delta));
    Put16(b, align);
    Put16(b, f.bits);
    // A length of 18 adds two zero bytes after the standard 16. A length below 16 shortens only
    // what the header claims: all 16 bytes are still written.
    for (uint32_t i = 16; i < f.fmt_length; ++i) b.push_back(0);
    b.insert(b.end(), before_data.begin(), before_data.end());
    PutText(b, "data");
    Put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The RIFF length leaves out its own eight-byte header: a file of 52 bytes says 44.
    const uint32_t riff = uint32_t(b.size() - 8);
    b[4] = uint8_t(riff);
    b[5] = uint8_t(riff >> 8);
    b[6] = uint8_t(riff >> 16);
    b[7] = uint8_t(riff >> 24);
    return b;
}

// The casts go through int16_t to keep the two's complement pattern, so -1 becomes FF FF.
Bytes Words(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) Put16(b, uint32_t(uint16_t(int16_t(v))));
    return b;
}

// A VOC file with the blocks given (each a type, then its body).
Bytes Voc(const std::vector<std::pair<uint8_t, Bytes>>& blocks, uint16_t version = 0x010A,
          bool terminator = true) {
    Bytes b;
    // The text is 19 characters and the 1Ah makes 20, so the header size lies at offset 20, the
    // version at 22, the check word at 24 and the first block at 26. The bad-file test changes
    // bytes by these offsets.
    PutText(b, "Creative Voice File");
    b.push_back(0x1A);
    Put16(b, 0x1A);
    Put16(b, version);
    // The check word is the inverted version plus 1234h, cut to 16 bits: for 010Ah, FEF5h + 1234h
    // = 11129h, stored as 1129h. It is worked out from whatever version is asked for, so an odd
    // version still has a matching check word.
    Put16(b, uint16_t(~version + 0x1234));
    for (const auto& [type, body] : blocks) {
        b.push_back(type);
        Put24(b, uint32_t(body.size()));
        b.insert(b.end(), body.begin(), body.end());
    }
    // The terminator is a lone type byte with no length after it.
    if (terminator) b.push_back(0);
    return b;
}

// Shared ground for the sound tests: Load and MakeSlot fill slots through the real loaders, Fit
// changes the card, and Mix runs the mixer by hand. The library keeps its state in the global
// LibraryState, so whatever a test leaves there must be cleared before the next one.
class SoundTest : public zentar_test::QuietMachineTest {
protected:
    void TearDown() override {
        // The card is stopped before the slots are released, so no playback is running when the
        // samples go.
        RemoveSound();
        for (int32_t slot = 0; slot < SoundSlotCount; ++slot) ReleaseSoundSlot(slot);
        pc::SetAudioHook(nullptr);
        std::string error;
        pc::SetSoundBlaster("", &error);
        QuietMachineTest::TearDown();
    }

    // Writes the bytes to a file in the test's own directory and returns the loader's status, 0
    // for success and 1 for refusal. The name is the same each time, so a later call overwrites
    // the earlier file.
    uint8_t Load(const Bytes& file, int32_t slot, bool voc = false) {
        const std::string path = (dir / (voc ? "s.voc" : "s.wav")).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);  // no data() of nothing
        std::fclose(f);
        return voc ? LoadVOC(path.c_str(), slot) : LoadWAV(path.c_str(), slot);
    }

    // A slot of the given samples, as a program could fill one itself.
    void MakeSlot(int32_t slot, const std::vector<int16_t>& samples, int32_t channels,
                  int32_t rate) {
        // Going through the loader sets frame count, rate and loop points as a real file would.
        // Stereo samples are given interleaved, left first. A failed ASSERT leaves only this
        // helper; the calling test goes on.
        ASSERT_EQ(Load(Wav(WavFields{1, uint16_t(channels), uint32_t(rate), 16},
                           [&] {
                               Bytes b;
                               for (int16_t s : samples) Put16(b, uint16_t(s));
                               return b;
                           }()),
                       slot),
                  0);
    }

    // The card powered on with this setting (and BLASTER as it sets it).
    void Fit(const std::string& setting) {
        std::string error;
        ASSERT_TRUE(pc::SetSoundBlaster(setting, &error)) << error;
        // The reset sets BLASTER to match the card, so a test that wants the two to disagree must
        // change the variable after calling Fit.
        pc::PowerOnReset();
    }

    std::vector<int32_t> Mix(uint32_t frames) {
        // Two sums a frame: frame n has its left value at 2 * n and its right at 2 * n + 1. They
        // start at zero because voices are added on top, and 32 bits leave room for sums beyond
        // the 16-bit range.
        std::vector<int32_t> acc(2 * frames, 0);
        // The rate comes from the sound record, so InstallSound has to run before Mix. Each call
        // carries the voices on from where the last one left them.
        MixVoices(acc.data(), frames, LibraryState.Sound.OutputRate);
        return acc;
    }

    zentar_test::TempDir dir{"sound"};
};

bool SameVector(FarPointer a, FarPointer b) {
    return a.Offset == b.Offset && a.Selector == b.Selector;
}

TEST_F(SoundTest, InstallStartsTheCardAndRemoveGivesEverythingBack) {
    // IRQ 7 arrives at interrupt 8 + 7 = 0Fh.
    const FarPointer old_vector = pc::ProtectedModeVector(0x0F);
    const uint8_t old_mask = PortIn(0x21);
    ASSERT_EQ(InstallSound(), 0u);
    EXPECT_EQ(LibraryState.Sound.Format, SoundFormat16Stereo);
    EXPECT_EQ(LibraryState.Sound.OutputRate, 22050u);
    EXPECT_TRUE(SameVector(pc::ProtectedModeVector(0x0F), HandlerAddress(SoundHandler)));
    // Bit 7 of the first interrupt controller's mask is clear when IRQ 7 is let through.
    EXPECT_EQ(PortIn(0x21) & 0x80, 0);
    EXPECT_EQ(pc::DosBlocksInUse(), 1);
    // The buffer crosses no 128 KB boundary (the 16-bit channel's page).
    const uint32_t start = LibraryState.Sound.BufferAddress;
    // The buffer is two blocks long. Its first and last byte must give the same quotient by
    // 20000h; the - 1 allows a buffer that ends exactly on a boundary.
    EXPECT_EQ(start / 0x20000, (start + 2 * LibraryState.Sound.BlockBytes - 1) / 0x20000);
    EXPECT_EQ(InstallSound(), 0u);  // once only
    EXPECT_EQ(pc::DosBlocksInUse(), 1);
    // Interrupts come every block: 512 / 22050 s.
    const uint32_t before = LibraryState.Sound.Interrupts;
    for (int i = 0; i < 10; ++i) pc::IdleToNextRetrace();  // about 143 ms
    // 0.143 s at 22050 Hz is about 3153 frames, or 6.2 blocks of 512. The tolerance accepts 5 to 7
    // interrupts, since the count may begin and end anywhere within a block.
    EXPECT_NEAR(double(LibraryState.Sound.Interrupts - before), 0.143 * 22050 / 512, 1.5);

    RemoveSound();
    EXPECT_TRUE(SameVector(pc::ProtectedModeVector(0x0F), old_vector));
    EXPECT_EQ(PortIn(0x21), old_mask);
    EXPECT_EQ(pc::DosBlocksInUse(), 0);
    // Port DEh holds the masks of DMA channels 4 to 7, so bit 1 stands for channel 5.
    EXPECT_EQ(PortIn(0xDE) & 0x02, 0x02);  // channel 5 masked
    const uint32_t after = LibraryState.Sound.Interrupts;
    for (int i = 0; i < 5; ++i) pc::IdleToNextRetrace();
    EXPECT_EQ(LibraryState.Sound.Interrupts, after);  // the card is quiet
    EXPECT_EQ(PlaySound(0, FullVolume, 0, NormalPitch, 0), -1);
    RemoveSound();  // twice is harmless
}

// Each way to fail ends in status 1, soon, with nothing of the machine changed.
TEST_F(SoundTest, NoUsableCardMeansStatusOneAndNothingLeftBehind) {
    struct Case {
        const char* name;
        const char* card;     // the card fitted
        const char* blaster;  // BLASTER as the program finds it; nullptr: none
        bool no_memory;
    };
    // In most rows BLASTER disagrees with the card or can't be used. The last two rows have
    // matching settings, so there the DSP version and the refused memory are what must stop the
    // install.
    for (const Case& c :
         {Case{"no card", "none", "A220 I7 D1 H5 T6", false},
          Case{"no variable", "A220 I7 D1 H5 T6", nullptr, false},
          Case{"garbled variable", "A220 I7 D1 H5 T6", "A2Z0 I7 D1", false},
          Case{"IRQ of the second controller", "A220 I7 D1 H5 T6", "A220 I10 D1 H5", false},
          Case{"another port", "A220 I7 D1 H5 T6", "A240 I7 D1 H5 T6", false},
          Case{"another IRQ", "A220 I7 D1 H5 T6", "A220 I5 D1 H5 T6", false},
          Case{"another 8-bit DMA", "A220 I7 D1 H5 T6", "A220 I7 D3 H5 T6", false},
          Case{"another 16-bit DMA", "A220 I7 D1 H5 T6", "A220 I7 D1 H6 T6", false},
          Case{"DSP 1.05", "A220 I7 D1 T1", "A220 I7 D1 T1", false},
          Case{"no DOS memory", "A220 I7 D1 H5 T6", "A220 I7 D1 H5 T6", true}}) {
        SCOPED_TRACE(c.name);
        Fit(c.card);
        // This has to follow Fit, whose reset writes the variable.
        if (c.blaster) setenv("BLASTER", c.blaster, 1);
        else unsetenv("BLASTER");
        LibraryState.Sound = SoundRecord{};
        // IRQ 5 and IRQ 7: one row names 5 while the card sits on 7, so both vectors must be seen
        // to come back.
        const FarPointer vectors[2] = {pc::ProtectedModeVector(0x0D),
                                       pc::ProtectedModeVector(0x0F)};
        const uint8_t mask = PortIn(0x21);
        // Armed after the reset and just before the install, so that the allocation refused is the
        // one InstallSound makes.
        if (c.no_memory) pc::FailNextDosAllocation();
        const uint64_t start = pc::MachineTimeUs();
        EXPECT_EQ(InstallSound(), 1u);
        // Measured in the machine's time, not the host's. It limits how long the install may wait
        // for a card that doesn't answer.
        EXPECT_LT(pc::MachineTimeUs() - start, 500000u);  // under half a second
        EXPECT_EQ(LibraryState.Sound.Installed, 0);
        EXPECT_TRUE(SameVector(pc::ProtectedModeVector(0x0D), vectors[0]));
        EXPECT_TRUE(SameVector(pc::ProtectedModeVector(0x0F), vectors[1]));
        EXPECT_EQ(PortIn(0x21), mask);
        EXPECT_EQ(pc::DosBlocksInUse(), 0);
        EXPECT_EQ(PlaySound(0, FullVolume, 0, NormalPitch, 0), -1);
        StopAllSounds();
        RemoveSound();
    }
}

// The older DSPs: 8-bit stereo on the SB Pro at the rate its time constant gives, 8-bit mono
// on the 2.0; an SB16 whose BLASTER names no 16-bit channel plays 8-bit stereo (C6h). All sound.
TEST_F(SoundTest, EightBitPathsPlayAtTheirCardsRate) {
    struct Case {
        const char* setting;
        const char* blaster;  // nullptr: as the card sets it
        uint8_t format;
        uint32_t rate;
    };
    // Time constants are whole numbers, which shifts the rate. Stereo needs 44100 bytes a second:
    // 1000000 / 44100 is cut to 22, or rounded to 23, and 1000000 / 23 / 2 gives 21739. Mono takes
    // 1000000 / 45 = 22222. The SB16 is given its rate directly and keeps 22050.
    for (const Case& c : {Case{"A220 I5 D1 T4", nullptr, SoundFormat8Stereo, 21739},
                          Case{"A220 I7 D3 T3", nullptr, SoundFormat8Mono, 22222},
                          Case{"A220 I7 D1 H5 T6", "A220 I7 D1 T6", SoundFormat8Stereo, 22050}}) {
        SCOPED_TRACE(c.setting);
        Fit(c.setting);
        if (c.blaster) setenv("BLASTER", c.blaster, 1);
        LibraryState.Sound = SoundRecord{};
        int16_t peak = 0;
        pc::SetAudioHook([&peak](uint64_t, const int16_t* frames, size_t count) {
            for (size_t i = 0; i < 2 * count; ++i) peak = std::max(peak, frames[i]);
        });
        ASSERT_EQ(InstallSound(), 0u);
        EXPECT_EQ(LibraryState.Sound.Format, c.format);
        EXPECT_EQ(LibraryState.Sound.OutputRate, c.rate);
        // A constant level stays the same when resampled, so the slot's 22050 Hz needn't match the
        // card's rate for the peak to be exact.
        MakeSlot(1, std::vector<int16_t>(4000, 12800), 1, 22050);
        EXPECT_GE(PlaySound(1, FullVolume, 0, NormalPitch, 1), 0);
        for (int i = 0; i < 10; ++i) pc::IdleToNextRetrace();
        EXPECT_EQ(peak, 12800);  // 50 x 256: exact in 8 bits
        RemoveSound();
        ReleaseSoundSlot(1);  // before the next card's fresh sound record forgets its block
    }
}

TEST_F(SoundTest, WavFilesOfEveryKindLoadExactly) {
    struct Case {
        const char* name;
        WavFields fields;
        Bytes data;
        Bytes before_data;
        std::vector<int16_t> samples;
    };
    Bytes odd_list;  // a LIST chunk of odd length, padded
    PutText(odd_list, "LIST");
    // The length counts three bytes and the pad is left out of it. A reader that skips only three
    // would look for the next chunk one byte early and miss "data".
    Put32(odd_list, 3);
    odd_list.insert(odd_list.end(), {'a', 'b', 'c', 0});
    // 8-bit samples are unsigned around 80h and become (value - 128) * 256: FFh gives 127 * 256 =
    // 32512, 00h gives -32768 and 70h gives -4096. 16-bit samples pass through unchanged.
    const std::vector<Case> cases = {
        {"8-bit mono", {1, 1, 8000, 8}, {0x80, 0xFF, 0x00, 0x81}, {}, {0, 32512, -32768, 256}},
        {"8-bit stereo",
         {1, 2, 11025, 8},
         {0x00, 0xFF, 0x90, 0x70},
         {},
         {-32768, 32512, 4096, -4096}},
        {"16-bit mono",
         {1, 1, 44100, 16},
         Words({1, -1, 32767, -32768}),
         {},
         {1, -1, 32767, -32768}},
        {"16-bit stereo, odd chunk and trailing byte",
         {1, 2, 48000, 16, 0, 0, 18},
         [] {
             Bytes b = Words({100, -200, 300, -400});
             b.push_back(0x55);  // half a frame: left out
             return b;
         }(),
         odd_list,
         {100, -200, 300, -400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(Wav(c.fields, c.data, c.before_data), 3), 0);
        const SoundSlotRecord& s = LibraryState.Sound.Slots[3];
        EXPECT_EQ(s.Loaded, 1);
        EXPECT_EQ(s.Channels, c.fields.channels);
        EXPECT_EQ(s.Rate, int32_t(c.fields.rate));
        EXPECT_EQ(s.Frames, int32_t(c.samples.size() / c.fields.channels));
        EXPECT_EQ(std::vector<int16_t>(s.Samples, s.Samples + c.samples.size()), c.samples);
        EXPECT_EQ(s.LoopStart, 0);
        // A fresh slot loops over its whole length. LoopEnd is one past the last frame, so it
        // equals Frames.
        EXPECT_EQ(s.LoopEnd, s.Frames);
    }
}

TEST_F(SoundTest, BadWavFilesLeaveTheSlotEmpty) {
    const Bytes data = Words({1, 2, 3, 4});
    const WavFields good;
    std::vector<std::pair<const char*, Bytes>> cases;
    // Builds a file that differs from the good one by a single change, so that a refusal can be
    // laid to that change.
    auto with = [&](const char* name, auto change) {
        WavFields f = good;
        change(f);
        cases.emplace_back(name, Wav(f, data));
    };
    with("float samples", [](WavFields& f) { f.format = 3; });
    with("three channels", [](WavFields& f) { f.channels = 3; });
    with("24-bit", [](WavFields& f) { f.bits = 24; });
    with("rate 500", [](WavFields& f) { f.rate = 500; });
    with("rate 200000", [](WavFields& f) { f.rate = 200000; });
    with("block align", [](WavFields& f) { f.block_align_delta = 1; });
    with("byte rate", [](WavFields& f) { f.byte_rate_delta = -2; });
    with("short fmt", [](WavFields& f) { f.fmt_length = 14; });
    Bytes b = Wav(good, data);
    b[0] = 'X';
    cases.emplace_back("not RIFF", b);
    b = Wav(good, data);
    b[8] = 'X';
    cases.emplace_back("not WAVE", b);
    b = Wav(good, data);
    // The length goes from 44 to 54, which stays within the low byte, so no carry is needed.
    b[4] += 10;
    cases.emplace_back("RIFF longer than the file", b);
    b = Wav(good, data);
    b.resize(b.size() - 2);
    // The RIFF length shrinks with the file, from 44 to 42, so it still fits. Only the data chunk
    // is then wrong: it claims 8 bytes where 6 remain.
    b[4] -= 2;
    cases.emplace_back("data longer than the RIFF", b);
    cases.emplace_back("no samples", Wav(good, {}));
    cases.emplace_back("one byte of a 16-bit frame", Wav(good, {0x12}));
    b = Wav(good, data);
    // 12 bytes of RIFF header, 8 of chunk header and 16 of fmt make 36; the RIFF length is then 36
    // - 8 = 28.
    b.resize(36);  // the fmt chunk, no data
    b[4] = 28;
    b[5] = b[6] = b[7] = 0;
    cases.emplace_back("no data chunk", b);
    b.clear();  // data before fmt
    PutText(b, "RIFF");
    Put32(b, 4 + 8 + 4 + 8 + 16);
    PutText(b, "WAVE");
    PutText(b, "data");
    Put32(b, 4);
    b.insert(b.end(), data.begin(), data.end());
    Bytes fmt = Wav(good, {});
    b.insert(b.end(), fmt.begin() + 12, fmt.begin() + 36);
    cases.emplace_back("data before fmt", b);
    cases.emplace_back("empty file", Bytes{});
    const Bytes whole = Wav(good, data);
    cases.emplace_back("header only", Bytes(whole.begin(), whole.begin() + 12));

    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Load(Wav(good, data), 5), 0);  // a sound there before
        EXPECT_EQ(Load(file, 5), 1);
        // A refused file costs the slot its earlier sound too: the slot must read as empty, not
        // keep the old samples.
        EXPECT_EQ(LibraryState.Sound.Slots[5].Loaded, 0);
        EXPECT_EQ(LibraryState.Sound.Slots[5].Samples, nullptr);
        EXPECT_EQ(LibraryState.Sound.Slots[5].Frames, 0);
    }
    EXPECT_EQ(LoadWAV((dir / "missing.wav").c_str(), 5), 1);
    // The file is good here, so the slot number alone is refused. Slots run from 0 to
    // SoundSlotCount - 1.
    EXPECT_EQ(Load(Wav(good, data), SoundSlotCount), 1);
    EXPECT_EQ(Load(Wav(good, data), -1), 1);
}

TEST_F(SoundTest, VocFilesOfEveryKindLoadExactly) {
    // Block 1: time constant 156 (10000 Hz), 8-bit; a silence of 3 frames; a continuation.
    Bytes file = Voc({{1, {156, 0, 0x80, 0xC0}},
                      {5, {'h', 'i', 0}},
                      {3, {2, 0, 156}},
                      {6, {0xFF, 0xFF}},
                      {2, {0x40, 0x00}},
                      {7, {}}});
    ASSERT_EQ(Load(file, 2, true), 0);
    const SoundSlotRecord& s = LibraryState.Sound.Slots[2];
    EXPECT_EQ(s.Rate, 10000);
    EXPECT_EQ(s.Channels, 1);
    // Two frames from block 1, three of silence (the stored length is one less than the count) and
    // two from the continuation. The text block adds none.
    ASSERT_EQ(s.Frames, 7);
    EXPECT_EQ(std::vector<int16_t>(s.Samples, s.Samples + 7),
              (std::vector<int16_t>{0, 16384, 0, 0, 0, -16384, -32768}));
    // The repeat block comes after 2 + 3 = 5 frames and the end-repeat block after all 7, which
    // gives the loop points.
    EXPECT_EQ(s.LoopStart, 5);  // the repeat section
    EXPECT_EQ(s.LoopEnd, 7);

    // Block 9: 16-bit stereo at 32000 Hz.
    Bytes nine;
    Put32(nine, 32000);
    // 16 bits, 2 channels, codec 4 (plain 16-bit samples) as a word, then four reserved bytes.
    nine.insert(nine.end(), {16, 2, 4, 0, 0, 0, 0, 0});
    Bytes samples = Words({-5, 5, 1000, -1000});
    nine.insert(nine.end(), samples.begin(), samples.end());
    // The same slot is loaded again, and s refers to the slot itself, so the checks below see the
    // new sound.
    ASSERT_EQ(Load(Voc({{9, nine}}, 0x0114), 2, true), 0);
    EXPECT_EQ(s.Rate, 32000);
    EXPECT_EQ(s.Channels, 2);
    ASSERT_EQ(s.Frames, 2);
    EXPECT_EQ(std::vector<int16_t>(s.Samples, s.Samples + 4),
              (std::vector<int16_t>{-5, 5, 1000, -1000}));

    // Block 8 then 1: stereo 8-bit, 22050 Hz from the extended time constant.
    const uint32_t tc = 65536 - 256000000 / (2 * 22050);
    // Block 8 carries the two-byte constant, codec 0 and mode 1 for stereo, and it overrides the
    // rate in the block 1 that follows, whose own constant of 0 would mean 3906 Hz. Whole-number
    // division makes the constant 65536 - 5804 = 59732, so the rate comes back as 22053, not
    // 22050.
    ASSERT_EQ(Load(Voc({{8, {uint8_t(tc), uint8_t(tc >> 8), 0, 1}},
                        {1, {0, 0, 0x80, 0x80, 0xFF, 0x00}}}),
                   2, true),
              0);
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.Rate, int32_t(256000000u / (2 * (65536 - tc))));
    EXPECT_EQ(s.Frames, 2);
    // The end of the file may end the blocks.
    EXPECT_EQ(Load(Voc({{1, {156, 0, 0x80}}}, 0x010A, false), 2, true), 0);
    EXPECT_EQ(s.Frames, 1);
}

TEST_F(SoundTest, BadVocFilesLeaveTheSlotEmpty) {
    const Bytes good = Voc({{1, {156, 0, 0x80, 0x90}}});
    std::vector<std::pair<const char*, Bytes>> cases;
    Bytes b = good;
    b[3] = 'X';
    cases.emplace_back("magic", b);
    b = good;
    b[24] ^= 1;
    cases.emplace_back("check word", b);
    // Voc writes a matching check word, so the version number itself has to be refused, although
    // it lies between the accepted 010Ah and 0114h.
    cases.emplace_back("version 1.30", Voc({{1, {156, 0, 0x80}}}, 0x0113));
    b = good;
    b[20] = 0x10;
    cases.emplace_back("header size", b);
    b = good;
    // The block now claims 80 bytes where 5 are left in the file.
    b[27] = 0x50;  // the block's length beyond the file
    cases.emplace_back("block beyond the file", b);
    cases.emplace_back("packed samples", Voc({{1, {156, 1, 0x80}}}));
    // A constant of 255 means 1000000 / (256 - 255) Hz.
    cases.emplace_back("rate of a million", Voc({{1, {255, 0, 0x80}}}));
    // 10000 Hz and then 20000 Hz: a slot holds one rate, so the blocks can't be joined.
    cases.emplace_back("two rates", Voc({{1, {156, 0, 0x80}}, {1, {206, 0, 0x80}}}));
    // A continuation takes its rate and format from the block before it, and here there is none.
    cases.emplace_back("continuation first", Voc({{2, {0x80}}}));
    cases.emplace_back("no sound at all", Voc({{3, {10, 0, 156}}}));
    // Block 1 needs two bytes, constant and codec, before its samples.
    cases.emplace_back("short sound block", Voc({{1, {156}}}));
    Bytes nine;
    Put32(nine, 22050);
    nine.insert(nine.end(), {16, 1, 6, 0, 0, 0, 0, 0, 0, 0});  // codec 6: a-law
    cases.emplace_back("a-law", Voc({{9, nine}}));
    b = good;
    b.resize(28);  // a block header cut short
    cases.emplace_back("cut block header", b);
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Load(good, 4, true), 0);
        EXPECT_EQ(Load(file, 4, true), 1);
        EXPECT_EQ(LibraryState.Sound.Slots[4].Loaded, 0);
        EXPECT_EQ(LibraryState.Sound.Slots[4].Samples, nullptr);
    }
}

// Levels after the fade-in: volume x pan gain / 256 of each sample; a second voice adds.
TEST_F(SoundTest, MixerLevelsAndPanFollowTheVolumes) {
    ASSERT_EQ(InstallSound(), 0u);
    MakeSlot(0, std::vector<int16_t>(2000, 10000), 1, 22050);
    MakeSlot(
        1,
        [] {
            std::vector<int16_t> v;
            for (int i = 0; i < 2000; ++i) {
                // The sides differ in size and sign, so swapped channels would show.
                v.push_back(8000);
                v.push_back(-4000);
            }
            return v;
        }(),
        2, 22050);
    struct Case {
        int32_t slot, volume, pan;
        int32_t left, right;
    };
    // Pan lowers only the side it moves away from. Pan -64 leaves the left gain at 256 and cuts
    // the right to 192, so volume 192 gives 8000 * 192 / 256 = 6000 on the left and -4000 * 192 /
    // 256 * 192 / 256 = -2250 on the right.
    for (const Case& c :
         {Case{0, 256, 0, 10000, 10000}, Case{0, 128, 0, 5000, 5000},
          Case{0, 256, 128, 5000, 10000}, Case{0, 256, -256, 10000, 0}, Case{0, 64, 256, 0, 2500},
          Case{1, 256, 0, 8000, -4000}, Case{1, 192, -64, 6000, -2250}}) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        StopAllSounds();
        // A stopped voice sounds on while it fades, so the voices are switched off directly to
        // keep the last case out of this mix.
        for (VoiceRecord& v : LibraryState.Sound.Voices) v.Active = 0;
        const int32_t voice = PlaySound(c.slot, c.volume, c.pan, NormalPitch, 0);
        ASSERT_GE(voice, 0);
        const std::vector<int32_t> acc = Mix(200);
        // Frame 100 lies past the fade-in, so the voice is at its full level.
        EXPECT_EQ(acc[2 * 100], c.left);
        EXPECT_EQ(acc[2 * 100 + 1], c.right);
    }
    // Two voices sum.
    for (VoiceRecord& v : LibraryState.Sound.Voices) v.Active = 0;
    PlaySound(0, 256, 0, NormalPitch, 0);
    PlaySound(1, 256, 0, NormalPitch, 0);
    const std::vector<int32_t> acc = Mix(200);
    EXPECT_EQ(acc[200], 18000);
    EXPECT_EQ(acc[201], 6000);
}

// A slot of value 10 x i: at half the output rate each output frame is half a slot frame on,
// and the value between two frames is their straight-line mean.
TEST_F(SoundTest, PitchResamplesByStraightLines) {
    ASSERT_EQ(InstallSound(), 0u);
    std::vector<int16_t> ramp;
    for (int i = 0; i < 1000; ++i) ramp.push_back(int16_t(10 * i));
    MakeSlot(0, ramp, 1, 11025);
    struct Case {
        int32_t pitch;
        double frames_per_output;  // slot frames an output frame
    };
    // The step is 11025 / 22050 * pitch / 256, so pitch 384 gives 0.5 * 1.5 = 0.75.
    for (const Case& c : {Case{256, 0.5}, Case{512, 1.0}, Case{1024, 2.0}, Case{384, 0.75}}) {
        SCOPED_TRACE(c.pitch);
        for (VoiceRecord& v : LibraryState.Sound.Voices) v.Active = 0;
        ASSERT_GE(PlaySound(0, 256, 0, c.pitch, 0), 0);
        const std::vector<int32_t> acc = Mix(300);
        // Starts after the fade-in. The odd stride visits even and odd frames in turn, so both
        // exact slot frames and points between them are checked; the tolerance of 1 allows for
        // rounding.
        for (int n = SoundRampFrames; n < 300; n += 37) {
            EXPECT_NEAR(acc[2 * n], 10 * n * c.frames_per_output, 1.0) << "frame " << n;
        }
    }
    // At pitch 512 the 1000 frames last 1000 output frames; then the voice has ended.
    for (VoiceRecord& v : LibraryState.Sound.Voices) v.Active = 0;
    const int32_t voice = PlaySound(0, 256, 0, 512, 0);
    // This plays slot frames 0 to 998 and leaves one. The next mix must give that last frame,
    // 9990, at full level and then silence.
    Mix(999);
    EXPECT_EQ(VoicePlaying(voice), 1);
    const std::vector<int32_t> tail = Mix(10);
    EXPECT_EQ(tail[0], 9990);
    EXPECT_EQ(tail[2], 0);
    EXPECT_EQ(VoicePlaying(voice), 0);
}

TEST_F(SoundTest, LoopPointsRepeatTheirSection) {
    ASSERT_EQ(InstallSound(), 0u);
    std::vector<int16_t> ramp;
    for (int i = 0; i < 100; ++i) ramp.push_back(int16_t(100 * i));
    MakeSlot(0, ramp, 1, 22050);
    ASSERT_EQ(SetSoundLoop(0, 60, 80), 0);
    // An empty section and an end past the 100 frames are both refused, and the points set before
    // must survive: the mix below still loops from 60 to 80.
    EXPECT_EQ(SetSoundLoop(0, 80, 80), 1);
    EXPECT_EQ(SetSoundLoop(0, 10, 101), 1);
    const int32_t voice = PlaySound(0, 256, 0, NormalPitch, 1);
    const std::vector<int32_t> acc = Mix(200);
    // 0..79, then 60..79 again and again.
    for (int n : {78, 79, 80, 81, 99, 100, 119, 120, 199}) {
        // The end point isn't played itself: frame 80 returns to 60, and frame 199 gives 60 + 119
        // % 20 = 79.
        const int expected = n < 80 ? n : 60 + (n - 80) % 20;
        EXPECT_EQ(acc[2 * n], 100 * expected) << "frame " << n;
    }
    EXPECT_EQ(VoicePlaying(voice), 1);
}

// With every voice busy, a new sound takes a voice that is fading out, else the oldest.
TEST_F(SoundTest, NewSoundTakesAFadingVoiceThenTheOldest) {
    ASSERT_EQ(InstallSound(), 0u);
    MakeSlot(0, std::vector<int16_t>(5000, 1000), 1, 22050);
    for (int32_t i = 0; i < VoiceCount; ++i)
        EXPECT_EQ(PlaySound(0, FullVolume, 0, NormalPitch, 1), i);
    // Nothing is mixed after this, so voice 9 is still fading when the next sound asks for a
    // voice. It is taken although voice 0 is older.
    StopVoice(9);
    EXPECT_EQ(PlaySound(0, FullVolume, 0, NormalPitch, 1), 9);
    EXPECT_EQ(PlaySound(0, FullVolume, 0, NormalPitch, 1), 0);  // the oldest now
    // Voice 0 has just been restarted and is now among the youngest, so the turn passes to voice
    // 1.
    EXPECT_EQ(PlaySound(0, FullVolume, 0, NormalPitch, 1), 1);
    EXPECT_EQ(PlaySound(-1, FullVolume, 0, NormalPitch, 1), -1);
    EXPECT_EQ(PlaySound(SoundSlotCount, FullVolume, 0, NormalPitch, 1), -1);
    EXPECT_EQ(PlaySound(7, FullVolume, 0, NormalPitch, 1), -1);  // an empty slot
    EXPECT_EQ(PlaySoundOn(VoiceCount, 0, FullVolume, 0, NormalPitch, 1), -1);
}

// A start rises from silence and a stop falls to it over SoundRampFrames, in even steps.
TEST_F(SoundTest, StartAndStopFadeInsteadOfClicking) {
    ASSERT_EQ(InstallSound(), 0u);
    MakeSlot(0, std::vector<int16_t>(5000, 20000), 1, 22050);
    const int32_t voice = PlaySound(0, 256, 0, NormalPitch, 1);
    const std::vector<int32_t> start = Mix(100);
    EXPECT_EQ(start[0], 0);
    for (int n = 1; n < 100; ++n) {
        // The + 1 allows for rounding of the even steps. The next check forbids any dip on the way
        // up.
        EXPECT_LE(start[2 * n] - start[2 * n - 2], 20000 / SoundRampFrames + 1) << n;
        EXPECT_GE(start[2 * n], start[2 * n - 2]) << n;
    }
    EXPECT_EQ(start[2 * SoundRampFrames], 20000);
    StopVoice(voice);
    // StopVoice only begins the fade. The voice counts as playing until the mixer has run the fade
    // to its end.
    EXPECT_EQ(VoicePlaying(voice), 1);
    const std::vector<int32_t> stop = Mix(100);
    EXPECT_EQ(stop[0], 20000);
    for (int n = 1; n < 100; ++n) {
        EXPECT_LE(stop[2 * n - 2] - stop[2 * n], 20000 / SoundRampFrames + 1) << n;
    }
    EXPECT_EQ(stop[2 * SoundRampFrames], 0);
    EXPECT_EQ(VoicePlaying(voice), 0);
}

// Through the card: what the loudspeakers get is the mix after the master volume, clipped at
// 16 bits, each 22050 Hz frame shown in two 44100 Hz ones.
TEST_F(SoundTest, CardOutputIsTheClippedMixAfterTheMasterVolume) {
    std::vector<int16_t> heard;
    pc::SetAudioHook([&heard](uint64_t, const int16_t* frames, size_t count) {
        heard.insert(heard.end(), frames, frames + 2 * count);
    });
    ASSERT_EQ(InstallSound(), 0u);
    MakeSlot(0, std::vector<int16_t>(40000, 12000), 1, 22050);
    MakeSlot(1, std::vector<int16_t>(40000, 30000), 1, 22050);
    struct Case {
        int32_t master;
        bool both;
        int16_t expected;
    };
    // 12000 + 30000 = 42000 is clipped to 32767 at full volume. At master 64 the expected 42000 *
    // 64 / 256 = 10500 proves that the volume comes before the clipping; clipping first would give
    // about 8191.
    for (const Case& c : {Case{256, false, 12000}, Case{128, false, 6000}, Case{256, true, 32767},
                          Case{64, true, 10500}}) {
        SCOPED_TRACE(c.master);
        for (VoiceRecord& v : LibraryState.Sound.Voices) v.Active = 0;
        SetSoundVolume(c.master);
        PlaySound(0, 256, 0, NormalPitch, 1);
        if (c.both) PlaySound(1, 256, 0, NormalPitch, 1);
        heard.clear();
        // About 86 ms, longer than the 46 ms that two blocks of 512 frames last, so what was mixed
        // for the previous case has played out before the last frame is read.
        for (int i = 0; i < 6; ++i) pc::IdleToNextRetrace();
        ASSERT_GT(heard.size(), 200u);
        EXPECT_EQ(heard[heard.size() - 2], c.expected);
        EXPECT_EQ(heard.back(), c.expected);
    }
}

}  // namespace
