// The few mathematical routines the kit needs, on the maths coprocessor.
#ifndef ZENTAR_LIBC_MATH_H
#define ZENTAR_LIBC_MATH_H

#include "_libc.h"

ZLIBC_BEGIN

double sin(double x);
double cos(double x);
long double sinl(long double x);
long double cosl(long double x);
double sqrt(double x);
double fabs(double x);
double floor(double x);
double ceil(double x);

ZLIBC_END

#endif
