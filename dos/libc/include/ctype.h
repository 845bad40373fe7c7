// Character classes of the ASCII set.
#ifndef ZENTAR_LIBC_CTYPE_H
#define ZENTAR_LIBC_CTYPE_H

#include "_libc.h"

// Declares character tests and case conversions that take and return int, with linkage chosen by
// the wrapper macros.
ZLIBC_BEGIN

int isdigit(int c);
int isxdigit(int c);
int isalpha(int c);
int isalnum(int c);
int isspace(int c);
int isupper(int c);
int islower(int c);
int isprint(int c);
int toupper(int c);
int tolower(int c);

ZLIBC_END

#endif
