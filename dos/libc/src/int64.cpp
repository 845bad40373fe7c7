// 64-bit division for the 32-bit code: the compiler calls these for / and % on 64-bit
// integers. (The compiler's own run-time library has them too, but built for newer processors.)
#include <stdint.h>

namespace {

// Quotient and remainder of n / d, d != 0.
uint64_t DivideUnsigned(uint64_t n, uint64_t d, uint64_t* remainder) {
    if ((d >> 32) == 0 && (n >> 32) < d) {
        // One DIV: the quotient fits 32 bits.
        uint32_t q, r;
        __asm__("divl %4"
                : "=a"(q), "=d"(r)
                : "a"((uint32_t)n), "d"((uint32_t)(n >> 32)), "rm"((uint32_t)d));
        *remainder = r;
        return q;
    }
    uint64_t q = 0, r = 0;
    for (int bit = 63; bit >= 0; bit--) {
        r = (r << 1) | ((n >> bit) & 1);
        if (r >= d) {
            r -= d;
            q |= (uint64_t)1 << bit;
        }
    }
    *remainder = r;
    return q;
}

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t n, uint64_t d) {
    uint64_t r;
    return DivideUnsigned(n, d, &r);
}

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    DivideUnsigned(n, d, &r);
    return r;
}

int64_t __divdi3(int64_t n, int64_t d) {
    const bool negative = (n < 0) != (d < 0);
    uint64_t r;
    uint64_t q = DivideUnsigned(n < 0 ? 0 - (uint64_t)n : (uint64_t)n,
                                d < 0 ? 0 - (uint64_t)d : (uint64_t)d, &r);
    return negative ? (int64_t)(0 - q) : (int64_t)q;
}

int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t r;
    DivideUnsigned(n < 0 ? 0 - (uint64_t)n : (uint64_t)n, d < 0 ? 0 - (uint64_t)d : (uint64_t)d,
                   &r);
    return n < 0 ? (int64_t)(0 - r) : (int64_t)r;
}
}

extern "C" uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) {
    uint64_t r;
    uint64_t q = DivideUnsigned(n, d, &r);
    if (remainder != nullptr) *remainder = r;
    return q;
}
