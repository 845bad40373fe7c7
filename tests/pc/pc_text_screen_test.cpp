// The text screen kept drawn between retraces: after every change to what shows (the page's
// characters and attributes, the cursor's place and blink, the blinking characters' phase) its
// picture must equal the whole screen drawn afresh, and a screen that stands still must not be
// drawn again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/machine.h"
#include "pc/display.h"
#include "pc/frontends/frontend.h"
#include "pc/text_mode.h"
#include "support/machine.h"

namespace {

// Puts a text page through a chain of changes and holds the picture pc::TextScreen keeps against
// one drawn from nothing, first directly and then through a frontend. The direct test alters one
// Screen step by step, calls Update, then compares; Update's answer must also tell whether
// anything was drawn. The other test lets a recording frontend copy the frames it is handed and
// compares neighbours once the retraces have passed.
constexpr size_t PageBytes = size_t(pc::TextColumns) * pc::TextRows * 2;
constexpr size_t PictureBytes = size_t(pc::TextPictureWidth) * pc::TextPictureHeight;

struct Screen {
    std::array<uint8_t, PageBytes> page{};
    int cursor_column = 0;
    int cursor_row = 0;
    uint64_t frame = 1;
    void Put(int column, int row, uint8_t character, uint8_t attribute) {
        // Character and attribute lie side by side: column 10, row 5 is cell 410, so bytes 820 and
        // 821. Nothing checks the range; column 79, row 24 is the last cell.
        const size_t at = size_t(row * pc::TextColumns + column) * 2;
        page[at] = character;
        page[at + 1] = attribute;
    }
};

// The first row where the kept picture differs from the one drawn whole; -1 when none.
int FirstWrongRow(const pc::TextScreen& kept, const Screen& s) {
    // Text pixels are colour numbers up to 0Fh, so a dot DrawTextScreen did not write keeps EEh
    // and shows as a difference.
    std::vector<uint8_t> whole(PictureBytes, 0xEE);
    pc::DrawTextScreen(s.page.data(), s.cursor_column, s.cursor_row, s.frame, whole.data());
    for (int y = 0; y < pc::TextPictureHeight; ++y) {
        const size_t at = size_t(y) * pc::TextPictureWidth;
        if (std::memcmp(kept.Pixels() + at, whole.data() + at, pc::TextPictureWidth) != 0) return y;
    }
    return -1;
}

TEST(TextScreen, ShowsEveryChangeAndDrawsNothingWhenNothingChanged) {
    struct Step {
        std::string what;
        std::function<void(Screen&)> change;
        bool drawn;  // whether Update should draw anything
    };
    // Each change works on the screen the earlier ones left, so the order matters. The cursor is
    // off from frame 8, which is why moving it to column 40 draws nothing; at frame 16 it comes
    // back at that column.
    const std::vector<Step> steps = {
        {"the first picture", [](Screen&) {}, true},
        {"the next retrace, nothing changed", [](Screen& s) { s.frame = 2; }, false},
        {"a character typed", [](Screen& s) { s.Put(10, 5, 'A', 0x07); }, true},
        {"its colour changed", [](Screen& s) { s.Put(10, 5, 'A', 0x1E); }, true},
        {"a line-drawing character", [](Screen& s) { s.Put(79, 24, 0xC4, 0x4F); }, true},
        {"the cursor moved", [](Screen& s) { s.cursor_column = 11, s.cursor_row = 5; }, true},
        {"the cursor blinks off", [](Screen& s) { s.frame = 8; }, true},
        {"the cursor moved while off", [](Screen& s) { s.cursor_column = 40; }, false},
        {"the cursor blinks on again", [](Screen& s) { s.frame = 16; }, true},
        {"a blinking character, shown", [](Screen& s) { s.Put(3, 3, 'B', 0x8A); }, true},
        {"the blinking characters hidden", [](Screen& s) { s.frame = 40; }, true},
        {"still hidden, the cursor off", [](Screen& s) { s.frame = 47; }, false},
        {"the blinking characters shown again", [](Screen& s) { s.frame = 64; }, true},
        {"the cursor off the screen", [](Screen& s) { s.cursor_column = 80; }, true},
        {"the cursor back on the screen", [](Screen& s) { s.cursor_column = 0; }, true},
        {"the whole page rewritten",
         [](Screen& s) {
             // The byte wraps at 256: 3, 10, 17, 24 and so on. Attributes of 80h and up occur
             // among them, so blinking cells are covered too.
             for (size_t i = 0; i < PageBytes; ++i) s.page[i] = uint8_t(i * 7 + 3);
         },
         true},
        {"the last cell changed alone", [](Screen& s) { s.Put(79, 24, 'z', 0x70); }, true},
    };
    Screen screen;
    pc::TextScreen kept;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(screen);
        // Update comes first, since the comparison looks at what it left. The picture is compared
        // even where no drawing is expected, so a stale one shows up there too.
        EXPECT_EQ(kept.Update(screen.page.data(), screen.cursor_column, screen.cursor_row,
                              screen.frame),
                  step.drawn);
        EXPECT_EQ(FirstWrongRow(kept, screen), -1);
    }
}

// The frames a frontend that shows the picture is handed, kept.
struct Handed {
    bool same_pixels = false;
    std::vector<uint8_t> pixels;
};
// The Recorder is made inside the driver's factory and handed over, so the test reaches its frames
// through this pointer. While it is null, frames are dropped.
std::vector<Handed>* handed = nullptr;

class Recorder final : public pc::Frontend {
public:
    const char* Name() const override { return "recorder"; }
    bool Open(std::string*) override { return true; }
    void FrameBegan(const pc::FrameView& frame) override {
        Handed h;
        h.same_pixels = frame.same_pixels;
        // Copied, because neighbouring frames are compared only after the last has been handed
        // out. Without pixels the vector stays empty and fails the test's size check.
        if (frame.pixels)
            h.pixels.assign(frame.pixels,
                            frame.pixels + size_t(frame.width) * size_t(frame.height));
        if (handed) handed->push_back(std::move(h));
    }
    pc::PumpResult PumpInput() override { return pc::PumpResult::keep_running; }
    bool SuppliesInput() const override { return false; }
    pc::ClockMode PreferredClock() const override { return pc::ClockMode::fast; }
    void Close() override {}
};

// Bit 3 of port 3DAh is set during vertical retrace. Waiting for it to clear first makes a call
// end at the start of a new retrace; without that, a second call inside the same one would return
// at once.
void NextRetrace() {
    while (PortIn(0x3DA) & 0x08) {}
    while (!(PortIn(0x3DA) & 0x08)) {}
}

// Through the monitor cable: a frame marked as having the last frame's pixels really has them,
// and a cell written or the cursor blinking reaches the next frame unmarked.
using TextScreenOnTheCable = zentar_test::MachineTest;

TEST_F(TextScreenOnTheCable, FramesMarkedUnchangedAreUnchangedAndChangesArrive) {
    pc::SetClock(pc::ClockMode::fast);
    const pc::FrontendDriver driver{
        "recorder", "", [](const pc::FrontendSettings&) { return true; },
        [](const pc::FrontendSettings&) -> std::unique_ptr<pc::Frontend> {
            return std::make_unique<Recorder>();
        },
        true};
    std::string error;
    ASSERT_TRUE(pc::OpenFrontend(driver, pc::FrontendSettings{}, &error)) << error;
    std::vector<Handed> frames;
    handed = &frames;
    // A character written straight into the page between two retraces.
    for (int i = 0; i < 40; ++i) {
        if (i == 20) {
            // Byte 820 of text memory, written without any call to the display: the change has to
            // be found from the page itself.
            ConventionalMemory[pc::TextMemory + 2 * (5 * 80 + 10)] = 'Q';
            ConventionalMemory[pc::TextMemory + 2 * (5 * 80 + 10) + 1] = 0x0E;
        }
        NextRetrace();
    }
    handed = nullptr;
    ASSERT_GE(frames.size(), 39u);
    int marked = 0, blinks = 0;
    bool q_arrived = false;
    for (size_t i = 1; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(frames[i].pixels.size(), PictureBytes);
        const bool same = frames[i].pixels == frames[i - 1].pixels;
        if (frames[i].same_pixels) {
            ++marked;
            EXPECT_TRUE(same);
        } else if (!same) {
            // An unmarked frame with equal pixels is allowed and counted nowhere. The arrival of
            // the Q counts here along with the cursor's blinks.
            ++blinks;
        }
        const size_t q_dot = size_t(5 * 16 + 4) * pc::TextPictureWidth + 10 * 9 + 3;
        if (!q_arrived && frames[i].pixels[q_dot] == 0x0E) {
            q_arrived = true;
            EXPECT_FALSE(frames[i].same_pixels);
        }
    }
    EXPECT_TRUE(q_arrived) << "the character written shows";
    EXPECT_GE(blinks, 4) << "the cursor blinks: every 8 frames a new picture";
    EXPECT_GE(marked, 25) << "a still screen is handed out as the same pixels";
    ASSERT_TRUE(pc::OpenFrontend(pc::HeadlessDriver(), pc::FrontendSettings{}, &error)) << error;
}

}  // namespace
