// Buffered streams over DOS file handles, and formatted output.
#ifndef ZENTAR_LIBC_STDIO_H
#define ZENTAR_LIBC_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#include "_libc.h"

#ifndef EOF
// Declares the stream calls and the printf family over FILE, an incomplete type here, so that
// callers can only hold pointers to it. Each group of constants is defined only if its first name
// is still missing, which lets values from a host header stand when both are included.
#define EOF (-1)
#endif
#ifndef SEEK_SET
// The three origins have the same values as DosFromStart, DosFromCurrent and DosFromEnd in
// doscall.h.
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif
#ifndef BUFSIZ
#define BUFSIZ 4096
#endif
#ifndef FILENAME_MAX
#define FILENAME_MAX 80  // a DOS path: drive, directories and an 8.3 name
#endif
#ifndef FOPEN_MAX
#define FOPEN_MAX 16
#endif

ZLIBC_BEGIN

typedef struct ZentarStream FILE;
typedef long fpos_t;

extern FILE* stdin;
extern FILE* stdout;
extern FILE* stderr;

FILE* fopen(const char* name, const char* mode);
int fclose(FILE* stream);
int fflush(FILE* stream);
size_t fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream);
int fgetc(FILE* stream);
int getc(FILE* stream);
int getchar(void);
int ungetc(int c, FILE* stream);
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
void clearerr(FILE* stream);
int setvbuf(FILE* stream, char* buffer, int mode, size_t size);
int remove(const char* name);
int rename(const char* from, const char* to);

// The two numbers are the positions of the format and of the first argument to check against it,
// so the compiler can report mismatched types.
int printf(const char* format, ...) ZLIBC_PRINTF(1, 2);
int fprintf(FILE* stream, const char* format, ...) ZLIBC_PRINTF(2, 3);
int sprintf(char* out, const char* format, ...) ZLIBC_PRINTF(2, 3);
int snprintf(char* out, size_t size, const char* format, ...) ZLIBC_PRINTF(3, 4);
// The 0 means that only the format itself is checked, since the contents of a va_list are not
// visible to the compiler.
int vprintf(const char* format, va_list args) ZLIBC_PRINTF(1, 0);
int vfprintf(FILE* stream, const char* format, va_list args) ZLIBC_PRINTF(2, 0);
int vsprintf(char* out, const char* format, va_list args) ZLIBC_PRINTF(2, 0);
int vsnprintf(char* out, size_t size, const char* format, va_list args) ZLIBC_PRINTF(3, 0);

ZLIBC_END

#ifndef _IOFBF
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2
#endif

#endif
