// pcxconv's font sheets: glyphs read from a grid PNG or a PSF console font and laid out as the
// library's font loaders read them.
//
// Classic sheet (LoadFont): 39 glyphs side by side, A to Z, 0 to 9, '.', ',' and '?', each
// after a separator column, all below a separator row.
// ASCII sheet (LoadFontASCII): the 95 characters 32 to 126 in six rows of 16 cells, each cell
// after a separator column and below a separator row.
#include <zlib.h>

#include <cstring>

#include "pcxconv.h"

namespace pcxconv {
namespace {

// Turns a grid PNG or a PSF font into Glyphs, one cell of 0 and 1 bytes for each character, and
// lays those cells out as the indexed pixels of a sheet. ReadGridPng and ReadPsf are the two ways
// in and fill the same structure, so LayOutSheet need not know the source. Cell c belongs to
// character c + 32 throughout. A character the source lacks has an empty cell, which LayOutSheet
// leaves blank.
constexpr int FirstCharacter = 32;
constexpr int CharacterCount = 95;
// Console fonts are small; a file larger than this is not one.
constexpr size_t LargestFontFile = size_t(4) << 20;

// gzread hands on a file that is not gzip data as it stands, so plain and compressed fonts take
// the same path. The size is tested after each chunk, on the unpacked bytes, so a small file that
// unpacks to a huge one is given up soon after 4 MB.
bool ReadMaybeCompressed(const std::string& name, std::vector<uint8_t>* bytes, std::string* error) {
    gzFile file = gzopen(name.c_str(), "rb");
    if (file == nullptr) {
        *error = name + ": cannot open: " + Why();
        return false;
    }
    bytes->clear();
    uint8_t chunk[16384];
    int n = 0;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + n);
        if (bytes->size() > LargestFontFile) {
            gzclose(file);
            *error = name + ": more than 4 MB: not a console font";
            return false;
        }
    }
    int code = Z_OK;
    const char* message = gzerror(file, &code);
    // gzread does not return -1 for a gzip file that is cut short; only gzerror tells of it, so
    // the code is tested as well as n.
    const bool failed = n < 0 || (code != Z_OK && code != Z_STREAM_END);
    // The message belongs to the gzFile and goes with gzclose, so it is copied before the close.
    const std::string why = failed ? message : "";
    gzclose(file);
    if (failed) {
        *error = name + ": cannot read: " + why;
        return false;
    }
    return true;
}

// Little-endian: the bytes 72 B5 4A 86 give 0x864AB572. The caller sees to it that at + 3 is
// inside b; ReadPsf asks for 32 bytes before its first call.
uint32_t Word32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Glyph `glyph` of a PSF font whose glyphs are rows of ceil(width / 8) bytes, high bit first.
std::vector<uint8_t> Unpack(const uint8_t* data, int32_t width, int32_t height) {
    // Each row starts on a new byte. At width 12 a row takes 2 bytes, and pixel x = 9 is bit 6 of
    // the second one (9 / 8 = 1, 7 - 9 % 8 = 6).
    const int32_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> cell(size_t(width) * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            cell[size_t(y) * width + x] = (data[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    return cell;
}

// One UTF-8 code point from bytes[*at], bounded by end; -1 for a broken sequence.
int32_t NextUtf8(const std::vector<uint8_t>& b, size_t* at, size_t end) {
    // The caller makes sure that *at is below end: the lead byte is read without a test.
    const uint8_t lead = b[(*at)++];
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
    // The mask keeps the payload bits of the lead byte. For E2 82 AC, extra is 2 and the mask
    // 0x0F, leaving 2; the two bytes after it make that 130 and then 8364, which is U+20AC.
    int32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed. If it is the 0xFF that ends a glyph's
        // entry, ReadPsf still sees it and stays in step with the glyph numbers.
        if (*at >= end || (b[*at] & 0xC0) != 0x80) return -1;
        cp = cp << 6 | (b[(*at)++] & 0x3F);
    }
    return cp;
}

}  // namespace

Result<Glyphs> ReadGridPng(const std::string& name, int32_t glyphWidth, int32_t glyphHeight,
                           int alphaThreshold, int64_t pixelLimit) {
    Result<Image> read = ReadPng(name, pixelLimit);
    if (!read) return Result<Glyphs>::Fail(read.failure.message);
    Image& image = *read.value;
    // Comes before the tests for alpha 0 below, which take any other alpha as opaque.
    ApplyAlphaThreshold(&image, alphaThreshold);
    // A part of a cell at the right or bottom edge is left out: 130 pixels at 8 a cell are 16
    // columns, with 2 pixels over. Both glyph sizes must be at least 1, which FontMode checks.
    const int32_t columns = image.width / glyphWidth;
    const int32_t rows = image.height / glyphHeight;
    if (columns < 1 || rows < 1)
        return Result<Glyphs>::Fail(
            name + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            " pixels, smaller than one cell of " + std::to_string(glyphWidth) + " x " +
            std::to_string(glyphHeight));
    // The first cell is the space: its top-left pixel, when opaque, is the background colour.
    const uint8_t* corner = image.rgba.data();
    const bool opaqueBackground = corner[3] != 0;
    Glyphs glyphs;
    glyphs.width = glyphWidth;
    glyphs.height = glyphHeight;
    // A grid of fewer than 95 cells gives the first characters only. With 16 columns of 8 x 16
    // cells, 'A' is g = 33: column 1, row 2, so left is 8 and top is 32.
    for (int g = 0; g < CharacterCount && g < columns * rows; ++g) {
        const int32_t left = (g % columns) * glyphWidth, top = (g / columns) * glyphHeight;
        std::vector<uint8_t>& cell = glyphs.cells[g];
        cell.assign(size_t(glyphWidth) * size_t(glyphHeight), 0);
        for (int32_t y = 0; y < glyphHeight; ++y)
            for (int32_t x = 0; x < glyphWidth; ++x) {
                const uint8_t* p = &image.rgba[(size_t(top + y) * image.width + left + x) * 4];
                // With a transparent corner every opaque pixel is ink, whatever its colour. With
                // an opaque one, pixels of exactly its red, green and blue are background too.
                const bool background =
                    p[3] == 0 || (opaqueBackground && std::memcmp(p, corner, 3) == 0);
                cell[size_t(y) * glyphWidth + x] = background ? 0 : 1;
            }
    }
    return Result<Glyphs>::Ok(std::move(glyphs));
}

Result<Glyphs> ReadPsf(const std::string& name) {
    std::vector<uint8_t> b;
    std::string error;
    if (!ReadMaybeCompressed(name, &b, &error)) return Result<Glyphs>::Fail(error);
    size_t glyphsAt = 0, glyphCount = 0, glyphBytes = 0;
    int32_t width = 0, height = 0;
    bool hasTable = false, psf2 = false;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        width = 8;
        height = b[3];
        glyphCount = (b[2] & 0x01) != 0 ? 512 : 256;
        hasTable = (b[2] & 0x06) != 0;
        glyphsAt = 4;
        glyphBytes = size_t(height);
    } else if (b.size() >= 32 && Word32(b, 0) == 0x864AB572) {
        psf2 = true;
        glyphsAt = Word32(b, 8);
        hasTable = (Word32(b, 12) & 1) != 0;
        glyphCount = Word32(b, 16);
        glyphBytes = Word32(b, 20);
        // Capped before the cast, so that a huge field cannot become a negative size. The test
        // below looks at the uncapped fields and refuses the font.
        height = int32_t(std::min<uint32_t>(Word32(b, 24), 256));
        width = int32_t(std::min<uint32_t>(Word32(b, 28), 256));
        if (Word32(b, 24) > 256 || Word32(b, 28) > 256 || glyphCount > 65536 ||
            glyphBytes != size_t((width + 7) / 8) * size_t(height))
            return Result<Glyphs>::Fail(name + ": a PSF 2 header that does not add up");
    } else {
        return Result<Glyphs>::Fail(name + ": not a PSF font (version 1 or 2)");
    }
    if (width < 1 || height < 1)
        return Result<Glyphs>::Fail(name + ": glyphs of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " pixels");
    // The header limits keep the product to 65536 * 8192 = 2^29 at most. glyphsAt is also tested
    // on its own, so a sum that wrapped in a 32-bit size_t is refused too.
    const size_t tableAt = glyphsAt + glyphCount * glyphBytes;
    if (glyphsAt > b.size() || tableAt > b.size())
        return Result<Glyphs>::Fail(name + ": " + std::to_string(b.size()) +
                                    " bytes, too short for its " + std::to_string(glyphCount) +
                                    " glyphs");
    // Which glyph each character 32 to 126 is: by the Unicode table, or the glyph of that number.
    long glyphOf[CharacterCount];
    // With a table, a character has no glyph until the table names it. Without one, a font of 100
    // glyphs gives characters 32 to 99 and leaves the rest blank.
    for (int c = 0; c < CharacterCount; ++c)
        glyphOf[c] = hasTable ? -1 : (size_t(c + FirstCharacter) < glyphCount ? c + 32 : -1);
    if (hasTable) {
        size_t at = tableAt;
        for (size_t g = 0; g < glyphCount && at < b.size(); ++g) {
            // After the sequence mark, code points stand for combinations and not for single
            // characters. They are still read, to reach the end of this glyph's entry, but are not
            // entered in glyphOf.
            bool inSequence = false;
            while (at < b.size()) {
                int32_t cp = 0;
                if (psf2) {
                    if (b[at] == 0xFF) {
                        ++at;
                        break;
                    }
                    if (b[at] == 0xFE) {
                        ++at;
                        inSequence = true;
                        continue;
                    }
                    cp = NextUtf8(b, &at, b.size());
                } else {
                    // A lone last byte cannot make a 16-bit value; moving to the end stops both
                    // loops.
                    if (at + 2 > b.size()) {
                        at = b.size();
                        break;
                    }
                    cp = int32_t(b[at] | b[at + 1] << 8);
                    at += 2;
                    if (cp == 0xFFFF) break;
                    if (cp == 0xFFFE) {
                        inSequence = true;
                        continue;
                    }
                }
                // The first glyph that names a character keeps it. The -1 of a broken UTF-8
                // sequence fails the range test.
                if (!inSequence && cp >= FirstCharacter && cp < FirstCharacter + CharacterCount &&
                    glyphOf[cp - FirstCharacter] < 0)
                    glyphOf[cp - FirstCharacter] = long(g);
            }
        }
    }
    Glyphs glyphs;
    glyphs.width = width;
    glyphs.height = height;
    // Every number in glyphOf is below glyphCount, so the length test above covers all the bytes
    // Unpack reads.
    for (int c = 0; c < CharacterCount; ++c)
        if (glyphOf[c] >= 0)
            glyphs.cells[c] = Unpack(&b[glyphsAt + size_t(glyphOf[c]) * glyphBytes], width, height);
    return Result<Glyphs>::Ok(std::move(glyphs));
}

std::vector<uint8_t> LayOutSheet(const Glyphs& glyphs, SheetLayout layout, uint8_t ink,
                                 int32_t* width, int32_t* height) {
    const int32_t gw = glyphs.width, gh = glyphs.height;
    // Where each cell goes: (sheet column, sheet row) of its top-left pixel, by character.
    static const char Classic[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,?";
    std::vector<std::pair<int, int>> placed;  // character, cell number
    if (layout == SheetLayout::classic) {
        *width = 39 * (gw + 1) + 1;
        *height = gh + 1;
        for (int g = 0; g < 39; ++g) placed.push_back({Classic[g], g});
    } else {
        *width = 16 * (gw + 1) + 1;
        *height = 6 * (gh + 1) + 1;
        // Six rows of 16 have room for 96 cells, so the last one stays empty.
        for (int c = 0; c < CharacterCount; ++c) placed.push_back({c + FirstCharacter, c});
    }
    std::vector<uint8_t> sheet(size_t(*width) * size_t(*height), 0);
    for (const auto& [character, number] : placed) {
        const std::vector<uint8_t>& cell = glyphs.cells[character - FirstCharacter];
        if (cell.empty()) continue;
        // For 8 x 16 glyphs in the ASCII layout, 'A' is number 33: column 1, row 2, so left is 1 +
        // 9 = 10 and top is 1 + 2 * 17 = 35. In the classic layout it is number 0, at 1,1.
        const int32_t left =
            layout == SheetLayout::classic ? 1 + number * (gw + 1) : 1 + (number % 16) * (gw + 1);
        const int32_t top = layout == SheetLayout::classic ? 1 : 1 + (number / 16) * (gh + 1);
        for (int32_t y = 0; y < gh; ++y)
            for (int32_t x = 0; x < gw; ++x)
                if (cell[size_t(y) * gw + x] != 0)
                    sheet[size_t(top + y) * size_t(*width) + size_t(left + x)] = ink;
    }
    return sheet;
}

}  // namespace pcxconv
