// sprmake: turns a PCX picture of at most 255 x 255 pixels into an SPR run-coded sprite.
// Colour 0 becomes transparent (skip runs); every other colour is copied (copy runs).
//
//   sprmake in_pcx_filename out_spr_filename
//
// The converter reads the same PCX subset as the library with a decoder of its own; it shares
// no code with the library.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime.h"

// The largest output: 255 rows of 639 bytes would do, a byte per pixel times three is kept.
static const int32_t BufferSize = 255 * 255 * 3;

int16_t width;       // picture width: PCX x-max + 1
int16_t depth;       // picture height: PCX y-max + 1
uint8_t* buf;        // run data of all rows, header excluded
uint8_t* pcxptr[2];  // picture buffers, width x depth bytes each; entry 0 is the one used

// Reads one byte of pixel data; end of file and read errors give 255, the low byte of EOF.
static uint8_t ReadPixelByte(FILE* file) { return (uint8_t)fgetc(file); }

// Reads the little-endian word at the given offset of the header.
static int16_t ReadHeaderWord(FILE* file, long offset, uint16_t* word) {
    uint8_t bytes[2];
    if (fseek(file, offset, SEEK_SET) != 0) return 0;
    if (fread(bytes, 2, 1, file) != 1) return 0;
    *word = (uint16_t)(bytes[0] | (bytes[1] << 8));
    return 1;
}

// Decodes rows lines of run-length coded pixels from the file's current position into
// pcxptr[index], stride bytes per row. A line goes on until at least bytesperline pixels came
// out; the first stride of them are the row, the rest (padding, a run's surplus) are dropped.
int16_t decodePCX(FILE* file, int32_t stride, int32_t rows, int16_t index, int16_t bytesperline) {
    uint8_t* picture = pcxptr[index];
    for (int32_t r = 0; r < rows; r++) {
        uint8_t* row = picture + r * stride;
        int32_t count = 0;
        do {
            uint8_t code = ReadPixelByte(file);
            int32_t run = 1;
            uint8_t value = code;
            if (code >= 192) {
                run = code - 192;
                value = ReadPixelByte(file);
            }
            // Only the first stride pixels of a line are kept: the rest of a run is counted, not
            // walked, so that a huge bytes per line costs no more than its codes.
            for (int32_t k = 0; k < run && count + k < stride; k++) row[count + k] = value;
            count += run;
        } while (count < bytesperline);
    }
    return 0;
}

// Reads the PCX file into pcxptr[index] and sets width and depth. 1 on success, 0 on failure.
int16_t LoadPic(const char* name, int16_t index) {
    FILE* file = fopen(name, "rb");
    if (file == nullptr) return 0;
    uint16_t xmax, ymax, bytesperline;
    if (!ReadHeaderWord(file, 8, &xmax) || !ReadHeaderWord(file, 10, &ymax) ||
        !ReadHeaderWord(file, 66, &bytesperline)) {
        fclose(file);
        return 0;
    }
    int16_t w = (int16_t)(xmax + 1);
    int16_t h = (int16_t)(ymax + 1);
    if (w < 1 || h < 1) {
        fclose(file);
        return 0;
    }
    uint32_t size = (uint32_t)w * (uint32_t)h;
    pcxptr[index] = (uint8_t*)farmalloc(size);
    if (pcxptr[index] == nullptr) {
        fclose(file);
        return 0;
    }
    // Pixels of a row that a short line never reaches (bytes per line below the width) stay 0.
    memset(pcxptr[index], 0, size);
    fseek(file, 128, SEEK_SET);
    decodePCX(file, w, h, index, (int16_t)bytesperline);
    fclose(file);
    width = w;
    depth = h;
    return 1;
}

// Codes pcxptr[0] row by row into buf as alternating skip and copy runs, each as long as it
// can be, every row closed by the end code. Returns the number of bytes written.
int32_t Convert() {
    int32_t out = 0;
    for (int32_t r = 0; r < depth; r++) {
        const uint8_t* p = pcxptr[0] + r * width;
        int32_t j = 0;
        while (j < width) {
            int32_t n = 0;
            if (p[j] == 0) {
                while (j + n < width && p[j + n] == 0) n++;
                buf[out++] = 0;
                buf[out++] = (uint8_t)n;
            } else {
                while (j + n < width && p[j + n] != 0) n++;
                buf[out++] = 1;
                buf[out++] = (uint8_t)n;
                memcpy(buf + out, p + j, (size_t)n);
                out += n;
            }
            j += n;
        }
        buf[out++] = 2;
    }
    return out;
}

// Writes the header and count bytes of buf to an open file. 1 when every byte went out.
static int16_t WriteSprite(FILE* file, int32_t count) {
    if (fputc((uint8_t)width, file) == EOF) return 0;
    if (fputc((uint8_t)depth, file) == EOF) return 0;
    for (int32_t i = 0; i < count; i++)
        if (fputc(buf[i], file) == EOF) return 0;
    return 1;
}

// Writes the SPR file. 1 on success, 0 on failure. The run time's output file replaces an
// existing one only once every byte is out, so a failed write leaves it as it was.
int16_t savefile(int32_t count, const char* name) {
    FILE* file = OpenOutput(name);
    if (file == nullptr) return 0;
    return CloseOutput(file, WriteSprite(file, count));
}

static int Finish(const char* message, int status) {
    printf("%s", message);
    if (pcxptr[0] != nullptr) farfree(pcxptr[0]);
    if (buf != nullptr) farfree(buf);
    return status;
}

int main(int argc, char** argv) {
    buf = (uint8_t*)farmalloc(BufferSize);
    if (buf == nullptr) return Finish("Not enough memory", 1);
    if (argc < 2) return Finish("Usage: sprmake in_pcx_filename out_spr_filename", 1);
    if (argc < 3) return Finish("No ouput filename specified", 1);
    if (!LoadPic(argv[1], 0)) return Finish("Error loading image", 1);
    if (width > 255 || depth > 255) return Finish("PCX width or height > 255", 1);
    int32_t count = Convert();
    if (!savefile(count, argv[2])) return Finish("Error saving file", 1);
    return Finish("Done", 0);
}
