// The integer limits: the compiler's own header, told that no other C library's limits follow.
#ifndef ZENTAR_LIBC_LIMITS_H
#define ZENTAR_LIBC_LIMITS_H

#define _LIBC_LIMITS_H_ 1
#include_next <limits.h>

#endif
