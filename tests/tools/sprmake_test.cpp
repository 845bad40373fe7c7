// sprmake run as a user runs it: the built program as a subprocess, its printed message, its
// exit status and the exact bytes of the file it writes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

const char* const Sprmake = ZENTAR_BIN_DIR "/sprmake";

struct RunResult {
    std::string output;
    int status = -1;
};

struct RunOptions {
    std::vector<std::string> environment;  // NAME=VALUE
    uint64_t file_size_limit = 0;          // bytes; a write past it fails (0: no limit)
};

// The program's standard output (its messages) and exit status.
RunResult RunSprmake(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    zentar_test::Command command;
    command.argv = {Sprmake};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.env = options.environment;
    command.file_size_limit = options.file_size_limit;
    command.timeout_seconds = 30;
    const zentar_test::ChildResult r = zentar_test::Run(command);
    return {r.out, r.status};
}

// A PCX file of the subset the converter reads: header words at 8, 10 and 66, pixel data from
// 128 on, a 0Ch marker and a palette behind it.
Bytes PcxHeader(int xmax, int ymax, int bytes_per_line) {
    Bytes file(128, 0);
    file[0] = 10, file[1] = 5, file[2] = 1, file[3] = 8, file[65] = 1;
    file[8] = (uint8_t)xmax, file[9] = (uint8_t)(xmax >> 8);
    file[10] = (uint8_t)ymax, file[11] = (uint8_t)(ymax >> 8);
    file[66] = (uint8_t)bytes_per_line, file[67] = (uint8_t)(bytes_per_line >> 8);
    return file;
}

void AppendPalette(Bytes& file) {
    file.push_back(0x0C);
    for (int i = 0; i < 768; i++) file.push_back((uint8_t)(i / 3));
}

// Codes each row as its pixels (values of 192 or more as a run of one) then the pad bytes.
Bytes Pcx(int width, const std::vector<Bytes>& rows, uint8_t pad = 0) {
    int bytes_per_line = width + (width & 1);
    Bytes file = PcxHeader(width - 1, (int)rows.size() - 1, bytes_per_line);
    for (const Bytes& row : rows) {
        Bytes line = row;
        line.resize((size_t)bytes_per_line, pad);
        for (uint8_t v : line) {
            if (v >= 192) file.push_back(193);
            file.push_back(v);
        }
    }
    AppendPalette(file);
    return file;
}

class SprmakeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    void TearDown() override {
        if (HasFailure()) dir_.Keep();
    }
    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
        return Path(name);
    }
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    zentar_test::TempDir dir_{"sprmake_test"};
};

TEST_F(SprmakeTest, MessagesAndExitStatuses) {
    std::string ok = Write("ok.pcx", Pcx(2, {{1, 0}}));
    std::string wide = Write("wide.pcx", Pcx(256, {Bytes(256, 3)}));
    std::string tall = Write("tall.pcx", Pcx(1, std::vector<Bytes>(256, Bytes{4})));
    std::string short_header = Write("short.pcx", Bytes(60, 0));
    std::string zero_width = Write("zero.pcx", PcxHeader(0xFFFF, 0, 2));
    std::string negative_width = Write("negative.pcx", PcxHeader(0x7FFF, 0, 2));
    std::string full = Write("full.pcx", Pcx(255, std::vector<Bytes>(255, Bytes(255, 9))));
    std::string out = Path("out.spr");
    fs::create_directory(Path("adir"));
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string heap_kb;  // far heap size, empty for the default
        std::string message;
        int status;
    };
    const Case cases[] = {
        {"no argument", {}, "", "Usage: sprmake in_pcx_filename out_spr_filename", 1},
        {"one argument, even a missing file",
         {Path("nothing.pcx")},
         "",
         "No ouput filename specified",
         1},
        {"missing input", {Path("nothing.pcx"), out}, "", "Error loading image", 1},
        {"header cut short", {short_header, out}, "", "Error loading image", 1},
        {"x-max 65535 is width 0", {zero_width, out}, "", "Error loading image", 1},
        {"x-max 32767 is a negative width", {negative_width, out}, "", "Error loading image", 1},
        {"256 wide", {wide, out}, "", "PCX width or height > 255", 1},
        {"256 tall", {tall, out}, "", "PCX width or height > 255", 1},
        {"output directory missing", {ok, Path("no/such/dir.spr")}, "", "Error saving file", 1},
        {"output is a directory", {ok, Path("adir")}, "", "Error saving file", 1},
        {"no room for the output buffer, before the arguments", {}, "100", "Not enough memory", 1},
        {"no room for the picture", {full, out}, "200", "Error loading image", 1},
        {"255 x 255 in the default heap", {full, out}, "", "Done", 0},
        {"extra arguments ignored", {ok, out, "extra", "more"}, "", "Done", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(out);
        RunOptions options;
        if (!c.heap_kb.empty()) options.environment.push_back("ZENTAR_FARHEAP_KB=" + c.heap_kb);
        RunResult r = RunSprmake(c.arguments, options);
        EXPECT_EQ(r.output, c.message);  // exactly the message, no line break
        EXPECT_EQ(r.status, c.status);
        // Only a successful run leaves an output file.
        EXPECT_EQ(fs::exists(out), c.status == 0);
    }
    EXPECT_TRUE(fs::is_directory(Path("adir")));
    EXPECT_TRUE(fs::is_empty(Path("adir")));
}

TEST_F(SprmakeTest, WritesExactSprFiles) {
    struct Case {
        const char* what;
        Bytes pcx;
        Bytes spr;
    };
    Bytes alternating(255);
    for (int i = 0; i < 255; i++) alternating[i] = (i % 2 == 0) ? (uint8_t)(200 + i % 50) : 0;
    Bytes alternating_spr = {255, 1};
    for (int i = 0; i < 255; i++) {
        if (alternating[i]) alternating_spr.insert(alternating_spr.end(), {1, 1, alternating[i]});
        else alternating_spr.insert(alternating_spr.end(), {0, 1});
    }
    alternating_spr.push_back(2);
    Bytes opaque255 = {255, 2, 1, 255};
    opaque255.insert(opaque255.end(), 255, 201);
    opaque255.insert(opaque255.end(), {2, 0, 255, 2});
    const Case cases[] = {
        {"two rows, one of each kind of ending",
         Pcx(3, {{0, 5, 5}, {7, 0, 0}}),
         {0x03, 0x02, 0x00, 0x01, 0x01, 0x02, 0x05, 0x05, 0x02, 0x01, 0x01, 0x07, 0x00, 0x02,
          0x02}},
        {"colour 0 only",
         Pcx(4, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
         {4, 3, 0, 4, 2, 0, 4, 2, 0, 4, 2}},
        {"no colour 0, values above 191 included",
         Pcx(3, {{1, 200, 255}, {191, 192, 9}}),
         {3, 2, 1, 3, 1, 200, 255, 2, 1, 3, 191, 192, 9, 2}},
        {"1 x 1", Pcx(1, {{7}}), {1, 1, 1, 1, 7, 2}},
        {"odd width: the pad byte stays out",
         Pcx(5, {{0, 3, 3, 3, 0}, {6, 6, 0, 0, 6}}, 9),
         {5, 2, 0, 1, 1, 3, 3, 3, 3, 0, 1, 2, 1, 2, 6, 6, 0, 2, 1, 1, 6, 2}},
        {"255 wide: runs of 255 fit their byte", Pcx(255, {Bytes(255, 201), Bytes(255, 0)}),
         opaque255},
        {"255 wide, alternating: the longest row", Pcx(255, {alternating}), alternating_spr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string in = Write("in.pcx", c.pcx);
        std::string out = Path("out.spr");
        RunResult r = RunSprmake({in, out});
        EXPECT_EQ(r.output, "Done");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(Read(out), c.spr);
    }
    EXPECT_EQ(alternating_spr.size(), 2u + 639u);
}

// The decoder follows the PCX line rules: a line ends after the code that reaches bytes per
// line, a run's surplus is dropped, a count of 0 gives nothing, and a file that ends early
// completes its lines in colour 255.
TEST_F(SprmakeTest, DecodesLinesLikeTheLibrary) {
    struct Case {
        const char* what;
        Bytes pcx;
        Bytes spr;
    };
    auto with_data = [](int xmax, int ymax, int bpl, const Bytes& data, bool palette) {
        Bytes file = PcxHeader(xmax, ymax, bpl);
        file.insert(file.end(), data.begin(), data.end());
        if (palette) AppendPalette(file);
        return file;
    };
    const Case cases[] = {
        {"a run past bytes per line is not carried over",
         with_data(2, 1, 4, {0xC6, 5, 7, 0, 0, 0}, true),  // 6 fives into a 4-byte line
         {3, 2, 1, 3, 5, 5, 5, 2, 1, 1, 7, 0, 2, 2}},
        {"count byte 192 gives no pixel",
         with_data(1, 0, 2, {0xC0, 9, 4, 0xC1, 0}, true),
         {2, 1, 1, 1, 4, 0, 1, 2}},
        {"a file cut short ends in colour 255",
         with_data(2, 1, 4, {3, 4}, false),
         {3, 2, 1, 3, 3, 4, 255, 2, 1, 3, 255, 255, 255, 2}},
        {"bytes per line 0 still reads one code per line",
         with_data(0, 1, 0, {8, 9}, true),
         {1, 2, 1, 1, 8, 2, 1, 1, 9, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string in = Write("in.pcx", c.pcx);
        RunResult r = RunSprmake({in, Path("out.spr")});
        EXPECT_EQ(r.output, "Done");
        EXPECT_EQ(Read(Path("out.spr")), c.spr);
    }
}

// A write that fails is reported, and the file that was there before is left as it was.
TEST_F(SprmakeTest, FailedWriteKeepsTheOldOutput) {
    std::string small = Write("small.pcx", Pcx(3, {{0, 5, 5}, {7, 0, 0}}));
    std::string large = Write("large.pcx", Pcx(200, std::vector<Bytes>(100, Bytes(200, 12))));
    const Bytes old = {'o', 'l', 'd', ' ', 's', 'p', 'r', 'i', 't', 'e'};
    struct Case {
        const char* what;
        std::string input;
    };
    // 15 bytes stay in the stream's buffer until fclose; 20000 fail while fputc flushes.
    const Case cases[] = {{"failure found at close", small},
                          {"failure found while writing", large}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = Write("out.spr", old);
        RunOptions options;
        options.file_size_limit = 8;
        RunResult r = RunSprmake({c.input, out}, options);
        EXPECT_EQ(r.output, "Error saving file");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(Read(out), old);
        // No temporary is left beside it.
        EXPECT_EQ(Entries(), (std::vector<std::string>{"large.pcx", "out.spr", "small.pcx"}));
    }
}

TEST_F(SprmakeTest, WriteToAFullDeviceIsReported) {
    struct stat before;
    if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full";
    std::string in = Write("in.pcx", Pcx(3, {{0, 5, 5}, {7, 0, 0}}));
    RunResult r = RunSprmake({in, "/dev/full"});
    EXPECT_EQ(r.output, "Error saving file");
    EXPECT_EQ(r.status, 1);
    struct stat after;
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));  // still the device, not a file put in its place
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST_F(SprmakeTest, ReplacesAnExistingOutput) {
    std::string in = Write("in.pcx", Pcx(1, {{7}}));
    std::string out = Write("out.spr", Bytes(500, 0xEE));
    RunResult r = RunSprmake({in, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Read(out), (Bytes{1, 1, 1, 1, 7, 2}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"in.pcx", "out.spr"}));
}

// The replaced output keeps its permissions, and temporary files that killed runs left beside
// it stop no later run: those of the old naming (spr~0.tmp to spr~99.tmp, which once made every
// later run fail) are another program's business and stay, those of the current naming whose
// writer is gone are removed.
TEST_F(SprmakeTest, ModeIsKeptAndLeftoversOfKilledRunsBlockNothing) {
    std::string in = Write("in.pcx", Pcx(1, {{7}}));
    std::string out = Write("out.spr", Bytes(500, 0xEE));
    ASSERT_EQ(chmod(out.c_str(), 0600), 0);
    for (int i = 0; i < 100; ++i) Write("spr~" + std::to_string(i) + ".tmp", Bytes{1});
    // A writer that is surely gone: a child that has been waited for.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string stale = "out.spr.sprmake-" + std::to_string(gone) + ".tmp";
    Write(stale, Bytes{1, 2, 3});
    // One of a live process (ours) and one of another output stay.
    const std::string live = "out.spr.sprmake-" + std::to_string(getpid()) + ".tmp";
    Write(live, Bytes{4});
    Write("other.spr.sprmake-" + std::to_string(gone) + ".tmp", Bytes{5});

    RunResult r = RunSprmake({in, out});
    EXPECT_EQ(r.output, "Done");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Read(out), (Bytes{1, 1, 1, 1, 7, 2}));
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::vector<std::string> entries = Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), stale), 0);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), live), 1);
    EXPECT_EQ(entries.size(), 2u + 100u + 2u);  // in, out, the old names, the two kept
}

TEST_F(SprmakeTest, SameFileTwiceReplacesThePcxByTheSpr) {
    std::string both = Write("pic.pcx", Pcx(3, {{0, 5, 5}, {7, 0, 0}}));
    RunResult r = RunSprmake({both, both});
    EXPECT_EQ(r.output, "Done");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Read(both), (Bytes{3, 2, 0, 1, 1, 2, 5, 5, 2, 1, 1, 7, 0, 2, 2}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"pic.pcx"}));
}

}  // namespace
