// Memory blocks and NUL-terminated strings.
#ifndef ZENTAR_LIBC_STRING_H
#define ZENTAR_LIBC_STRING_H

#include <stddef.h>

#include "_libc.h"

// Declares the block and string routines inside the wrapper, so a host test can call them beside
// the functions of its own C library.
ZLIBC_BEGIN

void* memcpy(void* to, const void* from, size_t count);
// The ranges may overlap, which FixedDigits in printf.cpp needs when it shifts digits to the right
// in place.
void* memmove(void* to, const void* from, size_t count);
void* memset(void* to, int value, size_t count);
int memcmp(const void* a, const void* b, size_t count);
void* memchr(const void* block, int value, size_t count);
size_t strlen(const char* text);
char* strcpy(char* to, const char* from);
char* strncpy(char* to, const char* from, size_t count);
char* strcat(char* to, const char* from);
char* strncat(char* to, const char* from, size_t count);
int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t count);
char* strchr(const char* text, int c);
char* strrchr(const char* text, int c);
char* strstr(const char* text, const char* part);
char* strerror(int error);

ZLIBC_END

#endif
