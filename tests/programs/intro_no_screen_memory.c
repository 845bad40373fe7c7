/* Preloaded into a program under test: every malloc that the program itself makes for a
 * 320 x 200 virtual screen (64000 bytes, with or without the library's page-alignment margin of
 * up to 4095 more) returns null, as on a machine without that much memory
 * left. Allocations made through other libraries (the C++ runtime's operator new, libpng) are
 * served as usual, so the stand-in PC still powers on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/auxv.h>

extern void* __libc_malloc(size_t size);

static int CalledFromProgram(void* return_address) {
    Dl_info caller;
    Dl_info program;
    void* entry = (void*)(uintptr_t)getauxval(AT_ENTRY);
    if (!dladdr(return_address, &caller) || !dladdr(entry, &program)) return 0;
    return caller.dli_fbase == program.dli_fbase;
}

void* malloc(size_t size) {
    if (size >= 64000 && size < 64000 + 4096 && CalledFromProgram(__builtin_return_address(0)))
        return NULL;
    return __libc_malloc(size);
}
