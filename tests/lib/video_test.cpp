// Mode setting, the VESA mode query, bank switching and presenting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/pc.h"
#include "pc/testing/hooks.h"
#include "support/machine.h"
#include "zentar.h"

namespace {

// Assigning this record to LibraryState, along with PowerOnReset, starts a case afresh inside a
// loop. The assignment overwrites pointers without freeing them, so a case that made a screen
// frees it first.
const LibraryStateRecord& AtLoad = zentar_test::LibraryStateAtLoad();

// Every window move (INT 10h AX=4F05h) with the position it asked for.
struct BankTrace {
    // These are the window positions in granularity units, not bank numbers: bank 3 appears as 3
    // at 64 KB and as 48 at 4 KB.
    std::vector<uint32_t> positions;
    // Starts a new recording and forgets the old one. The tap keeps this object's address, so the
    // tests take it off with SetTap({}) before the trace goes out of scope.
    void Attach() {
        positions.clear();
        pc::SetTap([this](const pc::TapEvent& e) {
            // Only the low half of EAX carries the function number, so the upper half is masked
            // off before comparing.
            if (e.kind == pc::TapEvent::Kind::interrupt && e.number == 0x10 &&
                (e.before.EAX & 0xFFFF) == 0x4F05) {
                EXPECT_EQ(e.before.EBX & 0xFFFF, 0u) << "window A, set position";
                positions.push_back(e.before.EDX & 0xFFFF);
            }
        });
    }
};

// The screens made here with malloc are the library's to free (FreeAll, at the end). The
// card is a VBE 1.2 one, without a linear frame buffer: these tests follow the banked path
// (LinearVideo below takes the other).
class Video : public zentar_test::MachineTest {
protected:
    // The buffer is taken off the card before the base set-up runs, just as
    // BankedAndLinearPathsShowTheSameFrame settles it before its PowerOnReset.
    void SetUp() override {
        pc::SetLinearFrameBufferFitted(false);
        MachineTest::SetUp();
    }
    // The buffer goes back on the card because LinearVideo, whose SetUp passes this class's by,
    // counts on finding it fitted.
    void TearDown() override {
        MachineTest::TearDown();
        pc::SetLinearFrameBufferFitted(true);
    }
    // A virtual screen of our own, each pixel a function of its place.
    static void MakeScreen(int32_t width, int32_t height) {
        // The old VirtualScreen pointer is overwritten, not freed, so a test that makes a second
        // screen frees the first one itself.
        LibraryState.VirtualScreen = (uint8_t*)malloc((size_t)width * height);
        LibraryState.ScreenWidth = width;
        LibraryState.ScreenHeight = height;
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++)
                LibraryState.VirtualScreen[y * width + x] = Shade(x, y);
    }
    // The x >> 8 term tells columns 256 apart from each other, since 256 x 7 is 0 in a byte:
    // Shade(0, 0) is 1 and Shade(256, 0) is 2. The + 1 keeps the first pixel different from
    // untouched memory, which reads 0.
    static uint8_t Shade(int32_t x, int32_t y) { return (uint8_t)(x * 7 + y * 13 + (x >> 8) + 1); }
};

// ---- modes ------------------------------------------------------------------------------

TEST_F(Video, VgaAndTextModes) {
    SetVGAMode();
    EXPECT_EQ(pc::VideoMode(), 0x13);
    EXPECT_EQ(LibraryState.DisplayKind, DisplayVGA);
    SetTextMode();
    EXPECT_EQ(pc::VideoMode(), 0x03);
    EXPECT_EQ(LibraryState.DisplayKind, DisplayVGA);  // still names the last graphics mode
}

struct VesaCase {
    uint32_t mode;
    uint16_t granularity_kb;
    uint8_t kind;
};

TEST_F(Video, SetVesaModeQueriesGranularitySetsTheModeAndBankZero) {
    const VesaCase cases[] = {
        {0x101, 64, DisplayVESA480},
        {0x100, 64, DisplayVESA400},
        {0x101, 4, DisplayVESA480},
    };
    for (const VesaCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.mode << " granularity " << std::dec << c.granularity_kb);
        pc::PowerOnReset();
        pc::SetWindowGranularityKB(c.granularity_kb);
        LibraryState = AtLoad;
        // Stale values that the mode set has to clear; 512 is the line start that belongs to bank
        // 3.
        LibraryState.CurrentBank = 3;
        LibraryState.BankLineStart = 512;

        // What the query handed to the real-mode call (the first one: the probe for a linear
        // frame buffer follows).
        uint32_t allocated_paragraphs = 0, call_bl = 99, call_cx = 99, call_edi = 0;
        uint16_t call_es = 0, block_selector = 0, block_segment = 0;
        std::vector<uint8_t> structure;
        uint16_t freed_selector = 0;
        pc::SetTap([&](const pc::TapEvent& e) {
            if (e.kind != pc::TapEvent::Kind::interrupt || e.number != 0x31) return;
            const uint32_t ax = e.before.EAX & 0xFFFF;
            if (ax == 0x0100 && allocated_paragraphs == 0) {
                allocated_paragraphs = e.before.EBX & 0xFFFF;
                // The segment and the selector are results of the allocation, so they come from
                // the registers after the call. They name the same block, one for real mode and
                // one for protected mode.
                block_segment = (uint16_t)e.after.EAX;
                block_selector = (uint16_t)e.after.EDX;
            } else if (ax == 0x0300 && structure.empty()) {
                // The first two captures hold 99 until this point, so a query that never made the
                // call cannot pass the check for CX = 0.
                call_bl = e.before.EBX & 0xFFFF;
                call_cx = e.before.ECX & 0xFFFF;
                call_es = e.before.ES;
                call_edi = e.before.EDI;
                // A segment times 16 is a linear address. The register structure lies 256 bytes
                // into the block, and its 50 bytes are copied at once because the query gives the
                // block back before the checks below run.
                const uint8_t* s = LinearPointer(block_segment * 16u + 256);
                structure.assign(s, s + 50);
            } else if (ax == 0x0101 && freed_selector == 0) {
                freed_selector = (uint16_t)e.before.EDX;
            }
        });
        // Mode 101h goes through SetSVGAMode, which must therefore behave as SetVESAMode(0x101)
        // would; mode 100h is passed by number.
        const uint8_t result = c.mode == 0x101 ? SetSVGAMode() : SetVESAMode(c.mode);
        pc::SetTap({});
        ASSERT_EQ(result, 0);
        EXPECT_EQ(pc::VideoMode(), c.mode);
        EXPECT_EQ(LibraryState.DisplayKind, c.kind);
        EXPECT_EQ(LibraryState.WindowGranularity, c.granularity_kb);
        EXPECT_EQ(LibraryState.CurrentBank, 0);
        EXPECT_EQ(LibraryState.BankLineStart, 0);
        EXPECT_EQ(pc::WindowPosition(), 0u);

        // 20h paragraphs of 16 bytes are 512 bytes: 256 at the start for the mode information,
        // where ES:DI in the structure points, and the register structure from offset 256.
        EXPECT_EQ(allocated_paragraphs, 0x20u);
        EXPECT_EQ(call_bl, 0x0010u);  // INT 10h, BH = 0
        EXPECT_EQ(call_cx, 0u);
        EXPECT_EQ(call_es, block_selector);
        EXPECT_EQ(call_edi, 256u);
        ASSERT_EQ(structure.size(), 50u);
        // Words are stored low byte first: the bytes 01 01 at offset 18h read as 0x101.
        auto word = [&](int offset) {
            return uint32_t(structure[offset] | structure[offset + 1] << 8);
        };
        EXPECT_EQ(word(0x18), c.mode);           // ECX
        EXPECT_EQ(word(0x22), block_segment);    // ES: the block's real-mode segment
        EXPECT_EQ(word(0x00), 0u);               // EDI
        EXPECT_EQ(word(0x2E) | word(0x30), 0u);  // SS:SP from the host
        EXPECT_EQ(freed_selector, block_selector);
        EXPECT_EQ(pc::DosBlocksInUse(), 0);
    }
}

TEST_F(Video, SetVesaModeRefusesOtherModesWithoutTouchingAnything) {
    SetVGAMode();
    int interrupts = 0;
    pc::SetTap(
        [&](const pc::TapEvent& e) { interrupts += e.kind == pc::TapEvent::Kind::interrupt; });
    // 0x4101 is mode 101h with the VBE linear frame buffer bit set; callers may not pass that bit.
    // The count of 0 shows that the refusal comes before any query.
    for (uint32_t mode : {0x102u, 0x13u, 0x4101u, 0u}) EXPECT_EQ(SetVESAMode(mode), 1) << mode;
    EXPECT_EQ(interrupts, 0);
    EXPECT_EQ(LibraryState.DisplayKind, DisplayVGA);
    EXPECT_EQ(pc::VideoMode(), 0x13);
}

// Each fault stops the query at a later step: no block to work in, no answer from the card, or an
// answer that cannot be used.
enum class Fault { dos_allocation, real_mode_call, zero_granularity };

// The granularity is the one field whose outcome depends on the fault: a reported 0 is stored and
// then refused, while the failed calls leave the 64 from load time.
struct FaultCase {
    Fault fault;
    int32_t granularity_after;
};

TEST_F(Video, FailedQueryLeavesTheModeAndGivesItsDosBlockBack) {
    const FaultCase cases[] = {
        {Fault::dos_allocation, 64},  // a failed DPMI call leaves the granularity alone
        {Fault::real_mode_call, 64},
        {Fault::zero_granularity, 0},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(int(c.fault));
        pc::PowerOnReset();
        LibraryState = AtLoad;
        SetVGAMode();
        switch (c.fault) {
            case Fault::dos_allocation:
                pc::FailNextDosAllocation();
                break;
            case Fault::real_mode_call:
                pc::FailNextRealModeCall();
                break;
            case Fault::zero_granularity:
                pc::SetWindowGranularityKB(0);
                break;
        }
        EXPECT_EQ(SetVESAMode(0x100), 1);
        EXPECT_EQ(pc::VideoMode(), 0x13);
        EXPECT_EQ(LibraryState.DisplayKind, DisplayVESA400);  // named before the query
        EXPECT_EQ(LibraryState.WindowGranularity, c.granularity_after);
        EXPECT_EQ(pc::DosBlocksInUse(), 0);
        // The two armed failures hit one call only and were used up by SetVESAMode, so this query
        // succeeds. A granularity of 0 is a property of the card and fails it again.
        EXPECT_EQ(QueryVESAMode(0x101), c.fault == Fault::zero_granularity ? 1 : 0);
        EXPECT_EQ(pc::DosBlocksInUse(), 0);
    }
}

// ---- banks ------------------------------------------------------------------------------

TEST_F(Video, SetBankMovesTheWindowInGranularityUnits) {
    const int32_t line_start[5] = {0, 384, 128, 512, 256};
    for (uint16_t kb : {64, 4}) {
        pc::PowerOnReset();
        pc::SetWindowGranularityKB(kb);
        ASSERT_EQ(SetVESAMode(0x101), 0);
        for (int32_t bank = 0; bank < 5; bank++) {
            SetBank(bank);
            // A bank is always 64 KB, but the card counts in its own units: bank 3 is 3 x 64 / 4 =
            // 48 at 4 KB.
            EXPECT_EQ(pc::WindowPosition(), uint32_t(bank * 64 / kb));
            EXPECT_EQ(LibraryState.CurrentBank, bank);
            EXPECT_EQ(LibraryState.BankLineStart, line_start[bank]);
        }
        SetBank(3);
        EXPECT_EQ(pc::WindowPosition(), kb == 4 ? 48u : 3u);
        SetBank(7);  // outside the table: the line start stays
        EXPECT_EQ(LibraryState.BankLineStart, 512);
        EXPECT_EQ(LibraryState.CurrentBank, 7);
    }
}

// One run of bytes written to a single display line from a given starting bank, with the bank
// changes it may cause and the place where its end must show up.
struct LineCase {
    int32_t line, x, count;
    int32_t start_bank;
    int32_t end_bank;
    std::vector<uint32_t> banks_selected;  // bank numbers, in order
    uint32_t window_offset;  // where the run's last piece lies in the window afterwards
    int32_t piece;           // index in the run where that piece begins
};

// The parameter is the window granularity in KB. The cases hold bank numbers, so one table serves
// both values and only the positions are scaled.
class CopyLine : public Video, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(CopyLine, LandsEveryByteAtItsFrameOffset) {
    const uint16_t kb = GetParam();
    const LineCase cases[] = {
        {102, 0, 640, 0, 1, {1}, 0, 256},  // 256 bytes end bank 0 at 65280, 384 begin bank 1
        {102, 0, 640, 3, 1, {0, 1}, 0, 256},
        {204, 600, 40, 0, 2, {2}, 88, 0},   // wholly past the split
        {307, 0, 100, 2, 2, {}, 65408, 0},  // wholly before it: 128 + 102 x 640
        {307, 100, 100, 2, 3, {3}, 0, 28},  // crosses the edge of bank 2
        {307, 100, 100, 3, 3, {2, 3}, 0, 28},
        {409, 384, 256, 3, 4, {4}, 0, 0},
        {409, 384, 256, 4, 4, {}, 0, 0},  // at the split: bank 4 alone, no detour via 3
        {410, 0, 640, 0, 4, {4}, 256, 0},
        {479, 0, 640, 4, 4, {}, 44416, 0},  // 256 + 69 x 640
        {0, 0, 640, 4, 0, {0}, 0, 0},
        {101, 3, 5, 0, 0, {}, 101 * 640 + 3, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " x " << c.x << " count " << c.count
                                        << " from bank " << c.start_bank);
        pc::PowerOnReset();
        // The granularity has to be in place before SetVESAMode, which asks the card for it and
        // stores it for SetBank.
        pc::SetWindowGranularityKB(kb);
        LibraryState = AtLoad;
        ASSERT_EQ(SetVESAMode(0x101), 0);
        SetBank(c.start_bank);
        std::vector<uint8_t> run(c.count);
        for (int32_t i = 0; i < c.count; i++) run[i] = uint8_t(i * 3 + 1);
        BankTrace trace;
        // Attached after SetBank, so the move to the starting bank is not counted among those of
        // the copy.
        trace.Attach();
        EXPECT_EQ(CopyLineToDisplay(run.data(), c.line, c.x, c.count), 0);
        pc::SetTap({});

        std::vector<uint32_t> expected_positions;
        for (uint32_t b : c.banks_selected) expected_positions.push_back(b * 64 / kb);
        EXPECT_EQ(trace.positions, expected_positions);
        EXPECT_EQ(LibraryState.CurrentBank, c.end_bank);
        const std::vector<uint8_t> frame = pc::FrameMemory();
        const uint32_t at = c.line * 640 + c.x;
        ASSERT_GE(frame.size(), at + c.count + 1);
        for (int32_t i = 0; i < c.count; i++) ASSERT_EQ(frame[at + i], run[i]) << "byte " << i;
        if (at > 0) {
            EXPECT_EQ(frame[at - 1], 0);
        }
        EXPECT_EQ(frame[at + c.count], 0);
        for (int32_t i = c.piece; i < c.count; i++)
            ASSERT_EQ(LibraryState.DisplayMemory[c.window_offset + (i - c.piece)], run[i])
                << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Granularity, CopyLine, ::testing::Values(64, 4),
                         [](const auto& info) { return std::to_string(info.param) + "KB"; });

// ---- presenting -------------------------------------------------------------------------

TEST_F(Video, ShowScreenOnVgaCopiesTheViewLineByLine) {
    SetVGAMode();
    MakeScreen(320, 200);
    ShowScreen(0, 0);
    // Screen and display are both 320 wide, so the view is one unbroken block of 320 x 200 = 64000
    // bytes.
    EXPECT_EQ(std::memcmp(LibraryState.DisplayMemory, LibraryState.VirtualScreen, 64000), 0);

    // MakeScreen would lose the first screen's pointer, and FreeAll could then no longer release
    // it.
    free(LibraryState.VirtualScreen);
    MakeScreen(400, 260);
    ShowScreen(13, 7);  // a view into a larger screen
    for (int32_t y = 0; y < 200; y++)
        for (int32_t x = 0; x < 320; x++)
            ASSERT_EQ(LibraryState.DisplayMemory[y * 320 + x], Shade(13 + x, 7 + y))
                << x << "," << y;
    EXPECT_EQ(LibraryState.DisplayMemory[64000], 0);  // nothing past the screen
}

struct PresentCase {
    uint32_t mode;
    uint16_t granularity_kb;
    int32_t lines;
    // 480 lines take 307200 bytes and reach into bank 4; 400 lines take 256000 and end in bank 3.
    // The list opens with 0 because the frame before leaves the last bank selected.
    std::vector<uint32_t> banks;  // a second frame's bank changes, after a first one
    int32_t last_bank;
    int32_t screen_width;  // 640: the view is one run of bytes; wider: line by line
    int32_t x, y;          // the second frame's view
};

// GoogleTest finds this by its name and parameter type and uses it to describe a case; without it
// the report would show the struct's raw bytes.
void PrintTo(const PresentCase& c, std::ostream* os) {
    *os << std::hex << c.mode << std::dec << " at " << c.granularity_kb << " KB from a "
        << c.screen_width << "-wide screen";
}

class Present : public Video, public ::testing::WithParamInterface<PresentCase> {};

TEST_P(Present, ShowScreenOnVesaLandsEveryPixelAndChangesBankOnlyInsideSharedLines) {
    const PresentCase& c = GetParam();
    pc::SetWindowGranularityKB(c.granularity_kb);
    ASSERT_EQ(SetVESAMode(c.mode), 0);
    MakeScreen(c.screen_width, 500);
    std::vector<uint32_t> expected;
    for (uint32_t b : c.banks) expected.push_back(b * 64 / c.granularity_kb);

    // The mode set left bank 0 in place: the first frame does not select it again.
    BankTrace trace;
    trace.Attach();
    ShowScreen(0, 0);
    EXPECT_EQ(trace.positions, std::vector<uint32_t>(expected.begin() + 1, expected.end()));
    EXPECT_EQ(LibraryState.CurrentBank, c.last_bank);

    // The second frame starts from the last bank of the first, as a frame loop does.
    trace.Attach();
    ShowScreen(c.x, c.y);
    pc::SetTap({});
    EXPECT_EQ(trace.positions, expected);
    EXPECT_EQ(LibraryState.CurrentBank, c.last_bank);

    const std::vector<uint8_t> frame = pc::FrameMemory();
    ASSERT_GE(frame.size(), size_t(c.lines) * 640 + 1);
    for (int32_t y = 0; y < c.lines; y++)
        for (int32_t x = 0; x < 640; x++)
            ASSERT_EQ(frame[y * 640 + x], Shade(c.x + x, c.y + y)) << x << "," << y;
    EXPECT_EQ(frame[c.lines * 640], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, Present,
    ::testing::Values(PresentCase{0x101, 64, 480, {0, 1, 2, 3, 4}, 4, 700, 5, 3},
                      PresentCase{0x101, 4, 480, {0, 1, 2, 3, 4}, 4, 700, 60, 20},
                      PresentCase{0x100, 64, 400, {0, 1, 2, 3}, 3, 700, 5, 3},
                      PresentCase{0x100, 4, 400, {0, 1, 2, 3}, 3, 700, 0, 100},
                      PresentCase{0x101, 64, 480, {0, 1, 2, 3, 4}, 4, 640, 0, 7},
                      PresentCase{0x101, 4, 480, {0, 1, 2, 3, 4}, 4, 640, 0, 20},
                      PresentCase{0x100, 64, 400, {0, 1, 2, 3}, 3, 640, 0, 0},
                      PresentCase{0x100, 4, 400, {0, 1, 2, 3}, 3, 640, 0, 100}),
    [](const auto& info) {
        // Test names must be unique and may hold only letters and digits here. Lines, granularity
        // and width tell these cases apart; a new case that differs only in its view would need
        // its x and y in the name.
        return std::to_string(info.param.lines) + "Lines" +
               std::to_string(info.param.granularity_kb) + "KBWidth" +
               std::to_string(info.param.screen_width);
    });

TEST_F(Video, ShowAreaCopiesABandOnEitherDisplay) {
    MakeScreen(640, 480);
    SetVGAMode();
    // The arguments are the source corner, the display corner, the width and the number of lines.
    // Display pixel (100, 50) comes from screen pixel (10, 20), hence x - 90 and y - 30 below.
    EXPECT_EQ(ShowArea(10, 20, 100, 50, 30, 4), 0);
    for (int32_t y = 0; y < 200; y++)
        for (int32_t x = 0; x < 320; x++) {
            const bool inside = x >= 100 && x < 130 && y >= 50 && y < 54;
            ASSERT_EQ(LibraryState.DisplayMemory[y * 320 + x], inside ? Shade(x - 90, y - 30) : 0)
                << x << "," << y;
        }

    ASSERT_EQ(SetVESAMode(0x101), 0);
    BankTrace trace;
    trace.Attach();
    // The screen from before the mode change is still in use, and the mode set has left bank 0
    // selected, which the expected single change to bank 1 relies on.
    EXPECT_EQ(ShowArea(0, 0, 0, 0, 640, 0), 0);  // no lines: nothing at all
    EXPECT_EQ(ShowArea(0, 0, 0, 0, 640, -3), 0);
    EXPECT_TRUE(trace.positions.empty());
    EXPECT_EQ(ShowArea(40, 60, 200, 100, 100, 4), 0);  // lines 100-103: line 102 crosses at 256
    pc::SetTap({});
    EXPECT_EQ(trace.positions, (std::vector<uint32_t>{1}));  // once, inside line 102
    const std::vector<uint8_t> frame = pc::FrameMemory();
    // The rows around the band are checked too, so a copy that spills above, below or beside it is
    // noticed.
    for (int32_t y = 95; y < 110; y++)
        for (int32_t x = 0; x < 640; x++) {
            const bool inside = x >= 200 && x < 300 && y >= 100 && y < 104;
            ASSERT_EQ(frame[y * 640 + x], inside ? Shade(x - 160, y - 40) : 0) << x << "," << y;
        }
}

TEST_F(Video, WaitRetraceReturnsAsARetraceBegins) {
    for (int i = 0; i < 3; i++) {
        const uint64_t before = pc::RetraceCount();
        WaitRetrace();
        EXPECT_EQ(pc::RetraceCount(), before + 1);
        // Bit 3 of port 3DAh is set during the vertical retrace. The second and third calls
        // therefore start inside one, and they must let it end and wait for the next instead of
        // returning at once.
        EXPECT_TRUE(PortIn(0x3DA) & 0x08);
    }
}

// ---- the linear frame buffer ---------------------------------------------------------------

class LinearVideo : public Video {
protected:
    // Calls the base class directly, because Video::SetUp would take the linear frame buffer off
    // the card.
    void SetUp() override {
        MachineTest::SetUp();  // the VBE 2.0 card of power-on
    }
};

TEST_F(LinearVideo, VesaModesUseTheMappedFrameBufferAndNoBankMoves) {
    struct Case {
        uint32_t mode;
        int32_t lines;
        int32_t screen_width;
        int32_t x, y;
    };
    const Case cases[] = {{0x101, 480, 640, 0, 7},
                          {0x101, 480, 700, 60, 20},
                          {0x100, 400, 640, 0, 100},
                          {0x100, 400, 700, 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << std::dec << " from a "
                                        << c.screen_width << "-wide screen");
        pc::PowerOnReset();
        LibraryState = AtLoad;
        // The probe: a VBE 2.0 controller block, the mode's information, the mapping.
        std::vector<uint32_t> vbe_calls, dpmi_calls;
        // Both lists keep just the function numbers, in call order, for the counts after the mode
        // set.
        pc::SetTap([&](const pc::TapEvent& e) {
            if (e.kind != pc::TapEvent::Kind::interrupt) return;
            if (e.number == 0x31) dpmi_calls.push_back(e.before.EAX & 0xFFFF);
            if (e.number == 0x10) vbe_calls.push_back(e.before.EAX & 0xFFFF);
        });
        ASSERT_EQ(SetVESAMode(c.mode), 0);
        EXPECT_EQ(pc::VideoMode(), c.mode);
        EXPECT_EQ(LibraryState.LinearFrameBuffer, 1);
        EXPECT_EQ(LibraryState.CurrentBank, 0);
        EXPECT_NE(LibraryState.DisplayMemory, LinearPointer(0xA0000));
        // DPMI function 0800h maps a physical address range; one mode set may map the frame buffer
        // once only.
        EXPECT_EQ(std::count(dpmi_calls.begin(), dpmi_calls.end(), 0x0800u), 1);
        // As many DOS blocks are freed (0101h) as are asked for (0100h), the blocks of the probe
        // included.
        EXPECT_EQ(std::count(dpmi_calls.begin(), dpmi_calls.end(), 0x0100u),
                  std::count(dpmi_calls.begin(), dpmi_calls.end(), 0x0101u));
        EXPECT_EQ(std::count(vbe_calls.begin(), vbe_calls.end(), 0x4F05u), 0);
        EXPECT_EQ(pc::DosBlocksInUse(), 0);

        MakeScreen(c.screen_width, 500);
        BankTrace trace;
        trace.Attach();
        ShowScreen(c.x, c.y);
        EXPECT_EQ(ShowArea(40, 60, 200, 100, 100, 4), 0);
        // Ten bytes from the start of the screen's row 0 go to x 630 to 639 of the last line, so
        // the copy ends exactly on the last pixel of the frame.
        EXPECT_EQ(CopyLineToDisplay(LibraryState.VirtualScreen, c.lines - 1, 630, 10), 0);
        pc::SetTap({});
        EXPECT_TRUE(trace.positions.empty());

        const std::vector<uint8_t> frame = pc::FrameMemory();
        for (int32_t y = 0; y < c.lines; y++)
            for (int32_t x = 0; x < 640; x++) {
                uint8_t want = Shade(c.x + x, c.y + y);
                if (x >= 200 && x < 300 && y >= 100 && y < 104) want = Shade(x - 160, y - 40);
                if (y == c.lines - 1 && x >= 630) want = Shade(x - 630, 0);
                ASSERT_EQ(frame[y * 640 + x], want) << x << "," << y;
            }
        EXPECT_EQ(frame[c.lines * 640], 0);
        free(LibraryState.VirtualScreen);
        // The pointer is cleared along with the free, so that FreeAll at the end of the test does
        // not release the same block again.
        LibraryState.VirtualScreen = nullptr;
    }
    // Back to mode 13h: the window at A0000h again.
    SetVGAMode();
    EXPECT_EQ(LibraryState.LinearFrameBuffer, 0);
    EXPECT_EQ(LibraryState.DisplayMemory, LinearPointer(0xA0000));
}

// The same program on a card with and without the buffer shows the same frame memory.
TEST_F(LinearVideo, BankedAndLinearPathsShowTheSameFrame) {
    // Index 0 holds the frame drawn through the banked window and index 1 the one drawn through
    // the linear buffer.
    std::vector<uint8_t> frames[2];
    for (int fitted = 0; fitted < 2; fitted++) {
        pc::SetLinearFrameBufferFitted(fitted == 1);
        pc::PowerOnReset();
        LibraryState = AtLoad;
        ASSERT_EQ(SetSVGAMode(), 0);
        EXPECT_EQ(LibraryState.LinearFrameBuffer, fitted);
        MakeScreen(700, 600);
        ShowScreen(13, 17);
        ShowArea(1, 2, 250, 300, 90, 9);
        frames[fitted] = pc::FrameMemory();
        free(LibraryState.VirtualScreen);
        LibraryState.VirtualScreen = nullptr;
    }
    EXPECT_TRUE(frames[0] == frames[1]);
}

}  // namespace
