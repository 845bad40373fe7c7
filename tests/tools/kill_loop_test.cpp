// Programs killed at random moments while they write their files: sprmake, pcxconv and a program
// capturing its frames (the intro demo, headless). Each is started again and again and sent a
// signal after a random delay within the time a whole run takes, and after every kill the files
// it writes must each be whole (byte for byte those of an uninterrupted run, or what was there
// before) with no temporary file left beside them. SIGINT, SIGTERM and SIGHUP wait for the file
// being written; SIGKILL cannot be caught, so the converters' temporary file of the run killed so
// may stay, and must be gone after the next run that completes.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/picture_bytes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int Kills = 50;

Bytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// A picture of noise, so that neither the PCX nor the SPR of it comes out small.
Bytes Noise(int width, int height, uint32_t seed) {
    Bytes pixels(size_t(width) * height);
    for (uint8_t& p : pixels) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t((seed >> 16) % 7 == 0 ? 0 : (seed >> 8) % 255 + 1);
    }
    return pixels;
}

// An 8-bit indexed PNG of the pixels with a palette of 256 entries.
Bytes IndexedPng(int width, int height, const Bytes& pixels) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)};
    png_set_PLTE(png, info, palette.data(), 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + size_t(y) * width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

zentar_test::Command ToolCommand(const std::string& program, std::vector<std::string> args) {
    zentar_test::Command command;
    command.argv = {std::string(ZENTAR_BIN_DIR) + "/" + program};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.cwd = ZENTAR_BIN_DIR;
    command.timeout_seconds = 60;
    return command;
}

// Runs to the end; the time it took.
double TimedRun(const zentar_test::Command& command, int* status) {
    const auto start = std::chrono::steady_clock::now();
    *status = zentar_test::Run(command).status;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starts the command, kills it after `delay` seconds with the signal, and waits for its end; the
// child's process number.
pid_t KillAfter(const zentar_test::Command& command, double delay, int signal_number) {
    const pid_t pid = zentar_test::Start(command);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return pid;
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    ::kill(pid, signal_number);
    if (zentar_test::Wait(pid, 60) < 0) {
        zentar_test::Kill(pid);
        ADD_FAILURE() << "the program did not end after its signal";
    }
    return pid;
}

class KillLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        if (!fs::exists(fs::path(ZENTAR_BIN_DIR) / "sprmake")) GTEST_SKIP() << "not built";
    }
    void TearDown() override {
        if (HasFailure()) dir_.Keep();
    }
    std::mt19937 random_{20261231};
    zentar_test::TempDir dir_{"zentar-kill-loop"};
};

// A converter writing one output from one of two inputs in turn: after each kill the output is
// one of the two whole results (or the first, from before), and nothing else is beside it.
void ConverterLoop(const fs::path& dir, std::mt19937& random, const std::string& program,
                   const std::vector<std::string>& inputs, const std::string& tool_tag,
                   const std::function<std::vector<std::string>(const std::string&,
                                                                const std::string&)>& arguments) {
    const fs::path out = dir / "out";
    std::vector<Bytes> whole;
    double longest = 0;
    for (const std::string& input : inputs) {
        int status = -1;
        longest = std::max(longest, TimedRun(ToolCommand(program, arguments(input, out)), &status));
        ASSERT_EQ(status, 0) << program;
        whole.push_back(Read(out));
        ASSERT_FALSE(whole.back().empty());
    }
    ASSERT_NE(whole[0], whole[1]);
    const std::set<std::string> expected = Names(dir);
    std::set<std::string> killed_outright;
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGKILL};
    std::uniform_real_distribution<double> moment(0.0, longest * 1.2);
    for (int k = 0; k < Kills; ++k) {
        SCOPED_TRACE(program + " kill " + std::to_string(k));
        const int signal_number = signals[k % 4];
        const pid_t pid = KillAfter(ToolCommand(program, arguments(inputs[k % 2], out)),
                                    moment(random), signal_number);
        // Only a SIGKILL may leave its own temporary file, until a later run reaches its write.
        if (signal_number == SIGKILL)
            killed_outright.insert("out." + tool_tag + "-" + std::to_string(pid) + ".tmp");
        const Bytes after = Read(out);
        ASSERT_TRUE(after == whole[0] || after == whole[1]) << "a broken output";
        for (const std::string& name : Names(dir))
            EXPECT_TRUE(expected.count(name) || killed_outright.count(name)) << name;
    }
    // A run to the end leaves the output and nothing else.
    int status = -1;
    TimedRun(ToolCommand(program, arguments(inputs[0], out)), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Read(out), whole[0]);
    EXPECT_EQ(Names(dir), expected);
}

TEST_F(KillLoop, SprmakeLeavesOnlyWholeOutputs) {
    const fs::path a = dir_ / "a.pcx", b = dir_ / "b.pcx";
    WriteFile(a, pictures::EncodePcx(255, 255, Noise(255, 255, 1)));
    WriteFile(b, pictures::EncodePcx(250, 240, Noise(250, 240, 2)));
    ConverterLoop(dir_.path(), random_, "sprmake", {a.string(), b.string()}, "sprmake",
                  [](const std::string& in, const std::string& out) {
                      return std::vector<std::string>{in, out};
                  });
}

TEST_F(KillLoop, PcxconvLeavesOnlyWholeOutputs) {
    const fs::path a = dir_ / "a.png", b = dir_ / "b.png";
    WriteFile(a, IndexedPng(320, 200, Noise(320, 200, 3)));
    WriteFile(b, IndexedPng(300, 220, Noise(300, 220, 4)));
    ConverterLoop(dir_.path(), random_, "pcxconv", {a.string(), b.string()}, "pcxconv",
                  [](const std::string& in, const std::string& out) {
                      return std::vector<std::string>{"to-pcx", in, out};
                  });
}

// The intro demo capturing its frames into one folder, run after run: every file there is
// byte for byte that of an uninterrupted run, whatever run wrote it, and no temporary file is
// left.
TEST_F(KillLoop, CapturesAreWholePictures) {
    auto capture = [&](const fs::path& frames) {
        zentar_test::Command command = ToolCommand("introdemo", {});
        command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast", "ZENTAR_FRAME_LIMIT=160",
                       "ZENTAR_CAPTURE=" + frames.string()};
        return command;
    };
    const fs::path reference = dir_ / "reference", frames = dir_ / "frames";
    int status = -1;
    const double whole_run = TimedRun(capture(reference), &status);
    std::map<std::string, Bytes> pictures;
    for (const std::string& name : Names(reference)) pictures[name] = Read(reference / name);
    ASSERT_GT(pictures.size(), 20u);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    std::uniform_real_distribution<double> moment(0.0, whole_run);
    for (int k = 0; k < Kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        KillAfter(capture(frames), moment(random_), signals[k % 3]);
        if (HasFatalFailure()) return;
        if (!fs::exists(frames)) continue;  // killed before the folder was made
        for (const std::string& name : Names(frames)) {
            ASSERT_TRUE(pictures.count(name)) << name << ": not a picture of the run";
            ASSERT_EQ(Read(frames / name), pictures[name]) << name << ": not whole";
        }
    }
    EXPECT_FALSE(Names(frames).empty());
}

}  // namespace
