// Memory from the heap, the end of the program, absolute values.
#ifndef ZENTAR_PORTABLE_STDLIB_H
#define ZENTAR_PORTABLE_STDLIB_H

#include <stddef.h>

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

extern "C" {
void* malloc(size_t size);
void free(void* block);
void exit(int status) __attribute__((noreturn));
int abs(int value);
long labs(long value);
}

#endif
