// The maths routines the machine's C library has (the rotation tables use the long double ones,
// as a maths coprocessor computes them).
#ifndef ZENTAR_PORTABLE_MATH_H
#define ZENTAR_PORTABLE_MATH_H

extern "C" {
double sin(double x);
double cos(double x);
long double sinl(long double x);
long double cosl(long double x);
double sqrt(double x);
double fabs(double x);
double floor(double x);
double ceil(double x);
}

#endif
