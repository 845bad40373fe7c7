// The art converter, run as a program: PNG of every kind to the PCX the library reads, in a
// palette named in four ways; PCX back to PNG; the header report; and what it does with bad
// input and failed writes. The library's own loaders read what it writes.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "support/temp_dir.h"
#include "zentar_version.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
using Colours = std::vector<Rgb>;

// ---------------------------------------------------------------------------------------------
// Files

// The suite's files, in one directory removed when the program ends.
const fs::path& Dir() {
    static const zentar_test::TempDir dir("zentar-pcxconv");
    return dir.path();
}

std::string PathOf(const std::string& name) { return (Dir() / name).string(); }

std::string Write(const std::string& name, const Bytes& bytes) {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return PathOf(name);
}

std::string WriteText(const std::string& name, const std::string& text) {
    return Write(name, Bytes(text.begin(), text.end()));
}

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
    int status = -1;
    std::string out;  // standard output and standard error together
};

// Runs the built converter with the arguments (already quoted where needed).
Outcome Convert(const std::string& arguments, const std::string& before = "") {
    const std::string command =
        before + "'" + std::string(ZENTAR_BIN_DIR) + "/pcxconv' " + arguments + " 2>&1";
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[512];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) run.out.append(chunk, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string Q(const std::string& path) { return "'" + path + "'"; }

// ---------------------------------------------------------------------------------------------
// PNG files of every colour type, through libpng.

struct PngPicture {
    int width = 0, height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    Bytes samples;       // rows of width x channels samples (two bytes each at depth 16)
    Colours palette;     // for PNG_COLOR_TYPE_PALETTE
    Bytes transparency;  // tRNS alpha of the first entries
};

std::string WritePng(const std::string& name, const PngPicture& picture) {
    const std::string path = PathOf(name);
    FILE* file = fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    for (const Rgb& c : picture.palette) entries.push_back({c.r, c.g, c.b});
    if (!entries.empty()) png_set_PLTE(png, info, entries.data(), int(entries.size()));
    if (!picture.transparency.empty())
        png_set_tRNS(png, info, picture.transparency.data(), int(picture.transparency.size()),
                     nullptr);
    png_write_info(png, info);
    const size_t rowBytes = picture.samples.size() / size_t(picture.height);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.samples.data() + size_t(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return path;
}

// An indexed PNG read back as it is stored: the indices and the palette.
struct IndexedPng {
    bool ok = false;
    int width = 0, height = 0;
    Bytes indices;
    Colours palette;
};

bool ReadIndexedRows(FILE* file, IndexedPng* result) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    bool ok = false;
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_bit_depth(png, info) == 8) {
        result->width = int(png_get_image_width(png, info));
        result->height = int(png_get_image_height(png, info));
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        for (int i = 0; i < count; ++i)
            result->palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
        result->indices.resize(size_t(result->width) * result->height);
        for (int y = 0; y < result->height; ++y)
            png_read_row(png, result->indices.data() + size_t(y) * result->width, nullptr);
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

IndexedPng ReadIndexedPng(const std::string& path) {
    IndexedPng result;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return result;
    result.ok = ReadIndexedRows(file, &result);
    fclose(file);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The game's palette, and the same palette written each way the converter takes it.

Colours GamePalette() {
    Colours p(256);
    for (int i = 0; i < 256; ++i)
        p[i] = {uint8_t(i * 7 % 256), uint8_t(i * 13 % 256), uint8_t(255 - i)};
    p[0] = {0, 0, 0};
    return p;
}

// An 8-bit one-plane PCX, no run coding needed: every byte below C0h stands for itself, and
// C1h carries one byte of any value.
Bytes PcxOf(int width, int height, const Bytes& pixels, const Colours& palette) {
    Bytes out(128, 0);
    const int bpl = (width + 1) & ~1;
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    out[8] = uint8_t((width - 1) & 0xFF);
    out[9] = uint8_t((width - 1) >> 8);
    out[10] = uint8_t((height - 1) & 0xFF);
    out[11] = uint8_t((height - 1) >> 8);
    out[65] = 1;
    out[66] = uint8_t(bpl & 0xFF);
    out[67] = uint8_t(bpl >> 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < bpl; ++x) {
            const uint8_t v = x < width ? pixels[size_t(y) * width + x] : 0;
            if (v >= 0xC0) out.push_back(0xC1);
            out.push_back(v);
        }
    out.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
        const Rgb c = i < int(palette.size()) ? palette[i] : Rgb{0, 0, 0};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    return out;
}

std::string JascOf(const Colours& palette) {
    std::string s = "JASC-PAL\r\n0100\r\n" + std::to_string(palette.size()) + "\r\n";
    for (const Rgb& c : palette)
        s += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\r\n";
    return s;
}

std::string GimpOf(const Colours& palette) {
    std::string s = "GIMP Palette\nName: game\nColumns: 16\n# the game's colours\n";
    for (size_t i = 0; i < palette.size(); ++i)
        s += std::to_string(palette[i].r) + "\t" + std::to_string(palette[i].g) + "\t" +
             std::to_string(palette[i].b) + "\tentry " + std::to_string(i) + "\n";
    return s;
}

// A picture that uses every index, 0 included, with runs and lone bytes.
constexpr int PicW = 37, PicH = 11;  // odd width: the PCX lines carry a padding byte
Bytes PicIndices() {
    Bytes p(PicW * PicH);
    for (int i = 0; i < PicW * PicH; ++i) p[i] = uint8_t(i < 256 ? i : (i / 5) % 256);
    return p;
}

PngPicture IndexedPicture(const Bytes& indices, const Colours& palette, int w = PicW,
                          int h = PicH) {
    PngPicture s;
    s.width = w;
    s.height = h;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.samples = indices;
    s.palette = palette;
    return s;
}

// What the library makes of a PCX file: the slot's pixels and the stored palette.
struct KitView {
    bool loaded = false;
    int width = 0, height = 0;
    Bytes pixels;
    Colours palette;
};

KitView LoadWithKit(const std::string& path) {
    KitView view;
    memset(LibraryState.StoredPalette, 0, sizeof LibraryState.StoredPalette);
    if (LoadPCXPalette(path.c_str(), 0) != 0) return view;
    view.loaded = true;
    view.width = LibraryState.SpriteSize[0].Width;
    view.height = LibraryState.SpriteSize[0].Height;
    view.pixels.assign(LibraryState.SpriteData[0],
                       LibraryState.SpriteData[0] + size_t(view.width) * view.height);
    for (auto& c : LibraryState.StoredPalette) view.palette.push_back({c[0], c[1], c[2]});
    return view;
}

class PcxConv : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(ZENTAR_BIN_DIR) / "pcxconv"))
            << "pcxconv is not built in " << ZENTAR_BIN_DIR;
        pc::PowerOnReset();
    }
    static void TearDownTestSuite() { fs::remove_all(Dir()); }
};

// ---------------------------------------------------------------------------------------------

// An indexed PNG in the game's palette goes through unchanged, whichever way the palette is
// named: the library loads exactly its indices and colours, back to PNG gives the same indices
// and palette, and that PNG converts to the same PCX byte for byte.
TEST_F(PcxConv, IndexedArtRoundTripsExactlyInEveryPaletteForm) {
    const Colours game = GamePalette();
    const Bytes indices = PicIndices();
    const std::string art = WritePng("art.png", IndexedPicture(indices, game));
    const struct {
        const char* form;
        std::string file;
    } palettes[] = {
        {"own palette", ""},
        {"pcx", Write("game.pcx", PcxOf(2, 1, {1, 2}, game))},
        {"indexed png", WritePng("game.png", IndexedPicture({0, 1}, game, 2, 1))},
        {"jasc", WriteText("game.pal", JascOf(game))},
        {"gimp", WriteText("game.gpl", GimpOf(game))},
    };
    Bytes first;
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.form);
        const std::string out = PathOf(std::string("art-") + p.form + ".pcx");
        const std::string option = p.file.empty() ? "" : " --palette " + Q(p.file);
        Outcome run = Convert("to-pcx " + Q(art) + " " + Q(out) + option);
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out, "");
        const Bytes pcx = Read(out);
        if (first.empty()) first = pcx;
        EXPECT_EQ(pcx, first);

        const KitView kit = LoadWithKit(out);
        ASSERT_TRUE(kit.loaded);
        EXPECT_EQ(kit.width, PicW);
        EXPECT_EQ(kit.height, PicH);
        EXPECT_EQ(kit.pixels, indices);
        EXPECT_EQ(kit.palette, game);
    }

    const std::string back = PathOf("back.png");
    Outcome run = Convert("to-png " + Q(PathOf("art-pcx.pcx")) + " " + Q(back));
    ASSERT_EQ(run.status, 0) << run.out;
    const IndexedPng png = ReadIndexedPng(back);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, PicW);
    EXPECT_EQ(png.height, PicH);
    EXPECT_EQ(png.indices, indices);
    EXPECT_EQ(png.palette, game);
    run = Convert("to-pcx " + Q(back) + " " + Q(PathOf("again.pcx")));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Read(PathOf("again.pcx")), first);
}

// A palette may hold the same colour twice: matching indices are kept even then, where nearest
// colour would take the first. A PNG whose palette is in another order is matched by colour.
TEST_F(PcxConv, MatchingIndicesAreKeptOthersAreMatchedByColour) {
    Colours game = GamePalette();
    game[9] = game[5];
    const Bytes indices = {5, 9, 9, 5, 200, 0};
    const std::string pal = WriteText("dup.gpl", GimpOf(game));

    const std::string same = WritePng("same.png", IndexedPicture(indices, game, 6, 1));
    Outcome run =
        Convert("to-pcx " + Q(same) + " " + Q(PathOf("same.pcx")) + " --palette " + Q(pal));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(LoadWithKit(PathOf("same.pcx")).pixels, indices);

    // A PNG of 4 colours, in its own order: each pixel lands on the game's entry of its colour.
    // A palette that covers only the indices the picture uses is enough.
    const Colours own = {game[200], game[5], game[77], game[3]};
    const std::string reordered =
        WritePng("own.png", IndexedPicture({0, 1, 2, 3, 2, 1}, own, 6, 1));
    run = Convert("to-pcx " + Q(reordered) + " " + Q(PathOf("own.pcx")) + " --palette " + Q(pal));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("own.png"), std::string::npos) << run.out;  // says it matched colours
    EXPECT_EQ(LoadWithKit(PathOf("own.pcx")).pixels, (Bytes{200, 5, 77, 3, 77, 5}));

    const Colours firstEntries(game.begin(), game.begin() + 201);
    const std::string shortPalette =
        WritePng("short.png", IndexedPicture({200, 5, 0}, firstEntries, 3, 1));
    run = Convert("to-pcx " + Q(shortPalette) + " " + Q(PathOf("short.pcx")) + " --palette " +
                  Q(pal));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(LoadWithKit(PathOf("short.pcx")).pixels, (Bytes{200, 5, 0}));
}

// Grey, RGB, RGBA, grey with alpha, 16-bit and indexed with tRNS: alpha 0 is index 0 whatever
// its colour; every other pixel takes the nearest of entries 1 to 255 by 2dR^2 + 4dG^2 + 3dB^2,
// so an opaque black finds the palette's other black, not entry 0.
TEST_F(PcxConv, NearestColourAndTransparencyInEveryColourType) {
    Colours palette(8, Rgb{255, 255, 255});
    palette[0] = {0, 0, 0};     // visible black, and the kit's transparent entry
    palette[1] = {80, 50, 50};  // (50,50,50) is 30 off in red: weighted 1800
    palette[2] = {50, 72, 50};  // 22 off in green: weighted 1936 (plain distance would pick it)
    palette[3] = {50, 50, 76};  // 26 off in blue: weighted 2028
    palette[4] = {12, 12, 12};  // the darkest besides entry 0
    palette[5] = {200, 200, 200};
    palette[6] = {128, 128, 128};
    palette[7] = {255, 255, 255};
    const std::string pal = WriteText("eight.pal", JascOf(palette));

    const struct {
        const char* kind;
        PngPicture picture;
        Bytes expected;
    } cases[] = {
        {"rgb",
         {4, 1, PNG_COLOR_TYPE_RGB, 8, {50, 50, 50, 0, 0, 0, 199, 201, 200, 128, 128, 128}, {}, {}},
         {1, 4, 5, 6}},
        {"rgba",
         {4,
          1,
          PNG_COLOR_TYPE_RGB_ALPHA,
          8,
          {50, 50, 76, 0, 50, 50, 76, 128, 0, 0, 0, 255, 255, 255, 255, 0},
          {},
          {}},
         {0, 3, 4, 0}},
        {"grey", {3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 130, 250}, {}, {}}, {4, 6, 7}},
        {"grey alpha",
         {3, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 0, 0, 255, 128, 0}, {}, {}},
         {0, 4, 0}},
        {"rgb 16-bit",
         {2,
          1,
          PNG_COLOR_TYPE_RGB,
          16,
          {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x32, 0x00, 0x32, 0x00, 0x32, 0x00},
          {},
          {}},
         {7, 1}},
        {"indexed with tRNS",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, {{9, 9, 9}, {50, 72, 50}, {0, 0, 0}}, {0}},
         {0, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string in = WritePng(std::string(c.kind) + ".png", c.picture);
        const std::string out = PathOf(std::string(c.kind) + ".pcx");
        Outcome run = Convert("to-pcx " + Q(in) + " " + Q(out) + " --palette " + Q(pal));
        ASSERT_EQ(run.status, 0) << run.out;
        const KitView kit = LoadWithKit(out);
        ASSERT_TRUE(kit.loaded);
        EXPECT_EQ(kit.pixels, c.expected);
        // Eight colours named, the rest written as black.
        EXPECT_EQ(Colours(kit.palette.begin(), kit.palette.begin() + 8), palette);
        EXPECT_EQ(kit.palette[8], (Rgb{0, 0, 0}));
    }
    // The opaque blacks that entry 0 would have matched are reported.
    Outcome run = Convert("to-pcx " + Q(PathOf("rgb.png")) + " " + Q(PathOf("rgb.pcx")) +
                          " --palette " + Q(pal));
    EXPECT_NE(run.out.find("entry 0"), std::string::npos) << run.out;
}

// Off by default: a flat grey of 95, between the entries 0 and 200, is one index. Ordered and diffusion
// dithering mix the two, diffusion in the proportion that gives the colour back on average;
// a colour that is an entry stays that entry under diffusion.
TEST_F(PcxConv, DitheringIsOffByDefaultAndMixesWhenAsked) {
    Colours palette = {{0, 0, 0}, {0, 0, 0}, {200, 200, 200}, {255, 0, 0}};
    const std::string pal = WriteText("grey.gpl", GimpOf(palette));
    PngPicture flat{16, 16, PNG_COLOR_TYPE_RGB, 8, Bytes(16 * 16 * 3, 95), {}, {}};
    const std::string in = WritePng("flat.png", flat);
    PngPicture exact{8, 8, PNG_COLOR_TYPE_RGB, 8, {}, {}, {}};
    for (int i = 0; i < 64; ++i) exact.samples.insert(exact.samples.end(), {255, 0, 0});
    const std::string inExact = WritePng("exact.png", exact);

    auto counts = [&](const std::string& option, const std::string& file) {
        const std::string out = PathOf("dither.pcx");
        Outcome run = Convert("to-pcx " + Q(file) + " " + Q(out) + " --palette " + Q(pal) + option);
        EXPECT_EQ(run.status, 0) << run.out;
        std::vector<int> n(4, 0);
        for (uint8_t p : LoadWithKit(out).pixels) ++n[p];
        return n;
    };
    EXPECT_EQ(counts("", in), (std::vector<int>{0, 256, 0, 0}));
    EXPECT_EQ(counts(" --dither none", in), (std::vector<int>{0, 256, 0, 0}));
    const std::vector<int> ordered = counts(" --dither ordered", in);
    EXPECT_GT(ordered[1], 0);
    EXPECT_GT(ordered[2], 0);
    EXPECT_EQ(ordered[0], 0);
    const std::vector<int> diffused = counts(" --dither=diffusion", in);
    EXPECT_EQ(diffused[0], 0);
    EXPECT_NEAR(diffused[2] * 200.0 / 256, 95.0, 4.0);  // 95 / 200 of the pixels at 200
    EXPECT_EQ(counts(" --dither diffusion", inExact), (std::vector<int>{0, 0, 0, 64}));
}

// to-png shows what the library reads, also from a file it reads wrongly; info says which.
TEST_F(PcxConv, InfoAndToPngTellWhatTheKitReads) {
    const Colours game = GamePalette();
    const Bytes good = PcxOf(5, 3, Bytes(15, 7), game);
    auto variant = [&](int offset, uint8_t value) {
        Bytes b = good;
        b[offset] = value;
        return b;
    };
    const struct {
        const char* name;
        Bytes file;
        bool kitReadsIt;
        const char* says;
    } cases[] = {
        {"good", good, true,
         "size 5 x 3 (x 0 to 4, y 0 to 2)\n  bits per pixel 8, planes 1, bytes per line 6"},
        {"24-bit", variant(65, 3), false, "24-bit"},
        {"4-bit", variant(3, 4), false, "4 bits"},
        {"x-min", variant(4, 2), false, "does not start at 0,0"},
        {"narrow lines", variant(66, 2), false, "fewer bytes per line"},
        {"cut short", Bytes(good.begin(), good.begin() + 132), false, "ends early"},
        {"no marker", variant(int(good.size()) - 769, 0), false, "no 256-colour palette"},
        {"not run-length", variant(2, 0), false, "not run-length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Write(std::string(c.name) + ".pcx", c.file);
        Outcome run = Convert("info " + Q(file));
        EXPECT_EQ(run.status, c.kitReadsIt ? 0 : 1) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.kitReadsIt ? "the kit reads it as it is"
                                            : "the kit would read it wrongly"),
                  std::string::npos)
            << run.out;

        // The PNG holds exactly the library's pixels.
        const std::string png = PathOf(std::string(c.name) + ".png");
        run = Convert("to-png " + Q(file) + " " + Q(png));
        ASSERT_EQ(run.status, 0) << run.out;
        const KitView kit = LoadWithKit(file);
        const IndexedPng back = ReadIndexedPng(png);
        ASSERT_TRUE(kit.loaded && back.ok);
        EXPECT_EQ(back.width, kit.width);
        EXPECT_EQ(back.height, kit.height);
        EXPECT_EQ(back.indices, kit.pixels);
    }
}

// Bad input: a message naming the file and status 1; a wrong command line: status 2. No
// output is written in either case.
TEST_F(PcxConv, BadInputIsNamedAndFails) {
    const std::string png = WritePng("ok.png", IndexedPicture({1, 2}, GamePalette(), 2, 1));
    const std::string rgb =
        WritePng("rgb-only.png", {1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}, {}, {}});
    Bytes cut = Read(png);
    cut.resize(cut.size() - 20);
    const std::string truncated = Write("cut.png", cut);
    const std::string text = WriteText("notes.png", "not a picture at all\n");
    const std::string tooMany = WriteText("many.gpl", GimpOf(Colours(257, Rgb{1, 2, 3})));
    const std::string badJasc = WriteText("bad.pal", "JASC-PAL\n0100\n3\n1 2 3\n4 5 300\n7 8 9\n");
    const std::string noMarker = [&] {
        Bytes b = PcxOf(2, 1, {1, 2}, GamePalette());
        b[b.size() - 769] = 0;
        return Write("nomarker.pcx", b);
    }();
    const std::string tiny = Write("tiny.pcx", Bytes{0x0A, 5, 1, 8});
    const std::string out = PathOf("never.pcx");
    const struct {
        std::string arguments;
        int status;
        std::string named;  // what the message must name
    } cases[] = {
        {"to-pcx " + Q(PathOf("missing.png")) + " " + Q(out), 1, "missing.png"},
        {"to-pcx " + Q(text) + " " + Q(out), 1, "notes.png: not a PNG"},
        {"to-pcx " + Q(truncated) + " " + Q(out), 1, "cut.png"},
        {"to-pcx " + Q(rgb) + " " + Q(out), 1, "rgb-only.png: not indexed colour"},
        {"to-pcx " + Q(png) + " " + Q(out) + " --palette " + Q(PathOf("nopal.gpl")), 1,
         "nopal.gpl"},
        {"to-pcx " + Q(png) + " " + Q(out) + " --palette " + Q(tooMany), 1, "many.gpl"},
        {"to-pcx " + Q(png) + " " + Q(out) + " --palette " + Q(badJasc), 1, "bad.pal: line 5"},
        {"to-pcx " + Q(png) + " " + Q(out) + " --palette " + Q(noMarker), 1, "nomarker.pcx"},
        {"to-pcx " + Q(png) + " " + Q(out) + " --palette " + Q(text), 1,
         "notes.png: not a palette"},
        {"to-png " + Q(tiny) + " " + Q(out), 1, "tiny.pcx"},
        {"to-png " + Q(png) + " " + Q(out), 1, "ok.png: not a PCX"},
        {"info " + Q(PathOf("gone.pcx")), 1, "gone.pcx"},
        {"", 2, "to-pcx, to-png, info, palette or font"},
        {"convert " + Q(png), 2, "unknown mode"},
        {"to-pcx " + Q(png), 2, "to-pcx takes an input and an output"},
        {"to-pcx " + Q(png) + " " + Q(out) + " --dither lots", 2, "--dither lots"},
        {"to-pcx " + Q(png) + " " + Q(out) + " --shiny", 2, "--shiny"},
        {"to-png " + Q(png) + " " + Q(out) + " --palette " + Q(png), 2, "--palette is for to-pcx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome run = Convert(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.named), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(out));
    }
}

// A write that fails (the file size limit reached, a directory that is not there) leaves an
// existing output exactly as it was, and no temporary file behind.
TEST_F(PcxConv, FailedWriteKeepsTheOldOutput) {
    // Noise, so that neither the PCX nor the PNG comes out small.
    Bytes big(320 * 200);
    uint32_t seed = 1;
    for (uint8_t& p : big) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t((seed >> 16) % 255 + 1);
    }
    const std::string png = WritePng("big.png", IndexedPicture(big, GamePalette(), 320, 200));
    const fs::path outDir = Dir() / "out";
    fs::create_directories(outDir);
    const std::string old = "the old output, to be kept\n";
    for (const char* mode : {"to-pcx", "to-png"}) {
        SCOPED_TRACE(mode);
        const std::string source = std::string(mode) == "to-pcx" ? png : PathOf("big.pcx");
        if (std::string(mode) == "to-png") {
            ASSERT_EQ(Convert("to-pcx " + Q(png) + " " + Q(source)).status, 0);
        }
        const std::string target = (outDir / "target").string();
        WriteText("out/target", old);
        // At most 8 KB a file: the new output is larger, the old one smaller.
        Outcome run = Convert(std::string(mode) + " " + Q(source) + " " + Q(target),
                              "trap '' XFSZ; ulimit -f 16; ");
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("target: cannot write"), std::string::npos) << run.out;
        const Bytes kept = Read(target);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(outDir))
            left.insert(entry.path().filename());
        EXPECT_EQ(left, std::set<std::string>{"target"});

        run = Convert(std::string(mode) + " " + Q(source) + " " + Q(PathOf("no/such/dir/x")));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("no/such/dir/x: cannot write"), std::string::npos) << run.out;
    }
    // Without the limit the same write replaces the old file.
    const std::string target = (outDir / "target").string();
    ASSERT_EQ(Convert("to-pcx " + Q(png) + " " + Q(target)).status, 0);
    EXPECT_EQ(LoadWithKit(target).pixels, big);
}

// A PNG of the given size that holds nothing but its header and a few bytes of data: what a
// header asks for, before a pixel is read.
std::string PngHeaderOnly(const std::string& name, uint32_t width, uint32_t height) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const Bytes& data) {
        const uint32_t n = uint32_t(data.size());
        for (int shift : {24, 16, 8, 0}) file.push_back(uint8_t(n >> shift));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        file.insert(file.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        for (int shift : {24, 16, 8, 0}) file.push_back(uint8_t(crc >> shift));
    };
    Bytes ihdr;
    for (uint32_t v : {width, height})
        for (int shift : {24, 16, 8, 0}) ihdr.push_back(uint8_t(v >> shift));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x01, 0x01, 0x00, 0x00});
    chunk("IEND", {});
    return Write(name, file);
}

// A picture whose header asks for more than the limit (4096 x 4096 pixels unless --max-pixels
// says otherwise) is refused at once, named with its size: a 32767 x 32767 PNG of a few hundred
// bytes once took 4 GB before its first pixel, and a 128-byte PCX made a gigapixel PNG. The
// option moves the limit both ways; a palette PNG is held to it too.
TEST_F(PcxConv, PicturesBeyondThePixelLimitAreRefusedWithTheirSize) {
    const std::string hugePng = PngHeaderOnly("huge.png", 32767, 32767);
    Bytes header = PcxOf(1, 1, {1}, GamePalette());
    header.resize(128);
    header[8] = 0xFE, header[9] = 0x7F, header[10] = 0xFE, header[11] = 0x7F;  // 32767 x 32767
    header[66] = 0xFF, header[67] = 0x7F;
    const std::string hugePcx = Write("huge.pcx", header);
    const std::string small =
        WritePng("small.png", IndexedPicture(Bytes(100 * 50, 3), GamePalette(), 100, 50));
    const std::string out = PathOf("limited.out");
    const struct {
        std::string arguments;
        int status;
        std::string said;
    } cases[] = {
        {"to-pcx " + Q(hugePng) + " " + Q(out), 1,
         hugePng + ": 32767 x 32767 pixels, more than the limit of 16777216 (--max-pixels "
                   "raises it)"},
        {"to-png " + Q(hugePcx) + " " + Q(out), 1,
         hugePcx + ": 32767 x 32767 pixels, more than the limit of 16777216"},
        {"to-pcx " + Q(small) + " " + Q(out) + " --max-pixels 4999", 1,
         small + ": 100 x 50 pixels, more than the limit of 4999"},
        {"to-pcx " + Q(small) + " " + Q(out) + " --palette " + Q(small) + " --max-pixels=4999", 1,
         "small.png: 100 x 50 pixels"},
        {"to-pcx " + Q(small) + " " + Q(out) + " --max-pixels lots", 2, "--max-pixels lots"},
        {"to-pcx " + Q(small) + " " + Q(out) + " --max-pixels 0", 2, "--max-pixels 0"},
        {"info " + Q(hugePcx) + " --max-pixels 5", 2,
         "--max-pixels is for to-pcx, to-png, palette and font"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome run = Convert(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(out));
    }
    // At the limit the picture goes through; info walks the huge PCX without keeping it.
    EXPECT_EQ(Convert("to-pcx " + Q(small) + " " + Q(out) + " --max-pixels 5000").status, 0);
    EXPECT_EQ(LoadWithKit(out).pixels, Bytes(100 * 50, 3));
    Outcome info = Convert("info " + Q(hugePcx));
    EXPECT_EQ(info.status, 1) << info.out;
    EXPECT_NE(info.out.find("the pixel data ends early"), std::string::npos) << info.out;
}

// Memory running out for a picture within the limit is a failure with a message, not an
// uncaught exception (status 134).
TEST_F(PcxConv, RunningOutOfMemoryIsAFailureWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator does not run under a memory limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator does not run under a memory limit";
#endif
#endif
    const std::string hugePng = PngHeaderOnly("huge.png", 32767, 32767);
    Outcome run =
        Convert("to-pcx " + Q(hugePng) + " " + Q(PathOf("oom.pcx")) + " --max-pixels 2000000000",
                "ulimit -v 1000000; ");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(hugePng + ": out of memory"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(PathOf("oom.pcx")));
}

TEST_F(PcxConv, HelpAndVersion) {
    Outcome help = Convert("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"to-pcx", "to-png", "info", "--palette", "--dither"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    Outcome version = Convert("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("pcxconv ") + ZENTAR_VERSION_STRING + " (Zentar kit)\n");
}

// ---------------------------------------------------------------------------------------------
// The palette maker, the alpha threshold and font sheets

PngPicture RgbaPicture(int w, int h, const Bytes& samples) {
    return {w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, samples, {}, {}};
}

// Opaque pixels of the given colours, one a pixel, in one row.
Bytes RgbaOf(const Colours& colours) {
    Bytes b;
    for (const Rgb& c : colours) b.insert(b.end(), {c.r, c.g, c.b, 255});
    return b;
}

// The 256 entries of a GIMP palette the converter wrote.
Colours GplColours(const std::string& path) {
    Colours out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        int r = 0, g = 0, b = 0;
        if (std::sscanf(line.c_str(), "%d %d %d", &r, &g, &b) == 3)
            out.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
    }
    return out;
}

// The colours the library shows for a converted picture, pixel by pixel; transparent (index 0)
// pixels as the marker colour {1, 2, 3}.
Colours ShownColours(const std::string& pcx) {
    const KitView kit = LoadWithKit(pcx);
    Colours shown;
    for (uint8_t i : kit.pixels) shown.push_back(i == 0 ? Rgb{1, 2, 3} : kit.palette[i]);
    return shown;
}

Colours RgbaColours(const Bytes& rgba) {
    Colours c;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        c.push_back(rgba[i + 3] == 0 ? Rgb{1, 2, 3} : Rgb{rgba[i], rgba[i + 1], rgba[i + 2]});
    return c;
}

// Three pictures of 211 colours in all (30 shared by two of them, black among the third's, and
// transparent pixels): every colour is in the palette, the .gpl and the PCX hold the same 256
// entries, entry 0 is black and used by no colour, and each picture converts back to exactly its
// own colours.
TEST_F(PcxConv, PaletteKeepsEveryColourWhenTheyFit) {
    Colours a, b, c;
    for (int i = 0; i < 100; ++i) a.push_back({uint8_t(i * 2 + 1), uint8_t(200 - i), 40});
    for (int i = 0; i < 70; ++i) b.push_back({10, uint8_t(i * 3 + 1), uint8_t(250 - i)});
    for (int i = 0; i < 30; ++i) b.push_back(a[size_t(i) * 3]);  // shared with a
    for (int i = 0; i < 40; ++i) c.push_back({uint8_t(250 - i), 99, uint8_t(i * 6)});
    c.push_back({0, 0, 0});
    Bytes cRgba = RgbaOf(c);
    cRgba.insert(cRgba.end(), {7, 7, 7, 0, 200, 0, 0, 0});  // two transparent pixels
    const std::string pa = WritePng("fit-a.png", RgbaPicture(int(a.size()), 1, RgbaOf(a)));
    const std::string pb = WritePng("fit-b.png", RgbaPicture(int(b.size()), 1, RgbaOf(b)));
    const std::string pcPng = WritePng("fit-c.png", RgbaPicture(int(c.size()) + 2, 1, cRgba));
    const std::string gpl = PathOf("fit.gpl"), pcx = PathOf("fit.pcx");
    Outcome run = Convert("palette " + Q(pa) + " " + Q(pb) + " " + Q(pcPng) + " --gpl " + Q(gpl) +
                          " --pcx " + Q(pcx));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(
                  "211 colours in 3 pictures: every colour kept exactly; entries 1 to 211"),
              std::string::npos)
        << run.out;

    const Colours entries = GplColours(gpl);
    ASSERT_EQ(entries.size(), 256u);
    const KitView kit = LoadWithKit(pcx);
    ASSERT_TRUE(kit.loaded);
    EXPECT_EQ(kit.palette, entries);
    EXPECT_EQ(kit.width, 16);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(kit.pixels[size_t(i)], i);
    EXPECT_EQ(entries[0], (Rgb{0, 0, 0}));
    std::set<uint32_t> held;
    for (int i = 1; i < 256; ++i)
        held.insert(uint32_t(entries[i].r) << 16 | entries[i].g << 8 | entries[i].b);
    for (const Colours* set : {&a, &b, &c})
        for (const Rgb& col : *set)
            EXPECT_EQ(held.count(uint32_t(col.r) << 16 | col.g << 8 | col.b), 1u)
                << int(col.r) << "," << int(col.g) << "," << int(col.b);
    for (int i = 212; i < 256; ++i) EXPECT_EQ(entries[i], (Rgb{0, 0, 0})) << i;

    const struct {
        std::string png;
        Bytes rgba;
    } pictures[] = {{pa, RgbaOf(a)}, {pb, RgbaOf(b)}, {pcPng, cRgba}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.png);
        const std::string out = p.png + ".pcx";
        Outcome to = Convert("to-pcx " + Q(p.png) + " " + Q(out) + " --palette " + Q(gpl));
        ASSERT_EQ(to.status, 0) << to.out;
        EXPECT_EQ(ShownColours(out), RgbaColours(p.rgba));
    }
}

// A picture of 4096 colours (a smooth two-way ramp with a third channel across it) in 255
// entries: the error after conversion, as the root of the mean squared difference of the three
// channels, stays below 6 (the palette made here gives 5.0), and under half of what an even
// 6 x 7 x 6 grid of 252 colours gives the same picture (14.0). The 24 colours a second picture
// shares with it are kept exactly.
TEST_F(PcxConv, PaletteForMoreColoursKeepsTheErrorSmallAndSharedColoursExact) {
    constexpr int W = 64, H = 64;
    Bytes ramp;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ramp.insert(ramp.end(),
                        {uint8_t(x * 4 + 1), uint8_t(y * 4 + 2), uint8_t((x + y) * 2), 255});
    Colours shared;
    for (int i = 0; i < 24; ++i) {
        const size_t at = (size_t(i) * 167 % (W * H)) * 4;
        shared.push_back({ramp[at], ramp[at + 1], ramp[at + 2]});
    }
    Colours otherColours = shared;
    for (int i = 0; i < 300; ++i) otherColours.push_back({uint8_t(i % 256), 0, uint8_t(i / 2)});
    const std::string rampPng = WritePng("ramp.png", RgbaPicture(W, H, ramp));
    const std::string other =
        WritePng("other.png", RgbaPicture(int(otherColours.size()), 1, RgbaOf(otherColours)));
    const std::string gpl = PathOf("ramp.gpl");
    Outcome run = Convert("palette " + Q(rampPng) + " " + Q(other) + " --gpl " + Q(gpl));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("gathered"), std::string::npos) << run.out;
    const Colours entries = GplColours(gpl);
    ASSERT_EQ(entries.size(), 256u);
    for (const Rgb& c : shared)
        EXPECT_NE(std::find(entries.begin() + 1, entries.end(), c), entries.end())
            << int(c.r) << "," << int(c.g) << "," << int(c.b);

    auto rmsError = [&](const std::string& paletteFile, const std::string& tag) {
        const std::string out = PathOf("ramp-" + tag + ".pcx");
        Outcome to =
            Convert("to-pcx " + Q(rampPng) + " " + Q(out) + " --palette " + Q(paletteFile));
        EXPECT_EQ(to.status, 0) << to.out;
        const Colours shown = ShownColours(out);
        double sum = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            const double dr = shown[i].r - ramp[i * 4], dg = shown[i].g - ramp[i * 4 + 1],
                         db = shown[i].b - ramp[i * 4 + 2];
            sum += dr * dr + dg * dg + db * db;
        }
        return std::sqrt(sum / (3.0 * double(shown.size())));
    };
    Colours grid{{0, 0, 0}};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                grid.push_back({uint8_t(r * 51), uint8_t(g * 255 / 6), uint8_t(b * 51)});
    const double made = rmsError(gpl, "made");
    const double even = rmsError(WriteText("grid.gpl", GimpOf(grid)), "grid");
    RecordProperty("rms_made", std::to_string(made));
    EXPECT_LT(made, 6.0) << "even grid " << even;
    EXPECT_LT(made * 2, even) << "made " << made << ", even grid " << even;
}

// Reserved entries are the game's (a palette cycle, a flash): they stand as --fixed gives them
// (or black), the pictures' colours go after them, each in an entry of its own even when a
// reserved entry holds it now, and to-pcx --reserve never picks one. An opaque black gets an
// entry besides 0.
TEST_F(PcxConv, PaletteReservesEntriesAndKeepsIndexZero) {
    Colours fixed{{0, 0, 0}};
    for (int i = 1; i <= 16; ++i) fixed.push_back({uint8_t(i * 15), uint8_t(i * 15), 0});
    const std::string fixedGpl = WriteText("fixed.gpl", GimpOf(fixed));
    Colours art{{0, 0, 0}, fixed[5], {1, 200, 3}, {4, 5, 250}};
    const std::string png = WritePng("reserve.png", RgbaPicture(4, 1, RgbaOf(art)));

    const std::string withFixed = PathOf("reserve-fixed.gpl");
    Outcome run = Convert("palette " + Q(png) + " --reserve 16 --fixed " + Q(fixedGpl) + " --gpl " +
                          Q(withFixed));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("entries 17 to 20"), std::string::npos) << run.out;
    Colours entries = GplColours(withFixed);
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(Colours(entries.begin(), entries.begin() + 17), fixed);
    const Colours own(entries.begin() + 17, entries.begin() + 21);
    for (const Rgb& c : art) EXPECT_NE(std::find(own.begin(), own.end(), c), own.end());

    // Matched with the same reserve, no pixel takes a reserved entry (nor 0); without it, the
    // colour that entry 5 holds now would take entry 5, the lower of two equal ones.
    const struct {
        const char* reserve;
        bool avoidsReserved;
    } matches[] = {{" --reserve 16", true}, {"", false}};
    for (const auto& m : matches) {
        SCOPED_TRACE(m.reserve);
        const std::string out = PathOf("reserve.pcx");
        Outcome to =
            Convert("to-pcx " + Q(png) + " " + Q(out) + " --palette " + Q(withFixed) + m.reserve);
        ASSERT_EQ(to.status, 0) << to.out;
        const KitView kit = LoadWithKit(out);
        ASSERT_EQ(kit.pixels.size(), 4u);
        for (uint8_t i : kit.pixels) EXPECT_NE(i, 0);
        if (m.avoidsReserved) {
            for (uint8_t i : kit.pixels) EXPECT_GE(i, 17);
        } else {
            EXPECT_EQ(kit.pixels[1], 5);
        }
        EXPECT_EQ(ShownColours(out), art);
    }

    // Without --fixed the reserved entries are black, and the pictures' colours start after;
    // matched with the reserve, the opaque black takes its own entry, not a reserved black one.
    const std::string plain = PathOf("reserve-plain.gpl");
    ASSERT_EQ(Convert("palette " + Q(png) + " --reserve 8 --gpl " + Q(plain)).status, 0);
    entries = GplColours(plain);
    for (int i = 0; i <= 8; ++i) EXPECT_EQ(entries[i], (Rgb{0, 0, 0})) << i;
    const Colours rest(entries.begin() + 9, entries.begin() + 13);
    for (const Rgb& c : art) EXPECT_NE(std::find(rest.begin(), rest.end(), c), rest.end());
    const std::string blackOut = PathOf("reserve-black.pcx");
    ASSERT_EQ(Convert("to-pcx " + Q(png) + " " + Q(blackOut) + " --palette " + Q(plain) +
                      " --reserve 8")
                  .status,
              0);
    EXPECT_GE(LoadWithKit(blackOut).pixels[0], 9);

    const struct {
        std::string arguments;
        int status;
        const char* said;
    } bad[] = {
        {"palette " + Q(png) + " --fixed " + Q(fixedGpl) + " --gpl " + Q(plain), 2, "--reserve N"},
        {"palette " + Q(png) + " --reserve 255 --gpl " + Q(plain), 2, "0 to 254"},
        {"palette " + Q(png), 2, "--gpl FILE or --pcx FILE"},
        {"palette --gpl " + Q(plain), 2, "one or more PNG files"},
        {"palette " + Q(png) + " --reserve 20 --fixed " + Q(fixedGpl) + " --gpl " + Q(plain), 1,
         "fixed.gpl: 17 colours, fewer than entry 0 and the 20 reserved"},
        {"palette " + Q(PathOf("none.png")) + " --gpl " + Q(plain), 1, "none.png: cannot open"},
        {"to-pcx " + Q(png) + " " + Q(PathOf("r.pcx")) + " --palette " + Q(fixedGpl) +
             " --reserve 16",
         1, "fixed.gpl: 17 colours: none left after entry 0 and the 16 reserved"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.arguments);
        Outcome r = Convert(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    }
}

// Alpha below the threshold is transparent: 128 unless --alpha says otherwise.
TEST_F(PcxConv, AlphaThresholdDecidesWhatIsTransparent) {
    const Colours palette{{0, 0, 0}, {90, 90, 90}};
    const std::string pal = WriteText("alpha.pal", JascOf(palette));
    const std::string png =
        WritePng("alpha.png", RgbaPicture(5, 1, {90, 90,  90, 0,  90, 90,  90, 1,  90, 90,
                                                 90, 127, 90, 90, 90, 128, 90, 90, 90, 255}));
    const struct {
        const char* option;
        Bytes expected;
    } cases[] = {
        {"", {0, 0, 0, 1, 1}},
        {" --alpha 1", {0, 1, 1, 1, 1}},
        {" --alpha=255", {0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string out = PathOf("alpha.pcx");
        Outcome run =
            Convert("to-pcx " + Q(png) + " " + Q(out) + " --palette " + Q(pal) + c.option);
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(LoadWithKit(out).pixels, c.expected);
    }
    for (const char* wrong : {"0", "256", "half"}) {
        Outcome run = Convert("to-pcx " + Q(png) + " " + Q(PathOf("a.pcx")) + " --palette " +
                              Q(pal) + " --alpha " + wrong);
        EXPECT_EQ(run.status, 2) << run.out;
        EXPECT_NE(run.out.find("1 to 255"), std::string::npos) << run.out;
    }
}

// Font sources: ink of character c at glyph column k, row r; the space has none.
bool FontInk(int c, int k, int r) { return c != 32 && (k * 3 + r + c) % 4 == 0; }

// The screen after DrawText of text at (x, y) in colour 0, by FontInk, for the characters the
// layout has (classic: A-Z 0-9 . , ?; ascii: 32 to 126).
Bytes ExpectedText(const std::string& text, int gw, int gh, int x, int y, bool classic, uint8_t ink,
                   const std::function<bool(int, int, int)>& inkOf) {
    Bytes screen(320 * 200, 0xEE);
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<uint8_t>(text[i]);
        const bool has =
            classic ? std::isupper(c) || std::isdigit(c) || c == '.' || c == ',' || c == '?'
                    : c >= 32 && c < 127;
        if (!has) continue;
        for (int r = 0; r < gh; ++r)
            for (int k = 0; k < gw; ++k)
                if (inkOf(c, k, r)) screen[size_t(y + r) * 320 + x + int(i) * gw + k] = ink;
    }
    return screen;
}

// What the library draws of a text in a sheet the converter made.
Bytes DrawnWith(const std::string& sheet, bool classic, int gw, int gh, const char* text) {
    EXPECT_EQ(InitLibrary(320, 200), 0);
    memset(LibraryState.VirtualScreen, 0xEE, 320 * 200);
    const uint8_t loaded =
        classic ? LoadFont(sheet.c_str(), 0, gw, gh) : LoadFontASCII(sheet.c_str(), 0, gw, gh);
    EXPECT_EQ(loaded, 0) << LoadError();
    DrawText(0, text, 0, 3, 20);
    Bytes screen(LibraryState.VirtualScreen, LibraryState.VirtualScreen + 320 * 200);
    FreeAll();
    return screen;
}

// A grid PNG of 5 x 7 cells, 16 a row from the space, with a transparent background or an
// opaque one (the colour of the first cell's top-left pixel), into both layouts.
TEST_F(PcxConv, FontSheetsFromAGridPngDrawAsTheGrid) {
    for (const bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque background" : "transparent background");
        constexpr int GW = 5, GH = 7;
        Bytes rgba(size_t(16 * GW) * (6 * GH) * 4);
        for (int c = 32; c < 128; ++c)
            for (int r = 0; r < GH; ++r)
                for (int k = 0; k < GW; ++k) {
                    const int x = (c - 32) % 16 * GW + k, y = (c - 32) / 16 * GH + r;
                    uint8_t* p = &rgba[(size_t(y) * 16 * GW + x) * 4];
                    const bool ink = FontInk(c, k, r);
                    const uint8_t px[4] = {uint8_t(ink ? 250 : 20), uint8_t(ink ? 240 : 30),
                                           uint8_t(ink ? 230 : 40),
                                           uint8_t(ink || opaque ? 255 : 0)};
                    std::memcpy(p, px, 4);
                }
        const std::string grid = WritePng("grid.png", RgbaPicture(16 * GW, 6 * GH, rgba));
        const std::string ascii = PathOf("grid-ascii.pcx"), classic = PathOf("grid-classic.pcx");
        Outcome run = Convert("font " + Q(grid) + " " + Q(ascii) + " --glyph 5x7");
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("LoadFontASCII"), std::string::npos) << run.out;
        ASSERT_EQ(Convert("font " + Q(grid) + " " + Q(classic) +
                          " --glyph 5x7 --layout classic --ink 9")
                      .status,
                  0);
        const char* text = "Score: 10! {ok}";
        EXPECT_EQ(DrawnWith(ascii, false, GW, GH, text),
                  ExpectedText(text, GW, GH, 3, 20, false, 255, FontInk));
        EXPECT_EQ(DrawnWith(classic, true, GW, GH, "HI, 10?"),
                  ExpectedText("HI, 10?", GW, GH, 3, 20, true, 9, FontInk));
    }
    const std::string grid = PathOf("grid.png");
    for (const std::string& wrong : {std::string(""), std::string(" --glyph 5"),
                                     std::string(" --glyph 0x7"), std::string(" --glyph 5x7x")}) {
        Outcome run = Convert("font " + Q(grid) + " " + Q(PathOf("g.pcx")) + wrong);
        EXPECT_EQ(run.status, 2) << wrong << run.out;
    }
    Outcome small = Convert("font " + Q(grid) + " " + Q(PathOf("g.pcx")) + " --glyph 200x7");
    EXPECT_EQ(small.status, 1);
    EXPECT_NE(small.out.find("smaller than one cell"), std::string::npos) << small.out;
}

// Glyph bits of a PSF fixture: row r of glyph g.
uint8_t PsfRow(int g, int r) { return uint8_t(g * 37 + r * 11 + 5); }

void Gzip(const std::string& path, const Bytes& bytes) {
    gzFile file = gzopen(path.c_str(), "wb");
    gzwrite(file, bytes.data(), unsigned(bytes.size()));
    gzclose(file);
}

// PSF 1 without a table (character c is glyph c), PSF 2 compressed with a Unicode table that
// puts 'A' at glyph 64 (and names it earlier inside a sequence, which does not count), and a
// console font as Debian ships it.
TEST_F(PcxConv, FontSheetsFromPsfFontsDrawTheirGlyphs) {
    Bytes psf1{0x36, 0x04, 0x00, 8};
    for (int g = 0; g < 256; ++g)
        for (int r = 0; r < 8; ++r) psf1.push_back(PsfRow(g, r));
    const std::string one = Write("one.psf", psf1);

    constexpr int W2 = 6, H2 = 5, Glyphs2 = 128;
    Bytes psf2{0x72,    0xb5, 0x4a, 0x86, 0,  0, 0, 0, 32, 0, 0, 0, 1,  0, 0, 0,
               Glyphs2, 0,    0,    0,    H2, 0, 0, 0, H2, 0, 0, 0, W2, 0, 0, 0};
    for (int g = 0; g < Glyphs2; ++g)
        for (int r = 0; r < H2; ++r) psf2.push_back(PsfRow(g, r));
    for (int g = 0; g < Glyphs2; ++g) {
        psf2.push_back(uint8_t((g + 1) % 128));  // glyph g is character g + 1
        if (g == 10) psf2.insert(psf2.end(), {0xFE, 'A', 0xCC, 0x81});  // A and an accent
        if (g == 71) psf2.insert(psf2.end(), {0xC3, 0x80});             // U+00C0 as well
        psf2.push_back(0xFF);
    }
    const std::string two = PathOf("two.psf.gz");
    Gzip(two, psf2);

    const struct {
        std::string font;
        int gw, gh;
        std::function<bool(int, int, int)> ink;
    } fonts[] = {
        {one, 8, 8, [](int c, int k, int r) { return (PsfRow(c, r) >> (7 - k) & 1) != 0; }},
        {two, W2, H2, [](int c, int k, int r) { return (PsfRow(c - 1, r) >> (7 - k) & 1) != 0; }},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.font);
        const std::string sheet = f.font + ".pcx";
        Outcome run = Convert("font " + Q(f.font) + " " + Q(sheet));
        ASSERT_EQ(run.status, 0) << run.out;
        const char* text = "Az~ 09:!";
        EXPECT_EQ(DrawnWith(sheet, false, f.gw, f.gh, text),
                  ExpectedText(text, f.gw, f.gh, 3, 20, false, 255, f.ink));
        ASSERT_EQ(Convert("font " + Q(f.font) + " " + Q(sheet) + " --layout classic").status, 0);
        EXPECT_EQ(DrawnWith(sheet, true, f.gw, f.gh, "AZ09.,?"),
                  ExpectedText("AZ09.,?", f.gw, f.gh, 3, 20, true, 255, f.ink));
    }

    Bytes cut(psf1.begin(), psf1.begin() + 1000);
    const struct {
        std::string file;
        const char* said;
    } bad[] = {
        {Write("cut.psf", cut), "too short for its 256 glyphs"},
        {WriteText("notes.txt", "hello"), "not a PSF font"},
        {PathOf("absent.psf"), "absent.psf: cannot open"},
    };
    for (const auto& b : bad) {
        Outcome run = Convert("font " + Q(b.file) + " " + Q(PathOf("bad.pcx")));
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(b.said), std::string::npos) << run.out;
    }
    Outcome glyph = Convert("font " + Q(one) + " " + Q(PathOf("bad.pcx")) + " --glyph 8x8");
    EXPECT_EQ(glyph.status, 2) << glyph.out;

    const std::string debian = "/usr/share/consolefonts/Lat15-Terminus16.psf.gz";
    if (!fs::exists(debian)) GTEST_SKIP() << debian << " is not installed (console-setup-linux)";
    const std::string sheet = PathOf("terminus.pcx");
    ASSERT_EQ(Convert("font " + Q(debian) + " " + Q(sheet)).status, 0);
    ASSERT_EQ(InitLibrary(320, 200), 0);
    ASSERT_EQ(LoadFontASCII(sheet.c_str(), 0, 8, 16), 0) << LoadError();
    EXPECT_EQ(LibraryState.Fonts[0].SheetWidth, 16 * 9 + 1);
    EXPECT_EQ(LibraryState.Fonts[0].SheetHeight, 6 * 17 + 1);
    // Every printable character has ink, the space none, and no two of them look alike.
    std::set<Bytes> looks;
    for (int c = 32; c < 127; ++c) {
        memset(LibraryState.VirtualScreen, 0, 320 * 200);
        const char text[2] = {char(c), 0};
        DrawText(0, text, 0, 0, 0);
        Bytes cell;
        for (int r = 0; r < 16; ++r)
            cell.insert(cell.end(), LibraryState.VirtualScreen + r * 320,
                        LibraryState.VirtualScreen + r * 320 + 8);
        const bool inked = std::count(cell.begin(), cell.end(), 255) > 0;
        EXPECT_EQ(inked, c != 32) << c;
        looks.insert(cell);
    }
    EXPECT_EQ(looks.size(), 95u);
    FreeAll();
}

}  // namespace
