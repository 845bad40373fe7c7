// The power switch: the machine is on before main, its settings read and checked there, while
// the frontend opens only at the program's first use of the machine. A program that ends
// before using it (introdemo --version) is still stopped by a bad setting, but never meets a
// frontend that cannot open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "zentar_version.h"

namespace {

namespace fs = std::filesystem;

struct PowerCase {
    const char* name;
    std::vector<std::string> args;
    bool capture_cannot_open;  // ZENTAR_CAPTURE names a folder that cannot be made
    std::string clock;         // ZENTAR_CLOCK
    int status;
    bool says_capture;  // stderr names ZENTAR_CAPTURE
    bool says_clock;    // stderr names ZENTAR_CLOCK
};

class PowerSwitch : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerSwitch, ChecksSettingsBeforeMainAndOpensTheFrontendAtFirstUse) {
    const PowerCase& c = GetParam();
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "introdemo";
    if (!fs::exists(program)) GTEST_SKIP() << "introdemo not built";
    const zentar_test::TempDir temp("zentar-power");
    ASSERT_FALSE(temp.path().empty());
    // A file where the capture folder's parent should be: the folder cannot be made.
    std::ofstream(temp / "file") << "x";
    zentar_test::Command command;
    command.argv = {program.string()};
    command.argv.insert(command.argv.end(), c.args.begin(), c.args.end());
    command.cwd = ZENTAR_BIN_DIR;
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_FRAME_LIMIT=100", "ZENTAR_CLOCK=" + c.clock};
    if (c.capture_cannot_open)
        command.env.push_back("ZENTAR_CAPTURE=" + (temp / "file/frames").string());
    const zentar_test::ChildResult r = zentar_test::Run(command);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.find("zentar: ZENTAR_CAPTURE:") != std::string::npos, c.says_capture) << r.err;
    EXPECT_EQ(r.err.find("zentar: ZENTAR_CLOCK:") != std::string::npos, c.says_clock) << r.err;
    if (c.status == 0) {
        EXPECT_EQ(r.out, std::string("introdemo ") + ZENTAR_VERSION_STRING + " (Zentar kit)\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerSwitch,
    ::testing::Values(
        // Never using the machine, it never opens the frontend that would fail.
        PowerCase{"VersionWithoutTheMachine", {"--version"}, true, "fast", 0, false, false},
        // A bad value is found at power-on, before main, even when the machine is never used.
        PowerCase{"BadSettingBeforeMain", {"--version"}, false, "slow", 2, false, true},
        // Using the machine opens the frontend, and its failure ends the run there.
        PowerCase{"FrontendFailsAtFirstUse", {}, true, "fast", 2, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
