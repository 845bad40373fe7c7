// sprmake's run-time layer on DOS: the far heap is the C library's heap (the program runs in
// 32-bit protected mode, where all memory is near), and a special file is a character device or
// a directory, as DOS reports them.
#include "runtime.h"

#include <stdlib.h>

#include "../libc/src/doscall.h"

void* farmalloc(uint32_t size) { return size == 0 ? nullptr : malloc(size); }

void farfree(void* block) { free(block); }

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
