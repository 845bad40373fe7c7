// LoadFont on a fuzzed sheet, then DrawText and DrawTextCentred of fuzzed text at fuzzed places
// and at places where the cells hang over each edge of the virtual screen.
//
// Input: a parameter block, then the PCX sheet. The block is the glyph width and height, x and
// y (little-endian 16-bit signed numbers), the colour (one byte), the length n of the text (one
// byte) and the n bytes of the text; a NUL among them ends the text early, as it would in C.
//
// Beyond what the sanitizers see, the target checks that the text comes back with its lower-case
// letters turned into upper case and nothing else changed, and that no pixel outside the text's
// cells is written.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "zentar.h"

namespace {

constexpr int32_t ScreenWidth = 320;
constexpr int32_t ScreenHeight = 200;
constexpr int32_t Font = 3;
constexpr uint8_t Background = 0xC3;
constexpr size_t FixedBytes = 10;

// The text as DrawText must leave it: a to z turned into A to Z up to the first NUL, the bytes
// after it as they were.
std::string Upper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        if (c == '\0') break;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return upper;
}

// Draws the text at (x, y) on a fresh screen and checks the text and the pixels outside the
// row of cells it covers.
void DrawAndCheck(const std::string& text, uint8_t colour, int64_t x, int32_t y, bool centred) {
    const FontRecord& record = LibraryState.Fonts[Font];
    std::string buffer = text;  // DrawText writes into it
    fuzz::FillScreen(Background);
    if (centred) {
        DrawTextCentred(Font, buffer.data(), colour, y);
        x = (ScreenWidth - static_cast<int64_t>(strlen(text.c_str())) * record.GlyphWidth) / 2;
    } else {
        DrawText(Font, buffer.data(), colour, static_cast<int32_t>(x), y);
    }
    // With no font loaded nothing is drawn, and turning the text into upper case is optional.
    if (record.Loaded == 1) FUZZ_CHECK(buffer == Upper(text));
    else FUZZ_CHECK(buffer == text || buffer == Upper(text));
    const int64_t length = static_cast<int64_t>(strlen(text.c_str()));
    const int64_t right = x + length * record.GlyphWidth - 1;
    const int64_t bottom = static_cast<int64_t>(y) + record.GlyphHeight - 1;
    if (length == 0 || record.GlyphWidth <= 0 || record.GlyphHeight <= 0 || right < 0 ||
        bottom < 0 || x >= ScreenWidth || y >= ScreenHeight) {
        fuzz::CheckUntouchedOutside(0, 0, -1, -1, Background);  // nothing may be drawn at all
        return;
    }
    const auto clamp = [](int64_t v, int64_t low, int64_t high) {
        return v < low ? low : v > high ? high : v;
    };
    fuzz::CheckUntouchedOutside(static_cast<int32_t>(clamp(x, 0, ScreenWidth - 1)),
                                static_cast<int32_t>(clamp(y, 0, ScreenHeight - 1)),
                                static_cast<int32_t>(clamp(right, 0, ScreenWidth - 1)),
                                static_cast<int32_t>(clamp(bottom, 0, ScreenHeight - 1)),
                                Background);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartLibrary(ScreenWidth, ScreenHeight);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FixedBytes) return 0;
    const int32_t glyphWidth = fuzz::Int16At(data);
    const int32_t glyphHeight = fuzz::Int16At(data + 2);
    const int32_t x = fuzz::Int16At(data + 4);
    const int32_t y = fuzz::Int16At(data + 6);
    const uint8_t colour = data[8];
    const size_t textBytes = data[9];
    if (size - FixedBytes < textBytes) return 0;
    const std::string text(reinterpret_cast<const char*>(data + FixedBytes), textBytes);
    const uint8_t* file = data + FixedBytes + textBytes;
    const size_t fileSize = size - FixedBytes - textBytes;
    if (!fuzz::PictureWithinBudget(file, fileSize)) return 0;
    const char* path = fuzz::WriteInput(file, fileSize);

    int32_t width = 0;
    int32_t height = 0;
    const bool sized = fuzz::PcxSize(file, fileSize, &width, &height);
    const bool usable = sized && width >= 1 && height >= 1;
    const uint8_t result = LoadFont(path, Font, glyphWidth, glyphHeight);
    FUZZ_CHECK(result == (usable ? 0 : 1));
    if (result != 0) {
        if (LibraryState.Fonts[Font].Loaded == 0)
            FUZZ_CHECK(LibraryState.FontSheet[Font] == nullptr);
        // An empty font slot draws nothing.
        DrawAndCheck(text, colour, x, y, false);
        fuzz::EmptyFont(Font);
        return 0;
    }
    const FontRecord& record = LibraryState.Fonts[Font];
    FUZZ_CHECK(record.Loaded == 1 && LibraryState.FontSheet[Font] != nullptr);
    FUZZ_CHECK(record.SheetWidth == width && record.SheetHeight == height);

    DrawAndCheck(text, colour, x, y, false);
    DrawAndCheck(text, colour, 0, y, true);
    // Cells across each edge of the screen: left and top, right and bottom.
    const int64_t span = static_cast<int64_t>(strlen(text.c_str())) * glyphWidth;
    DrawAndCheck(text, colour, -glyphWidth / 2, -glyphHeight / 2, false);
    const int64_t rightX = ScreenWidth - span + glyphWidth / 2;
    if (rightX >= INT32_MIN && rightX <= INT32_MAX) {
        DrawAndCheck(text, colour, rightX, ScreenHeight - glyphHeight / 2, false);
    }
    fuzz::EmptyFont(Font);
    return 0;
}
