// The text screen drawn as a VGA shows it (see text_mode.h).
#include "text_mode.h"

#include <cstddef>

namespace pc {

// Turns each character and attribute pair into a 9 by 16 block of colour indices, written at its
// place in a picture the caller owns. Both blink phases come from the frame number alone, so
// nothing is kept between calls. A cursor position outside the screen matches no cell and draws no
// cursor.
void DrawTextScreen(const uint8_t* cells, int cursor_column, int cursor_row, uint64_t frame,
                    uint8_t* pixels) {
    const bool blink_shown = (frame / 16) % 2 == 0;
    const bool cursor_shown = (frame / 8) % 2 == 0;
    for (int row = 0; row < TextRows; ++row) {
        for (int column = 0; column < TextColumns; ++column) {
            const size_t cell = size_t(row * TextColumns + column) * 2;
            const uint8_t character = cells[cell];
            const uint8_t attribute = cells[cell + 1];
            const uint8_t foreground = attribute & 0x0F;
            const uint8_t background = (attribute >> 4) & 0x07;
            const bool visible = !(attribute & 0x80) || blink_shown;
            const bool line_graphics = character >= 0xC0 && character <= 0xDF;
            const bool cursor_here = cursor_shown && row == cursor_row && column == cursor_column;
            for (int y = 0; y < TextCellHeight; ++y) {
                uint8_t dots = visible ? TextFont[character][y] : 0;
                if (cursor_here && (y == 13 || y == 14)) dots = 0xFF;
                // Taken from the dots after blinking is applied: a hidden character has dots 0, so
                // its ninth column falls back to the background as well.
                bool ninth = line_graphics && (dots & 0x01);
                if (cursor_here && (y == 13 || y == 14)) ninth = true;
                uint8_t* out = pixels + (size_t(row * TextCellHeight + y) * TextPictureWidth +
                                         size_t(column * TextCellWidth));
                for (int x = 0; x < 8; ++x) out[x] = (dots & (0x80 >> x)) ? foreground : background;
                out[8] = ninth ? foreground : background;
            }
        }
    }
}

}  // namespace pc
