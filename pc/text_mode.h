// The text mode (03h) as a VGA monitor shows it, in one place for every frontend: the 80x25
// cells at B8000h (character, attribute) drawn with an 8x16 font in 9x16 cells, 720x400 dots
// across the 4:3 tube.
//
//   - Colours: attribute bits 0-3 the foreground, 4-6 the background, bit 7 blink (the VGA's
//     default). Each of the 16 colours goes through the attribute palette to the DAC; this
//     card's attribute palette maps colour n to DAC entry n, where the BIOS's table holds the 16
//     text colours (a program that changes DAC entries 0-15 changes the text colours).
//   - The ninth column of a cell is background, except for the line-drawing characters
//     C0h-DFh, which repeat their eighth column so lines join.
//   - Blinking as the VGA does it, counted in frames: characters with bit 7 set are shown for
//     16 frames and hidden for 16; the cursor (lines 13 and 14 of the cell, in its foreground
//     colour, at the BIOS's cursor position) is shown for 8 frames and hidden for 8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;
inline constexpr int TextCellWidth = 9;
inline constexpr int TextCellHeight = 16;
inline constexpr int TextPictureWidth = TextColumns * TextCellWidth;  // 720
inline constexpr int TextPictureHeight = TextRows * TextCellHeight;   // 400
inline constexpr uint32_t TextMemory = 0xB8000;

// Code page 437 in 8x16 dots (pc/text_font.cpp, made by scripts/make-text-font).
extern const uint8_t TextFont[256][16];

// Draws the 80x25 cells (2 bytes each) into 720x400 DAC indices; the cursor at (column, row)
// when inside the screen; `frame` (the retrace number) times the blinking.
void DrawTextScreen(const uint8_t* cells, int cursor_column, int cursor_row, uint64_t frame,
                    uint8_t* pixels);

// The text screen as a picture kept from retrace to retrace: each Update draws again only the
// cells whose look changed (character or attribute, the cursor arriving, leaving or blinking,
// blinking characters at a change of their phase), so a screen that stands still costs one
// comparison of the page a retrace. The picture always equals DrawTextScreen's of the same page,
// cursor and frame.
class TextScreen {
public:
    // Brings the picture up to the page at `cells`; true when any cell was drawn again.
    bool Update(const uint8_t* cells, int cursor_column, int cursor_row, uint64_t frame);
    const uint8_t* Pixels() const { return pixels_.data(); }

private:
    std::vector<uint8_t> pixels_ =
        std::vector<uint8_t>(size_t(TextPictureWidth) * TextPictureHeight);
    std::array<uint8_t, size_t(TextColumns) * TextRows * 2> cells_{};  // the page as drawn
    int cursor_cell_ = -1;      // the cell drawn with the cursor in it; -1: none
    bool blink_shown_ = false;  // the phase blinking characters were drawn in
    bool drawn_ = false;        // false until the first Update draws every cell
};

}  // namespace pc
