// Memory blocks and strings. The block routines move 32 bits at a time where they can: the
// kit's copies to display memory and its screen clears go through them.
#include "../include/string.h"

#include <stdint.h>

ZLIBC_SOURCE_BEGIN

void* memcpy(void* to, const void* from, size_t count) {
    uint8_t* d = (uint8_t*)to;
    const uint8_t* s = (const uint8_t*)from;
    if ((((uintptr_t)d | (uintptr_t)s) & 3) == 0) {
        while (count >= 4) {
            *(uint32_t*)d = *(const uint32_t*)s;
            d += 4, s += 4, count -= 4;
        }
    }
    while (count--) *d++ = *s++;
    return to;
}

void* memmove(void* to, const void* from, size_t count) {
    uint8_t* d = (uint8_t*)to;
    const uint8_t* s = (const uint8_t*)from;
    if (d == s || count == 0) return to;
    if (d < s || d >= s + count) return memcpy(to, from, count);
    d += count, s += count;
    while (count--) *--d = *--s;
    return to;
}

void* memset(void* to, int value, size_t count) {
    uint8_t* d = (uint8_t*)to;
    const uint8_t v = (uint8_t)value;
    while (count > 0 && ((uintptr_t)d & 3) != 0) *d++ = v, count--;
    const uint32_t word = v * 0x01010101u;
    while (count >= 4) {
        *(uint32_t*)d = word;
        d += 4, count -= 4;
    }
    while (count--) *d++ = v;
    return to;
}

int memcmp(const void* a, const void* b, size_t count) {
    const uint8_t* p = (const uint8_t*)a;
    const uint8_t* q = (const uint8_t*)b;
    for (size_t i = 0; i < count; i++) {
        if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    }
    return 0;
}

void* memchr(const void* block, int value, size_t count) {
    const uint8_t* p = (const uint8_t*)block;
    for (size_t i = 0; i < count; i++) {
        if (p[i] == (uint8_t)value) return (void*)(p + i);
    }
    return nullptr;
}

size_t strlen(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') n++;
    return n;
}

char* strcpy(char* to, const char* from) {
    char* d = to;
    while ((*d++ = *from++) != '\0') {}
    return to;
}

char* strncpy(char* to, const char* from, size_t count) {
    size_t i = 0;
    for (; i < count && from[i] != '\0'; i++) to[i] = from[i];
    for (; i < count; i++) to[i] = '\0';
    return to;
}

char* strcat(char* to, const char* from) {
    strcpy(to + strlen(to), from);
    return to;
}

char* strncat(char* to, const char* from, size_t count) {
    char* d = to + strlen(to);
    size_t i = 0;
    for (; i < count && from[i] != '\0'; i++) d[i] = from[i];
    d[i] = '\0';
    return to;
}

int strcmp(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) a++, b++;
    return (uint8_t)*a < (uint8_t)*b ? -1 : (uint8_t)*a > (uint8_t)*b ? 1 : 0;
}

int strncmp(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (a[i] != b[i] || a[i] == '\0')
            return (uint8_t)a[i] < (uint8_t)b[i] ? -1 : (uint8_t)a[i] > (uint8_t)b[i] ? 1 : 0;
    }
    return 0;
}

char* strchr(const char* text, int c) {
    for (;; text++) {
        if (*text == (char)c) return (char*)text;
        if (*text == '\0') return nullptr;
    }
}

char* strrchr(const char* text, int c) {
    const char* last = nullptr;
    for (;; text++) {
        if (*text == (char)c) last = text;
        if (*text == '\0') return (char*)last;
    }
}

char* strstr(const char* text, const char* part) {
    const size_t n = strlen(part);
    if (n == 0) return (char*)text;
    for (; *text != '\0'; text++) {
        if (*text == *part && strncmp(text, part, n) == 0) return (char*)text;
    }
    return nullptr;
}

char* strerror(int error) {
    static char text[] = "DOS error";
    (void)error;
    return text;
}

ZLIBC_SOURCE_END
