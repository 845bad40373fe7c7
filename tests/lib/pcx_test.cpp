// PCX loading into sprite slots: the header fields read, the line decoder, slot states on every
// failure path, rectangles, the palette, and files written by common tools.
#include <algorithm>
#include <climits>
#include <fstream>
#include <ostream>

#include "support/child_process.h"
#include "support/picture_files.h"

namespace {

using pictures::Bytes;
using pictures::PcxFile;
using pictures::WriteFile;

class PcxTest : public pictures::PicturesTest {
protected:
    // A 40 x 30 picture whose pixel (c, r) is (r * 40 + c) % 191, coded by a standard encoder.
    static Bytes Picture(int width = 40, int height = 30) {
        Bytes pixels(static_cast<size_t>(width) * height);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                pixels[r * width + c] = static_cast<uint8_t>((r * width + c) % 191);
        return pixels;
    }

    static std::string PictureFile(const std::string& name, int width = 40, int height = 30) {
        return WriteFile(name, pictures::EncodePcx(width, height, Picture(width, height)));
    }

    // Slot 5 holding a known 3 x 1 picture, to see what a failed load leaves.
    static void PreloadSlot(int32_t slot) {
        std::string path = WriteFile("preload.pcx", PcxFile(2, 0, 3, {7, 8, 9}));
        ASSERT_EQ(LoadPCX(path.c_str(), slot), 0);
    }

    static void ExpectPreloaded(int32_t slot) {
        EXPECT_EQ(LibraryState.SpriteLoaded[slot], 1);
        EXPECT_EQ(LibraryState.SpriteSize[slot].Width, 3);
        EXPECT_EQ(LibraryState.SpriteSize[slot].Height, 1);
        EXPECT_EQ(SlotBytes(slot), (Bytes{7, 8, 9}));
    }

    static void ExpectEmpty(int32_t slot) {
        EXPECT_EQ(LibraryState.SpriteLoaded[slot], 0);
        EXPECT_EQ(LibraryState.SpriteData[slot], nullptr);
        EXPECT_EQ(LibraryState.SpriteBlockSize[slot], 0);
    }
};

TEST_F(PcxTest, SlotNumbersOutsideTheTableAreRefusedAndTheEndsLoad) {
    std::string path = PictureFile("slots.pcx");
    EXPECT_EQ(LoadPCX(path.c_str(), 300), 1);
    EXPECT_EQ(LoadPCX(path.c_str(), -1), 1);
    EXPECT_EQ(LoadPCXPalette(path.c_str(), 300), 1);
    EXPECT_EQ(LoadPCXArea(path.c_str(), -1, 0, 0, 2, 2), 1);
    for (int32_t slot : {0, 299}) {
        ASSERT_EQ(LoadPCX(path.c_str(), slot), 0);
        EXPECT_EQ(LibraryState.SpriteLoaded[slot], 1);
        EXPECT_EQ(LibraryState.SpriteRunCoded[slot], 0);
        EXPECT_EQ(SlotBytes(slot), Picture());
    }
}

TEST_F(PcxTest, WholePictureFillsTheSlot) {
    std::string path = PictureFile("whole.pcx");
    ASSERT_EQ(LoadPCX(path.c_str(), 12), 0);
    EXPECT_EQ(LibraryState.SpriteSize[12].Width, 40);
    EXPECT_EQ(LibraryState.SpriteSize[12].Height, 30);
    EXPECT_EQ(LibraryState.SpriteBlockSize[12], 40 * 30);
    EXPECT_EQ(SlotBytes(12), Picture());
}

struct DecodeCase {
    const char* name;
    uint16_t xMax;
    uint16_t yMax;
    uint16_t bytesPerLine;
    Bytes data;
    Bytes expected;  // the slot's block, row after row
};
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name << ": x-max " << c.xMax << ", y-max " << c.yMax << ", " << c.bytesPerLine
        << " bytes a line, " << c.data.size() << " bytes of codes";
}

class PcxDecodeTest : public PcxTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(PcxDecodeTest, LinesDecodeIntoRows) {
    const DecodeCase& c = GetParam();
    std::string path =
        WriteFile(std::string(c.name) + ".pcx", PcxFile(c.xMax, c.yMax, c.bytesPerLine, c.data));
    ASSERT_EQ(LoadPCX(path.c_str(), 3), 0);
    EXPECT_EQ(LibraryState.SpriteSize[3].Width, c.xMax + 1);
    EXPECT_EQ(LibraryState.SpriteSize[3].Height, c.yMax + 1);
    EXPECT_EQ(SlotBytes(3), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PcxDecodeTest,
    ::testing::Values(
        // Width 5, 6 bytes a line: the sixth pixel of every line is padding.
        DecodeCase{"padding",
                   4,
                   1,
                   6,
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                   {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}},
        // 192 with its value byte yields nothing; 193 0 is one pixel 0; 191 is a literal.
        DecodeCase{"counts", 2, 0, 3, {0xC0, 0xAA, 0xC1, 0x00, 0xBF, 0x05}, {0, 191, 5}},
        DecodeCase{"zero-count", 2, 0, 3, {0xC0, 0x55, 5, 0xC0, 0x66, 6, 7}, {5, 6, 7}},
        // A run past the end of its line is not carried into the next one.
        DecodeCase{"surplus", 3, 1, 4, {0xC6, 9, 1, 2, 3, 4}, {9, 9, 9, 9, 1, 2, 3, 4}},
        // Fewer bytes a line than the width: the rest of each row is colour 0.
        DecodeCase{"short-lines", 4, 1, 2, {1, 2, 0xC2, 3}, {1, 2, 0, 0, 0, 3, 3, 0, 0, 0}},
        // Bytes per line 0 or negative: still one code per line.
        DecodeCase{"zero-per-line", 2, 1, 0, {0xC3, 7, 5}, {7, 7, 7, 5, 0, 0}},
        DecodeCase{"negative-per-line", 1, 1, 0xFFFF, {8, 0xC2, 9}, {8, 0, 9, 9}},
        // A file cut short: every pixel it no longer supplies is 255.
        DecodeCase{
            "cut-short", 3, 2, 4, {1, 2}, {1, 2, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        DecodeCase{"cut-after-count", 1, 1, 2, {0xC1, 4, 0xC1}, {4, 255, 255, 255}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST_F(PcxTest, FailuresBeforeTheReleaseLeaveTheSlotAsItWas) {
    PreloadSlot(5);
    EXPECT_EQ(LoadPCX(pictures::TempPath("no-such-file.pcx").c_str(), 5), 1);
    ExpectPreloaded(5);
    // 67 bytes: the bytes-per-line word at 66 is cut in half.
    Bytes header = pictures::PcxHeader(4, 4, 6);
    std::string shortHeader = WriteFile("short.pcx", Bytes(header.begin(), header.begin() + 67));
    EXPECT_EQ(LoadPCX(shortHeader.c_str(), 5), 1);
    ExpectPreloaded(5);
    EXPECT_EQ(LoadPCXArea(shortHeader.c_str(), 5, 0, 0, 1, 1), 1);
    ExpectPreloaded(5);
}

TEST_F(PcxTest, SizesOutsideTheRangeEmptyTheSlot) {
    struct {
        uint16_t xMax, yMax;
    } const cases[] = {{65535, 3}, {32767, 3}, {3, 65535}, {3, 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xMax << " x " << c.yMax);
        std::string path = WriteFile("size.pcx", PcxFile(c.xMax, c.yMax, 4, {1, 2, 3, 4}));
        PreloadSlot(5);
        EXPECT_EQ(LoadPCX(path.c_str(), 5), 1);
        ExpectEmpty(5);
        PreloadSlot(5);
        EXPECT_EQ(LoadPCXArea(path.c_str(), 5, 0, 0, 1, 1), 1);
        ExpectEmpty(5);
    }
}

TEST_F(PcxTest, PictureReplacesRunCodedData) {
    std::string spr = WriteFile("over.spr", {1, 1, 1, 1, 6, 2});
    ASSERT_EQ(LoadSPR(spr.c_str(), 8), 0);
    ASSERT_EQ(LibraryState.SpriteRunCoded[8], 1);
    std::string path = PictureFile("over.pcx");
    ASSERT_EQ(LoadPCX(path.c_str(), 8), 0);
    EXPECT_EQ(LibraryState.SpriteRunCoded[8], 0);
    EXPECT_EQ(SlotBytes(8), Picture());
}

TEST_F(PcxTest, AreaCutsRowsOutOfThePicture) {
    std::string path = PictureFile("area.pcx");
    ASSERT_EQ(LoadPCXArea(path.c_str(), 20, 0, 0, 40, 30), 0);
    EXPECT_EQ(SlotBytes(20), Picture());

    ASSERT_EQ(LoadPCXArea(path.c_str(), 20, 10, 20, 16, 8), 0);
    EXPECT_EQ(LibraryState.SpriteSize[20].Width, 16);
    EXPECT_EQ(LibraryState.SpriteSize[20].Height, 8);
    EXPECT_EQ(LibraryState.SpriteRunCoded[20], 0);
    Bytes picture = Picture();
    Bytes expected;
    for (int r = 20; r < 28; ++r)
        expected.insert(expected.end(), &picture[r * 40 + 10], &picture[r * 40 + 26]);
    EXPECT_EQ(SlotBytes(20), expected);

    // The bottom-right corner, touching both edges.
    ASSERT_EQ(LoadPCXArea(path.c_str(), 20, 38, 28, 2, 2), 0);
    EXPECT_EQ(SlotBytes(20), (Bytes{picture[28 * 40 + 38], picture[28 * 40 + 39],
                                    picture[29 * 40 + 38], picture[29 * 40 + 39]}));
}

TEST_F(PcxTest, AreaNotWhollyInsideThePictureIsRefused) {
    std::string path = PictureFile("outside.pcx");
    struct {
        int32_t x, y, width, height;
    } const cases[] = {
        {-1, 0, 4, 4},        {0, -1, 4, 4},  {37, 0, 4, 4},        {0, 27, 4, 4},
        {0, 0, 41, 30},       {0, 0, 40, 31}, {40, 0, 1, 1},        {0, 0, 0, 4},
        {0, 0, 4, 0},         {0, 0, -3, 4},  {INT32_MAX, 0, 2, 2}, {2, 2, INT32_MAX, 2},
        {0, INT32_MIN, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        PreloadSlot(6);
        EXPECT_EQ(LoadPCXArea(path.c_str(), 6, c.x, c.y, c.width, c.height), 1);
        ExpectEmpty(6);
    }
}

TEST_F(PcxTest, PaletteIsStoredAndSentBeforeThePicture) {
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 7 + 3);
    std::string path = WriteFile("palette.pcx", pictures::EncodePcx(40, 30, Picture(), palette));
    ASSERT_EQ(LoadPCXPalette(path.c_str(), 9), 0);
    EXPECT_EQ(SlotBytes(9), Picture());
    EXPECT_EQ(0, memcmp(LibraryState.StoredPalette, palette.data(), 768));
    const uint8_t* dac = pc::Dac();
    for (int i = 0; i < 768; ++i) ASSERT_EQ(dac[i], palette[i] >> 2) << "DAC byte " << i;
}

TEST_F(PcxTest, PaletteIsTheLast768BytesWhateverTheyHold) {
    // No palette at all: the last 768 bytes are pixel data, and they are taken as it.
    Bytes file = pictures::EncodePcx(40, 30, Picture());
    ASSERT_GT(file.size(), 768u);
    std::string path = WriteFile("nopalette.pcx", file);
    ASSERT_EQ(LoadPCXPalette(path.c_str(), 9), 0);
    EXPECT_EQ(0, memcmp(LibraryState.StoredPalette, file.data() + file.size() - 768, 768));
}

TEST_F(PcxTest, FileTooShortForAPaletteKeepsTheStoredOne) {
    memset(LibraryState.StoredPalette, 0x5C, sizeof LibraryState.StoredPalette);
    std::string path = WriteFile("tiny.pcx", PcxFile(2, 0, 3, {7, 8, 9}));
    ASSERT_EQ(LoadPCXPalette(path.c_str(), 9), 0);
    EXPECT_EQ(SlotBytes(9), (Bytes{7, 8, 9}));
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(LibraryState.StoredPalette[i][k], 0x5C);
    EXPECT_EQ(pc::Dac()[0], 0x5C >> 2);
}

// ---- files written by common tools ---------------------------------------------------------

struct ToolPicture {
    int width;
    int height;
    Bytes indices;  // what each pixel is
    Bytes rgb;      // its colour
};

// Up to 256 distinct colours; pixel (c, r) has index (c * 7 + r * 11) % colours.
ToolPicture MakeIndexed(int width, int height, int colours) {
    ToolPicture p{width, height, {}, {}};
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            uint8_t index = static_cast<uint8_t>((c * 7 + r * 11) % colours);
            p.indices.push_back(index);
            // Distinct for every index: red and green spell it out.
            p.rgb.push_back(static_cast<uint8_t>(index));
            p.rgb.push_back(static_cast<uint8_t>(255 - index));
            p.rgb.push_back(static_cast<uint8_t>((index * 37) & 0xFF));
        }
    return p;
}

std::string WritePpm(const std::string& name, int width, int height, const Bytes& rgb) {
    std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), rgb.begin(), rgb.end());
    return WriteFile(name, file);
}

// Runs a tool to its end; with `stdout_path`, what it prints becomes that file.
bool RunTool(std::vector<std::string> argv, const std::string& stdout_path = "") {
    argv.erase(std::remove(argv.begin(), argv.end(), std::string()), argv.end());
    zentar_test::Command command;
    command.argv = argv;
    command.timeout_seconds = 60;
    const zentar_test::ChildResult r = zentar_test::Run(command);
    if (r.status != 0) return false;
    if (!stdout_path.empty()) std::ofstream(stdout_path, std::ios::binary) << r.out;
    return true;
}

bool HaveTool(const char* path) { return std::filesystem::exists(path); }

// ImageMagick itself, not a stand-in placed earlier on the path.
constexpr const char* ImageMagick = "/usr/bin/convert";
constexpr const char* Netpbm = "/usr/bin/ppmtopcx";

class ToolFileTest : public PcxTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ToolFileTest, NetpbmFileWithItsOwnPaletteOrderLoadsIndexForIndex) {
    if (!HaveTool(Netpbm)) GTEST_SKIP() << "netpbm is not installed";
    auto [width, height] = GetParam();
    ToolPicture p = MakeIndexed(width, height, 200);
    // The palette file fixes the order of the PCX palette, so the file's indices are ours.
    Bytes paletteRgb;
    for (int i = 0; i < 200; ++i) {
        paletteRgb.push_back(static_cast<uint8_t>(i));
        paletteRgb.push_back(static_cast<uint8_t>(255 - i));
        paletteRgb.push_back(static_cast<uint8_t>((i * 37) & 0xFF));
    }
    std::string ppm = WritePpm("netpbm.ppm", width, height, p.rgb);
    std::string pal = WritePpm("netpbm-palette.ppm", 200, 1, paletteRgb);
    std::string pcx = pictures::TempPath("netpbm.pcx");
    ASSERT_TRUE(RunTool({Netpbm, "-8bit", "-palette=" + pal, ppm}, pcx));
    Bytes file = pictures::ReadFile(pcx);
    ASSERT_GT(file.size(), 128u + 768u);
    ASSERT_EQ(file[3], 8);   // bits per pixel
    ASSERT_EQ(file[65], 1);  // planes

    ASSERT_EQ(LoadPCXPalette(pcx.c_str(), 30), 0);
    EXPECT_EQ(LibraryState.SpriteSize[30].Width, width);
    EXPECT_EQ(LibraryState.SpriteSize[30].Height, height);
    EXPECT_EQ(SlotBytes(30), p.indices);
    EXPECT_EQ(0, memcmp(LibraryState.StoredPalette, paletteRgb.data(), paletteRgb.size()));
}

TEST_P(ToolFileTest, ImageMagickFileLoadsPixelForPixel) {
    if (!HaveTool(ImageMagick)) GTEST_SKIP() << "ImageMagick is not installed";
    auto [width, height] = GetParam();
    ToolPicture p = MakeIndexed(width, height, 200);
    std::string ppm = WritePpm("magick.ppm", width, height, p.rgb);
    std::string pcx = pictures::TempPath("magick.pcx");
    ASSERT_TRUE(RunTool({ImageMagick, ppm, "-type", "Palette", pcx}));
    Bytes file = pictures::ReadFile(pcx);
    ASSERT_GT(file.size(), 128u + 768u);
    ASSERT_EQ(file[3], 8);
    ASSERT_EQ(file[65], 1);

    // ImageMagick orders the palette its own way: each pixel's index must name its colour.
    ASSERT_EQ(LoadPCXPalette(pcx.c_str(), 31), 0);
    ASSERT_EQ(LibraryState.SpriteSize[31].Width, width);
    ASSERT_EQ(LibraryState.SpriteSize[31].Height, height);
    const uint8_t* data = LibraryState.SpriteData[31];
    for (int i = 0; i < width * height; ++i) {
        const uint8_t* colour = LibraryState.StoredPalette[data[i]];
        ASSERT_TRUE(colour[0] == p.rgb[i * 3] && colour[1] == p.rgb[i * 3 + 1] &&
                    colour[2] == p.rgb[i * 3 + 2])
            << "pixel " << i % width << "," << i / width << " index " << int(data[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ToolFileTest,
                         ::testing::Values(std::make_pair(37, 13), std::make_pair(1, 1),
                                           std::make_pair(320, 200)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

// Truecolour: three planes of 8 bits. Read as one plane, line k of the file is plane k % 3 of
// picture row k / 3, so the slot's rows are the planes one after the other.
TEST_F(PcxTest, ThreePlaneFileDecodesAsOnePlane) {
    if (!HaveTool(ImageMagick)) GTEST_SKIP() << "ImageMagick is not installed";
    const int width = 24, height = 12;
    Bytes rgb;
    for (int i = 0; i < width * height; ++i) {  // 288 distinct colours: more than a palette holds
        rgb.push_back(static_cast<uint8_t>(i));
        rgb.push_back(static_cast<uint8_t>(i >> 8));
        rgb.push_back(static_cast<uint8_t>(i * 5));
    }
    std::string ppm = WritePpm("truecolour.ppm", width, height, rgb);
    std::string pcx = pictures::TempPath("truecolour.pcx");
    ASSERT_TRUE(RunTool({ImageMagick, ppm, "-type", "TrueColor", pcx}));
    Bytes file = pictures::ReadFile(pcx);
    ASSERT_EQ(file[65], 3);
    ASSERT_EQ(file[66] | (file[67] << 8), width);

    ASSERT_EQ(LoadPCX(pcx.c_str(), 32), 0);
    ASSERT_EQ(LibraryState.SpriteSize[32].Height, height);
    const uint8_t* data = LibraryState.SpriteData[32];
    for (int line = 0; line < height; ++line)
        for (int c = 0; c < width; ++c)
            ASSERT_EQ(data[line * width + c], rgb[((line / 3) * width + c) * 3 + line % 3])
                << "line " << line << " column " << c;
}

// Fewer bits per pixel: ppmtopcx writes few colours as bit planes or packed nibbles, with far
// fewer bytes a line than pixels. Each row keeps the bytes its line produced, then colour 0.
TEST_F(PcxTest, FewBitsPerPixelFilesLoadWithTheRestOfEachRowZero) {
    if (!HaveTool(Netpbm)) GTEST_SKIP() << "netpbm is not installed";
    const int width = 21, height = 5;
    ToolPicture p = MakeIndexed(width, height, 5);
    std::string ppm = WritePpm("few.ppm", width, height, p.rgb);
    for (const char* option : {"", "-packed"}) {
        SCOPED_TRACE(option);
        std::string pcx = pictures::TempPath("few.pcx");
        ASSERT_TRUE(RunTool({Netpbm, option, ppm}, pcx));
        Bytes file = pictures::ReadFile(pcx);
        ASSERT_LT(file[3], 8);
        int perLine = file[66] | (file[67] << 8);
        ASSERT_LT(perLine, width);
        ASSERT_EQ(LoadPCX(pcx.c_str(), 33), 0);
        ASSERT_EQ(LibraryState.SpriteSize[33].Width, width);
        ASSERT_EQ(LibraryState.SpriteSize[33].Height, height);
        const uint8_t* data = LibraryState.SpriteData[33];
        for (int r = 0; r < height; ++r)
            for (int c = perLine; c < width; ++c)
                ASSERT_EQ(data[r * width + c], 0) << r << "," << c;
    }
}

}  // namespace

namespace {

int OpenFiles() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Every loader closes its file on every path, failures included (the leak check of the sanitizer
// build watches the memory they allocate).
TEST_F(PcxTest, EveryLoaderClosesItsFileOnEveryPath) {
    Bytes header = pictures::PcxHeader(4, 4, 6);
    std::string shortHeader =
        WriteFile("closes-short.pcx", Bytes(header.begin(), header.begin() + 40));
    std::string huge = WriteFile("closes-huge.pcx", PcxFile(65535, 3, 4, {1}));
    std::string good = PictureFile("closes-good.pcx");
    std::string oneByte = WriteFile("closes-one.spr", {3});
    std::string spr = WriteFile("closes.spr", {1, 1, 1, 1, 4, 2});
    int before = OpenFiles();
    for (const std::string& name : {shortHeader, huge, good}) {
        LoadPCX(name.c_str(), 7);
        LoadPCXPalette(name.c_str(), 7);
        LoadPCXArea(name.c_str(), 7, 0, 0, 2, 2);
        LoadPCXArea(name.c_str(), 7, 39, 0, 2, 2);
        LoadFont(name.c_str(), 1, 8, 8);
    }
    EXPECT_EQ(LoadSPR(oneByte.c_str(), 7), 1);
    EXPECT_EQ(LoadSPR(spr.c_str(), 7), 0);
    EXPECT_EQ(OpenFiles(), before);
}

}  // namespace
