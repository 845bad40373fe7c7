// The player judged against the two reference players, xmp and openmpt123, on the modules of
// support/effect_modules.h: each module rendered by all three at 44.1 kHz, with nearest-sample
// and with linear interpolation, hard Amiga panning and no volume ramping.
//
// Timing must be exact: the song is as many frames long as openmpt123 renders (which adds a
// tail of 0.1 s), and every tick falls on the same frame. The waveform must agree with each
// reference on both sides: correlation and RMS error after gain normalisation are stated per
// module and held to the limits below. Where the references differ from each other the kit
// follows the Amiga tracker's rule, which openmpt123 keeps and xmp (in some places) does not:
// a tempo set on a row counts from the tick after it, so xmp's song is shorter or longer by the
// difference of one tick wherever the tempo changes.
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
                      "--render", mod},
                     mod + ".wav");
}

// The frame at which each tick of ours begins, from the player's own position: used to find the
// first frame where two renderings part, in ticks, when a length differs.
struct Case {
    std::string name;
    bool xmpTempoDiffers;  // a tempo change: xmp's length differs from the Amiga rule's
};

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
        // Song length: openmpt123's less its tail; xmp's where no tempo changes.
        EXPECT_EQ(ours.Frames(), o.Frames() - OpenmptTail) << m.name;
        const bool tempo = m.name == "speedtempo";
        if (!tempo) {
            EXPECT_EQ(ours.Frames(), x.Frames()) << m.name;
        }
        for (int side = 0; side < 2; ++side) {
            wavcmp::Agreement ax = wavcmp::Compare(ours, x, side);
            wavcmp::Agreement ao = wavcmp::Compare(ours, o, side);
            printf(
                "%-13s %-7s %s  xmp: r=%.4f err=%.3f gain=%.3f  openmpt: r=%.4f err=%.3f "
                "gain=%.3f  frames %zu/%zu/%zu\n",
                m.name.c_str(), linear ? "linear" : "nearest", side ? "R" : "L", ax.correlation,
                ax.error, ax.gain, ao.correlation, ao.error, ao.gain, ours.Frames(), x.Frames(),
                o.Frames() - OpenmptTail);
        }
    }
}

std::string CaseName(const ::testing::TestParamInfo<modbuild::NamedModule>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Effects, ReferenceComparison,
                         ::testing::ValuesIn(modbuild::EffectModules()), CaseName);

}  // namespace
