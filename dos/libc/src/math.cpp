// The mathematical routines on the coprocessor. FSIN and FCOS take arguments up to 2^63 in
// magnitude; the kit's are whole degrees in radians.
#include "../include/math.h"

long double sinl(long double x) {
    long double r;
    __asm__("fsin" : "=t"(r) : "0"(x));
    return r;
}

long double cosl(long double x) {
    long double r;
    __asm__("fcos" : "=t"(r) : "0"(x));
    return r;
}

double sin(double x) { return (double)sinl(x); }
double cos(double x) { return (double)cosl(x); }

double sqrt(double x) {
    double r;
    __asm__("fsqrt" : "=t"(r) : "0"(x));
    return r;
}

double fabs(double x) { return x < 0 ? -x : x; }

// Rounding toward minus and plus infinity by the control word's rounding field.
static double RoundWith(double x, unsigned short mode) {
    unsigned short saved, changed;
    double r;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    changed = (unsigned short)((saved & ~0x0C00) | mode);
    __asm__ volatile("fldcw %0" : : "m"(changed));
    __asm__ volatile("frndint" : "=t"(r) : "0"(x));
    __asm__ volatile("fldcw %0" : : "m"(saved));
    return r;
}

double floor(double x) { return RoundWith(x, 0x0400); }
double ceil(double x) { return RoundWith(x, 0x0800); }
