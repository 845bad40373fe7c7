// sprmake's run-time layer on DOS: the far heap is the C library's heap (the program runs in
// 32-bit protected mode, where all memory is near), and a special file is a character device or
// a directory, as DOS reports them.
#include "runtime.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../libc/src/doscall.h"

void* farmalloc(uint32_t size) { return size == 0 ? nullptr : malloc(size); }

void farfree(void* block) { free(block); }

namespace {

// 1 when the name is an existing device or directory; such names are written in place.
int16_t IsSpecialFile(const char* name) {
    uint16_t attributes;
    if (DosGetAttributes(name, &attributes) == 0) return (attributes & 0x10) ? 1 : 0;
    // Devices (CON, NUL, PRN) have no attributes on every DOS, but they open.
    uint16_t handle;
    if (DosOpen(name, DosOpenRead, &handle) != 0) return 0;
    bool device = DosIsDevice(handle);
    DosClose(handle);
    return device ? 1 : 0;
}

// A new file beside name, "spr~" and a number with the extension ".tmp" (a name DOS takes
// too: 8 and 3 characters), which fails rather than open a file that is already there.
FILE* OpenTemporary(const char* name, char* temporary, size_t room) {
    size_t directory = 0;
    for (size_t i = 0; name[i] != '\0'; i++) {
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':') directory = i + 1;
    }
    if (directory >= room) return nullptr;
    memcpy(temporary, name, directory);
    for (int attempt = 0; attempt < 100; attempt++) {
        if ((size_t)snprintf(temporary + directory, room - directory, "spr~%d.tmp", attempt) >=
            room - directory)
            return nullptr;
        FILE* file = fopen(temporary, "wbx");
        if (file != nullptr) return file;
    }
    return nullptr;
}

char target[FILENAME_MAX + 16];
char temporary[FILENAME_MAX + 16];  // "" when writing in place

}  // namespace

FILE* OpenOutput(const char* name) {
    if ((size_t)snprintf(target, sizeof target, "%s", name) >= sizeof target) return nullptr;
    temporary[0] = '\0';
    if (IsSpecialFile(name)) return fopen(name, "wb");
    return OpenTemporary(name, temporary, sizeof temporary);
}

int16_t CloseOutput(FILE* file, int16_t written) {
    if (fclose(file) != 0) written = 0;
    if (temporary[0] == '\0') return written;
    if (written && rename(temporary, target) != 0) written = 0;
    if (!written) remove(temporary);
    return written;
}
