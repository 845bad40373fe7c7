// The text screen kept drawn between retraces: after every change to what shows (the page's
// characters and attributes, the cursor's place and blink, the blinking characters' phase) its
// picture must equal the whole screen drawn afresh, and a screen that stands still must not be
// drawn again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pc/text_mode.h"

namespace {

constexpr size_t PageBytes = size_t(pc::TextColumns) * pc::TextRows * 2;
constexpr size_t PictureBytes = size_t(pc::TextPictureWidth) * pc::TextPictureHeight;

struct Screen {
    std::array<uint8_t, PageBytes> page{};
    int cursor_column = 0;
    int cursor_row = 0;
    uint64_t frame = 1;
    void Put(int column, int row, uint8_t character, uint8_t attribute) {
        const size_t at = size_t(row * pc::TextColumns + column) * 2;
        page[at] = character;
        page[at + 1] = attribute;
    }
};

// The first row where the kept picture differs from the one drawn whole; -1 when none.
int FirstWrongRow(const pc::TextScreen& kept, const Screen& s) {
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
        EXPECT_EQ(kept.Update(screen.page.data(), screen.cursor_column, screen.cursor_row,
                              screen.frame),
                  step.drawn);
        EXPECT_EQ(FirstWrongRow(kept, screen), -1);
    }
}

}  // namespace
