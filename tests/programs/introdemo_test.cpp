// introdemo run as a program from build/bin, headless, watched from outside: every new picture
// the display shows is captured under the number of the retrace at which it was first seen,
// and the frames of each effect are counted from those numbers. Expected pictures of chosen
// frames are drawn here, in-process, with the same data files and the library's routines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "support/child_process.h"
#include "support/picture_bytes.h"
#include "support/png_image.h"
#include "support/temp_dir.h"
#include "zentar.h"

namespace {

namespace fs = std::filesystem;

const std::string BinDir = ZENTAR_BIN_DIR;
const std::string Program = BinDir + "/introdemo";
const char* const DataFiles[] = {"backt.pcx", "test.spr",  "tm.pcx",
                                 "sc.pcx",    "plane.pcx", "text.pcx"};

// ---- running the program --------------------------------------------------------------------

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs introdemo in `dir` with the machine settings and extra variables given; nothing else
// of ours (capture, frame limit, preload) leaks in from the caller's environment. A hung demo
// is killed and fails its test instead of stalling it.
RunResult RunDemo(const fs::path& dir, const std::vector<std::string>& settings) {
    zentar_test::Command command;
    command.argv = {Program};
    command.cwd = dir.string();
    command.env = {"ZENTAR_DISPLAY=headless", "ZENTAR_CLOCK=fast"};
    command.env.insert(command.env.end(), settings.begin(), settings.end());
    command.timeout_seconds = 300;
    const zentar_test::ChildResult r = zentar_test::Run(command);
    RunResult result;
    result.status = r.status;
    result.out = r.out;
    result.err = r.err + (r.timed_out ? "\n(killed: it ran past its time)" : "");
    return result;
}

// Copies the data files except `missing` into `dir`.
void CopyDataWithout(const fs::path& dir, const std::string& missing) {
    for (const char* name : DataFiles) {
        if (missing != name) fs::copy_file(fs::path(BinDir) / name, dir / name);
    }
}

// ---- what the display showed -----------------------------------------------------------------

// The captured pictures of a run, by the retrace at which each was first seen. A picture is
// written only when it differs from the last one, so the display at retrace r is the last
// capture at or before r.
class Captures {
public:
    explicit Captures(const fs::path& dir) : dir_(dir) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            unsigned long long number = 0;
            if (std::sscanf(name.c_str(), "frame-%llu.png", &number) == 1) numbers_.insert(number);
        }
    }

    bool Empty() const { return numbers_.empty(); }
    uint64_t First() const { return *numbers_.begin(); }
    uint64_t Last() const { return *numbers_.rbegin(); }
    bool Has(uint64_t r) const { return numbers_.count(r) != 0; }

    // The capture numbers in (from, to).
    std::set<uint64_t> Between(uint64_t from, uint64_t to) const {
        std::set<uint64_t> s;
        for (auto it = numbers_.upper_bound(from); it != numbers_.end() && *it < to; ++it)
            s.insert(*it);
        return s;
    }

    const PngImage& DisplayAt(uint64_t r) {
        static const PngImage none;
        auto it = numbers_.upper_bound(r);
        if (it == numbers_.begin()) return none;
        return Image(*std::prev(it));
    }

    // The first capture after `after` that shows `picture`, or 0.
    uint64_t FirstShowing(const pc::Picture& picture, uint64_t after) {
        for (auto it = numbers_.upper_bound(after); it != numbers_.end(); ++it) {
            if (Same(Image(*it), picture)) return *it;
        }
        return 0;
    }

    // The last capture after `after` that shows `picture`, or 0: the floor repeats every 256
    // frames, so its last frame is the last of its kind.
    uint64_t LastShowing(const pc::Picture& picture, uint64_t after) {
        for (auto it = numbers_.rbegin(); it != numbers_.rend() && *it > after; ++it) {
            if (Same(Image(*it), picture)) return *it;
        }
        return 0;
    }

    static bool Same(const PngImage& image, const pc::Picture& picture) {
        return image.ok && image.width == picture.width && image.height == picture.height &&
               image.rgb == picture.rgb;
    }

private:
    const PngImage& Image(uint64_t r) {
        auto it = images_.find(r);
        if (it != images_.end()) return it->second;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(r));
        return images_[r] = ReadPng((dir_ / name).string());
    }

    fs::path dir_;
    std::set<uint64_t> numbers_;
    std::map<uint64_t, PngImage> images_;
};

// Where two pictures first differ, for failure messages.
std::string Difference(const PngImage& image, const pc::Picture& picture) {
    if (!image.ok) return "no picture";
    if (image.width != picture.width || image.height != picture.height) return "different size";
    size_t n = 0, first = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        if (std::memcmp(&image.rgb[i], &picture.rgb[i], 3) != 0 && n++ == 0) first = i / 3;
    }
    if (n == 0) return "same";
    std::ostringstream s;
    s << n << " pixels differ, the first at (" << first % picture.width << ", "
      << first / picture.width << ")";
    return s.str();
}

// ---- expected pictures, drawn in-process ----------------------------------------------------

// The demo's data loaded into the same slots, and pictures of the virtual screen as the
// stand-in's display shows them through the stored palette.
struct Stage {
    static std::string banner;  // what InitLibrary printed

    static void Open() {
        static bool opened = false;
        if (opened) return;
        opened = true;
        pc::PowerOnReset();
        // The banner goes to standard output: catch it in a file.
        zentar_test::TempDir temp("introdemo-banner");
        const fs::path dir = temp.path();
        std::fflush(stdout);
        int saved = dup(1);
        int file = ::open((dir / "banner").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 1);
        uint8_t started = InitLibrary(320, 200);
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(file);
        banner = ReadFile(dir / "banner");
        ASSERT_EQ(started, 0);
        SetVGAMode();
        ASSERT_EQ(LoadPCXPalette((BinDir + "/backt.pcx").c_str(), 0), 0);
        ASSERT_EQ(LoadSPR((BinDir + "/test.spr").c_str(), 1), 0);
        ASSERT_EQ(LoadPCX((BinDir + "/tm.pcx").c_str(), 2), 0);
        ASSERT_EQ(LoadPCX((BinDir + "/sc.pcx").c_str(), 3), 0);
        ASSERT_EQ(LoadPCX((BinDir + "/plane.pcx").c_str(), 4), 0);
        ASSERT_EQ(LoadFont((BinDir + "/text.pcx").c_str(), 0, 8, 8), 0);
    }

    static pc::Picture Shown() {
        ApplyPalette();
        ShowScreen(0, 0);
        return pc::CurrentPicture();
    }

    static void Background() { DrawSpriteOpaque(0, 0, 0); }

    static void Squares(int32_t i) {
        static const int32_t corners[4][2] = {{-32, -32}, {32, -32}, {32, 32}, {-32, 32}};
        static const TexturePoint tex[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
        const int32_t angles[3] = {359 - i, i, 359 - i};
        const int32_t centres[3] = {80, 160, 240};
        Background();
        for (int q = 0; q < 3; q++) {
            PolyPoint p[4];
            for (int k = 0; k < 4; k++) {
                RotatePoint(angles[q], corners[k][0], corners[k][1], &p[k].X, &p[k].Y);
                p[k].X += centres[q];
                p[k].Y += 100;
            }
            TextureQuad(p, tex, LibraryState.SpriteData[2]);
        }
    }

    static void Planes(int32_t j) {
        char title[] = "THE ZENTAR LIBRARY";
        DrawFloor(j, j, 110, LibraryState.SpriteData[4]);
        DrawCeiling(128 + j, j, 110, LibraryState.SpriteData[4]);
        DrawTextCentred(0, title, 255, 150);
    }
};

std::string Stage::banner;

uint32_t PixelOf(const pc::Picture& picture, int x, int y) {
    const uint8_t* p = picture.rgb.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Retraces after a fade's first retrace wait at which the DAC it writes differs from the
// one before, from the stored palette: pass after pass, 64 entries right after each of four
// retraces, each slice seen from the retrace after the one it followed.
struct Fade {
    std::set<uint64_t> changes;  // 1-based offsets
    int passes = 0;
};

Fade ModelFade(int32_t step, bool in) {
    const uint8_t(&palette)[256][3] = LibraryState.StoredPalette;
    uint8_t dac[256][3];
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) dac[i][c] = in ? 0 : palette[i][c] >> 2;
    Fade fade;
    uint64_t offset = 0;
    auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b, bool* changed) {
        const uint8_t v[3] = {r, g, b};
        if (std::memcmp(dac[i], v, 3) != 0) *changed = true;
        std::memcpy(dac[i], v, 3);
    };
    for (int32_t level = in ? 1 : 255; in ? level < 256 : level >= 0;
         level += in ? step + 1 : -(step + 1)) {
        fade.passes++;
        for (int slice = 0; slice < 4; slice++) {
            bool changed = false;
            for (int i = slice * 64; i < slice * 64 + 64; i++) {
                set(i, ((palette[i][0] * level) >> 8) >> 2, ((palette[i][1] * level) >> 8) >> 2,
                    ((palette[i][2] * level) >> 8) >> 2, &changed);
            }
            ++offset;
            if (changed) fade.changes.insert(offset);
        }
    }
    // The last slice shares its retrace with the final write: the stored palette or black.
    bool changed = false;
    for (int i = 0; i < 256; i++) {
        if (in) set(i, palette[i][0] >> 2, palette[i][1] >> 2, palette[i][2] >> 2, &changed);
        else set(i, 0, 0, 0, &changed);
    }
    if (changed) fade.changes.insert(offset);
    return fade;
}

std::set<uint64_t> Shifted(const std::set<uint64_t>& offsets, uint64_t base, uint64_t below) {
    std::set<uint64_t> s;
    for (uint64_t o : offsets) {
        if (o < below) s.insert(base + o);
    }
    return s;
}

// ---- one full run ---------------------------------------------------------------------------

// The retraces at which the effects' key pictures were first seen, found in the captures.
struct Timeline {
    uint64_t first = 0;         // first picture in mode 13h: the fade-in's first retrace wait
    uint64_t background = 0;    // the background in its own colours: the fade-in is over
    uint64_t zoomFirst = 0;     // zoom factor 1/50, over the cleared screen
    uint64_t zoomUnscaled = 0;  // zoom factor 1
    uint64_t zoomLast = 0;      // zoom factor 2.975
    uint64_t stretchLast = 0;   // the stretch to 318 x 200 at (1, 0)
    uint64_t planesFirst = 0;   // floor and ceiling, j = 0
    uint64_t planesLast = 0;    // j = 599, the last frame showing it (the planes repeat)
};

class IntroDemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        captureDir = new zentar_test::TempDir("introdemo-frames");
        run = new RunResult(RunDemo(BinDir, {"ZENTAR_CAPTURE=" + captureDir->path().string()}));
        captures = new Captures(captureDir->path());
        Stage::Open();
        pictures = new std::map<std::string, pc::Picture>;
        auto& p = *pictures;

        ClearScreen(0);
        p["cleared"] = Stage::Shown();
        Stage::Background();
        p["background"] = Stage::Shown();
        ClearScreen(0);
        ZoomSpriteOpaque(3, 160, 100, 1.0f / 50.0f);
        p["zoom 1/50"] = Stage::Shown();

        // Factor 1 is the picture itself about the centre, independent of the zoom routine.
        ClearScreen(0);
        int32_t w = LibraryState.SpriteSize[3].Width, h = LibraryState.SpriteSize[3].Height;
        for (int32_t y = 0; y < h; y++) {
            std::memcpy(LibraryState.VirtualScreen + (100 - (h >> 1) + y) * 320 + 160 - (w >> 1),
                        LibraryState.SpriteData[3] + y * w, w);
        }
        p["zoom 1"] = Stage::Shown();

        ClearScreen(0);
        ZoomSpriteOpaque(3, 160, 100, 119.0f / 40.0f);
        p["zoom 2.975"] = Stage::Shown();
        StretchSpriteOpaque(3, 1, 0, 318, 200);
        p["stretch 318"] = Stage::Shown();
        Stage::Squares(0);
        p["squares 0"] = Stage::Shown();
        Stage::Squares(359);
        p["squares 359"] = Stage::Shown();
        Stage::Planes(0);
        p["planes 0"] = Stage::Shown();
        Stage::Planes(599);
        p["planes 599"] = Stage::Shown();
        ClearScreen(255);
        p["colour 255"] = Stage::Shown();

        fadeIn = new Fade(ModelFade(8, true));
        fadeOut8 = new Fade(ModelFade(8, false));
        fadeOut12 = new Fade(ModelFade(12, false));

        if (captures->Empty()) return;
        Timeline& t = timeline;
        Captures& c = *captures;
        t.first = c.First();
        t.background = c.FirstShowing(p["background"], t.first);
        t.zoomFirst = c.FirstShowing(p["zoom 1/50"], t.background);
        t.zoomUnscaled = c.FirstShowing(p["zoom 1"], t.zoomFirst);
        t.zoomLast = c.FirstShowing(p["zoom 2.975"], t.zoomUnscaled);
        t.stretchLast = c.FirstShowing(p["stretch 318"], t.zoomLast);
        t.planesFirst = c.FirstShowing(p["planes 0"], t.stretchLast);
        t.planesLast = c.LastShowing(p["planes 599"], t.planesFirst);
    }

    static void TearDownTestSuite() {
        delete captureDir;
        FreeAll();
    }

    static const pc::Picture& Expected(const char* name) { return pictures->at(name); }

    void SetUp() override {
        ASSERT_EQ(run->status, 0) << run->err;
        ASSERT_FALSE(captures->Empty()) << "no frame was captured";
    }

    // The checks of the one run; each reports its own failures.
    void EachEffectPresentsItsFrames();
    void FadesWriteTheDacOverFourRetracesAPass();
    void ChosenFramesShowWhatTheScriptDraws();
    void PrintsOnlyTheBanner();

    static zentar_test::TempDir* captureDir;
    static RunResult* run;
    static Captures* captures;
    static std::map<std::string, pc::Picture>* pictures;
    static Fade* fadeIn;
    static Fade* fadeOut8;
    static Fade* fadeOut12;
    static Timeline timeline;
};

zentar_test::TempDir* IntroDemoRun::captureDir;
RunResult* IntroDemoRun::run;
Captures* IntroDemoRun::captures;
std::map<std::string, pc::Picture>* IntroDemoRun::pictures;
Fade* IntroDemoRun::fadeIn;
Fade* IntroDemoRun::fadeOut8;
Fade* IntroDemoRun::fadeOut12;
Timeline IntroDemoRun::timeline;

void IntroDemoRun::EachEffectPresentsItsFrames() {
    const Timeline& t = timeline;
    ASSERT_NE(t.background, 0u) << "the background never showed in its own colours";
    ASSERT_NE(t.zoomFirst, 0u) << "no zoom frame at factor 1/50";
    ASSERT_NE(t.zoomUnscaled, 0u) << "no zoom frame at factor 1";
    ASSERT_NE(t.zoomLast, 0u) << "no zoom frame at factor 2.975";
    ASSERT_NE(t.stretchLast, 0u) << "no stretch to 318 x 200";
    ASSERT_NE(t.planesFirst, 0u) << "no floor and ceiling frame j = 0";
    ASSERT_NE(t.planesLast, 0u) << "no floor and ceiling frame j = 599";

    // The fade-in starts at the first retrace in mode 13h; the slide's frames are seen from
    // the retrace after it ends. Before the zoom: the fade-out and one retrace showing the
    // cleared screen.
    EXPECT_EQ(t.background - t.first, 4u * fadeIn->passes) << "retraces of the fade-in";
    uint64_t fadeOutStart = t.zoomFirst - 1 - 4 * fadeOut8->passes;
    EXPECT_EQ(fadeOutStart - t.background, 520u) << "sliding sprite frames";
    EXPECT_EQ(t.zoomUnscaled - (t.zoomFirst - 1), 50u) << "zoom-up frames";
    EXPECT_EQ(t.zoomLast - t.zoomUnscaled, 80u) << "zoom-on frames";
    EXPECT_EQ(t.stretchLast - t.zoomLast, 120u) << "retraces of the stretch";
    EXPECT_EQ(t.planesFirst - (t.stretchLast + 1), 360u) << "spinning square frames";
    EXPECT_EQ(t.planesLast - t.planesFirst + 1, 600u) << "floor and ceiling frames";

    // The stretch shows a new picture every second retrace and nothing between.
    std::set<uint64_t> every_second;
    for (uint64_t r = t.zoomLast + 2; r <= t.stretchLast; r += 2) every_second.insert(r);
    EXPECT_EQ(captures->Between(t.zoomLast, t.stretchLast + 1), every_second);

    // Squares on the background right after the stretch, and at the end of their turn.
    EXPECT_TRUE(Captures::Same(captures->DisplayAt(t.stretchLast + 1), Expected("squares 0")))
        << Difference(captures->DisplayAt(t.stretchLast + 1), Expected("squares 0"));
    EXPECT_TRUE(Captures::Same(captures->DisplayAt(t.planesFirst - 1), Expected("squares 359")))
        << Difference(captures->DisplayAt(t.planesFirst - 1), Expected("squares 359"));
}

void IntroDemoRun::FadesWriteTheDacOverFourRetracesAPass() {
    const Timeline& t = timeline;
    ASSERT_NE(t.background, 0u);
    ASSERT_NE(t.zoomFirst, 0u);
    ASSERT_NE(t.planesLast, 0u);
    EXPECT_EQ(fadeIn->passes, 29);
    EXPECT_EQ(fadeOut8->passes, 29);
    EXPECT_EQ(fadeOut12->passes, 20);

    // Fade-in: black first, then only the palette changes, slice by slice, until the
    // background shows in its own colours.
    const PngImage& black = captures->DisplayAt(t.first);
    ASSERT_TRUE(black.ok);
    EXPECT_EQ(std::count(black.rgb.begin(), black.rgb.end(), 0), long(black.rgb.size()))
        << "the first picture in mode 13h is black";
    uint64_t end = 4 * fadeIn->passes;
    EXPECT_EQ(captures->Between(t.first, t.first + end + 1),
              Shifted(fadeIn->changes, t.first, end + 1));

    // Fade-out after the slide: only the palette changes until the cleared screen shows.
    uint64_t start = t.zoomFirst - 1 - 4 * fadeOut8->passes;
    EXPECT_EQ(captures->Between(start, t.zoomFirst - 1),
              Shifted(fadeOut8->changes, start, 4 * fadeOut8->passes));
    EXPECT_TRUE(Captures::Same(captures->DisplayAt(t.zoomFirst - 1), Expected("cleared")))
        << "colour 0 of the stored palette everywhere: "
        << Difference(captures->DisplayAt(t.zoomFirst - 1), Expected("cleared"));

    // The last fade-out starts on the last floor frame; the program is in text mode before
    // the retrace that would show its last slice, so no picture follows it.
    uint64_t last = 4 * fadeOut12->passes;
    EXPECT_EQ(captures->Between(t.planesLast, UINT64_MAX),
              Shifted(fadeOut12->changes, t.planesLast, last));
}

void IntroDemoRun::ChosenFramesShowWhatTheScriptDraws() {
    const Timeline& t = timeline;
    ASSERT_NE(t.background, 0u) << "the background never showed in its own colours";
    // The first picture after the fade-in is the background: the fade ends on it.
    EXPECT_EQ(t.background, t.first + 4 * fadeIn->passes);

    // Zoom frame n = 1: the picture unscaled about the centre on colour 0. Frames n = 50 and
    // n = 1 were found by their pictures; stretch frame k = 59 covers columns 1 to 318 over
    // the last zoom frame, columns 0 and 319 keep it.
    ASSERT_NE(t.zoomUnscaled, 0u);
    ASSERT_NE(t.stretchLast, 0u);
    const PngImage& stretch = captures->DisplayAt(t.stretchLast);
    const pc::Picture& zoom = Expected("zoom 2.975");
    const pc::Picture& stretched = Expected("stretch 318");
    for (int x : {0, 1, 318, 319}) {
        const pc::Picture& from = x == 0 || x == 319 ? zoom : stretched;
        int differ = 0;
        for (int y = 0; y < 200; y++) differ += stretch.At(x, y) != PixelOf(from, x, y);
        EXPECT_EQ(differ, 0) << "column " << x;
    }

    // The title's ink is colour 255, from line 150 on, in the first and the last frame of the
    // floor and ceiling. The ink pixels are read from the font sheet itself.
    ASSERT_NE(t.planesLast, 0u);
    const pc::Picture& ink = Expected("colour 255");
    uint32_t inkRgb = PixelOf(ink, 0, 0);
    const char* title = "THE ZENTAR LIBRARY";
    const uint8_t* sheet = LibraryState.FontSheet[0];
    int32_t sheetWidth = LibraryState.Fonts[0].SheetWidth;
    int32_t x0 = (320 - int32_t(std::strlen(title)) * 8) / 2;
    for (uint64_t r : {t.planesFirst, t.planesLast}) {
        const PngImage& frame = captures->DisplayAt(r);
        int inkPixels = 0, wrong = 0;
        for (int32_t i = 0; title[i]; i++) {
            if (title[i] == ' ') continue;
            int32_t g = title[i] - 'A';
            for (int32_t row = 0; row < 8; row++) {
                for (int32_t k = 0; k < 8; k++) {
                    if (sheet[(1 + row) * sheetWidth + 1 + g * 9 + k] == 0) continue;
                    inkPixels++;
                    wrong += frame.At(x0 + i * 8 + k, 150 + row) != inkRgb;
                }
            }
        }
        EXPECT_GT(inkPixels, 100) << "the glyphs have ink";
        EXPECT_EQ(wrong, 0) << "title pixels not in colour 255 at retrace " << r;
    }
}

void IntroDemoRun::PrintsOnlyTheBanner() {
    ASSERT_FALSE(Stage::banner.empty());
    EXPECT_EQ(run->out, Stage::banner);
}

// A full run presents some 1,800 different pictures; it is made once and checked as a whole.
TEST_F(IntroDemoRun, PlaysEveryEffectForItsFramesAndEnds) {
    {
        SCOPED_TRACE("frames of each effect");
        EachEffectPresentsItsFrames();
    }
    {
        SCOPED_TRACE("fades");
        FadesWriteTheDacOverFourRetracesAPass();
    }
    {
        SCOPED_TRACE("chosen frames");
        ChosenFramesShowWhatTheScriptDraws();
    }
    {
        SCOPED_TRACE("console output");
        PrintsOnlyTheBanner();
    }
}

// ---- failures -------------------------------------------------------------------------------

// The library's start-up banner, as InitLibrary prints it in-process.
std::string Banner() {
    Stage::Open();
    return Stage::banner;
}

TEST(IntroDemoFailures, EachMissingFileStopsWithItsMessageAndStatus1) {
    const std::string banner = Banner();
    ASSERT_FALSE(banner.empty());
    const struct {
        const char* missing;
        const char* message;
    } cases[] = {
        {"backt.pcx", "Error loading Pcx"}, {"test.spr", "Error loading SPR"},
        {"tm.pcx", "Error loading Pcx"},    {"sc.pcx", "Error loading Pcx"},
        {"plane.pcx", "Error loading Pcx"}, {"text.pcx", "Error loading Text file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        zentar_test::TempDir temp("introdemo-data");
        const fs::path dir = temp.path();
        CopyDataWithout(dir, c.missing);
        fs::path frames = dir / "frames";
        RunResult r = RunDemo(dir, {"ZENTAR_CAPTURE=" + frames.string()});
        EXPECT_EQ(r.status, 1) << r.err;
        // The banner, the message as it stands, then a line that names the missing file.
        EXPECT_EQ(r.out, banner + c.message + "\n" + c.missing +
                             " cannot be opened: it must be in the current directory.\n");
        // It stops before the first effect: no retrace passes in mode 13h.
        EXPECT_TRUE(!fs::exists(frames) || fs::is_empty(frames)) << "a picture was presented";
    }
}

// The textures are read as 64 x 64 and 128 x 128 texels: a picture too narrow, too wide or too
// short stops the program as a failed load would, instead of being read outside its block.
TEST(IntroDemoFailures, TexturesOfTheWrongSizeStopWithErrorLoadingPcx) {
    const std::string banner = Banner();
    ASSERT_FALSE(banner.empty());
    const struct {
        const char* file;
        int width;
        int height;
    } cases[] = {{"tm.pcx", 60, 60},
                 {"tm.pcx", 65, 64},
                 {"tm.pcx", 64, 63},
                 {"plane.pcx", 128, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        zentar_test::TempDir temp("introdemo-data");
        const fs::path dir = temp.path();
        CopyDataWithout(dir, c.file);
        const pictures::Bytes pixels(static_cast<size_t>(c.width) * c.height, 7);
        const pictures::Bytes pcx = pictures::EncodePcx(c.width, c.height, pixels);
        std::ofstream(dir / c.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(pcx.data()),
                   static_cast<std::streamsize>(pcx.size()));
        RunResult r = RunDemo(dir, {});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, banner + "Error loading Pcx\n" + c.file +
                             " is damaged or not the picture this program uses.\n");
    }
}

TEST(IntroDemoFailures, NoMemoryForTheScreenEndsWithStatus0AndOnlyTheBanner) {
    const std::string banner = Banner();
    ASSERT_FALSE(banner.empty());
    zentar_test::TempDir temp("introdemo-nomem");
    const fs::path dir = temp.path();
    CopyDataWithout(dir, "");
    fs::path frames = dir / "frames";
    RunResult r =
        RunDemo(dir, {"LD_PRELOAD=" INTRO_NO_SCREEN_MEMORY, "ZENTAR_CAPTURE=" + frames.string()});
    if (r.err.find("does not come first") != std::string::npos) {
        GTEST_SKIP() << "a sanitizer runtime refuses the preloaded allocator: " << r.err;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, banner);
    EXPECT_TRUE(!fs::exists(frames) || fs::is_empty(frames)) << "it left text mode";
}

}  // namespace
