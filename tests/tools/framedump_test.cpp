// The frame dump reader and framedump, the program that turns the DOS build's dump into PNG
// files: pictures rebuilt from each kind of line record, and dumps whose frames ask for more
// memory than the limit, or for no pixels at all, refused before a line is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame_dump.h"
#include "support/child_process.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// The head of an 'F' record: number, size, PEL mask and 256 DAC entries of (i, i, 63 - i) / 4.
Bytes Frame(uint32_t number, int width, int height, uint8_t mask) {
    Bytes f = {'F'};
    for (int shift : {0, 8, 16, 24}) f.push_back(uint8_t(number >> shift));
    f.insert(f.end(),
             {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), mask});
    for (int i = 0; i < 256; ++i)
        f.insert(f.end(), {uint8_t(i / 4), uint8_t(i / 4), uint8_t(63 - i / 4)});
    return f;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes Magic = {'Z', 'F', 'D', '1'};

// Two 4 x 3 frames: the second repeats line 2 of the first, then its own line 0.
Bytes TwoFrames() {
    Bytes first = Frame(61, 4, 3, 0xFF);
    for (int y = 0; y < 3; ++y) first.insert(first.end(), {0, uint8_t(y), 10, 20, uint8_t(30 + y)});
    Bytes second = Frame(70, 4, 3, 0x0F);
    second.insert(second.end(), {0, 9, 8, 7, 6, 1, 2, 0, 2, 0, 0});
    return Cat({Magic, first, second, {'E'}});
}

struct Read {
    bool ok = false;
    std::string error;
    std::vector<framedump::Picture> pictures;
};

Read ReadDump(const Bytes& dump, int64_t limit = int64_t{4096} * 4096) {
    Read r;
    framedump::DumpSummary summary;
    r.ok = framedump::ReadFrameDump(
        dump.data(), dump.size(), limit, &summary,
        [&](const framedump::Picture& p) {
            r.pictures.push_back(p);
            return true;
        },
        &r.error);
    return r;
}

TEST(FrameDump, PicturesAreRebuiltFromEachKindOfLine) {
    const Read r = ReadDump(TwoFrames());
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.pictures.size(), 2u);
    EXPECT_EQ(r.pictures[0].frame, 61u);
    EXPECT_EQ(r.pictures[0].pixels, (Bytes{0, 10, 20, 30, 1, 10, 20, 31, 2, 10, 20, 32}));
    EXPECT_EQ(r.pictures[1].frame, 70u);
    EXPECT_EQ(r.pictures[1].pixels, (Bytes{9, 8, 7, 6, 2, 10, 20, 32, 9, 8, 7, 6}));
    // Through the PEL mask 0Fh, index 0x25 shows entry 5.
    EXPECT_EQ(r.pictures[1].palette[0x25 * 3], 5 / 4);
    EXPECT_EQ(r.pictures[1].palette[0x25 * 3 + 2], 63 - 5 / 4);
}

// A frame header that asks for more pixels than the limit is refused before its pixels are
// allocated (a dump of 782 bytes once took 4.2 GB); one of no pixels is a damaged record (its
// lines were a copy into no memory).
TEST(FrameDump, FramesBeyondTheLimitOrOfNoPixelsAreRefused) {
    const struct {
        Bytes dump;
        int64_t limit;
        const char* error;
    } cases[] = {
        {Cat({Magic, Frame(1, 65535, 65535, 0xFF)}), int64_t{4096} * 4096,
         "a frame of 65535 x 65535 pixels, more than the limit of 16777216 (--max-pixels "
         "raises it)"},
        {TwoFrames(), 11,
         "a frame of 4 x 3 pixels, more than the limit of 11 (--max-pixels raises it)"},
        {Cat({Magic, Frame(1, 0, 3, 0xFF), {0, 0, 0, 'E'}}), 100,
         "a damaged record (a frame of 0 x 3 pixels)"},
        {Cat({Magic, Frame(1, 5, 0, 0xFF), {'E'}}), 100,
         "a damaged record (a frame of 5 x 0 pixels)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const Read r = ReadDump(c.dump, c.limit);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.pictures.empty());
    }
    EXPECT_EQ(Cat({Magic, Frame(1, 65535, 65535, 0xFF)}).size(), 782u);
    EXPECT_TRUE(ReadDump(TwoFrames(), 12).ok);
}

// The program: its PNG files are the pictures, and a refused dump is a message naming the dump,
// status 1, with --max-pixels to raise the limit.
TEST(FrameDump, ProgramWritesPicturesAndNamesARefusedDump) {
    const fs::path program = fs::path(ZENTAR_BIN_DIR) / "framedump";
    if (!fs::exists(program)) GTEST_SKIP() << "framedump not built";
    zentar_test::TempDir temp("zentar-framedump");
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(temp / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return (temp / name).string();
    };
    auto run = [&](std::vector<std::string> args) {
        zentar_test::Command command;
        command.argv = {program.string()};
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        command.timeout_seconds = 30;
        return zentar_test::Run(command);
    };
    const std::string good = write("good.dmp", TwoFrames());
    const std::string huge = write("huge.dmp", Cat({Magic, Frame(1, 65535, 65535, 0xFF)}));
    const fs::path out = temp / "pictures";

    zentar_test::ChildResult r = run({good, out.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 pictures\n");
    const PngImage second = ReadPng((out / "frame-000070.png").string());
    EXPECT_EQ(second.width, 4);
    EXPECT_EQ(second.height, 3);
    EXPECT_EQ(fs::exists(out / "frame-000061.png"), true);

    r = run({huge, out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "framedump: " + huge +
                         ": a frame of 65535 x 65535 pixels, more than the limit of 16777216 "
                         "(--max-pixels raises it)\n");
    r = run({"--max-pixels", "11", good, (temp / "small").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("more than the limit of 11"), std::string::npos) << r.err;
    r = run({"--max-pixels", "12", good, (temp / "small").string()});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
