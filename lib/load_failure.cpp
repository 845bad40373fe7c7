// Why a data file did not load, for the line that follows a program's own message: the file is
// not there, there is not memory enough for it, or it is not what the program expected.
#include <stdio.h>
#include <stdlib.h>

#include "pcxfile.h"
#include "zentar.h"

namespace {

bool EndsWithPcx(const char* name) {
    size_t n = 0;
    while (name[n] != '\0') n++;
    if (n < 4 || name[n - 4] != '.') return false;
    const char* e = name + n - 3;
    return (e[0] | 0x20) == 'p' && (e[1] | 0x20) == 'c' && (e[2] | 0x20) == 'x';
}

}  // namespace

void FatalLoadError(const char* message, const char* file) {
    // The bytes the loader takes for the file: a picture's pixels, or an SPR file's length. They
    // are asked for while the file is open, as they were when the load failed (an open file
    // holds a buffer of its own).
    FILE* f = fopen(file, "rb");
    const bool opens = f != nullptr;
    long bytes = -1;
    if (f != nullptr && EndsWithPcx(file)) {
        PCXHeader header;
        if (ReadPCXHeaderOrClose(f, file, &header)) {
            if (header.Width >= 1 && header.Height >= 1) bytes = (long)header.Width * header.Height;
        } else {
            f = nullptr;  // closed: too short for a header
        }
    } else if (f != nullptr && fseek(f, 0, SEEK_END) == 0) {
        bytes = ftell(f);
    }
    bool memory = false;
    if (bytes > 0) {
        void* block = malloc((size_t)bytes);
        memory = block == nullptr;
        free(block);
    }
    if (f != nullptr) fclose(f);
    static char text[200];
    if (!opens) {
        snprintf(text, sizeof text,
                 "%s\n%s cannot be opened: it must be in the current directory.\n", message, file);
    } else if (memory) {
        snprintf(text, sizeof text, "%s\n%s: not enough memory is left to load it (%ld KB).\n",
                 message, file, (bytes + 1023) / 1024);
    } else {
        snprintf(text, sizeof text, "%s\n%s is damaged or not the picture this program uses.\n",
                 message, file);
    }
    FatalError(text);
}
