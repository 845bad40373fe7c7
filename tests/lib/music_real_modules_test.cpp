// Modules made by others, from the public repositories that keep modules for players' tests:
// every file of the directory named by ZENTAR_MODULES_DIR is loaded, and each one the loader
// takes plays to its end. Where openmpt123 is installed its song length (main song, less its
// 0.1 s tail) is the measure: the kit must agree on the length of at least four files in five,
// and the files where it does not are listed (modules of trackers whose rules differ from the
// Amiga tracker's the kit follows, an 8-channel file labelled as a 4-channel one). The modules are not ours to ship, so the
// directory is the tester's own (docs/testing.md says where the ones we use come from);
// without it the test is skipped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/wav_compare.h"

namespace {

constexpr uint32_t Rate = 44100;
constexpr uint32_t Limit = Rate * 60 * 10;  // ten minutes

long OpenmptFrames(const std::string& mod, const std::string& dir) {
    const std::string copy = dir + "/m.mod";
    std::filesystem::copy_file(mod, copy, std::filesystem::copy_options::overwrite_existing);
    zentar_test::Command c;
    c.argv = {"openmpt123", "-q",        "--force", "--no-float", "--samplerate",
              "44100",      "--subsong", "0",       "--render",   copy};
    c.timeout_seconds = 120;
    if (zentar_test::Run(c).status != 0) return -1;
    wavcmp::Sound s;
    if (!wavcmp::ReadWav(copy + ".wav", &s)) return -1;
    return (long)s.Frames() - (long)(Rate / 10);
}

TEST(RealModules, LoadAndPlayToTheirEnd) {
    const char* dir = getenv("ZENTAR_MODULES_DIR");
    if (dir == nullptr || !std::filesystem::is_directory(dir))
        GTEST_SKIP() << "ZENTAR_MODULES_DIR names no directory of modules";
    const bool reference = system("command -v openmpt123 >/dev/null 2>&1") == 0;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    zentar_test::TempDir scratch("zentar-modules");
    std::vector<int16_t> frames((size_t)Limit * 2);
    int loaded = 0, compared = 0, agreed = 0;
    for (const std::string& f : files) {
        const std::string name = std::filesystem::path(f).filename().string();
        if (LoadMOD(f.c_str(), 0) != 0) {
            printf("%-40s refused\n", name.c_str());
            continue;
        }
        ++loaded;
        const uint32_t n = RenderMusic(0, 0, Rate, frames.data(), Limit);
        FreeMusic(0);
        EXPECT_GT(n, 0u) << name;
        const long theirs = reference ? OpenmptFrames(f, scratch.path().string()) : -1;
        // A song longer than the limit on both sides ends beyond it on both.
        const bool same =
            theirs >= 0 && (theirs == (long)n || (n == Limit && theirs >= (long)Limit));
        if (theirs >= 0) {
            ++compared;
            agreed += same;
        } else {
            EXPECT_LT(n, Limit) << name << " did not end within ten minutes";
        }
        printf("%-40s %10u frames  openmpt123 %10ld  %s\n", name.c_str(), n, theirs,
               theirs < 0 ? "" : (same ? "same" : "DIFFERENT"));
    }
    printf("%d files, %d loaded, %d of %d the same length as openmpt123's\n", (int)files.size(),
           loaded, agreed, compared);
    EXPECT_GT(loaded, 0);
    if (compared > 0) {
        EXPECT_GE(agreed * 5, compared * 4);
    }
}

}  // namespace
