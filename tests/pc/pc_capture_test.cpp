// Headless capture: frames written as PNG, what the monitor showed, one file per new picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "pc/pc.h"
#include "support/child_process.h"
#include "support/machine.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Drives the emulated PC through its ports and video memory, lets retraces pass, and reads back
// the PNG files the capture wrote, checking names, sizes and pixels. The fixture names a folder
// that does not exist yet, has the settings read from the environment and only then sets up the
// machine. Environment and settings belong to the whole process, so a changed variable counts only
// once the settings are applied again. The failure tests run introdemo as a child process instead,
// because a failed capture ends the program with a status and a message.
class Capture : public zentar_test::MachineTest {
protected:
    // Variables inherited from the shell could alter the run, so they are removed before the
    // settings are read.
    void SetUp() override {
        ASSERT_FALSE(base_.path().empty());
        dir_ = base_.path().string() + "/frames/run";  // not there yet
        setenv("ZENTAR_CAPTURE", dir_.c_str(), 1);
        unsetenv("ZENTAR_CAPTURE_FRAMES");
        unsetenv("ZENTAR_CLOCK");
        unsetenv("ZENTAR_INPUT");
        unsetenv("ZENTAR_FRAME_LIMIT");
        pc::ApplySettingsFromEnvironment();
        MachineTest::SetUp();
    }
    // The settings are applied again once the variables are gone; otherwise the next test in this
    // process would go on capturing into this test's folder.
    void TearDown() override {
        unsetenv("ZENTAR_CAPTURE");
        unsetenv("ZENTAR_CAPTURE_FRAMES");
        pc::ApplySettingsFromEnvironment();
        MachineTest::TearDown();
    }
    // Directory iteration has no defined order, so the names are sorted; with numbers padded to
    // six digits, that is also frame order. A folder that does not exist gives an empty list.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (!fs::exists(dir_)) return names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    zentar_test::TempDir base_{"zentar-capture"};
    std::string dir_;
};

void SetMode(uint32_t eax, uint32_t ebx = 0) {
    MachineRegisters r;
    r.EAX = eax;
    r.EBX = ebx;
    CallInterrupt(0x10, &r);
}

// The DAC takes the index once, then red, green and blue in that order, each from 0 to 63.
void SetColour(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    PortOut(0x3C8, index);
    PortOut(0x3C9, r);
    PortOut(0x3C9, g);
    PortOut(0x3C9, b);
}

// Bit 3 of port 3DAh is set during vertical retrace. The first loop leaves a pulse already under
// way, so each round ends as a new retrace begins and none is counted twice.
void WaitRetraces(int n) {
    for (int i = 0; i < n; ++i) {
        while (PortIn(0x3DA) & 8) {}
        while (!(PortIn(0x3DA) & 8)) {}
    }
}

TEST_F(Capture, WritesEachNewPictureOfVgaAsItsMonitorShowsIt) {
    WaitRetraces(2);  // text mode: nothing
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(fs::is_directory(dir_));

    SetMode(0x13);
    SetColour(0, 0, 0, 0);
    SetColour(1, 63, 31, 1);
    // Offset 63999, the bottom right pixel, is the only one not black.
    ConventionalMemory[0xA0000 + 199 * 320 + 319] = 1;
    WaitRetraces(3);  // three identical frames: one file
    // The count now stands at the last of the three frames: if it is 5, they were 3, 4 and 5, and
    // the file carries the number 3.
    uint64_t first = pc::RetraceCount() - 2;
    ConventionalMemory[0xA0000] = 1;
    WaitRetraces(1);

    std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2u);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(first));
    EXPECT_EQ(files[0], name);
    PngImage a = ReadPng(Path(files[0]));
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.width, 320);
    EXPECT_EQ(a.height, 200);
    EXPECT_EQ(a.At(319, 199), 0xFF7D04u);  // 63, 31, 1 -> 255, 125, 4
    EXPECT_EQ(a.At(0, 0), 0x000000u);
    PngImage b = ReadPng(Path(files[1]));
    EXPECT_EQ(b.At(0, 0), 0xFF7D04u);

    SetColour(1, 0, 0, 63);  // a palette change alone is a new picture
    WaitRetraces(1);
    ASSERT_EQ(Files().size(), 3u);
    EXPECT_EQ(ReadPng(Path(Files()[2])).At(0, 0), 0x0000FFu);
}

// Every index through every DAC entry, with the PEL mask folding the upper indices onto the
// lower ones: the file decodes to the picture the monitor shows.
TEST_F(Capture, FileDecodesToTheMonitorsPictureThroughDacAndPelMask) {
    SetMode(0x13);
    // No two entries are alike, so a wrong lookup shows up as a wrong colour: entry 130 gets red
    // 2, green 32, blue 61.
    for (int i = 0; i < 256; ++i)
        SetColour(uint8_t(i), uint8_t(i % 64), uint8_t(i / 4), uint8_t(63 - i % 64));
    // Neighbouring pixels differ by 7, which is odd, so 256 pixels in a row take every index once;
    // i / 320 shifts the pattern from row to row.
    for (int i = 0; i < 64000; ++i) ConventionalMemory[0xA0000 + i] = uint8_t(i * 7 + i / 320);
    // The mask is ANDed with each index before the DAC lookup: C5h shows entry 45h.
    PortOut(0x3C6, 0x7F);
    WaitRetraces(2);
    pc::Picture shown = pc::CurrentPicture();
    std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    PngImage image = ReadPng(Path(files[0]));
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, shown.width);
    EXPECT_EQ(image.height, shown.height);
    EXPECT_TRUE(image.rgb == shown.rgb);
    // Index 80h shows entry 00h under the mask, not its own.
    ConventionalMemory[0xA0000] = 0x80;
    // This pixel held index 00h before, so its colour stays that of entry 00h, full blue. A second
    // file is still expected: a changed byte in video memory is enough.
    WaitRetraces(1);
    ASSERT_EQ(Files().size(), 2u);
    EXPECT_EQ(ReadPng(Path(Files()[1])).At(0, 0), 0x0000FFu);
}

TEST_F(Capture, VesaFramesKeepTheirOwnSize) {
    struct Case {
        uint16_t mode;
        int height;
    };
    for (Case c : {Case{0x101, 480}, Case{0x100, 400}}) {
        SCOPED_TRACE(c.mode);
        // Emptying the folder makes the count of one file below belong to this mode alone.
        fs::remove_all(dir_);
        pc::ApplySettingsFromEnvironment();
        pc::PowerOnReset();
        SetMode(0x4F02, c.mode);
        SetColour(7, 0, 63, 0);
        MachineRegisters r;
        r.EAX = 0x4F05;
        // Video memory is seen through a 64 KB window, and DX picks the bank. For 480 lines the
        // last row starts at 479 * 640 = 306560, which is bank 4, offset 44416; for 400 lines it
        // is bank 3, offset 58752.
        r.EDX = uint32_t(((c.height - 1) * 640) >> 16);
        CallInterrupt(0x10, &r);
        // Adding 5 for the column does not cross into the next bank in either mode, so the bank
        // chosen from the row's start still holds.
        ConventionalMemory[0xA0000 + (((c.height - 1) * 640 + 5) & 0xFFFF)] = 7;
        WaitRetraces(2);
        std::vector<std::string> files = Files();
        ASSERT_EQ(files.size(), 1u);
        PngImage image = ReadPng(Path(files[0]));
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.At(5, c.height - 1), 0x00FF00u);
    }
}

TEST_F(Capture, FrameListRestrictsWhatIsWritten) {
    setenv("ZENTAR_CAPTURE_FRAMES", "3-4,9", 1);
    pc::ApplySettingsFromEnvironment();
    pc::PowerOnReset();
    SetMode(0x13);
    SetColour(1, 63, 63, 63);
    // Since no frame repeats the one before, a missing file can only be due to the list. Frame 10
    // checks that nothing is written after the last number listed.
    for (int frame = 1; frame <= 10; ++frame) {
        ConventionalMemory[0xA0000 + frame] = 1;  // every frame differs
        WaitRetraces(1);
    }
    std::vector<std::string> want = {"frame-000003.png", "frame-000004.png", "frame-000009.png"};
    EXPECT_EQ(Files(), want);
}

// One way to make the first frame's write fail, with the error text the run must report for it.
struct FailedWrite {
    const char* name;
    // Readies the capture directory so the first frame cannot be written; false: skip (why).
    std::function<bool(const fs::path& dir, std::string* why)> prepare;
    // Passed on to the child process; 0 in the cases that fail by other means.
    uint64_t file_size_limit;
    const char* reason;  // strerror's text
};
// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const FailedWrite& c, std::ostream* os) { *os << c.name; }

class CaptureFailure : public ::testing::TestWithParam<FailedWrite> {};

// A run whose frames cannot be written says so once, naming the first file and why, and ends
// with status 4 there, leaving no half-written file.
TEST_P(CaptureFailure, EndsTheRunWithStatus4AndOneMessage) {
    const FailedWrite& c = GetParam();
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "introdemo";
    if (!fs::exists(program)) GTEST_SKIP() << "introdemo not built";
    zentar_test::TempDir temp("zentar-capture-fail");
    const fs::path dir = temp / "frames";
    fs::create_directories(dir);
    std::string why;
    if (!c.prepare(dir, &why)) GTEST_SKIP() << why;
    zentar_test::Command command;
    command.argv = {program.string()};
    command.cwd = ZENTAR_BIN_DIR;
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast",
                   "ZENTAR_CAPTURE=" + dir.string()};
    command.file_size_limit = c.file_size_limit;
    const zentar_test::ChildResult r = zentar_test::Run(command);
    // The read-only case took the write permission away; without it the folder's contents could
    // not be deleted afterwards.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(r.status, 4) << r.err;
    // The intro's first picture is at retrace 61.
    const fs::path first = dir / "frame-000061.png";
    // The whole error output is compared, so a second message or a stray warning fails the test
    // too.
    EXPECT_EQ(r.err, "zentar: capture failed: " + first.string() + ": " + c.reason + "\n");
    // Passes when the name is missing, is a folder or a link, or is an empty file. The link itself
    // is examined, not /dev/full behind it, and file_size is reached only for a regular file, as
    // it throws on a missing one.
    EXPECT_TRUE(!fs::is_regular_file(fs::symlink_status(first)) || fs::file_size(first) == 0)
        << "a part of a PNG was left";
}

// A run whose capture fails leaves what an earlier run wrote under the same name: the picture
// goes to a temporary file, and only that is removed.
TEST(CaptureFailureKeeps, AnEarlierRunsFileOfTheSameName) {
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "introdemo";
    if (!fs::exists(program)) GTEST_SKIP() << "introdemo not built";
    zentar_test::TempDir temp("zentar-capture-keep");
    const fs::path dir = temp / "frames";
    fs::create_directories(dir);
    const fs::path first = dir / "frame-000061.png";
    const std::string earlier = "an earlier run's picture";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // child starts.
    std::ofstream(first, std::ios::binary) << earlier;
    zentar_test::Command command;
    command.argv = {program.string()};
    command.cwd = ZENTAR_BIN_DIR;
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast",
                   "ZENTAR_CAPTURE=" + dir.string()};
    // Too few bytes for the picture, so the write breaks off partway.
    command.file_size_limit = 100;
    const zentar_test::ChildResult r = zentar_test::Run(command);
    EXPECT_EQ(r.status, 4) << r.err;
    std::ifstream in(first, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
    // The exact listing also shows that the temporary file is gone.
    EXPECT_EQ(left, std::vector<std::string>{"frame-000061.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CaptureFailure,
    ::testing::Values(FailedWrite{"ReadOnlyFolder",
                                  [](const fs::path& dir, std::string* why) {
                                      // Permission bits do not stop root, so the write would
                                      // succeed and the case would prove nothing.
                                      if (geteuid() == 0) {
                                          *why = "root writes into a read-only folder";
                                          return false;
                                      }
                                      // The folder can still be entered and listed, but no file
                                      // can be created in it.
                                      fs::permissions(dir, fs::perms::owner_read |
                                                               fs::perms::owner_exec);
                                      return true;
                                  },
                                  0, "Permission denied"},
                      FailedWrite{"FrameNameTakenByAFolder",
                                  [](const fs::path& dir, std::string*) {
                                      return fs::create_directory(dir / "frame-000061.png");
                                  },
                                  0, "Is a directory"},
                      FailedWrite{"DiskFull",
                                  [](const fs::path& dir, std::string* why) {
                                      if (!fs::exists("/dev/full")) {
                                          *why = "no /dev/full";
                                          return false;
                                      }
                                      // Every write to /dev/full fails for lack of space, so the
                                      // link imitates a full disk under the first frame's name.
                                      fs::create_symlink("/dev/full", dir / "frame-000061.png");
                                      return true;
                                  },
                                  0, "No space left on device"},
                      FailedWrite{"FileSizeLimit",
                                  [](const fs::path&, std::string*) { return true; }, 100,
                                  "File too large"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
