// pcxconv: art for the kit. Turns a PNG from a paint program into the PCX the library reads
// (8 bits per pixel, one plane, run-length coded, a 256-colour palette at the end) in the
// game's own palette; turns a PCX back into a PNG as the library would see it; and tells what a
// PCX file holds and whether the library reads it as meant.
//
//   pcxconv to-pcx IN.png OUT.pcx [--palette FILE] [--dither none|ordered|diffusion]
//                  [--max-pixels N]
//   pcxconv to-png IN.pcx OUT.png [--max-pixels N]
//   pcxconv info FILE.pcx...
//
// This file is the command line and the three modes; the files' own jobs are in the others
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

constexpr int StatusFailed = 1;  // bad input, or the output could not be written
constexpr int StatusUsage = 2;   // the command line itself is wrong

constexpr const char* HelpText =
    "Usage:\n"
    "  pcxconv to-pcx IN.png OUT.pcx [--palette FILE] [--dither none|ordered|diffusion]\n"
    "                 [--max-pixels N]\n"
    "  pcxconv to-png IN.pcx OUT.png [--max-pixels N]\n"
    "  pcxconv info FILE.pcx...\n"
    "  pcxconv --help | --version\n"
    "\n"
    "to-pcx   A PNG (indexed, grey or true colour, with or without alpha) to an 8-bit one-plane\n"
    "         PCX with a 256-colour palette, as LoadPCX, LoadPCXPalette and sprmake read it.\n"
    "         --palette names the game's palette: a PCX (its 256-colour palette), an indexed\n"
    "         PNG, a JASC .pal or a GIMP .gpl file. Without it an indexed PNG keeps its own.\n"
    "         An indexed PNG whose colours are the palette's keeps every index as it is.\n"
    "         Other pixels take the nearest colour by 2*dR^2 + 4*dG^2 + 3*dB^2, among\n"
    "         entries 1 to 255 only: index 0 is the kit's transparent colour, and only fully\n"
    "         transparent pixels (alpha 0) become 0. --dither: none (the default), ordered\n"
    "         (8x8 Bayer) or diffusion (Floyd-Steinberg).\n"
    "to-png   A PCX to an indexed PNG of the pixels and palette the library reads from it.\n"
    "info     The PCX header, and one line saying whether the library reads the file right.\n"
    "\n"
    "--max-pixels N  the largest picture to-pcx and to-png take (the input, and a PNG\n"
    "         palette), in pixels: 16777216 (4096 x 4096) unless given. A larger one is\n"
    "         refused before its pixels are read.\n"
    "\n"
    "Outputs are written to a temporary file and renamed into place, so a failed write\n"
    "leaves an existing output as it was. Exit status: 0 done, 1 bad input or failed\n"
    "write (for info: the library would read the file wrongly), 2 bad command line.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
    return StatusFailed;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n(pcxconv --help tells how to use it)\n", Program,
                 message.c_str());
    return StatusUsage;
}

int ToPcx(const std::string& in, const std::string& out, const std::string& paletteName,
          Dither dither, int64_t pixelLimit) {
    Result<Image> image = ReadPng(in, pixelLimit);
    if (!image) return Fail(image.failure.message);
    Palette palette;
    std::string paletteSource = paletteName;
    if (!paletteName.empty()) {
        Result<Palette> read = ReadPalette(paletteName, pixelLimit);
        if (!read) return Fail(read.failure.message);
        palette = *read.value;
    } else if (image.value->indexed) {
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

    std::vector<uint8_t> pixels;
    int differing = -1;
    if (image.value->indexed && IndicesFit(*image.value, palette, &differing)) {
        pixels = image.value->indices;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (image.value->rgba[i * 4 + 3] == 0) pixels[i] = 0;
    } else {
        if (differing >= 0) {
            std::fprintf(stderr,
                         "%s: %s: its palette is not that of %s (index %d differs): every "
                         "pixel takes the nearest colour\n",
                         Program, in.c_str(), paletteSource.c_str(), differing);
        }
        int closerToZero = 0;
        pixels = MatchColours(*image.value, palette, dither, &closerToZero);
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
    if (h.Width() < 1 || h.Height() < 1)
        return Fail(in + ": width " + std::to_string(h.Width()) + ", height " +
                    std::to_string(h.Height()) + " (x-max " + std::to_string(h.xMax) + ", y-max " +
                    std::to_string(h.yMax) + "): the kit refuses to load it");
    if (int64_t(h.Width()) * h.Height() > pixelLimit)
        return Fail(TooLarge(in, h.Width(), h.Height(), pixelLimit));
    std::vector<uint8_t> pixels;
    DecodeAsKit(*bytes.value, h, &pixels);
    Palette palette;
    if (bytes.value->size() >= PcxHeaderBytes + PcxPaletteBytes) {
        palette = LastBytesPalette(*bytes.value);
    } else {
        palette.count = 256;
        for (int i = 0; i < 256; ++i) palette.colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        std::fprintf(stderr, "%s: %s: no room for a palette: written with a grey ramp\n", Program,
                     in.c_str());
    }
    host::FileReplacement output(out, Program);
    if (!output.Open()) return Fail(out + ": cannot write: " + Why());
    std::string pngError;
    errno = 0;
    if (!WritePng(output.File(), h.Width(), h.Height(), pixels, palette, &pngError))
        return Fail(out + ": cannot write: " + (errno != 0 ? Why() : pngError));
    if (!output.Commit()) return Fail(out + ": cannot write: " + Why());
    return 0;
}

// Prints the header and the verdict; 0 when the library reads the file as it was meant.
int Info(const std::string& name) {
    Result<std::vector<uint8_t>> read = ReadPcxFile(name);
    if (!read) return Fail(read.failure.message);
    const std::vector<uint8_t>& bytes = *read.value;
    const PcxHeader h = ParseHeader(bytes);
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
    return StatusFailed;
}

// The command line. Memory running out (a picture within the limit, on a machine with less)
// is a failure of the conversion, told as such.
int Run(const std::vector<std::string>& args) {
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
    if (args.empty()) return Usage("no mode given: to-pcx, to-png or info");
    const std::string mode = args[0];
    std::vector<std::string> files;
    std::string paletteName;
    Dither dither = Dither::none;
    int64_t pixelLimit = DefaultPixelLimit;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        const bool isPalette = a == "--palette" || a.rfind("--palette=", 0) == 0;
        const bool isDither = a == "--dither" || a.rfind("--dither=", 0) == 0;
        const bool isLimit = a == "--max-pixels" || a.rfind("--max-pixels=", 0) == 0;
        if (isPalette || isDither || isLimit) {
            const size_t equals = a.find('=');
            if (equals != std::string::npos) {
                value = a.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return Usage(a + " needs a value");
            }
            const std::string option = a.substr(0, a.find('='));
            if (isLimit) {
                if (mode != "to-pcx" && mode != "to-png")
                    return Usage(option + " is for to-pcx and to-png only");
                char* end = nullptr;
                errno = 0;
                const long long n = std::strtoll(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || errno != 0 || n < 1)
                    return Usage(option + " " + value + ": a number of pixels, 1 or more");
                pixelLimit = n;
                continue;
            }
            if (mode != "to-pcx") return Usage(option + " is for to-pcx only");
            if (isPalette) {
                if (value.empty()) return Usage("--palette needs a file name");
                paletteName = value;
            } else if (value == "none") {
                dither = Dither::none;
            } else if (value == "ordered") {
                dither = Dither::ordered;
            } else if (value == "diffusion") {
                dither = Dither::diffusion;
            } else {
                return Usage("--dither " + value + ": none, ordered or diffusion");
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (mode == "to-pcx" || mode == "to-png") {
        if (files.size() != 2)
            return Usage(mode + " takes an input and an output file, " +
                         std::to_string(files.size()) + " given");
        try {
            return mode == "to-pcx" ? ToPcx(files[0], files[1], paletteName, dither, pixelLimit)
                                    : ToPng(files[0], files[1], pixelLimit);
        } catch (const std::bad_alloc&) {
            return Fail(files[0] + ": out of memory for the conversion (a smaller --max-pixels " +
                        "refuses such pictures at once)");
        }
    }
    if (mode == "info") {
        if (files.empty()) return Usage("info takes one or more PCX files");
        int status = 0;
        for (const std::string& f : files) {
            int s = 0;
            try {
                s = Info(f);
            } catch (const std::bad_alloc&) {
                s = Fail(f + ": out of memory");
            }
            if (s != 0) status = s;
        }
        return status;
    }
    return Usage("unknown mode " + mode + ": to-pcx, to-png or info");
}

}  // namespace

}  // namespace pcxconv

int main(int argc, char** argv) {
    try {
        return pcxconv::Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", pcxconv::Program);
        return 1;
    }
}
