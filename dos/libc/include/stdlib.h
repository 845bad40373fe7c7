// Memory, program exit, environment and number conversion.
#ifndef ZENTAR_LIBC_STDLIB_H
#define ZENTAR_LIBC_STDLIB_H

#include <stddef.h>

#include "_libc.h"

#ifndef EXIT_SUCCESS
// Declares the general utilities inside the linkage wrapper and keeps any exit or random limits
// that another header defined first.
#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#endif
#ifndef RAND_MAX
#define RAND_MAX 0x7FFF
#endif

ZLIBC_BEGIN

void* malloc(size_t size);
void* calloc(size_t count, size_t size);
// A null block acts as malloc, and size 0 frees the block and returns null. When a larger block
// cannot be found, the old one stays valid.
void* realloc(void* block, size_t size);
void free(void* block);

void exit(int status) ZLIBC_NORETURN;
void abort(void) ZLIBC_NORETURN;
int atexit(void (*routine)(void));
char* getenv(const char* name);

int atoi(const char* text);
long atol(const char* text);
long strtol(const char* text, char** end, int base);
unsigned long strtoul(const char* text, char** end, int base);
int abs(int value);
long labs(long value);
int rand(void);
void srand(unsigned seed);
void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

ZLIBC_END

#endif
