// Start-up, screen allocation, release and the fatal-error exit.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "support/machine.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"
#include "zentar.h"

namespace {

// Taken during static initialisation, before any test touches the record.
const LibraryStateRecord& AtLoad = zentar_test::LibraryStateAtLoad();

class State : public zentar_test::MachineTest {};

// Bytes handed out by malloc, large mapped blocks included.
size_t HeapInUse() { return zentar_test::HeapBytesInUse(); }

// Caps the address space so that a multi-gigabyte malloc fails even on a host with memory to
// spare; the old limit comes back when the guard goes.
class AddressSpaceCap {
public:
    AddressSpaceCap() {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit cap = saved_;
        cap.rlim_cur = rlim_t(2) << 30;
        active_ = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &saved_); }
    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};

// 65535 x 65535 bytes: a 32-bit product just under 4 GiB.
constexpr int32_t kHuge = 65535;

TEST(LoadValues, AllZeroExceptDisplayMemoryAndGranularity) {
    EXPECT_EQ(AtLoad.DisplayMemory, LinearPointer(0xA0000));
    EXPECT_EQ(AtLoad.WindowGranularity, 64);
    EXPECT_EQ(AtLoad.VirtualScreen, nullptr);
    EXPECT_EQ(AtLoad.ScreenWidth, 0);
    EXPECT_EQ(AtLoad.DisplayKind, DisplayNone);
    EXPECT_EQ(AtLoad.CurrentBank, 0);
    EXPECT_EQ(AtLoad.ClipRect.X2, 0);
    EXPECT_EQ(AtLoad.KeyboardInstalled, 0);
    for (int32_t i = 0; i < 256; i++)
        EXPECT_EQ(AtLoad.StoredPalette[i][0] | AtLoad.StoredPalette[i][1] |
                      AtLoad.StoredPalette[i][2],
                  0);
    for (int32_t s = 0; s < SpriteSlotCount; s++) {
        EXPECT_EQ(AtLoad.SpriteLoaded[s], 0);
        EXPECT_EQ(AtLoad.SpriteData[s], nullptr);
    }
    EXPECT_EQ(AtLoad.CosTable[0], 0.0f);  // filled by InitLibrary, not at load
}

TEST_F(State, InitLibraryPrintsBannerWaitsSixtyRetracesAndSetsUpTheScreen) {
    LibraryState.ClipRect.CutLeft = 5;
    LibraryState.ClipRect.CutBottom = 6;
    const uint64_t retraces = pc::RetraceCount();
    const uint16_t mode = pc::VideoMode();
    int other_io = 0;  // anything but a status read: mode sets, DAC writes, vectors
    pc::SetTap([&](const pc::TapEvent& e) {
        if (!(e.kind == pc::TapEvent::Kind::port_in && e.port == 0x3DA)) other_io++;
    });
    testing::internal::CaptureStdout();
    ASSERT_EQ(InitLibrary(320, 200), 0);
    const std::string banner = testing::internal::GetCapturedStdout();
    pc::SetTap({});
    EXPECT_EQ(other_io, 0);
    EXPECT_EQ(pc::VideoMode(), mode);

    EXPECT_EQ(pc::RetraceCount() - retraces, 60u);
    ASSERT_GE(banner.size(), 4u);
    EXPECT_EQ(banner.front(), '\n');
    EXPECT_EQ(banner.back(), '\n');
    std::stringstream lines(banner.substr(1));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_FALSE(line.empty());
        count++;
    }
    EXPECT_EQ(count, 2);
    EXPECT_NE(banner.find("Zentar"), std::string::npos);

    ASSERT_NE(LibraryState.VirtualScreen, nullptr);
    ASSERT_NE(LibraryState.ScreenBlock, nullptr);
    EXPECT_EQ(uintptr_t(LibraryState.VirtualScreen) % 4096, 0u);
    EXPECT_GE(malloc_usable_size(LibraryState.ScreenBlock),
              size_t(LibraryState.VirtualScreen - LibraryState.ScreenBlock) + 64000);
    LibraryState.VirtualScreen[63999] = 1;  // the whole screen is ours to write
    EXPECT_EQ(LibraryState.ScreenWidth, 320);
    EXPECT_EQ(LibraryState.ScreenHeight, 200);
    const ClipRectangle& c = LibraryState.ClipRect;
    EXPECT_EQ(c.X1, 0);
    EXPECT_EQ(c.Y1, 0);
    EXPECT_EQ(c.X2, 319);
    EXPECT_EQ(c.Y2, 199);
    EXPECT_EQ(c.CutLeft, 5);  // cut amounts are not the start-up's business
    EXPECT_EQ(c.CutBottom, 6);
    const TexturePoint corners[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(LibraryState.DefaultTextureCorners[i].U, corners[i].U);
        EXPECT_EQ(LibraryState.DefaultTextureCorners[i].V, corners[i].V);
    }
}

TEST_F(State, InitLibraryEmptiesEverySlotFlagButLeavesTheirData) {
    uint8_t marker = 0;
    for (int32_t s = 0; s < SpriteSlotCount; s++) {
        LibraryState.SpriteLoaded[s] = s % 3 + 1;
        LibraryState.SpriteData[s] = &marker;
        LibraryState.SpriteSize[s] = {7, 8};
    }
    for (int32_t f = 0; f < FontSlotCount; f++) LibraryState.Fonts[f].Loaded = 1 + f;
    testing::internal::CaptureStdout();
    ASSERT_EQ(InitLibrary(16, 16), 0);
    testing::internal::GetCapturedStdout();
    for (int32_t s = 0; s < SpriteSlotCount; s++) {
        EXPECT_EQ(LibraryState.SpriteLoaded[s], 0);
        EXPECT_EQ(LibraryState.SpriteData[s], &marker);
        EXPECT_EQ(LibraryState.SpriteSize[s].Width, 7);
        LibraryState.SpriteData[s] = nullptr;
    }
    for (int32_t f = 0; f < FontSlotCount; f++) EXPECT_EQ(LibraryState.Fonts[f].Loaded, 0);
}

// The step is the double 0.01745329252222222 (3F91DF46A25CA310h), a hair above a true degree
// (pi/180 = 0.017453292519943295). Where the true value is 0 the table holds what the long step
// leaves over, and that is what pins the step: one ulp more or less of it moves 90 x step by
// about 3e-16 and CosTable[90] by some 20 float ulps.
TEST_F(State, RotationTablesFollowTheLibrarysDegree) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(InitLibrary(8, 8), 0);
    testing::internal::GetCapturedStdout();
    const float* sine = LibraryState.SinTable;
    const float* cosine = LibraryState.CosTable;
    EXPECT_EQ(cosine[0], 1.0f);
    EXPECT_EQ(sine[0], 0.0f);
    EXPECT_EQ(sine[90], 1.0f);
    EXPECT_EQ(cosine[180], -1.0f);
    EXPECT_EQ(sine[270], -1.0f);
    // Worked out by hand from the bit pattern, in exact decimal arithmetic (60 digits):
    //   step = 0x1.1df46a25ca310p-6; 90 x step rounds to the double 0x1.921fb5452454ep+0,
    //   e = that - pi/2 = 2.0510298442612e-10, and cos(pi/2 + e) = -(e - e^3/6), whose double
    //   -0x1.c306b72cece67p-33 rounds to the float -0x1.c306b8p-33 (-2.0510299e-10).
    //   270 x step = 0x1.2d97c7f3db3fbp+2, e = 6.1530939737e-10: cos = +e -> 0x1.52451ap-31.
    //   180 x step = 0x1.921fb5452454ep+1, e = 4.1020596885e-10: sin = -e -> -0x1.c306b8p-32.
    EXPECT_EQ(cosine[90], -0x1.c306b8p-33f);
    EXPECT_EQ(cosine[270], 0x1.52451ap-31f);
    EXPECT_EQ(sine[180], -0x1.c306b8p-32f);
    for (int j = 0; j < 360; j++) {
        const double radians = j * M_PI / 180;
        EXPECT_NEAR(sine[j], std::sin(radians), 2e-7) << j;
        EXPECT_NEAR(cosine[j], std::cos(radians), 2e-7) << j;
    }
}

TEST_F(State, InitLibraryWithoutMemoryReturnsOneAndChangesNothing) {
    SetClip(1, 2, 3, 4);
    const uint64_t retraces = pc::RetraceCount();
    if (ZENTAR_UNDER_ASAN) GTEST_SKIP() << zentar_test::kNoAllocationFaultsUnderAsan;
    testing::internal::CaptureStdout();
    uint8_t result;
    {
        AddressSpaceCap cap;
        ASSERT_TRUE(cap.active());
        result = InitLibrary(kHuge, kHuge);
    }
    const std::string banner = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(banner.empty());
    EXPECT_EQ(pc::RetraceCount() - retraces, 60u);
    EXPECT_EQ(LibraryState.VirtualScreen, nullptr);
    EXPECT_EQ(LibraryState.ScreenWidth, 0);
    EXPECT_EQ(LibraryState.ClipRect.X1, 1);
    EXPECT_EQ(LibraryState.ClipRect.Y2, 4);
}

TEST_F(State, SecondInitLibraryReplacesTheScreenWithoutLeaking) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(InitLibrary(320, 200), 0);
    const size_t heap = HeapInUse();
    ASSERT_EQ(InitLibrary(320, 200), 0);
    EXPECT_LT(HeapInUse(), heap + 1000) << "the first screen was not released";

    // Without memory for a new one, the old screen stays in use.
    uint8_t* const old = LibraryState.VirtualScreen;
    if (ZENTAR_UNDER_ASAN) {
        testing::internal::GetCapturedStdout();
        GTEST_SKIP() << zentar_test::kNoAllocationFaultsUnderAsan;
    }
    uint8_t result;
    {
        AddressSpaceCap cap;
        ASSERT_TRUE(cap.active());
        result = InitLibrary(kHuge, kHuge);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(LibraryState.VirtualScreen, old);
    EXPECT_EQ(LibraryState.ScreenWidth, 320);
    EXPECT_EQ(LibraryState.ClipRect.X2, 319);
}

TEST_F(State, ResizeScreenReplacesTheScreenAndItsClip) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(InitLibrary(320, 200), 0);
    testing::internal::GetCapturedStdout();
    const size_t heap = HeapInUse();
    ASSERT_EQ(ResizeScreen(640, 480), 0);
    // Kept, the old screen would add its 64000 bytes to the new one's 307200.
    EXPECT_LT(HeapInUse() - heap, size_t(640 * 480 - 64000 / 2))
        << "the old screen was not released";
    EXPECT_EQ(LibraryState.ScreenWidth, 640);
    EXPECT_EQ(LibraryState.ScreenHeight, 480);
    EXPECT_EQ(LibraryState.ClipRect.X2, 639);
    EXPECT_EQ(LibraryState.ClipRect.Y2, 479);
    LibraryState.VirtualScreen[640 * 480 - 1] = 3;

    if (ZENTAR_UNDER_ASAN) GTEST_SKIP() << zentar_test::kNoAllocationFaultsUnderAsan;
    uint8_t result, beyond_32_bits;
    {
        AddressSpaceCap cap;
        ASSERT_TRUE(cap.active());
        result = ResizeScreen(kHuge, kHuge);
        // 4 GiB + 64 KiB: a product taken in 32 bits would ask for 64 KiB and succeed.
        beyond_32_bits = ResizeScreen(65536, 65537);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(beyond_32_bits, 1) << "the screen's size wrapped around 2^32";
    EXPECT_EQ(LibraryState.VirtualScreen, nullptr);
    EXPECT_EQ(LibraryState.ScreenWidth, 640);
    EXPECT_EQ(LibraryState.ClipRect.X2, 639);
    EXPECT_EQ(ResizeScreen(32, 16), 0);  // a later resize makes the library ready again
    EXPECT_EQ(LibraryState.ClipRect.Y2, 15);
}

// Destination minus source modulo 4096 of every whole-frame copy ShowScreen could make from the
// screen to display memory at `display` (views from line 0 to the last that fills `lines`):
// none may be 1 to 31, the 4 KB aliasing that makes big copies many times slower.
static void ExpectNoFrameCopyAliases(const uint8_t* display, int32_t lines) {
    const int32_t width = LibraryState.ScreenWidth;
    for (int32_t y = 0; y <= LibraryState.ScreenHeight - lines; y++) {
        const uintptr_t source = uintptr_t(LibraryState.VirtualScreen) + uintptr_t(y) * width;
        const uintptr_t offset = (uintptr_t(display) - source) % 4096;
        ASSERT_FALSE(offset >= 1 && offset <= 31) << "view at line " << y << ": " << offset;
    }
}

// Whatever the heap did before, the screen starts on a page as display memory does, so no frame
// copy between them meets 4 KB aliasing. Each step of the heap history keeps a block of the
// screen's size and one of another size before the screen is made again, so that malloc's own
// block would land at new places, among them the 33 to 63 bytes past a 64-byte boundary that
// put some view of a 320- or 640-byte-wide screen 1 to 31 bytes before display memory modulo
// 4096 (with plain malloc this test fails at once).
TEST_F(State, ScreenIsPlacedClearOfFourKAliasingWhateverTheHeapHistory) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(InitLibrary(320, 200), 0);
    testing::internal::GetCapturedStdout();
    uint8_t* const window = LinearPointer(0xA0000);
    ASSERT_EQ(uintptr_t(window) % 4096, 0u);
    std::vector<void*> litter;
    for (size_t k = 0; k < 48; k++) {
        SCOPED_TRACE(k);
        litter.push_back(malloc(size_t(LibraryState.ScreenWidth) * LibraryState.ScreenHeight));
        litter.push_back(malloc(16 * k + 1));
        const bool wide = k % 8 == 7;
        ASSERT_EQ(ResizeScreen(wide ? 640 : 320, wide ? 580 : 300), 0);
        EXPECT_EQ(uintptr_t(LibraryState.VirtualScreen) % 4096, 0u);
        EXPECT_GE(malloc_usable_size(LibraryState.ScreenBlock),
                  size_t(LibraryState.VirtualScreen - LibraryState.ScreenBlock) +
                      size_t(LibraryState.ScreenWidth) * LibraryState.ScreenHeight);
        ExpectNoFrameCopyAliases(window, wide ? 480 : 200);
    }
    // A linear frame buffer starts on a page too.
    ASSERT_EQ(SetSVGAMode(), 0);
    EXPECT_EQ(LibraryState.LinearFrameBuffer, 1);
    EXPECT_EQ(uintptr_t(LibraryState.DisplayMemory) % 4096, 0u);
    ASSERT_EQ(ResizeScreen(640, 600), 0);
    ExpectNoFrameCopyAliases(LibraryState.DisplayMemory, 480);
    for (void* p : litter) free(p);

    // A screen the program put in VirtualScreen itself is the one freed, as before.
    free(LibraryState.ScreenBlock);
    LibraryState.ScreenBlock = nullptr;
    LibraryState.VirtualScreen = (uint8_t*)malloc(100);
    FreeAll();
    EXPECT_EQ(LibraryState.VirtualScreen, nullptr);
    EXPECT_EQ(LibraryState.ScreenBlock, nullptr);
}

TEST_F(State, FreeAllReleasesWhatTheFlagsSayAndForgetsIt) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(InitLibrary(64, 64), 0);
    testing::internal::GetCapturedStdout();
    const size_t before = HeapInUse();
    const size_t screen = malloc_usable_size(LibraryState.ScreenBlock);  // with its margin
    for (int32_t s : {0, 150, 299}) {
        LibraryState.SpriteData[s] = (uint8_t*)malloc(20000);
        LibraryState.SpriteLoaded[s] = 1;
    }
    uint8_t* kept = (uint8_t*)malloc(20000);  // a flag of 2 is not "loaded"
    LibraryState.SpriteData[7] = kept;
    LibraryState.SpriteLoaded[7] = 2;
    for (int32_t f : {1, 4}) {
        LibraryState.FontSheet[f] = (uint8_t*)malloc(20000);
        LibraryState.Fonts[f].Loaded = f == 1 ? 1 : 9;  // any non-zero flag counts for fonts
    }
    ASSERT_GE(HeapInUse(), before + 5 * 20000);

    FreeAll();
    EXPECT_LT(HeapInUse(), before + 20000 + 1000 - screen);
    EXPECT_GE(HeapInUse(), before + 20000 - screen - 1000);
    for (int32_t s : {0, 150, 299}) {
        EXPECT_EQ(LibraryState.SpriteLoaded[s], 0);
        EXPECT_EQ(LibraryState.SpriteData[s], nullptr);
    }
    EXPECT_EQ(LibraryState.SpriteLoaded[7], 2);
    EXPECT_EQ(LibraryState.SpriteData[7], kept);
    EXPECT_EQ(LibraryState.Fonts[1].Loaded, 0);
    EXPECT_EQ(LibraryState.Fonts[4].Loaded, 0);
    EXPECT_EQ(LibraryState.FontSheet[4], nullptr);
    EXPECT_EQ(LibraryState.VirtualScreen, nullptr);

    FreeAll();  // a double free here would abort the test program
    free(kept);
    LibraryState.SpriteData[7] = nullptr;
    LibraryState.SpriteLoaded[7] = 0;
}

// ---- fatal error ------------------------------------------------------------------------

// What the dying program did, summed up on stderr at exit for the death test to match.
struct FatalTrace {
    int vector_sets = 0;  // INT 21h AX=2509h
    bool vector_set_before_mode = false;
    bool text_mode_set = false;  // INT 10h AX=0003h
};
FatalTrace g_trace;
FarPointer g_original;
std::string g_stdout_path;

void ReportAtExit() {
    std::fflush(stdout);
    const FarPointer v9 = pc::ProtectedModeVector(9);
    const bool restored = v9.Selector == g_original.Selector && v9.Offset == g_original.Offset;
    std::fprintf(stderr, "sets=%d order=%d textmode=%d videomode=%X installed=%d restored=%d\n",
                 g_trace.vector_sets, g_trace.vector_set_before_mode, g_trace.text_mode_set,
                 pc::VideoMode(), LibraryState.KeyboardInstalled, restored);
}

void KeyboardStandIn() {}

void DieWith(bool installed, const char* message) {
    pc::PowerOnReset();
    std::freopen(g_stdout_path.c_str(), "w", stdout);
    SetVGAMode();
    // Some other handler owns interrupt 9 now; the saved vector is the machine's own.
    const FarPointer original = pc::ProtectedModeVector(9);
    g_original = original;
    MachineRegisters regs;
    regs.EAX = 0x2509;
    const FarPointer stand_in = HandlerAddress(KeyboardStandIn);
    regs.DS = stand_in.Selector;
    regs.EDX = stand_in.Offset;
    CallInterrupt(0x21, &regs);
    LibraryState.OldKeyboardVector = original;
    LibraryState.KeyboardInstalled = installed ? 1 : 0;
    pc::SetTap([original](const pc::TapEvent& e) {
        if (e.kind != pc::TapEvent::Kind::interrupt) return;
        if (e.number == 0x21 && (e.before.EAX & 0xFFFF) == 0x2509 &&
            e.before.DS == original.Selector && e.before.EDX == original.Offset) {
            g_trace.vector_sets++;
            g_trace.vector_set_before_mode = !g_trace.text_mode_set;
        }
        if (e.number == 0x10 && (e.before.EAX & 0xFFFF) == 0x0003) g_trace.text_mode_set = true;
    });
    std::atexit(ReportAtExit);
    FatalError(message);
}

class Fatal : public State {
protected:
    void SetUp() override {
        State::SetUp();
        ASSERT_FALSE(temp_.path().empty());
        g_stdout_path = (temp_ / "stdout").string();
        std::ofstream(g_stdout_path, std::ios::binary).flush();
    }
    std::string Printed() const {
        std::ifstream in(g_stdout_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    zentar_test::TempDir temp_{"zentar_fatal"};
};

TEST_F(Fatal, RestoresTheKeyboardVectorSwitchesToTextAndExitsOne) {
    const char* message = "Cannot load 100% of \"x.pcx\" %s %n";
    // The vector is the original one again and the flag is clear; the restore came first.
    EXPECT_EXIT(DieWith(true, message), testing::ExitedWithCode(1),
                "sets=1 order=1 textmode=1 videomode=3 installed=0 restored=1");
    EXPECT_EQ(Printed(), message);  // unchanged: not a format, no line break added
}

TEST_F(Fatal, LeavesInterruptNineAloneWithoutTheHandler) {
    // The stand-in handler stays in vector 9: nothing was set back.
    EXPECT_EXIT(DieWith(false, "bye"), testing::ExitedWithCode(1),
                "sets=0 order=0 textmode=1 videomode=3 installed=0 restored=0");
    EXPECT_EQ(Printed(), "bye");
}

}  // namespace
