// pcxconv's PNG files, through libpng: a paint program's PNG of any colour type read, and the
// indexed PNG of a PCX written.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "pcxconv.h"

namespace pcxconv {
namespace {

// libpng reports errors by longjmp: nothing with a destructor is created between setjmp and the
// end of the libpng calls.
struct PngError {
    // The error handler's state: PngFail gets it back through png_get_error_ptr, so the jump
    // target and the text travel with the png struct and no global is needed.
    jmp_buf jump;
    char message[256] = {};
};

// libpng requires that an error handler never return. The text is copied first, cut to 255
// characters if longer, because the function that set the jump reports it after the jump.
void PngFail(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    std::longjmp(error->jump, 1);
}

// Warnings are dropped, and libpng carries on with the file.
void PngWarn(png_structp, png_const_charp) {}

// The libpng calls of WritePng, in a frame of their own: the longjmp of a libpng error comes
// back to a frame that holds nothing but the two libpng pointers.
bool WriteIndexedPng(FILE* file, png_uint_32 width, png_uint_32 height, const png_color* entries,
                     png_bytepp rows, PngError* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngFail, PngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // libpng's destroy call accepts null pointers behind its arguments, so one call serves
        // whichever of the two creations failed.
        png_destroy_write_struct(&png, &info);
        std::snprintf(error->message, sizeof error->message, "out of memory");
        return false;
    }
    // Must come before the calls below: an error in any of them lands here with a nonzero value.
    if (setjmp(error->jump) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Depth 8 makes each index one byte, so a row is exactly width bytes; without interlacing, one
    // pass over the rows writes the picture.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, entries, 256);
    png_write_info(png, info);
    png_write_rows(png, rows, height);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Result<Image> ReadPng(const std::string& name, int64_t pixel_limit) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) return Result<Image>::Fail(name + ": cannot open: " + Why());
    uint8_t signature[8] = {};
    // A file shorter than 8 bytes gets the same answer as one with a wrong signature.
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(file);
        return Result<Image>::Fail(name + ": not a PNG file");
    }
    // These three are declared before setjmp so that a jump back to it passes over no destructor.
    Image image;
    std::vector<png_bytep> rows;
    PngError error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, PngFail, PngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Result<Image>::Fail(name + ": out of memory");
    }
    // From here to the end of the libpng calls, an error arrives here with its text in
    // error.message; struct and file are released before the result is built.
    if (setjmp(error.jump) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Result<Image>::Fail(name + ": damaged PNG (" + error.message + ")");
    }
    png_init_io(png, file);
    // The signature check has already consumed these 8 bytes; without this call libpng would look
    // for the signature again and fail.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    // Both size checks run before any pixel buffer is allocated, and this one compares unsigned
    // values before they are narrowed to int32_t.
    if (width > uint32_t(KitLargestSide) || height > uint32_t(KitLargestSide)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Result<Image>::Fail(name + ": " + std::to_string(width) + " x " +
                                   std::to_string(height) + " pixels: the kit reads at most " +
                                   std::to_string(KitLargestSide) + " on a side");
    }
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32.
    if (int64_t(width) * height > pixel_limit) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Result<Image>::Fail(TooLarge(name, width, height, pixel_limit));
    }
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    // tRNS may be shorter than the palette: with 2 entries, indices 2 and up stay opaque at 255.
    uint8_t alphaOf[256];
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
        png_set_expand(png);    // grey below 8 bits to 8, tRNS to alpha
        png_set_scale_16(png);  // 16-bit samples to 8, rounded
        png_set_gray_to_rgb(png);
        // Applies only where no alpha exists yet, so every non-indexed picture ends up as four
        // bytes per pixel, RGBA.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        image.rgba.resize(size_t(width) * height * 4);
    }
    png_set_interlace_handling(png);
    // Must follow all the transformations above: it fixes the row layout the buffers were sized
    // for.
    png_read_update_info(png, info);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        // Rows point straight into the image's buffer, which must not be resized until reading
        // ends. At width 10, row 3 starts at byte 30 of the indices or byte 120 of the RGBA data.
        rows[y] =
            image.indexed ? &image.indices[size_t(y) * width] : &image.rgba[size_t(y) * width * 4];
    }
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels still counts as damaged.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);

    if (image.indexed) {
        image.rgba.resize(size_t(width) * height * 4);
        for (size_t i = 0; i < image.indices.size(); ++i) {
            const uint8_t index = image.indices[i];
            // Valid indices run from 0 to count - 1: with 16 colours, 15 passes and 16 is refused.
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

// An indexed 8-bit PNG of the pixels with the palette's 256 entries.
bool WritePng(FILE* file, int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
              const Palette& palette, std::string* message) {
    std::vector<png_color> entries(256);
    for (int i = 0; i < 256; ++i)
        entries[i] = {palette.colours[i].r, palette.colours[i].g, palette.colours[i].b};
    std::vector<png_const_bytep> rows(static_cast<size_t>(height));
    // Rows lie back to back without padding, so pixels must hold width x height bytes.
    for (int32_t y = 0; y < height; ++y) rows[y] = &pixels[size_t(y) * width];
    PngError error;
    if (WriteIndexedPng(file, png_uint_32(width), png_uint_32(height), entries.data(),
                        const_cast<png_bytepp>(rows.data()), &error))
        return true;
    *message = error.message;
    // The file stays open on success and failure alike; closing it is left to the caller.
    return false;
}

}  // namespace pcxconv
