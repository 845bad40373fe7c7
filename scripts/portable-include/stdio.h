// Standard I/O on files, and formatted output.
#ifndef ZENTAR_PORTABLE_STDIO_H
#define ZENTAR_PORTABLE_STDIO_H

#include <stdarg.h>
#include <stddef.h>

// Declares the C library's stream calls with C linkage, so callers link to its unmangled symbols;
// the constants and signatures must agree with that library.
#define EOF (-1)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

extern "C" {

typedef struct PortableFile FILE;  // opaque: only the library's own C library knows it

extern FILE* stdin;
extern FILE* stdout;
extern FILE* stderr;

FILE* fopen(const char* name, const char* mode);
int fclose(FILE* stream);
int fflush(FILE* stream);
// Returns whole items, not bytes: with size 4, a file holding 10 bytes gives 2. feof and ferror
// then tell end of file from failure.
size_t fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
int fgetc(FILE* stream);
int getc(FILE* stream);
int getchar(void);
char* fgets(char* buffer, int size, FILE* stream);
int fputc(int c, FILE* stream);
int putc(int c, FILE* stream);
int putchar(int c);
int fputs(const char* text, FILE* stream);
int puts(const char* text);
int fseek(FILE* stream, long offset, int whence);
long ftell(FILE* stream);
void rewind(FILE* stream);
int feof(FILE* stream);
int ferror(FILE* stream);

// The attribute's numbers are argument positions counted from 1: the format, then the first value
// checked against it.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int sprintf(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Returns the untruncated length: "hello" with size 4 stores "hel" and a terminator, and returns
// 5.
int snprintf(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The 0 limits checking to the format itself, as a va_list hides its values from the compiler.
int vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
int vfprintf(FILE* stream, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
int vsprintf(char* out, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
int vsnprintf(char* out, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
}

#endif
