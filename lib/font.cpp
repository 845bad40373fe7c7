// Bitmap fonts: 39 glyphs side by side on a PCX sheet, each after a one-pixel separator column
// and below a one-pixel separator row. Text is upper case, digits and . , ?
#include <cstdlib>
#include <cstring>

#include "pcxfile.h"
#include "slots.h"
#include "zentar.h"

namespace {

constexpr int32_t NoGlyph = -1;

// The glyph of a character byte, or NoGlyph. Lower case has been turned into upper case.
int32_t GlyphOf(uint8_t character) {
    if (character >= 'A' && character <= 'Z') return character - 'A';
    if (character >= '0' && character <= '9') return 26 + (character - '0');
    if (character == '.') return 36;
    if (character == ',') return 37;
    if (character == '?') return 38;
    return NoGlyph;
}

bool FontUsable(int32_t font) {
    return font >= 0 && font < FontSlotCount && LibraryState.Fonts[font].Loaded == 1 &&
           LibraryState.FontSheet[font] != nullptr;
}

int64_t Max64(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

// Glyph g at screen (left, top). The text routines do not clip to the clip rectangle, but a cell
// is cut to the virtual screen and to the sheet, so neither is ever read or written outside.
void DrawGlyph(const FontRecord& record, const uint8_t* sheet, int32_t glyph, uint8_t colour,
               int64_t left, int64_t top) {
    int64_t sheetLeft =
        1 + static_cast<int64_t>(glyph) * (static_cast<int64_t>(record.GlyphWidth) + 1);
    // Glyph columns k and rows r that are both on the screen and on the sheet.
    int64_t kFirst = Max64(0, -left);
    int64_t kEnd = Min64(record.GlyphWidth, LibraryState.ScreenWidth - left);
    kEnd = Min64(kEnd, record.SheetWidth - sheetLeft);
    int64_t rFirst = Max64(0, -top);
    int64_t rEnd = Min64(record.GlyphHeight, LibraryState.ScreenHeight - top);
    rEnd = Min64(rEnd, record.SheetHeight - 1);
    for (int64_t r = rFirst; r < rEnd; ++r) {
        const uint8_t* source = sheet + (1 + r) * record.SheetWidth + sheetLeft;
        uint8_t* target = LibraryState.VirtualScreen + (top + r) * LibraryState.ScreenWidth + left;
        for (int64_t k = kFirst; k < kEnd; ++k) {
            uint8_t ink = source[k];
            if (ink != 0) target[k] = colour != 0 ? colour : ink;
        }
    }
}

}  // namespace

uint8_t LoadFont(const char* name, int32_t font, int32_t glyphWidth, int32_t glyphHeight) {
    if (font < 0 || font >= FontSlotCount) return 1;
    PCXHeader header;
    FILE* file = OpenPCX(name, &header);
    if (file == nullptr) return 1;
    const int32_t width = header.Width;
    const int32_t height = header.Height;

    ReleaseFontSlot(font);
    FontRecord& record = LibraryState.Fonts[font];

    uint8_t* sheet = nullptr;
    if (width >= 1 && height >= 1) {
        sheet =
            static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
    }
    if (sheet == nullptr) return CloseAndFail(file);
    fseek(file, PCXPixelDataOffset, SEEK_SET);
    DecodePCXToBuffer(file, width, height, sheet, header.BytesPerLine);
    fclose(file);

    LibraryState.FontSheet[font] = sheet;
    record.SheetWidth = width;
    record.SheetHeight = height;
    record.GlyphWidth = glyphWidth;
    record.GlyphHeight = glyphHeight;
    record.Loaded = 1;
    return 0;
}

namespace {

// The text's cells from (x, y). Lower-case letters are drawn as upper case; writeBack, when
// given, is the caller's own copy of text and receives the upper-case letters.
void DrawTextCells(int32_t font, const char* text, char* writeBack, uint8_t colour, int32_t x,
                   int32_t y) {
    if (!FontUsable(font) || text == nullptr) return;
    const FontRecord& record = LibraryState.Fonts[font];
    const uint8_t* sheet = LibraryState.FontSheet[font];
    size_t length = strlen(text);
    for (size_t i = 0; i < length; ++i) {
        uint8_t character = static_cast<uint8_t>(text[i]);
        if (character >= 'a' && character <= 'z') {
            character = static_cast<uint8_t>(character - 32);
            if (writeBack != nullptr) writeBack[i] = static_cast<char>(character);
        }
        int32_t glyph = GlyphOf(character);
        if (glyph == NoGlyph || record.GlyphWidth <= 0 || record.GlyphHeight <= 0) continue;
        int64_t left = x + static_cast<int64_t>(i) * record.GlyphWidth;
        DrawGlyph(record, sheet, glyph, colour, left, y);
    }
}

// x of a text centred across the screen, or false when every cell would be off the screen.
bool CentredX(int32_t font, const char* text, int32_t* x) {
    if (!FontUsable(font) || text == nullptr) return false;
    int64_t span = static_cast<int64_t>(strlen(text)) * LibraryState.Fonts[font].GlyphWidth;
    // Integer division truncates toward zero, also when the text is wider than the screen.
    int64_t centred = (LibraryState.ScreenWidth - span) / 2;
    if (centred < INT32_MIN || centred > INT32_MAX) return false;
    *x = static_cast<int32_t>(centred);
    return true;
}

}  // namespace

void DrawText(int32_t font, char* text, uint8_t colour, int32_t x, int32_t y) {
    DrawTextCells(font, text, text, colour, x, y);
}

void DrawText(int32_t font, const char* text, uint8_t colour, int32_t x, int32_t y) {
    DrawTextCells(font, text, nullptr, colour, x, y);
}

void DrawTextCentred(int32_t font, char* text, uint8_t colour, int32_t y) {
    int32_t x = 0;
    if (CentredX(font, text, &x)) DrawText(font, text, colour, x, y);
}

void DrawTextCentred(int32_t font, const char* text, uint8_t colour, int32_t y) {
    int32_t x = 0;
    if (CentredX(font, text, &x)) DrawText(font, text, colour, x, y);
}
