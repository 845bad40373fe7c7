// pcxconv: art for the kit. Turns a PNG from a paint program into the PCX the library reads
// (8 bits per pixel, one plane, run-length coded, a 256-colour palette at the end) in the
// game's own palette; turns a PCX back into a PNG as the library would see it; and tells what a
// PCX file holds and whether the library reads it as meant.
//
//   pcxconv to-pcx IN.png OUT.pcx [--palette FILE] [--dither none|ordered|diffusion]
//   pcxconv to-png IN.pcx OUT.png
//   pcxconv info FILE.pcx...
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "zentar_version.h"

namespace {

// Converts pictures between PNG and PCX and checks PCX files, one mode a run. main sorts the
// arguments into a mode, files and options and hands them to ToPcx, ToPng or Info, whose return
// value becomes the exit status. ToPcx goes from ReadPng through IndicesFit or MatchColours to
// EncodePcx; ToPng goes from ParseHeader through DecodeAsKit to WritePng. Both read and convert
// their input before SafeOutput opens the output, so bad input leaves an existing output alone.
// Failure texts travel up to the mode, which prints them.
constexpr const char* Program = "pcxconv";
constexpr int StatusFailed = 1;  // bad input, or the output could not be written
constexpr int StatusUsage = 2;   // the command line itself is wrong
// The largest side that the signed 16-bit sizes of PcxHeader can express: one more, 32768, comes
// out of Width as -32768.
constexpr int32_t KitLargestSide = 32767;

constexpr const char* HelpText =
    "Usage:\n"
    "  pcxconv to-pcx IN.png OUT.pcx [--palette FILE] [--dither none|ordered|diffusion]\n"
    "  pcxconv to-png IN.pcx OUT.png\n"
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
    "Outputs are written to a temporary file and renamed into place, so a failed write\n"
    "leaves an existing output as it was. Exit status: 0 done, 1 bad input or failed\n"
    "write (for info: the library would read the file wrongly), 2 bad command line.\n";

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Palette {
    int count = 0;  // entries defined, 1 to 256; the rest are written as black
    // The defaults of Rgb make unset entries black, so WritePng can write all 256 without looking
    // at count.
    Rgb colours[256];
};

struct Failure {
    std::string message;  // "FILE: what is wrong", without the program name
};

// Holds either a value or a failure message. Callers must test it with operator bool first, since
// reading *value of a failed Result is undefined.
template <typename T>
struct Result {
    std::optional<T> value;
    Failure failure;
    static Result Ok(T v) { return Result{std::move(v), {}}; }
    static Result Fail(std::string message) { return Result{std::nullopt, {std::move(message)}}; }
    explicit operator bool() const { return value.has_value(); }
};

// Describes errno as it stands now, so it must run before another call can change errno.
std::string Why() { return std::strerror(errno); }

// Reads in chunks until fread returns 0, so the file size need not be known. An empty file
// succeeds with no bytes; after a read error *bytes may hold the part that was read.
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* bytes, std::string* error) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        *error = name + ": cannot open: " + Why();
        return false;
    }
    bytes->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    // fread returns 0 at the end and on an error alike, so ferror tells them apart. errno is set
    // aside because fclose may change it before Why reads it.
    const bool failed = std::ferror(file) != 0;
    const int saved = errno;
    std::fclose(file);
    if (failed) {
        errno = saved;
        *error = name + ": cannot read: " + Why();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing: a temporary file beside the output, renamed over it only once it is complete.

class SafeOutput {
public:
    // The steps are Open, writing through File, then Commit. Without a successful Commit the
    // destructor drops the temporary file, so callers can simply return on an error.
    explicit SafeOutput(std::string name) : name_(std::move(name)) {}
    // Two copies would close the same stream and remove the same temporary file twice.
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;
    ~SafeOutput() {
        // After a successful Commit neither test holds: file_ is null and temp_ is empty.
        if (file_ != nullptr) std::fclose(file_);
        if (!temp_.empty()) std::remove(temp_.c_str());
    }

    // A device or other special file named as the output is written in place.
    bool Open(std::string* error) {
        struct stat st;
        // stat follows symbolic links, so a link to a device counts as the device. A name that
        // stat cannot reach goes on to the temporary file, where mkstemp fails if the directory is
        // missing.
        const bool exists = ::stat(name_.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            // temp_ stays empty on this path, which tells Commit that there is nothing to rename
            // and the destructor that there is nothing to remove.
            file_ = std::fopen(name_.c_str(), "wb");
            if (file_ == nullptr) *error = name_ + ": cannot write: " + Why();
            return file_ != nullptr;
        }
        // The temporary file goes into the output's own directory, because rename cannot move a
        // file from one file system to another.
        std::string pattern = name_ + ".pcxconv-XXXXXX";
        // mkstemp writes the characters it picks into its argument, so it needs a writable copy
        // ending in a null.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const int fd = ::mkstemp(buffer.data());
        if (fd < 0) {
            *error = name_ + ": cannot write: " + Why();
            return false;
        }
        // Set as soon as the file exists, so that the failing returns from here on can leave its
        // removal to the destructor.
        temp_ = buffer.data();
        // The permissions a new file would get, or those of the file replaced.
        mode_t mode;
        if (exists) {
            mode = st.st_mode & 07777;
        } else {
            // umask can only be read by setting it, so it is set to 0 and put straight back. With
            // a mask of 022 a new file gets 0666 & ~022 = 0644; mkstemp alone would leave it
            // readable by its owner only.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd, mode);
        file_ = ::fdopen(fd, "wb");
        // A failed fdopen has not taken over fd, so it is closed by hand; the destructor knows
        // only file_, which is still null.
        if (file_ == nullptr) {
            *error = name_ + ": cannot write: " + Why();
            ::close(fd);
            return false;
        }
        return true;
    }

    // Usable between a successful Open and Commit. The stream stays owned by this object, so
    // callers must not close it.
    FILE* File() const { return file_; }

    bool Commit(std::string* error) {
        // Buffered data may be written only now, so a full disk can show up here or in fclose
        // although each fwrite succeeded. ferror also catches an earlier failed write that the
        // caller did not notice.
        const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
        const int saved = errno;
        const bool closed = std::fclose(file_) == 0;
        // Cleared whatever fclose returned: the stream is gone even after a failed close, and
        // closing it again in the destructor would be undefined.
        file_ = nullptr;
        if (!flushed || !closed) {
            // The first failure is the one to report: a flush error gets its errno back, while a
            // close error keeps the one fclose set.
            if (!flushed) errno = saved;
            *error = name_ + ": cannot write: " + Why();
            return false;
        }
        if (temp_.empty()) return true;
        // rename swaps the finished file in as one step, so someone opening the name gets the old
        // file or the whole new one. If it fails, temp_ is still set and the destructor cleans up.
        if (std::rename(temp_.c_str(), name_.c_str()) != 0) {
            *error = name_ + ": cannot write: " + Why();
            return false;
        }
        temp_.clear();
        return true;
    }

private:
    std::string name_;
    std::string temp_;
    FILE* file_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// PNG through libpng. libpng reports errors by longjmp: nothing with a destructor is created
// between setjmp and the end of the libpng calls.

struct PngError {
    jmp_buf jump;
    char message[256] = {};
};

// libpng requires that its error function does not return. This one keeps the message, cut to 255
// characters, and jumps back to the setjmp in ReadPng or WriteIndexedPng.
void PngFail(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    std::longjmp(error->jump, 1);
}

// Takes the place of libpng's default handler, which prints to stderr; a picture that decodes with
// warnings is accepted silently.
void PngWarn(png_structp, png_const_charp) {}

// A decoded PNG: RGBA for every pixel; for an indexed PNG also its indices and palette.
struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // 4 bytes a pixel
    bool indexed = false;
    std::vector<uint8_t> indices;
    Palette palette;
};

// Checks the signature, reads the header, sets up conversions by colour type and lets libpng fill
// one buffer through row pointers. An indexed picture is read as indices and gets its RGBA from
// the palette afterwards, so later code can use either form.
Result<Image> ReadPng(const std::string& name) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return Result<Image>::Fail(name + ": cannot open: " + Why());
    uint8_t signature[8] = {};
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(file);
        return Result<Image>::Fail(name + ": not a PNG file");
    }
    Image image;
    std::vector<png_bytep> rows;
    PngError error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, PngFail, PngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // png_destroy_read_struct accepts null structures, so one call covers a failure of the
        // first create call or of the second.
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Result<Image>::Fail(name + ": out of memory");
    }
    // setjmp returns 0 when first called and 1 when PngFail jumps back, so this block runs only
    // after a libpng error.
    if (setjmp(error.jump) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Result<Image>::Fail(name + ": damaged PNG (" + error.message + ")");
    }
    png_init_io(png, file);
    // The signature has already been read from the file; without this call libpng would look for
    // it again at the current position.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    // Tested before any pixel buffer is sized, so a header that claims a huge picture costs no
    // memory for it.
    if (width > uint32_t(KitLargestSide) || height > uint32_t(KitLargestSide)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Result<Image>::Fail(name + ": " + std::to_string(width) + " x " +
                                   std::to_string(height) + " pixels: the kit reads at most " +
                                   std::to_string(KitLargestSide) + " on a side");
    }
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    uint8_t alphaOf[256];
    // tRNS may list fewer entries than the palette has, and the PNG standard makes the rest
    // opaque, hence the start value 255. A tRNS with the single value 0 makes index 0 transparent
    // and no other.
    std::memset(alphaOf, 255, sizeof alphaOf);
    if (image.indexed) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        image.palette.count = count;
        for (int i = 0; i < count && i < 256; ++i)
            image.palette.colours[i] = {entries[i].red, entries[i].green, entries[i].blue};
        png_bytep trans = nullptr;
        int transCount = 0;
        if (png_get_tRNS(png, info, &trans, &transCount, nullptr) != 0) {
            for (int i = 0; i < transCount && i < 256; ++i) alphaOf[i] = trans[i];
        }
        png_set_packing(png);  // 1, 2 and 4-bit indices one to a byte
        image.indices.resize(size_t(width) * height);
    } else {
        // Together these bring the other colour types to 4 bytes a pixel, the size rgba is given
        // here. png_set_add_alpha adds a byte only where the picture has no alpha yet, so alpha
        // made from tRNS is kept.
        png_set_expand(png);    // grey below 8 bits to 8, tRNS to alpha
        png_set_scale_16(png);  // 16-bit samples to 8, rounded
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        image.rgba.resize(size_t(width) * height * 4);
    }
    // Lets png_read_image run all passes of an interlaced PNG. This and the conversions above must
    // be set before png_read_update_info, which settles the row format.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The pixel buffer already has its final size; resizing it after this point could move it and
    // leave the row pointers dangling.
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] =
            image.indexed ? &image.indices[size_t(y) * width] : &image.rgba[size_t(y) * width * 4];
    }
    png_read_image(png, rows.data());
    // Reads the chunks after the pixels, so a file cut off there counts as damaged too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);

    if (image.indexed) {
        image.rgba.resize(size_t(width) * height * 4);
        for (size_t i = 0; i < image.indices.size(); ++i) {
            const uint8_t index = image.indices[i];
            // A palette may be shorter than the index range: with 16 colours in an 8-bit picture,
            // index 20 has no colour. Refusing it here lets ToPcx keep a picture's own indices
            // without checking them again.
            if (index >= image.palette.count) {
                return Result<Image>::Fail(name + ": a pixel has index " + std::to_string(index) +
                                           ", beyond its palette of " +
                                           std::to_string(image.palette.count) + " colours");
            }
            const Rgb c = image.palette.colours[index];
            image.rgba[i * 4 + 0] = c.r;
            image.rgba[i * 4 + 1] = c.g;
            image.rgba[i * 4 + 2] = c.b;
            image.rgba[i * 4 + 3] = alphaOf[index];
        }
    }
    return Result<Image>::Ok(std::move(image));
}

// The libpng calls of WritePng, in a frame of their own: the longjmp of a libpng error comes
// back to a frame that holds nothing but the two libpng pointers.
bool WriteIndexedPng(FILE* file, png_uint_32 width, png_uint_32 height, const png_color* entries,
                     png_bytepp rows, PngError* error) {
    // Frees only libpng's own structures, on each way out. The file, the palette entries and the
    // rows stay with the caller.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngFail, PngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        std::snprintf(error->message, sizeof error->message, "out of memory");
        return false;
    }
    // PngFail has filled the message before it jumps here, so returning false is enough.
    if (setjmp(error->jump) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette must be set before png_write_info, which writes the chunks that go ahead of the
    // pixels.
    png_set_PLTE(png, info, entries, 256);
    png_write_info(png, info);
    png_write_rows(png, rows, height);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// An indexed 8-bit PNG of the pixels with the palette's 256 entries.
bool WritePng(FILE* file, int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
              const Palette& palette, std::string* message) {
    // These vectors live outside the function that the longjmp returns to, so they are destroyed
    // normally whether the write succeeds or fails.
    std::vector<png_color> entries(256);
    for (int i = 0; i < 256; ++i)
        entries[i] = {palette.colours[i].r, palette.colours[i].g, palette.colours[i].b};
    // The rows point into pixels without copying. pixels must hold width * height bytes, and both
    // sizes must be at least 1, which ToPng checks.
    std::vector<png_const_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) rows[y] = &pixels[size_t(y) * width];
    PngError error;
    if (WriteIndexedPng(file, png_uint_32(width), png_uint_32(height), entries.data(),
                        const_cast<png_bytepp>(rows.data()), &error))
        return true;
    *message = error.message;
    return false;
}

// ---------------------------------------------------------------------------------------------
// PCX, as the library reads it: x-max, y-max and bytes per line from the header, one plane of
// 8 bits decoded line by line from offset 128, the last 768 bytes as the palette.

constexpr size_t PcxHeaderBytes = 128;
constexpr size_t PcxPaletteBytes = 768;
constexpr uint8_t PcxPaletteMarker = 0x0C;

// Words are stored low byte first: 3Fh 01h gives 13Fh = 319. Nothing checks the bounds, so both
// bytes must lie inside the vector.
uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return uint16_t(bytes[at] | (bytes[at + 1] << 8));
}

struct PcxHeader {
    uint8_t manufacturer, version, encoding, bitsPerPixel, planes;
    uint16_t xMin, yMin, xMax, yMax, bytesPerLine, paletteInfo;
    // The sum is cut to 16 bits and read as signed, without regard to xMin: 319 gives 320, 32767
    // gives -32768 and 65535 gives 0. Callers must refuse results below 1 before they decode.
    int32_t Width() const { return int16_t(uint16_t(xMax + 1)); }  // 16-bit, as the kit
    int32_t Height() const { return int16_t(uint16_t(yMax + 1)); }
    int32_t BytesPerLine() const { return int16_t(bytesPerLine); }
};

// Copies the fields from their fixed offsets and judges none of them. bytes must hold the full
// 128-byte header, which ReadPcxFile makes sure of.
PcxHeader ParseHeader(const std::vector<uint8_t>& bytes) {
    PcxHeader h;
    h.manufacturer = bytes[0];
    h.version = bytes[1];
    h.encoding = bytes[2];
    h.bitsPerPixel = bytes[3];
    h.xMin = Word(bytes, 4);
    h.yMin = Word(bytes, 6);
    h.xMax = Word(bytes, 8);
    h.yMax = Word(bytes, 10);
    h.planes = bytes[65];
    h.bytesPerLine = Word(bytes, 66);
    h.paletteInfo = Word(bytes, 68);
    return h;
}

bool HasPaletteMarker(const std::vector<uint8_t>& bytes) {
    // The least size is header, marker and palette, 128 + 1 + 768 = 897 bytes. Testing it first
    // keeps the subtraction from wrapping and the marker from being looked for inside the header.
    // In a file of 1000 bytes the marker sits at 231.
    return bytes.size() >= PcxHeaderBytes + PcxPaletteBytes + 1 &&
           bytes[bytes.size() - PcxPaletteBytes - 1] == PcxPaletteMarker;
}

Palette LastBytesPalette(const std::vector<uint8_t>& bytes) {
    Palette p;
    p.count = 256;
    // The marker is not looked at here. The caller must know that there are at least 768 bytes,
    // since the subtraction would wrap otherwise.
    const size_t at = bytes.size() - PcxPaletteBytes;
    for (int i = 0; i < 256; ++i)
        p.colours[i] = {bytes[at + i * 3], bytes[at + i * 3 + 1], bytes[at + i * 3 + 2]};
    return p;
}

// The pixels the library decodes: rows of width bytes. *shortData is set when the file ran out
// before the last line (the library then fills with 255).
std::vector<uint8_t> DecodeAsKit(const std::vector<uint8_t>& bytes, const PcxHeader& h,
                                 bool* shortData) {
    const int32_t width = h.Width(), height = h.Height(), bpl = h.BytesPerLine();
    // Both sizes must be at least 1: a negative one turned into size_t would ask for an enormous
    // vector.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height), 0);
    size_t at = PcxHeaderBytes;
    *shortData = false;
    // Past the end this gives 255, which as a code means a run of 63 and is then also its value.
    // count therefore keeps growing, and a file that is too short cannot hang the loop below.
    auto next = [&]() -> uint8_t {
        if (at < bytes.size()) return bytes[at++];
        *shortData = true;
        return 255;
    };
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* row = &pixels[size_t(r) * width];
        int32_t count = 0;
        // Runs until the run lengths add up to the bytes per line, and at least once a row even
        // when bpl is 0 or negative.
        do {
            uint8_t code = next();
            int32_t run = 1;
            uint8_t value = code;
            // Codes from C0h up hold a run length in their low six bits: C5h 07h is five pixels of
            // 7. C0h is a run of none that still uses up its value byte.
            if (code >= 192) {
                run = code - 192;
                value = next();
            }
            // Bytes beyond the width, such as the padding of an odd line, are counted but not
            // stored. What a run has left at the end of a line is dropped, not carried into the
            // next row.
            for (int32_t k = 0; k < run && count + k < width; ++k) row[count + k] = value;
            count += run;
        } while (count < bpl);
    }
    return pixels;
}

// An 8-bit one-plane PCX, version 5, run-length coded, lines of an even number of bytes, the
// 256-colour palette at the end.
std::vector<uint8_t> EncodePcx(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                               const Palette& palette) {
    // Rounds up to an even number: 5 gives 6, and 6 stays 6.
    const int32_t bpl = (width + 1) & ~1;
    std::vector<uint8_t> out(PcxHeaderBytes, 0);
    auto put = [&](size_t at, int value) {
        out[at] = uint8_t(value & 0xFF);
        out[at + 1] = uint8_t((value >> 8) & 0xFF);
    };
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // The maxima are inclusive, so 320 pixels are stored as 319. The minima at offsets 4 and 6
    // keep the zeros the header started with.
    put(8, width - 1);
    put(10, height - 1);
    put(12, 72);
    put(14, 72);
    out[65] = 1;
    put(66, bpl);
    put(68, 1);
    // One buffer serves all rows. Only its first width bytes are overwritten, so the padding byte
    // of an odd line stays 0.
    std::vector<uint8_t> line(size_t(bpl), 0);
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(line.data(), &pixels[size_t(y) * width], size_t(width));
        for (int32_t x = 0; x < bpl;) {
            // A run ends at 63, the most that six bits hold, and at the end of the line, because a
            // decoder such as DecodeAsKit starts each row afresh. 100 equal pixels become runs of
            // 63 and 37.
            int32_t run = 1;
            while (x + run < bpl && run < 63 && line[x + run] == line[x]) ++run;
            // A single byte below C0h stands for itself. One from C0h up would be taken for a run
            // code, so it gets a run of one: C8h is written as C1h C8h.
            if (run > 1 || line[x] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
            out.push_back(line[x]);
            x += run;
        }
    }
    // Readers find the palette by counting back from the end of the file, so nothing may follow
    // these 769 bytes, and all 256 entries are written whatever count is.
    out.push_back(PcxPaletteMarker);
    for (int i = 0; i < 256; ++i) {
        const Rgb c = i < palette.count ? palette.colours[i] : Rgb{};
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Palettes: from a PCX's 256-colour palette, an indexed PNG, a JASC .pal or a GIMP .gpl file,
// told apart by their contents.

bool ParseColourLine(const std::string& line, Rgb* colour) {
    std::istringstream in(line);
    long r, g, b;
    // Text after the third number is ignored, so a GIMP line such as 255 0 0 Red passes. long
    // keeps the sign, and -1 is refused below instead of wrapping round.
    if (!(in >> r >> g >> b)) return false;
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
    *colour = {uint8_t(r), uint8_t(g), uint8_t(b)};
    return true;
}

// Carriage returns are dropped, so files with either kind of line ending give the same lines.
// Empty lines stay in, which keeps an index plus one equal to the line number in messages. A last
// line without a line feed counts too.
std::vector<std::string> Lines(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t c : bytes) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += char(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

Result<Palette> ParseJasc(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::vector<std::string> lines = Lines(bytes);
    // ReadPalette has already matched the tag on the first line. The second holds the 0100, the
    // third the count, and colours start at index 3.
    if (lines.size() < 3 || lines[1].rfind("0100", 0) != 0)
        return Result<Palette>::Fail(name + ": JASC palette without its 0100 line");
    // atoi gives 0 for text that is not a number, and the range test refuses that along with
    // counts above 256.
    const int count = std::atoi(lines[2].c_str());
    if (count < 1 || count > 256)
        return Result<Palette>::Fail(name + ": JASC palette of " + lines[2] +
                                     " colours: it must hold 1 to 256");
    // Makes sure that lines[3 + i] exists for each colour. Lines after the last colour are
    // ignored.
    if (int(lines.size()) < 3 + count)
        return Result<Palette>::Fail(name + ": JASC palette names " + std::to_string(count) +
                                     " colours but holds " + std::to_string(lines.size() - 3));
    Palette p;
    p.count = count;
    for (int i = 0; i < count; ++i) {
        if (!ParseColourLine(lines[3 + i], &p.colours[i]))
            return Result<Palette>::Fail(name + ": line " + std::to_string(4 + i) +
                                         ": not three numbers 0 to 255");
    }
    return Result<Palette>::Ok(p);
}

Result<Palette> ParseGimp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::vector<std::string> lines = Lines(bytes);
    Palette p;
    // This format gives no count, so each line after the first must be a colour unless it is
    // blank, a comment or a Name or Columns field.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        if (line.rfind("Name:", 0) == 0 || line.rfind("Columns:", 0) == 0) continue;
        Rgb colour;
        if (!ParseColourLine(line, &colour))
            return Result<Palette>::Fail(name + ": line " + std::to_string(i + 1) +
                                         ": not three numbers 0 to 255");
        // Tested before the colour is stored, as index 256 would lie outside the array.
        if (p.count == 256) return Result<Palette>::Fail(name + ": more than 256 colours");
        p.colours[p.count++] = colour;
    }
    if (p.count == 0) return Result<Palette>::Fail(name + ": GIMP palette without colours");
    return Result<Palette>::Ok(p);
}

Result<Palette> ReadPalette(const std::string& name) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(name, &bytes, &error)) return Result<Palette>::Fail(error);
    // png_sig_cmp looks at 8 bytes, hence the size test. ReadPng then opens the file again by name
    // and does not use bytes.
    if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) {
        Result<Image> image = ReadPng(name);
        if (!image) return Result<Palette>::Fail(image.failure.message);
        if (!image.value->indexed)
            return Result<Palette>::Fail(name + ": a PNG without a palette (not indexed colour)");
        return Result<Palette>::Ok(image.value->palette);
    }
    // The longer tag, GIMP Palette, has 12 characters, so 16 bytes are enough, and min copes with
    // shorter files. rfind with position 0 looks at the start of the text only.
    const std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 16));
    if (text.rfind("JASC-PAL", 0) == 0) return ParseJasc(name, bytes);
    if (text.rfind("GIMP Palette", 0) == 0) return ParseGimp(name, bytes);
    if (bytes.size() >= PcxHeaderBytes && bytes[0] == 0x0A) {
        // One matching first byte is weak evidence, so the marker is required too; otherwise pixel
        // data could be taken for colours.
        if (!HasPaletteMarker(bytes))
            return Result<Palette>::Fail(name +
                                         ": a PCX without a 256-colour palette at its end (no 0Ch "
                                         "marker before the last 768 bytes)");
        return Result<Palette>::Ok(LastBytesPalette(bytes));
    }
    return Result<Palette>::Fail(name +
                                 ": not a palette: expected a PCX with a 256-colour palette, an "
                                 "indexed PNG, a JASC .pal or a GIMP .gpl file");
}

// ---------------------------------------------------------------------------------------------
// Colour matching.

int64_t Distance(int r, int g, int b, Rgb c) {
    // A difference of 10 costs 200 in red, 400 in green and 300 in blue. Distances are only
    // compared with each other, so no square root is needed.
    const int64_t dr = r - c.r, dg = g - c.g, db = b - c.b;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

class Matcher {
public:
    // Keeps a reference: the palette must outlive the matcher and stay unchanged, or the cached
    // answers no longer hold.
    explicit Matcher(const Palette& palette) : palette_(palette) {}

    // The nearest of entries 1 to count - 1; ties go to the lower index.
    uint8_t Nearest(int r, int g, int b) {
        // Three values of 0 to 255 fill 24 bits, so each colour has a key of its own. Clamp255
        // gives the callers that range.
        const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        auto found = cache_.find(key);
        if (found != cache_.end()) return found->second;
        // With fewer than two entries the loop would not run and this 1 would be returned for an
        // undefined entry; ToPcx refuses such palettes beforehand.
        int best = 1;
        int64_t bestDistance = INT64_MAX;
        for (int i = 1; i < palette_.count; ++i) {
            const int64_t d = Distance(r, g, b, palette_.colours[i]);
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        // Runs once for each distinct colour, since later requests for it end at the cache. A
        // distance equal to the best one is not counted.
        if (Distance(r, g, b, palette_.colours[0]) < bestDistance) ++closerToZero_;
        cache_.emplace(key, uint8_t(best));
        return uint8_t(best);
    }

    // Distinct colours whose nearest entry would have been 0, had 0 not been kept out.
    int CloserToZero() const { return closerToZero_; }

private:
    const Palette& palette_;
    std::unordered_map<uint32_t, uint8_t> cache_;
    int closerToZero_ = 0;
};

enum class Dither { none, ordered, diffusion };

// Adding 0.5 before the fraction is cut off rounds to the nearest: 99.5 gives 100. 255 itself
// gives int(255.5), still 255.
int Clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5); }

std::vector<uint8_t> MatchColours(const Image& image, const Palette& palette, Dither dither,
                                  int* closerToZero) {
    static const int Bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    constexpr double OrderedSpread = 32.0;  // the threshold moves each channel by -16 to +16
    // One matcher serves the whole picture, so a colour that occurs again costs a lookup and not
    // another search of the palette.
    Matcher matcher(palette);
    const int32_t w = image.width, h = image.height;
    std::vector<uint8_t> out(size_t(w) * h, 0);
    // Floyd-Steinberg errors of this line and the next, per channel, with a column either side.
    std::vector<double> here(size_t(w + 2) * 3, 0.0), below(size_t(w + 2) * 3, 0.0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = &image.rgba[(size_t(y) * w + x) * 4];
            // An error that a neighbour has already passed to this pixel is dropped as well.
            if (p[3] == 0) continue;  // fully transparent: index 0, and no error to spread
            double c[3] = {double(p[0]), double(p[1]), double(p[2])};
            if (dither == Dither::ordered) {
                // The added 0.5 centres the 64 thresholds on zero: 0 gives (0.5 / 64 - 0.5) * 32 =
                // -15.75 and 63 gives +15.75, so the shifts cancel out over an 8x8 block. All
                // three channels move together.
                const double offset = ((Bayer[y % 8][x % 8] + 0.5) / 64.0 - 0.5) * OrderedSpread;
                for (double& v : c) v += offset;
            } else if (dither == Dither::diffusion) {
                // Column x lies at x + 1. The spare slots at 0 and w + 1 take the errors pushed
                // past the edges, so the additions below need no bounds tests.
                for (int k = 0; k < 3; ++k) c[k] += here[size_t(x + 1) * 3 + k];
            }
            const uint8_t index = matcher.Nearest(Clamp255(c[0]), Clamp255(c[1]), Clamp255(c[2]));
            out[size_t(y) * w + x] = index;
            if (dither == Dither::diffusion) {
                const Rgb got = palette.colours[index];
                // Measured from the value before clamping, so an overshoot is passed on too. An
                // error of 16 gives 7 to the right, and 3, 5 and 1 to the left, middle and right
                // of the line below, which is the whole of it.
                const double error[3] = {c[0] - got.r, c[1] - got.g, c[2] - got.b};
                for (int k = 0; k < 3; ++k) {
                    here[size_t(x + 2) * 3 + k] += error[k] * 7 / 16;
                    below[size_t(x) * 3 + k] += error[k] * 3 / 16;
                    below[size_t(x + 1) * 3 + k] += error[k] * 5 / 16;
                    below[size_t(x + 2) * 3 + k] += error[k] * 1 / 16;
                }
            }
        }
        // The errors gathered for the line below now apply to the current one. The other buffer is
        // cleared, or errors already used would be added again.
        here.swap(below);
        std::fill(below.begin(), below.end(), 0.0);
    }
    *closerToZero = matcher.CloserToZero();
    return out;
}

// The indexed PNG's indices stand as they are when every index an opaque pixel uses has the
// same colour in the target palette. Otherwise *differing is the first index that does not.
bool IndicesFit(const Image& image, const Palette& palette, int* differing) {
    // Marks the indices first, so that each is compared once however many pixels use it. Pixels of
    // alpha 0 are left out, as ToPcx sets them to 0 anyway.
    bool used[256] = {};
    for (size_t i = 0; i < image.indices.size(); ++i)
        if (image.rgba[i * 4 + 3] != 0) used[image.indices[i]] = true;
    for (int i = 0; i < 256; ++i) {
        if (!used[i]) continue;
        // Unset entries are black, so without the count test a black pixel would match an entry
        // that the target palette does not define.
        if (i >= palette.count || !(image.palette.colours[i] == palette.colours[i])) {
            *differing = i;
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The modes.

int Fail(const std::string& message) {
    // Returning the status lets a caller report the trouble and leave in one statement.
    std::fprintf(stderr, "%s: %s\n", Program, message.c_str());
    return StatusFailed;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n(pcxconv --help tells how to use it)\n", Program,
                 message.c_str());
    return StatusUsage;
}

bool WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes, std::string* error) {
    // A return without Commit is enough to undo things: the destructor removes the unfinished
    // temporary file.
    SafeOutput output(name);
    if (!output.Open(error)) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), output.File()) != bytes.size()) {
        *error = name + ": cannot write: " + Why();
        return false;
    }
    return output.Commit(error);
}

int ToPcx(const std::string& in, const std::string& out, const std::string& paletteName,
          Dither dither) {
    Result<Image> image = ReadPng(in);
    if (!image) return Fail(image.failure.message);
    Palette palette;
    std::string paletteSource = paletteName;
    if (!paletteName.empty()) {
        Result<Palette> read = ReadPalette(paletteName);
        if (!read) return Fail(read.failure.message);
        palette = *read.value;
    } else if (image.value->indexed) {
        // A picture's indices fit its own palette, so IndicesFit succeeds below and the dither
        // choice has no effect.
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
    // Stays -1 for a picture without indices, so the warning about differing palettes is given
    // only for indexed input.
    int differing = -1;
    if (image.value->indexed && IndicesFit(*image.value, palette, &differing)) {
        // Opaque pixels of index 0 keep it here, whereas MatchColours would move them to another
        // entry. Pixels of alpha 0 become 0 either way.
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
    // EncodePcx builds the complete file in memory before WriteBytes opens the output.
    if (!WriteBytes(out, EncodePcx(image.value->width, image.value->height, pixels, palette),
                    &error))
        return Fail(error);
    return 0;
}

// Reads a file as a PCX header; fails for files too short for one or not made as PCX.
Result<std::vector<uint8_t>> ReadPcxFile(const std::string& name) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(name, &bytes, &error)) return Result<std::vector<uint8_t>>::Fail(error);
    // The size test comes before the first byte is looked at, as an empty file has none.
    if (bytes.size() < PcxHeaderBytes)
        return Result<std::vector<uint8_t>>::Fail(
            name + ": " + std::to_string(bytes.size()) +
            " bytes, too short for a PCX header of 128 bytes");
    if (bytes[0] != 0x0A)
        return Result<std::vector<uint8_t>>::Fail(name +
                                                  ": not a PCX file (its first byte is not 0Ah)");
    return Result<std::vector<uint8_t>>::Ok(std::move(bytes));
}

int ToPng(const std::string& in, const std::string& out) {
    Result<std::vector<uint8_t>> bytes = ReadPcxFile(in);
    if (!bytes) return Fail(bytes.failure.message);
    const PcxHeader h = ParseHeader(*bytes.value);
    // Must come before DecodeAsKit, which sizes its buffer from these two numbers.
    if (h.Width() < 1 || h.Height() < 1)
        return Fail(in + ": width " + std::to_string(h.Width()) + ", height " +
                    std::to_string(h.Height()) + " (x-max " + std::to_string(h.xMax) + ", y-max " +
                    std::to_string(h.yMax) + "): the kit refuses to load it");
    bool shortData = false;
    const std::vector<uint8_t> pixels = DecodeAsKit(*bytes.value, h, &shortData);
    Palette palette;
    // No marker is asked for, since the library takes the last 768 bytes without one. They have to
    // lie behind the header, so the file needs 128 + 768 = 896 bytes.
    if (bytes.value->size() >= PcxHeaderBytes + PcxPaletteBytes) {
        palette = LastBytesPalette(*bytes.value);
    } else {
        palette.count = 256;
        for (int i = 0; i < 256; ++i) palette.colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        std::fprintf(stderr, "%s: %s: no room for a palette: written with a grey ramp\n", Program,
                     in.c_str());
    }
    SafeOutput output(out);
    std::string error;
    if (!output.Open(&error)) return Fail(error);
    std::string pngError;
    // libpng can fail without setting errno. With errno cleared first, an old value cannot be
    // reported as the cause; if it is still 0 afterwards, libpng's own message is used.
    errno = 0;
    if (!WritePng(output.File(), h.Width(), h.Height(), pixels, palette, &pngError))
        return Fail(out + ": cannot write: " + (errno != 0 ? Why() : pngError));
    if (!output.Commit(&error)) return Fail(error);
    return 0;
}

// Prints the header and the verdict; 0 when the library reads the file as it was meant.
int Info(const std::string& name) {
    Result<std::vector<uint8_t>> read = ReadPcxFile(name);
    if (!read) return Fail(read.failure.message);
    const std::vector<uint8_t>& bytes = *read.value;
    const PcxHeader h = ParseHeader(bytes);
    // The size as the header states it, with both ends counted: 10 to 329 is 320 pixels, where
    // h.Width() gives 330. In 32 bits nothing wraps, and a minimum above the maximum gives 0 or
    // less.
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
    // The order matters: DecodeAsKit is reached only once the layout, the coding and the size have
    // passed, so its buffer has a valid size.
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
        bool shortData = false;
        // The pixels are thrown away; the call is made only to learn whether the data lasts to the
        // final line.
        DecodeAsKit(bytes, h, &shortData);
        if (shortData) wrong = "the pixel data ends early, and the kit fills the rest with 255";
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Looked for among all arguments before anything else, so --help answers even when the rest of
    // the command line is wrong.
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
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        // Both spellings are taken, --palette FILE and --palette=FILE.
        const bool isPalette = a == "--palette" || a.rfind("--palette=", 0) == 0;
        const bool isDither = a == "--dither" || a.rfind("--dither=", 0) == 0;
        if (isPalette || isDither) {
            const size_t equals = a.find('=');
            if (equals != std::string::npos) {
                value = a.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // Moves i past the value, or the next turn would take it for a file name. The
                // value is used as it is, even if it begins with a dash.
                value = args[++i];
            } else {
                return Usage(a + " needs a value");
            }
            // Without an equals sign find gives npos, and substr then keeps the whole option name.
            if (mode != "to-pcx") return Usage(a.substr(0, a.find('=')) + " is for to-pcx only");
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
            // A lone dash is too short for this test and is taken as a file name.
            return Usage("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (mode == "to-pcx" || mode == "to-png") {
        if (files.size() != 2)
            return Usage(mode + " takes an input and an output file, " +
                         std::to_string(files.size()) + " given");
        return mode == "to-pcx" ? ToPcx(files[0], files[1], paletteName, dither)
                                : ToPng(files[0], files[1]);
    }
    if (mode == "info") {
        if (files.empty()) return Usage("info takes one or more PCX files");
        int status = 0;
        for (const std::string& f : files) {
            const int s = Info(f);
            // A good file after a bad one does not clear the failure, and a bad one does not keep
            // the others from being shown.
            if (s != 0) status = s;
        }
        return status;
    }
    return Usage("unknown mode " + mode + ": to-pcx, to-png or info");
}
