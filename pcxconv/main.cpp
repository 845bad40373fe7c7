// pcxconv: art for the kit. Turns a PNG from a paint program into the PCX the library reads
// (8 bits per pixel, one plane, run-length coded, a 256-colour palette at the end) in the
// game's own palette; turns a PCX back into a PNG as the library would see it; tells what a
// PCX file holds and whether the library reads it as meant; makes the game's palette from its
// pictures; and makes font sheets from a grid PNG or a console font.
//
//   pcxconv to-pcx IN.png OUT.pcx [--palette FILE] [--dither none|ordered|diffusion]
//                  [--max-pixels N]
//   pcxconv to-png IN.pcx OUT.png [--max-pixels N]
//   pcxconv info FILE.pcx...
//   pcxconv palette IN.png... [--gpl OUT.gpl] [--pcx OUT.pcx] [--reserve N [--fixed FILE]]
//   pcxconv font IN.png|IN.psf OUT.pcx [--glyph WxH] [--layout ascii|classic] [--ink N]
//
// This file is the command line and the modes; the files' own jobs are in the others
// (pcxconv.h).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../host/replace_file.h"
#include "pcxconv.h"
#include "zentar_version.h"

namespace pcxconv {
namespace {

// Fills one Options from the command line and hands it, or the values a mode needs from it, to the
// function for the mode that the first argument names. The modes load and check their input,
// convert it in memory and write their output last. Every mode returns the exit status, which Run
// passes up to main. Errors go to stderr through Fail and Usage, whose return value is that
// status.
constexpr int StatusFailed = 1;  // bad input, or the output could not be written
constexpr int StatusUsage = 2;   // the command line itself is wrong

// The defaults are typed out in this text. A change to DefaultAlphaThreshold, DefaultPixelLimit or
// the ink in Options has to be made here too, and a new option needs a line here besides its row
// in the table in Run.
constexpr const char* HelpText =
    "Usage:\n"
    "  pcxconv to-pcx IN.png OUT.pcx [--palette FILE] [--dither none|ordered|diffusion]\n"
    "                 [--alpha N] [--reserve N] [--max-pixels N]\n"
    "  pcxconv to-png IN.pcx OUT.png [--max-pixels N]\n"
    "  pcxconv info FILE.pcx...\n"
    "  pcxconv palette IN.png... [--gpl OUT.gpl] [--pcx OUT.pcx] [--reserve N [--fixed FILE]]\n"
    "                 [--alpha N]\n"
    "  pcxconv font IN.png|IN.psf[.gz] OUT.pcx [--glyph WxH] [--layout ascii|classic]\n"
    "                 [--ink N] [--alpha N]\n"
    "  pcxconv --help | --version\n"
    "\n"
    "to-pcx   A PNG (indexed, grey or true colour, with or without alpha) to an 8-bit one-plane\n"
    "         PCX with a 256-colour palette, as LoadPCX, LoadPCXPalette and sprmake read it.\n"
    "         --palette names the game's palette: a PCX (its 256-colour palette), an indexed\n"
    "         PNG, a JASC .pal or a GIMP .gpl file. Without it an indexed PNG keeps its own.\n"
    "         An indexed PNG whose colours are the palette's keeps every index as it is.\n"
    "         Other pixels take the nearest colour by 2*dR^2 + 4*dG^2 + 3*dB^2, among\n"
    "         entries 1 to 255 only: index 0 is the kit's transparent colour, and only\n"
    "         transparent pixels become 0. --dither: none (the default), ordered (8x8 Bayer)\n"
    "         or diffusion (Floyd-Steinberg). --reserve N: entries 1 to N are the game's own\n"
    "         (a palette cycle, say) and never chosen; give the N given to palette.\n"
    "to-png   A PCX to an indexed PNG of the pixels and palette the library reads from it.\n"
    "info     The PCX header, and one line saying whether the library reads the file right.\n"
    "palette  One 256-colour palette for all the pictures, written as a GIMP palette (--gpl)\n"
    "         and as a 16x16 PCX of its entries (--pcx), for to-pcx --palette and\n"
    "         LoadPCXPalette. Entry 0 stays black (transparent); --reserve N keeps entries 1\n"
    "         to N for the game, black or the colours of --fixed FILE (a palette file). Up\n"
    "         to 255 - N colours are kept exactly; more are gathered in Oklab, the colours\n"
    "         two pictures share kept exactly first.\n"
    "font     A font sheet: from a PNG of cells of --glyph WxH, row by row from character\n"
    "         32 (space), or from a PSF 1 or 2 console font (gzip-compressed too). --layout\n"
    "         ascii (the default) writes the 95 characters 32 to 126 for LoadFontASCII,\n"
    "         classic the 39 glyphs A-Z 0-9 . , ? for LoadFont. Ink is index --ink (255).\n"
    "\n"
    "--alpha N  a pixel of alpha N or more is opaque, below N transparent: 128 unless given,\n"
    "         so that the soft edge of an anti-aliased sprite is cut at half, not kept as a\n"
    "         dark fringe. --alpha 1 keeps every pixel that is not wholly transparent.\n"
    "--max-pixels N  the largest picture the modes take (the input, and a PNG\n"
    "         palette), in pixels: 16777216 (4096 x 4096) unless given. A larger one is\n"
    "         refused before its pixels are read.\n"
    "\n"
    "Outputs are written to a temporary file and renamed into place, so a failed write\n"
    "leaves an existing output as it was. Exit status: 0 done, 1 bad input or failed\n"
    "write (for info: the library would read the file wrongly), 2 bad command line.\n";

// Prints and returns but does not end the program: callers write "return Fail(...)", and leaving
// out the return would let the mode run on.
int Fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
    return StatusFailed;
}

// For mistakes in the command line, told apart from bad input by the status, so that a script can
// tell a wrong call from a wrong file.
int Usage(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n(pcxconv --help tells how to use it)\n", Program,
                 message.c_str());
    return StatusUsage;
}

int ToPcx(const std::string& in, const std::string& out, const std::string& paletteName,
          Dither dither, int64_t pixelLimit, int alpha, int reserve) {
    // The palette is settled first, from --palette or from the picture itself. Then the pixels
    // come by one of two ways: their indices are kept, or each colour is matched to an entry. Both
    // ways end with index 0 for transparent pixels.
    Result<Image> image = ReadPng(in, pixelLimit);
    if (!image) return Fail(image.failure.message);
    // Has to come before IndicesFit and MatchColours, which ask only whether a pixel's alpha is 0.
    ApplyAlphaThreshold(&*image.value, alpha);
    Palette palette;
    // Used in messages only: the file the palette came from, which is the picture itself when it
    // brings its own.
    std::string paletteSource = paletteName;
    if (!paletteName.empty()) {
        Result<Palette> read = ReadPalette(paletteName, pixelLimit);
        if (!read) return Fail(read.failure.message);
        palette = *read.value;
    } else if (image.value->indexed) {
        // IndicesFit then compares this palette with itself, so it can fail only on a used index
        // that is not below count.
        palette = image.value->palette;
        paletteSource = in;
    } else {
        return Fail(in +
                    ": not indexed colour: name the game's palette with --palette FILE (a PCX, "
                    "an indexed PNG, a .pal or a .gpl file)");
    }
    if (palette.count < 2)
        return Fail(paletteSource +
                    ": the palette has no colour besides entry 0, the transparent one");
    // There must be entry 0, the reserved ones and at least one more: --reserve 15 needs 17
    // entries. Otherwise the search in MatchColours, which starts at reserve + 1, would have no
    // entry to look at and would return an index past the palette.
    if (palette.count < reserve + 2)
        return Fail(paletteSource + ": " + std::to_string(palette.count) +
                    " colours: none left after entry 0 and the " + std::to_string(reserve) +
                    " reserved");

    std::vector<uint8_t> pixels;
    // Stays -1 for a picture that is not indexed, so the message about differing palettes is
    // printed only when an indexed one does not fit.
    int differing = -1;
    // No colour is chosen on this path, so dither and reserve play no part in it: an opaque pixel
    // keeps its index even where that is a reserved entry.
    if (image.value->indexed && IndicesFit(*image.value, palette, &differing)) {
        pixels = image.value->indices;
        // IndicesFit passes over transparent pixels, so they may hold any index, even one with
        // another colour in the target palette. They are set to 0 here.
        for (size_t i = 0; i < pixels.size(); ++i)
            if (image.value->rgba[i * 4 + 3] == 0) pixels[i] = 0;
    } else {
        if (differing >= 0) {
            std::fprintf(stderr,
                         "%s: %s: its palette is not that of %s (index %d differs): every "
                         "pixel takes the nearest colour\n",
                         Program, in.c_str(), paletteSource.c_str(), differing);
        }
        // Counts distinct colours and not pixels, and counts them as they were looked up, after
        // dithering has moved them.
        int closerToZero = 0;
        pixels = MatchColours(*image.value, palette, dither, &closerToZero, reserve + 1);
        if (closerToZero > 0) {
            std::fprintf(stderr,
                         "%s: %s: %d colour%s nearest to entry 0 of the palette took the nearest "
                         "of entries 1 to 255: 0 is the kit's transparent colour, kept for "
                         "pixels of alpha 0\n",
                         Program, in.c_str(), closerToZero, closerToZero == 1 ? "" : "s");
        }
    }
    std::string error;
    if (!WriteBytes(out, EncodePcx(image.value->width, image.value->height, pixels, palette),
                    &error))
        return Fail(error);
    return 0;
}

int ToPng(const std::string& in, const std::string& out, int64_t pixelLimit) {
    Result<std::vector<uint8_t>> bytes = ReadPcxFile(in);
    if (!bytes) return Fail(bytes.failure.message);
    const PcxHeader h = ParseHeader(*bytes.value);
    // The size is judged from the header alone, before DecodeAsKit makes any pixels, and so is the
    // pixel limit below.
    if (h.Width() < 1 || h.Height() < 1)
        return Fail(in + ": width " + std::to_string(h.Width()) + ", height " +
                    std::to_string(h.Height()) + " (x-max " + std::to_string(h.xMax) + ", y-max " +
                    std::to_string(h.yMax) + "): the kit refuses to load it");
    if (int64_t(h.Width()) * h.Height() > pixelLimit)
        return Fail(TooLarge(in, h.Width(), h.Height(), pixelLimit));
    std::vector<uint8_t> pixels;
    DecodeAsKit(*bytes.value, h, &pixels);
    Palette palette;
    // The last 768 bytes are taken as the palette without a look for the marker, because the PNG
    // is to show what the library reads. Info is the mode that tells of a missing marker.
    if (bytes.value->size() >= PcxHeaderBytes + PcxPaletteBytes) {
        palette = LastBytesPalette(*bytes.value);
    } else {
        palette.count = 256;
        // Each index becomes the grey of its own number, so index 200 shows as 200, 200, 200 and
        // the pixel values can still be read from the PNG.
        for (int i = 0; i < 256; ++i) palette.colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        std::fprintf(stderr, "%s: %s: no room for a palette: written with a grey ramp\n", Program,
                     in.c_str());
    }
    host::FileReplacement output(out, Program);
    if (!output.Open()) return Fail(out + ": cannot write: " + Why());
    std::string pngError;
    // Cleared so that a value left by an earlier call is not taken for the cause. If errno is
    // still 0 after WritePng fails, the failure was not one of the system's, and the message in
    // pngError is given instead.
    errno = 0;
    if (!WritePng(output.File(), h.Width(), h.Height(), pixels, palette, &pngError))
        return Fail(out + ": cannot write: " + (errno != 0 ? Why() : pngError));
    // Commit is the step that puts the new file in place. The returns before it leave an existing
    // output as it was.
    if (!output.Commit()) return Fail(out + ": cannot write: " + Why());
    return 0;
}

// Prints the header and the verdict; 0 when the library reads the file as it was meant.
int Info(const std::string& name) {
    Result<std::vector<uint8_t>> read = ReadPcxFile(name);
    if (!read) return Fail(read.failure.message);
    const std::vector<uint8_t>& bytes = *read.value;
    const PcxHeader h = ParseHeader(bytes);
    // The size the file itself means, from both corners: x 10 to 19 is 10 pixels. It is kept apart
    // from h.Width() and h.Height(), the size the kit takes, which the messages below use.
    const int32_t trueWidth = int32_t(h.xMax) - int32_t(h.xMin) + 1;
    const int32_t trueHeight = int32_t(h.yMax) - int32_t(h.yMin) + 1;
    const bool marker = HasPaletteMarker(bytes);
    std::printf("%s\n", name.c_str());
    std::printf("  version %u, encoding %u (%s)\n", h.version, h.encoding,
                h.encoding == 1 ? "run-length" : "not run-length");
    std::printf("  size %d x %d (x %u to %u, y %u to %u)\n", trueWidth, trueHeight, h.xMin, h.xMax,
                h.yMin, h.yMax);
    std::printf("  bits per pixel %u, planes %u, bytes per line %u\n", h.bitsPerPixel, h.planes,
                h.bytesPerLine);
    if (marker)
        std::printf("  palette marker 0Ch at offset %zu: a 256-colour palette at the end\n",
                    bytes.size() - PcxPaletteBytes - 1);
    else std::printf("  palette marker: none (no 0Ch before the last 768 bytes)\n");

    // What the library would get wrong, first reason first.
    std::string wrong;
    // The order matters. Each test relies on those before it having passed, and DecodeAsKit runs
    // only for a run-length coded picture of one 8-bit plane that starts at 0,0, has a size the
    // kit takes and has enough bytes per line. A new test belongs before the first one that would
    // rely on it.
    if (h.bitsPerPixel != 8 || h.planes != 1) {
        const int bits = h.bitsPerPixel * h.planes;
        wrong = std::to_string(h.planes) + " plane" + (h.planes == 1 ? "" : "s") + " of " +
                std::to_string(h.bitsPerPixel) + " bits (" + std::to_string(bits) +
                "-bit colour), which the kit reads as one plane of 8 bits";
    } else if (h.encoding != 1) {
        wrong = "not run-length coded, which the kit decodes as if it were";
    } else if (h.Width() < 1 || h.Height() < 1) {
        wrong = "a width or height outside 1 to 32767, which the kit refuses";
    } else if (h.xMin != 0 || h.yMin != 0) {
        wrong = "the picture does not start at 0,0, and the kit takes its size as " +
                std::to_string(h.Width()) + " x " + std::to_string(h.Height());
    } else if (h.BytesPerLine() < h.Width()) {
        wrong = "fewer bytes per line than pixels, so the kit misses part of each row";
    } else {
        // Called without a place for the pixels, since only the answer is wanted: true when the
        // data ends before the picture is full. The marker is looked at after that, so a file with
        // both troubles is reported for its pixels.
        if (DecodeAsKit(bytes, h, nullptr))
            wrong = "the pixel data ends early, and the kit fills the rest with 255";
        else if (!marker)
            wrong =
                "no 256-colour palette at the end, and LoadPCXPalette takes the last 768 "
                "bytes as colours";
    }
    if (wrong.empty()) {
        std::printf("  the kit reads it as it is\n");
        return 0;
    }
    std::printf("  the kit would read it wrongly: %s (pcxconv to-pcx makes a PCX it reads)\n",
                wrong.c_str());
    // The same status as for a file that cannot be read: a script sees 0 only when the library
    // reads the file as it was meant.
    return StatusFailed;
}

// The options, each with the modes that take it.
struct Options {
    // The arguments that are not options, in the order given. For to-pcx, to-png and font these
    // are the input and then the output; for palette and info all are inputs.
    std::vector<std::string> files;
    std::string paletteName;
    Dither dither = Dither::none;
    int64_t pixelLimit = DefaultPixelLimit;
    int alpha = DefaultAlphaThreshold;
    // An empty name means that the option was not given, which is why Run refuses an empty value.
    std::string gplOut, pcxOut, fixedName;
    int reserve = 0;
    // Kept as text, because only FontMode knows whether the input is a grid PNG, which needs it,
    // or a PSF font, which must not have it.
    std::string glyph;  // WxH
    SheetLayout layout = SheetLayout::ascii;
    // Never 0, the index of the background and the separators: ink of 0 could not be told from
    // them.
    int ink = 255;
};

// Takes a whole decimal number from low to high. "12x" fails because end stops at the x. An empty
// string needs its own test, since end then points at the closing zero. *n is written even on
// failure, so callers use it only after true.
bool ParseNumber(const std::string& value, long long low, long long high, long long* n) {
    char* end = nullptr;
    // For a number too large, strtoll returns the largest long long and sets errno. With a high of
    // INT64_MAX the range test would let that through, so errno has to be cleared here and tested.
    errno = 0;
    *n = std::strtoll(value.c_str(), &end, 10);
    return !value.empty() && *end == '\0' && errno == 0 && *n >= low && *n <= high;
}

int PaletteMode(const Options& o) {
    if (o.files.empty()) return Usage("palette takes one or more PNG files");
    if (o.gplOut.empty() && o.pcxOut.empty())
        return Usage("palette needs --gpl FILE or --pcx FILE (or both) to write to");
    // Used as it is without --fixed: the reserved entries then keep the colour a new Palette gives
    // them.
    Palette reserved;
    reserved.count = 256;
    if (!o.fixedName.empty()) {
        Result<Palette> read = ReadPalette(o.fixedName, o.pixelLimit);
        if (!read) return Fail(read.failure.message);
        reserved = *read.value;
        // Entry 0 counts too: --reserve 15 needs a file of at least 16 colours, whose entries 1 to
        // 15 are the ones reserved.
        if (reserved.count < o.reserve + 1)
            return Fail(o.fixedName + ": " + std::to_string(reserved.count) +
                        " colours, fewer than entry 0 and the " + std::to_string(o.reserve) +
                        " reserved");
    }
    // All the pictures are held in memory together, as MakePalette chooses the colours over the
    // whole set. The pixel limit is applied to each picture and not to their sum.
    std::vector<Image> images;
    for (const std::string& f : o.files) {
        Result<Image> image = ReadPng(f, o.pixelLimit);
        if (!image) return Fail(image.failure.message);
        ApplyAlphaThreshold(&*image.value, o.alpha);
        images.push_back(std::move(*image.value));
    }
    // The pointers are taken only after the last push_back: a growing vector moves its images,
    // which would leave earlier pointers dangling.
    std::vector<const Image*> pictures;
    for (const Image& i : images) pictures.push_back(&i);
    const MadePalette made = MakePalette(pictures, reserved, o.reserve);
    std::string error;
    // The two outputs are written one after the other. If the PCX fails, the GIMP palette is
    // already in place, though the status is 1.
    if (!o.gplOut.empty()) {
        const std::string text = GimpPaletteText(made.palette, "pcxconv palette");
        if (!WriteBytes(o.gplOut, std::vector<uint8_t>(text.begin(), text.end()), &error))
            return Fail(error);
    }
    if (!o.pcxOut.empty()) {
        // A 16 x 16 picture of the palette, pixel (x, y) of entry 16 y + x.
        std::vector<uint8_t> swatches(256);
        for (int i = 0; i < 256; ++i) swatches[size_t(i)] = uint8_t(i);
        if (!WriteBytes(o.pcxOut, EncodePcx(16, 16, swatches, made.palette), &error))
            return Fail(error);
    }
    // made.used counts entry 0 and the reserved entries as well, so the last entry in use is used
    // - 1. With --reserve 15 and 40 colours kept exactly, used is 56 and the line names entries 16
    // to 55.
    std::printf("%d colour%s in %zu picture%s: %s; entries %d to %d hold them\n", made.distinct,
                made.distinct == 1 ? "" : "s", o.files.size(), o.files.size() == 1 ? "" : "s",
                made.exact ? "every colour kept exactly" : "gathered into the entries free",
                o.reserve + 1, made.used - 1);
    return 0;
}

int FontMode(const Options& o) {
    if (o.files.size() != 2)
        return Usage("font takes a grid PNG or PSF font and an output PCX, " +
                     std::to_string(o.files.size()) + " given");
    Result<Glyphs> glyphs;
    std::vector<uint8_t> head;
    std::string error;
    // A PNG by its signature; anything else is read as a PSF font (perhaps compressed).
    FILE* probe = std::fopen(o.files[0].c_str(), "rb");
    uint8_t signature[8] = {};
    // A file that cannot be opened, or is shorter than 8 bytes, counts as no PNG. ReadPsf then
    // opens it again and reports what is wrong, so the probe needs no message of its own.
    const bool png = probe != nullptr && std::fread(signature, 1, 8, probe) == 8 &&
                     std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0;
    if (probe != nullptr) std::fclose(probe);
    if (png) {
        int w = 0, h = 0;
        char x = 0, rest = 0;
        // The count must be exactly 3. "8x16" gives 3, "8x" gives 2, and "8x16px" gives 4 because
        // rest catches the p. %c takes any character, so the x is tested by itself.
        if (o.glyph.empty() || std::sscanf(o.glyph.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 ||
            (x != 'x' && x != 'X') || w < 1 || h < 1 || w > 256 || h > 256)
            return Usage("a grid PNG needs --glyph WxH, the size of one cell (1 to 256 each)");
        glyphs = ReadGridPng(o.files[0], w, h, o.alpha, o.pixelLimit);
    } else {
        // Refused, not passed over, so that nobody takes a size given here to have changed the
        // font's own.
        if (!o.glyph.empty()) return Usage("--glyph is for a grid PNG: a PSF font gives its own");
        glyphs = ReadPsf(o.files[0]);
    }
    if (!glyphs) return Fail(glyphs.failure.message);
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> sheet =
        LayOutSheet(*glyphs.value, o.layout, uint8_t(o.ink), &width, &height);
    // The sheet holds only 0 and the ink index, so only the ink's colour is set, to white.
    Palette palette;
    palette.count = 256;
    palette.colours[o.ink] = {255, 255, 255};
    if (!WriteBytes(o.files[1], EncodePcx(width, height, sheet, palette), &error))
        return Fail(error);
    // The end of the line is the call the game needs, ready to copy, for example
    // LoadFontASCII("font.pcx", font, 8, 16). The cell size has to match the sheet, so it is taken
    // from the glyphs and not from the options.
    std::printf("%s: %d x %d glyphs, a %s sheet of %d x %d pixels: %s(\"%s\", font, %d, %d)\n",
                o.files[1].c_str(), glyphs.value->width, glyphs.value->height,
                o.layout == SheetLayout::ascii ? "95-glyph" : "39-glyph", width, height,
                o.layout == SheetLayout::ascii ? "LoadFontASCII" : "LoadFont", o.files[1].c_str(),
                glyphs.value->width, glyphs.value->height);
    return 0;
}

// The command line. Memory running out (a picture within the limit, on a machine with less)
// is a failure of the conversion, told as such.
int Run(const std::vector<std::string>& args) {
    // Looks through all the arguments before any is parsed, so --help and --version work anywhere
    // on the line, even after a mistake that would otherwise end in Usage.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("pcxconv %s (Zentar kit)\n", ZENTAR_VERSION_STRING);
            return 0;
        }
    }
    if (args.empty()) return Usage("no mode given: to-pcx, to-png, info, palette or font");
    const std::string mode = args[0];
    struct Known {
        const char* name;
        const char* modes;  // the modes that take it, each between spaces
    };
    // A new option needs a row here and a branch in the chain below. Without a branch it falls
    // into the last one, which takes the value for a file name and, if no name there matches,
    // stores it as the glyph size.
    static const Known Table[] = {
        {"--palette", " to-pcx "},
        {"--dither", " to-pcx "},
        {"--max-pixels", " to-pcx to-png palette font "},
        {"--alpha", " to-pcx palette font "},
        {"--gpl", " palette "},
        {"--pcx", " palette "},
        {"--reserve", " to-pcx palette "},
        {"--fixed", " palette "},
        {"--glyph", " font "},
        {"--layout", " font "},
        {"--ink", " font "},
    };
    Options o;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The part before any '=', so "--ink=5" and "--ink 5" find the same row. A file name such
        // as a=b.png finds none, and is added whole.
        const std::string option = a.substr(0, a.find('='));
        const Known* known = nullptr;
        for (const Known& k : Table)
            if (option == k.name) known = &k;
        if (known == nullptr) {
            // A single "-" is let through as a file name; longer arguments that start with '-' and
            // are not in the table are mistakes.
            if (a.size() > 1 && a[0] == '-') return Usage("unknown option " + a);
            o.files.push_back(a);
            continue;
        }
        std::string value;
        const size_t equals = a.find('=');
        if (equals != std::string::npos) {
            value = a.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like: in "--gpl --pcx" the second
            // becomes the file name. The increment keeps the loop from reading it again.
            value = args[++i];
        } else {
            return Usage(a + " needs a value");
        }
        const std::string modes = known->modes;
        // The spaces round the mode make the search match whole names only. An unknown mode
        // matches no row, so with an option it is told here that the option is for other modes,
        // before the last line of Run is reached.
        if (modes.find(" " + mode + " ") == std::string::npos) {
            std::string list;
            // Turns the row into words: " to-pcx palette font " becomes "to-pcx, palette and
            // font". at starts past the first space, and a name is the last one when the space
            // after it ends the string.
            for (size_t at = 1; at + 1 < modes.size();) {
                const size_t next = modes.find(' ', at);
                list += (list.empty()               ? ""
                         : next + 1 >= modes.size() ? " and "
                                                    : ", ") +
                        modes.substr(at, next - at);
                at = next + 1;
            }
            return Usage(option + " is for " + list + " only");
        }
        long long n = 0;
        if (option == "--max-pixels") {
            if (!ParseNumber(value, 1, INT64_MAX, &n))
                return Usage(option + " " + value + ": a number of pixels, 1 or more");
            o.pixelLimit = n;
        } else if (option == "--alpha") {
            if (!ParseNumber(value, 1, 255, &n))
                return Usage(option + " " + value +
                             ": the least alpha of an opaque pixel, 1 to 255");
            o.alpha = int(n);
        } else if (option == "--reserve") {
            // 254 leaves one entry, 255, for the pictures' colours.
            if (!ParseNumber(value, 0, 254, &n))
                return Usage(option + " " + value + ": a number of entries, 0 to 254");
            o.reserve = int(n);
        } else if (option == "--ink") {
            if (!ParseNumber(value, 1, 255, &n))
                return Usage(option + " " + value + ": a palette index, 1 to 255");
            o.ink = int(n);
        } else if (option == "--layout") {
            if (value == "ascii") o.layout = SheetLayout::ascii;
            else if (value == "classic") o.layout = SheetLayout::classic;
            else return Usage("--layout " + value + ": ascii or classic");
        } else if (option == "--dither") {
            if (value == "none") o.dither = Dither::none;
            else if (value == "ordered") o.dither = Dither::ordered;
            else if (value == "diffusion") o.dither = Dither::diffusion;
            else return Usage("--dither " + value + ": none, ordered or diffusion");
        } else {
            // Catches "--gpl=", which would otherwise look like an option not given.
            if (value.empty()) return Usage(option + " needs a file name");
            if (option == "--palette") o.paletteName = value;
            else if (option == "--gpl") o.gplOut = value;
            else if (option == "--pcx") o.pcxOut = value;
            else if (option == "--fixed") o.fixedName = value;
            else o.glyph = value;
        }
    }
    // Tested after the loop, since --reserve may come after --fixed on the line.
    if (!o.fixedName.empty() && o.reserve == 0)
        return Usage("--fixed FILE names the colours of the reserved entries: give --reserve N");
    try {
        if (mode == "to-pcx" || mode == "to-png") {
            if (o.files.size() != 2)
                return Usage(mode + " takes an input and an output file, " +
                             std::to_string(o.files.size()) + " given");
            return mode == "to-pcx" ? ToPcx(o.files[0], o.files[1], o.paletteName, o.dither,
                                            o.pixelLimit, o.alpha, o.reserve)
                                    : ToPng(o.files[0], o.files[1], o.pixelLimit);
        }
        if (mode == "palette") return PaletteMode(o);
        if (mode == "font") return FontMode(o);
    } catch (const std::bad_alloc&) {
        // files may still be empty here, as PaletteMode checks it inside the try, so the message
        // needs a name to fall back on.
        return Fail((o.files.empty() ? std::string("pcxconv") : o.files[0]) +
                    ": out of memory for the conversion (a smaller --max-pixels " +
                    "refuses such pictures at once)");
    }
    // Kept out of the try above, because each file has its own: one that runs out of memory is
    // reported and the others are still looked at.
    if (mode == "info") {
        if (o.files.empty()) return Usage("info takes one or more PCX files");
        int status = 0;
        for (const std::string& f : o.files) {
            int s = 0;
            try {
                s = Info(f);
            } catch (const std::bad_alloc&) {
                s = Fail(f + ": out of memory");
            }
            // A good file does not clear the failure of an earlier one, so the status is 0 only if
            // every file passed.
            if (s != 0) status = s;
        }
        return status;
    }
    return Usage("unknown mode " + mode + ": to-pcx, to-png, info, palette or font");
}

}  // namespace

}  // namespace pcxconv

int main(int argc, char** argv) {
    try {
        // Building the vector and parsing the options allocate outside the try in Run, so running
        // out of memory there is caught here.
        return pcxconv::Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        // Printed directly, because Fail takes a std::string, and making one could need memory
        // again.
        std::fprintf(stderr, "%s: out of memory\n", pcxconv::Program);
        return 1;
    }
}
