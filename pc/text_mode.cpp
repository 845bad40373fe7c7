// The text screen drawn as a VGA shows it (see text_mode.h).
#include "text_mode.h"

#include <cstddef>
#include <cstring>

namespace pc {

namespace {

// Frames 0-15 give true, 16-31 false: frame 20 is 20 / 16 = 1, odd, so hidden. The cursor's phase
// below flips twice as often, and both start shown at frame 0.
bool BlinkShown(uint64_t frame) { return (frame / 16) % 2 == 0; }
bool CursorShown(uint64_t frame) { return (frame / 8) % 2 == 0; }

// The cell the cursor is drawn in at this frame: -1 when it is off or outside the screen.
int CursorCell(int cursor_column, int cursor_row, uint64_t frame) {
    // A cursor in its hidden phase gives the same -1 as one off the screen, so Update sees each
    // blink as a change of cursor cell.
    if (!CursorShown(frame) || cursor_column < 0 || cursor_column >= TextColumns ||
        cursor_row < 0 || cursor_row >= TextRows)
        return -1;
    return cursor_row * TextColumns + cursor_column;
}

// One cell's 9x16 dots.
void DrawCell(uint8_t character, uint8_t attribute, bool blink_shown, bool cursor_here, int cell,
              uint8_t* pixels) {
    const int row = cell / TextColumns, column = cell % TextColumns;
    const uint8_t foreground = attribute & 0x0F;
    // Bit 7 is blink, so backgrounds reach only colour 7: attribute 9Eh is colour 14 on colour 1,
    // blinking.
    const uint8_t background = (attribute >> 4) & 0x07;
    const bool visible = !(attribute & 0x80) || blink_shown;
    const bool line_graphics = character >= 0xC0 && character <= 0xDF;
    for (int y = 0; y < TextCellHeight; ++y) {
        // A hidden character leaves plain background, but the cursor lines are still set over it.
        uint8_t dots = visible ? TextFont[character][y] : 0;
        if (cursor_here && (y == 13 || y == 14)) dots = 0xFF;
        bool ninth = line_graphics && (dots & 0x01);
        if (cursor_here && (y == 13 || y == 14)) ninth = true;
        // Cell 81 is row 1, column 1: its top line starts at 16 * 720 + 9 = 11529.
        uint8_t* out = pixels + (size_t(row * TextCellHeight + y) * TextPictureWidth +
                                 size_t(column * TextCellWidth));
        for (int x = 0; x < 8; ++x) out[x] = (dots & (0x80 >> x)) ? foreground : background;
        out[8] = ninth ? foreground : background;
    }
}

}  // namespace

void DrawTextScreen(const uint8_t* cells, int cursor_column, int cursor_row, uint64_t frame,
                    uint8_t* pixels) {
    const bool blink_shown = BlinkShown(frame);
    const int cursor_cell = CursorCell(cursor_column, cursor_row, frame);
    for (int cell = 0; cell < TextColumns * TextRows; ++cell)
        DrawCell(cells[size_t(cell) * 2], cells[size_t(cell) * 2 + 1], blink_shown,
                 cell == cursor_cell, cell, pixels);
}

bool TextScreen::Update(const uint8_t* cells, int cursor_column, int cursor_row, uint64_t frame) {
    const bool blink_shown = BlinkShown(frame);
    const int cursor_cell = CursorCell(cursor_column, cursor_row, frame);
    // drawn_ must be tested too: cells_ starts zeroed, so an all-zero first page would compare
    // equal and never be drawn.
    if (drawn_ && blink_shown == blink_shown_ && cursor_cell == cursor_cell_ &&
        std::memcmp(cells_.data(), cells, cells_.size()) == 0)
        return false;
    bool changed = false;
    for (int cell = 0; cell < TextColumns * TextRows; ++cell) {
        const size_t at = size_t(cell) * 2;
        const uint8_t character = cells[at], attribute = cells[at + 1];
        // A moved cursor redraws both the cell it left and the one it entered; -1 matches no cell.
        const bool redraw =
            !drawn_ || character != cells_[at] || attribute != cells_[at + 1] ||
            ((attribute & 0x80) && blink_shown != blink_shown_) ||
            (cursor_cell != cursor_cell_ && (cell == cursor_cell || cell == cursor_cell_));
        if (!redraw) continue;
        DrawCell(character, attribute, blink_shown, cell == cursor_cell, cell, pixels_.data());
        cells_[at] = character;
        cells_[at + 1] = attribute;
        changed = true;
    }
    // Stored only after the loop, which compares every cell with the old phase and cursor. They
    // are stored even when nothing was redrawn, so the next call can return early.
    blink_shown_ = blink_shown;
    cursor_cell_ = cursor_cell;
    drawn_ = true;
    return changed;
}

}  // namespace pc
