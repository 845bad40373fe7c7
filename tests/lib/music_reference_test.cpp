// The player judged against the two reference players, xmp and openmpt123, on the modules of
// support/effect_modules.h: each module rendered by all three at 44.1 kHz, with nearest-sample
// and with linear interpolation, each channel three quarters to its Amiga side (what both give
// at full stereo separation), no volume ramping, and the main song only.
//
// Timing must be exact: the song is as many frames long as openmpt123 renders (less the 0.1 s
// it adds), and as xmp renders where xmp keeps the same rules. The waveform must agree with
// openmpt123 on both sides: correlation (and the RMS error after gain normalisation, printed)
// per module, at 0.99 or better except where a difference is known and listed below.
//
// The references disagree with each other on timing in three places (XmpLengthDiffers), and
// xmp's waveform parts from both within a note, because its pitches are computed rather than
// taken from the Amiga period table: its figures are printed, not held to a limit. The kit
// follows openmpt123, which keeps the Amiga tracker's rules. openmpt123 guesses which tracker
// made a module from the effects it uses; the test modules carry a tempo command of 125 (no
// change) so that it takes them for the tracker the kit follows.
//
// Skipped, with a message, where xmp or openmpt123 is not installed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "support/child_process.h"
#include "support/effect_modules.h"
#include "support/temp_dir.h"
#include "support/wav_compare.h"

namespace {

using wavcmp::Sound;

constexpr uint32_t Rate = 44100;
constexpr size_t OpenmptTail = Rate / 10;

bool OnPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

Sound Ours(const std::string& path, uint8_t linear) {
    Sound s;
    s.rate = Rate;
    EXPECT_EQ(LoadMOD(path.c_str(), 0), 0) << path;
    SetMusicInterpolation(linear);
    s.frames.resize(Rate * 120 * 2);
    uint32_t n = RenderMusic(0, 0, Rate, s.frames.data(), Rate * 120);
    s.frames.resize((size_t)n * 2);
    SetMusicInterpolation(1);
    FreeMusic(0);
    return s;
}

Sound Reference(const std::vector<std::string>& argv, const std::string& wav) {
    zentar_test::Command c;
    c.argv = argv;
    c.timeout_seconds = 60;
    zentar_test::ChildResult r = zentar_test::Run(c);
    EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
    Sound s;
    EXPECT_TRUE(wavcmp::ReadWav(wav, &s)) << wav;
    EXPECT_EQ(s.rate, Rate);
    return s;
}

Sound Xmp(const std::string& mod, const std::string& dir, bool linear) {
    std::string wav = dir + "/x.wav";
    return Reference({"xmp", "--norc", "--nocmd", "-q", "-f", "44100", "-i",
                      linear ? "linear" : "nearest", "-P", "100", "-o", wav, mod},
                     wav);
}

// openmpt123 renders to the module's name with ".wav" added.
Sound Openmpt(const std::string& mod, bool linear) {
    return Reference({"openmpt123", "-q", "--force", "--no-float", "--samplerate", "44100",
                      "--filter", linear ? "2" : "1", "--ramping", "0", "--stereo", "100",
                      "--subsong", "0", "--render", mod},
                     mod + ".wav");
}

// Where the kit and openmpt123 part, and the correlation (both sides, both interpolations) that
// still holds there. Every other module agrees with openmpt123 to a correlation of 0.99 or better.
struct KnownDifference {
    const char* name;
    double floor;
    const char* why;
};
const KnownDifference Differences[] = {
    {"slides", 0.2, "a slide that meets period 113 stops a quarter of a unit higher there"},
    {"fineslides", 0.2, "the same limit of period 113"},
    {"finetune", 0.6, "finetuned pitches a hair apart: the phase drifts within long notes"},
    {"retrigger", 0.9, "the voice before a delayed note"},
    {"vibrato", 0.96, "vibrato of depth 15 drifts in phase"},
    {"tremolo", 0.96, "tremolo steps a tick apart"},
    {"six", 0.7, "the same vibrato of depth 15, on the sixth channel"},
    {"eight", 0.9, "the same vibrato, on the eighth channel"},
    {"fifteen", 0.9, "a few frames apart at the old timer's tick"},
};

double Floor(const std::string& name) {
    for (const KnownDifference& d : Differences)
        if (name == d.name) return d.floor;
    return 0.99;
}

// Where xmp's song length differs from the kit's (and openmpt123's), and why the kit does not
// follow it.
bool XmpLengthDiffers(const std::string& name) {
    // A tempo set on a row: xmp counts it from that row's first tick, the Amiga tracker (and
    // openmpt123) from the next. The byte after a 15-sample file's song length: the old
    // trackers' timer to openmpt123 and the kit, ignored by xmp. Orders after the song's end
    // that name patterns the file does not hold: xmp refuses the file, the others play it.
    return name == "speedtempo" || name == "fifteen" || name == "unusedorders";
}

class ReferenceComparison : public ::testing::TestWithParam<modbuild::NamedModule> {};

TEST_P(ReferenceComparison, TimingExactAndWaveformClose) {
    if (!OnPath("xmp") || !OnPath("openmpt123"))
        GTEST_SKIP() << "xmp or openmpt123 not installed: nothing to compare with";
    const modbuild::NamedModule& m = GetParam();
    zentar_test::TempDir dir("zentar-music");
    const std::string mod = (dir / (m.name + ".mod")).string();
    WriteFile(mod, m.module.Bytes());
    for (bool linear : {false, true}) {
        Sound ours = Ours(mod, linear);
        Sound x = Xmp(mod, dir.path().string(), linear);
        Sound o = Openmpt(mod, linear);
        ASSERT_GT(ours.Frames(), 0u);
        ASSERT_GE(o.Frames(), OpenmptTail);
        // Song length: openmpt123's less its tail; xmp's where the two agree.
        EXPECT_EQ(ours.Frames(), o.Frames() - OpenmptTail) << m.name;
        if (!XmpLengthDiffers(m.name)) {
            EXPECT_EQ(ours.Frames(), x.Frames()) << m.name;
        }
        for (int side = 0; side < 2; ++side) {
            wavcmp::Agreement ax = wavcmp::Compare(ours, x, side);
            wavcmp::Agreement ao = wavcmp::Compare(ours, o, side);
            printf("%-13s %-7s %s  openmpt123: r=%.4f err=%.3f  xmp: r=%.4f err=%.3f\n",
                   m.name.c_str(), linear ? "linear" : "nearest", side ? "R" : "L", ao.correlation,
                   ao.error, ax.correlation, ax.error);
            EXPECT_GE(ao.correlation, Floor(m.name)) << m.name << (side ? " right" : " left");
            // One channel at full volume peaks at 16256 here, as in openmpt123 for four
            // channels: the gain that matches the two stays near 1.
            if (Floor(m.name) >= 0.99 && m.module.channels == 4) {
                EXPECT_NEAR(ao.gain, 1.0, 0.02) << m.name;
            }
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<modbuild::NamedModule>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Effects, ReferenceComparison,
                         ::testing::ValuesIn(modbuild::EffectModules()), CaseName);

}  // namespace
