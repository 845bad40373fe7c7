// Program exit, the environment, number conversion and the small helpers of <stdlib.h>.
#include "../include/stdlib.h"
#include "../include/ctype.h"
#include "../include/string.h"
#include "doscall.h"
#include "stream.h"

#include <limits.h>
#include <stdint.h>

// Ending the program runs down a stack of registered routines, flushes the stdio streams and only
// then leaves through DOS, while abort skips the first two. Text becomes a number in one shared
// digit scanner, which reports sign, overflow and whether it saw a digit; the strto functions turn
// that into clamped results and an end pointer. The registered routines and the random state are
// plain globals that keep their values between calls.
ZLIBC_SOURCE_BEGIN

namespace {

const int AtExitSlots = 32;
void (*at_exit[AtExitSlots])(void);
// Also the next free slot. exit lowers it before each call, so a nested exit goes on with the
// routines still waiting.
int at_exit_count = 0;
uint32_t random_state = 1;

}  // namespace

int atexit(void (*routine)(void)) {
    if (at_exit_count == AtExitSlots) return -1;
    at_exit[at_exit_count++] = routine;
    return 0;
}

// The routines registered with atexit, last first, each once; one that calls exit itself (a
// failure found at exit) changes the status, and the routines after it still run. Then every
// stream is flushed and DOS gets the status (its low 8 bits).
void exit(int status) {
    while (at_exit_count > 0) at_exit[--at_exit_count]();
    // After the routines, so that what they printed is written too.
    ZentarStdioFlushAll();
    DosExit((uint8_t)status);
}

void abort(void) {
    static const char message[] = "Abnormal program termination\r\n";
    uint32_t done;
    // Straight to handle 2, past the streams: buffered output stays unwritten, and the message
    // carries its own CR LF.
    DosWrite(2, message, sizeof message - 1, &done);
    DosExit(3);
}

char* getenv(const char* name) {
    const char* e = DosProgram.environment;
    if (e == nullptr || name == nullptr) return nullptr;
    const size_t n = strlen(name);
    while (*e != '\0') {
        // The '=' test keeps PATH from matching PATHEXT=. The result points into the environment
        // itself, not to a copy.
        if (strncmp(e, name, n) == 0 && e[n] == '=') return (char*)(e + n + 1);
        e += strlen(e) + 1;
    }
    return nullptr;
}

namespace {

// The digits of text in base (0: by the prefix); the magnitude saturates at limit.
const char* Digits(const char* text, int* base, uint64_t limit, uint64_t* value, bool* negative,
                   bool* overflow, bool* any) {
    const char* p = text;
    while (isspace((uint8_t)*p)) p++;
    *negative = false;
    if (*p == '+' || *p == '-') *negative = *p++ == '-';
    // The prefix counts only with a hex digit after it: "0xg" gives 0 and stops at the x.
    if ((*base == 0 || *base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        isxdigit((uint8_t)p[2])) {
        p += 2;
        *base = 16;
    } else if (*base == 0) {
        *base = p[0] == '0' ? 8 : 10;
    }
    *value = 0;
    *overflow = false;
    *any = false;
    for (;; p++) {
        int d;
        if (*p >= '0' && *p <= '9') d = *p - '0';
        else if (*p >= 'a' && *p <= 'z') d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'Z') d = *p - 'A' + 10;
        else break;
        if (d >= *base) break;
        *any = true;
        // Tested before multiplying, so the product cannot wrap. With limit 2147483648, base 10
        // and value 214748364, a digit 8 still fits and a 9 overflows. Digits after an overflow
        // are still consumed, so the end pointer passes the whole number.
        if (*value > (limit - (uint64_t)d) / (uint64_t)*base) *overflow = true;
        else *value = *value * (uint64_t)*base + (uint64_t)d;
    }
    return p;
}

}  // namespace

long strtol(const char* text, char** end, int base) {
    uint64_t value;
    bool negative, overflow, any;
    // The limit is one above LONG_MAX because LONG_MIN has that magnitude; without a minus sign
    // that value is clamped below.
    const char* p = Digits(text, &base, (uint64_t)LONG_MAX + 1, &value, &negative, &overflow, &any);
    // Without digits the end is the start of text, before any blanks or sign.
    if (end != nullptr) *end = (char*)(any ? p : text);
    if (overflow) return negative ? LONG_MIN : LONG_MAX;
    if (!negative && value > (uint64_t)LONG_MAX) return LONG_MAX;
    // Negated as unsigned, since the magnitude of LONG_MIN does not fit a long.
    return negative ? (long)(0 - value) : (long)value;
}

unsigned long strtoul(const char* text, char** end, int base) {
    uint64_t value;
    bool negative, overflow, any;
    const char* p = Digits(text, &base, ULONG_MAX, &value, &negative, &overflow, &any);
    if (end != nullptr) *end = (char*)(any ? p : text);
    if (overflow) return ULONG_MAX;
    // A minus sign wraps the value: "-1" gives ULONG_MAX.
    return negative ? (unsigned long)(0 - value) : (unsigned long)value;
}

int atoi(const char* text) { return (int)strtol(text, nullptr, 10); }
long atol(const char* text) { return strtol(text, nullptr, 10); }
int abs(int value) { return value < 0 ? -value : value; }
long labs(long value) { return value < 0 ? -value : value; }

int rand(void) {
    random_state = random_state * 1103515245u + 12345u;
    // The low bits of such a generator repeat in short cycles, so the upper ones are used.
    return (int)((random_state >> 16) & RAND_MAX);
}

void srand(unsigned seed) { random_state = seed; }

// Insertion sort: the kit sorts nothing large.
void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
    uint8_t* a = (uint8_t*)base;
    uint8_t swap[64];
    // Elements are exchanged through this buffer; with larger ones the array is left as it was.
    if (size > sizeof swap) return;
    for (size_t i = 1; i < count; i++) {
        // Only a strictly greater neighbour moves, so equal elements keep their order.
        for (size_t j = i; j > 0 && compare(a + (j - 1) * size, a + j * size) > 0; j--) {
            memcpy(swap, a + j * size, size);
            memcpy(a + j * size, a + (j - 1) * size, size);
            memcpy(a + (j - 1) * size, swap, size);
        }
    }
}

int isdigit(int c) { return c >= '0' && c <= '9'; }
int isxdigit(int c) { return isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int isupper(int c) { return c >= 'A' && c <= 'Z'; }
int islower(int c) { return c >= 'a' && c <= 'z'; }
int isalpha(int c) { return isupper(c) || islower(c); }
int isalnum(int c) { return isalpha(c) || isdigit(c); }
// Tab to CR also takes in line feed, vertical tab and form feed.
int isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
int isprint(int c) { return c >= 0x20 && c < 0x7F; }
int toupper(int c) { return islower(c) ? c - 'a' + 'A' : c; }
int tolower(int c) { return isupper(c) ? c - 'A' + 'a' : c; }

ZLIBC_SOURCE_END
