// Bitmap fonts cut from a PCX sheet, each glyph after a one-pixel separator column and below a
// one-pixel separator row. A classic sheet (LoadFont) holds 39 glyphs side by side: upper case,
// digits and . , ? An ASCII sheet (LoadFontASCII) holds the 95 characters 32 to 126 in six rows
// of 16 cells.
#include <cstdlib>
#include <cstring>

#include "pcxfile.h"
#include "slots.h"
#include "zentar.h"

namespace {

constexpr int32_t NoGlyph = -1;
constexpr int32_t ASCIIFirst = 32;
constexpr int32_t ASCIILast = 126;
constexpr int32_t ASCIIColumns = 16;

// The glyph of a character byte on a classic sheet, or NoGlyph. Lower case has been turned into
// upper case.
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
    const int64_t cellWidth = static_cast<int64_t>(record.GlyphWidth) + 1;
    const int64_t cellHeight = static_cast<int64_t>(record.GlyphHeight) + 1;
    int64_t sheetLeft = 1 + static_cast<int64_t>(glyph) * cellWidth;
    int64_t sheetTop = 1;
    if (record.Layout == FontLayoutASCII) {
        sheetLeft = 1 + (glyph % ASCIIColumns) * cellWidth;
        sheetTop = 1 + (glyph / ASCIIColumns) * cellHeight;
    }
    // Glyph columns k and rows r that are both on the screen and on the sheet.
    int64_t kFirst = Max64(0, -left);
    int64_t kEnd = Min64(record.GlyphWidth, LibraryState.ScreenWidth - left);
    kEnd = Min64(kEnd, record.SheetWidth - sheetLeft);
    int64_t rFirst = Max64(0, -top);
    int64_t rEnd = Min64(record.GlyphHeight, LibraryState.ScreenHeight - top);
    rEnd = Min64(rEnd, record.SheetHeight - sheetTop);
    for (int64_t r = rFirst; r < rEnd; ++r) {
        const uint8_t* source = sheet + (sheetTop + r) * record.SheetWidth + sheetLeft;
        uint8_t* target = LibraryState.VirtualScreen + (top + r) * LibraryState.ScreenWidth + left;
        for (int64_t k = kFirst; k < kEnd; ++k) {
            uint8_t ink = source[k];
            if (ink != 0) target[k] = colour != 0 ? colour : ink;
        }
    }
}

// The font loaders' one way: the sheet into the font slot, to be read in the given layout.
uint8_t LoadSheet(const char* name, int32_t font, int32_t glyphWidth, int32_t glyphHeight,
                  uint8_t layout) {
    if (font < 0 || font >= FontSlotCount)
        return LoadFailedFormat(name, "font %ld is outside 0 to 4", static_cast<long>(font));
    PCXHeader header;
    FILE* file = OpenPCX(name, &header);
    if (file == nullptr) return 1;
    const int32_t width = header.Width;
    const int32_t height = header.Height;

    ReleaseFontSlot(font);
    FontRecord& record = LibraryState.Fonts[font];

    if (width < 1 || height < 1) return BadPictureSize(file, name, header);
    uint8_t* sheet =
        static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (sheet == nullptr) return NoMemory(file, name, width, height);
    fseek(file, PCXPixelDataOffset, SEEK_SET);
    DecodePCXToBuffer(file, width, height, sheet, header.BytesPerLine);
    fclose(file);

    LibraryState.FontSheet[font] = sheet;
    record.SheetWidth = width;
    record.SheetHeight = height;
    record.GlyphWidth = glyphWidth;
    record.GlyphHeight = glyphHeight;
    record.Layout = layout;
    record.Loaded = 1;
    return LoadSucceeded();
}

}  // namespace

uint8_t LoadFont(const char* name, int32_t font, int32_t glyphWidth, int32_t glyphHeight) {
    return LoadSheet(name, font, glyphWidth, glyphHeight, FontLayoutClassic);
}

uint8_t LoadFontASCII(const char* name, int32_t font, int32_t glyphWidth, int32_t glyphHeight) {
    return LoadSheet(name, font, glyphWidth, glyphHeight, FontLayoutASCII);
}

namespace {

// The text's cells from (x, y). On a classic sheet lower-case letters are drawn as upper case;
// writeBack, when given, is the caller's own copy of text and receives the upper-case letters.
// An ASCII sheet draws every character as it is and writes nothing back.
void DrawTextCells(int32_t font, const char* text, char* writeBack, uint8_t colour, int32_t x,
                   int32_t y) {
    if (!FontUsable(font) || text == nullptr) return;
    const FontRecord& record = LibraryState.Fonts[font];
    const uint8_t* sheet = LibraryState.FontSheet[font];
    size_t length = strlen(text);
    const bool ascii = record.Layout == FontLayoutASCII;
    for (size_t i = 0; i < length; ++i) {
        uint8_t character = static_cast<uint8_t>(text[i]);
        if (ascii) {
            if (character < ASCIIFirst || character > ASCIILast || record.GlyphWidth <= 0 ||
                record.GlyphHeight <= 0)
                continue;
            int64_t left = x + static_cast<int64_t>(i) * record.GlyphWidth;
            DrawGlyph(record, sheet, character - ASCIIFirst, colour, left, y);
            continue;
        }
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

int32_t TextWidth(int32_t font, const char* text) {
    if (!FontUsable(font) || text == nullptr) return 0;
    int64_t width = static_cast<int64_t>(strlen(text)) * LibraryState.Fonts[font].GlyphWidth;
    if (width > INT32_MAX) return INT32_MAX;
    if (width < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(width);
}
