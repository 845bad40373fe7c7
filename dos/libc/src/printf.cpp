// printf and friends: one formatter writing to a sink, which is a stream or a string. Supported:
// flags - + space # 0, a width and a precision (or *), the sizes hh h l ll z t j, and the
// conversions d i u o x X c s p n %, and f e g (with E G) for doubles.
#include "../include/stdio.h"
#include "../include/string.h"
#include "stream.h"

#include <stdarg.h>
#include <stdint.h>

// Turns a format string and its arguments into text in one pass from left to right. Format parses
// a directive into a FieldFormat and hands the value to Integer, Floating or PutText; the two
// numeric routines build digits in a local buffer and let Emit add sign and padding. Output goes
// through Put, which stores or writes it and keeps the running count. The public functions only
// choose the destination, through ToStream or ToString, and return that count, or -1 after a
// failed stream write.
ZLIBC_SOURCE_BEGIN

namespace {

// The destination and progress of one call. With a stream set, out and room are not used. The
// count goes on growing after the string is full or a write has failed.
struct Sink {
    FILE* stream;  // or null: the string
    char* out;
    size_t room;   // bytes that may still be stored in out, the terminator's included
    size_t count;  // characters produced
    bool failed;
};

void Put(Sink* sink, const char* text, size_t n) {
    if (sink->stream != nullptr) {
        // The failure sticks: after one failed write nothing more is sent, so no later text can
        // follow a gap.
        if (!sink->failed && !ZentarStreamWrite(sink->stream, text, n)) sink->failed = true;
    } else {
        for (size_t i = 0; i < n; i++) {
            // The last byte is held back for the terminator that ToString stores. With room 4,
            // three characters go in and out ends on the fourth byte; with room 0 or 1 nothing is
            // stored.
            if (sink->room > 1) {
                *sink->out++ = text[i];
                sink->room--;
            }
        }
    }
    sink->count += n;
}

void Repeat(Sink* sink, char c, int n) {
    for (int i = 0; i < n; i++) Put(sink, &c, 1);
}

// One conversion of a format string: its flags, field width and precision.
struct FieldFormat {
    bool left, plus, space, alternate, zero;
    int width;
    // Floating also puts -2 in its own copy, as a mark that trailing zeros are to be stripped.
    int precision;  // -1: none
};

// Writes prefix and digits padded to the width as the flags say.
void Emit(Sink* sink, const FieldFormat& field, const char* prefix, const char* digits, int ndigits,
          int zeros) {
    int plen = (int)strlen(prefix);
    int length = plen + zeros + ndigits;
    int pad = field.width > length ? field.width - length : 0;
    // Padding spaces go before the prefix, but padding zeros go after it. For -42 the length is 3,
    // so %6d gives three spaces and -42, while %06d gives -00042.
    if (!field.left && !field.zero) Repeat(sink, ' ', pad);
    Put(sink, prefix, (size_t)plen);
    if (!field.left && field.zero) Repeat(sink, '0', pad);
    Repeat(sink, '0', zeros);
    Put(sink, digits, (size_t)ndigits);
    if (field.left) Repeat(sink, ' ', pad);
}

void Integer(Sink* sink, FieldFormat field, uint64_t value, bool negative, int base, bool upper,
             char conversion) {
    // Filled from the end, because division yields the lowest digit first. The longest case, a
    // 64-bit value in octal, takes 22 digits.
    char digits[24];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    uint64_t v = value;
    while (v != 0) {
        digits[sizeof digits - 1 - n] = set[v % (uint64_t)base];
        v /= (uint64_t)base;
        n++;
    }
    int zeros = 0;
    // A precision is a minimum number of digits and switches the 0 flag off: %.5d of 42 has n = 2
    // and zeros = 3, giving 00042. The loop above yields no digits for the value 0, so one zero is
    // added when no precision was given, and precision 0 prints none.
    if (field.precision >= 0) {
        field.zero = false;
        if (field.precision > n) zeros = field.precision - n;
    } else if (n == 0) {
        zeros = 1;
    }
    char prefix[3] = {0, 0, 0};
    if (conversion == 'd' || conversion == 'i') {
        if (negative) prefix[0] = '-';
        else if (field.plus) prefix[0] = '+';
        else if (field.space) prefix[0] = ' ';
    } else if (field.alternate && base == 16 && value != 0) {
        prefix[0] = '0', prefix[1] = upper ? 'X' : 'x';
    } else if (field.alternate && base == 8 && zeros == 0) {
        // The octal mark is a leading zero, added only if the precision has not already supplied
        // one: %#o of 8 gives 010.
        zeros = 1;
    }
    Emit(sink, field, prefix, digits + sizeof digits - n, n, zeros);
}

void PutText(Sink* sink, const FieldFormat& field, const char* text) {
    if (text == nullptr) text = "(null)";
    size_t n = 0;
    while (text[n] != '\0' && (field.precision < 0 || n < (size_t)field.precision)) n++;
    int pad = field.width > (int)n ? field.width - (int)n : 0;
    if (!field.left) Repeat(sink, ' ', pad);
    Put(sink, text, n);
    if (field.left) Repeat(sink, ' ', pad);
}

// Decimal digits of a non-negative double: the integer part and `places` fraction digits,
// rounded to nearest with ties to even at the last place (as the scaled value stands in
// binary). Exact up to 2^64 after scaling; beyond that the digits come from repeated division
// and are good to about 17 significant digits.
int FixedDigits(double v, int places, char* out, int room) {
    double scale = 1.0;
    for (int i = 0; i < places; i++) scale *= 10.0;
    const double x = v * scale;
    int n = 0;
    // The bound is 2^64, above which the conversion to uint64_t would not be defined.
    if (x < 18446744073709551616.0) {
        uint64_t whole = (uint64_t)x;
        const double fraction = x - (double)whole;
        // A tie goes to the even neighbour: 2.5 with no places stays 2, and 3.5 becomes 4.
        if (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0)) whole++;
        char reversed[24];
        int k = 0;
        do {
            reversed[k++] = (char)('0' + whole % 10);
            whole /= 10;
        } while (whole != 0);
        while (k > 0) out[n++] = reversed[--k];
    } else {
        // top climbs to the leading power of ten, with room limiting the number of digits, and the
        // loop below then takes off one digit at a time.
        double top = 1.0;
        int ndig = 1;
        while (top * 10.0 <= x && ndig < room - 2) top *= 10.0, ndig++;
        double rest = x;
        for (int i = 0; i < ndig; i++) {
            int d = (int)(rest / top);
            // Rounding error in the division can push a quotient just outside 0 to 9, which would
            // not be a digit.
            if (d > 9) d = 9;
            if (d < 0) d = 0;
            rest -= d * top;
            top /= 10.0;
            out[n++] = (char)('0' + d);
        }
    }
    // At least places + 1 digits so that there is an integer digit.
    const int need = places + 1;
    // 0.05 with two places scales to the single digit 5 and is padded to 005, which the caller
    // reads as 0.05.
    if (n < need) {
        memmove(out + (need - n), out, (size_t)n);
        for (int i = 0; i < need - n; i++) out[i] = '0';
        n = need;
    }
    return n;
}

void Floating(Sink* sink, FieldFormat field, double v, char conversion) {
    bool upper = conversion == 'E' || conversion == 'G' || conversion == 'F';
    // Setting this bit turns an ASCII capital into its small letter, so the style tests below need
    // only one case.
    char c = (char)(conversion | 0x20);
    char prefix[2] = {0, 0};
    // Negative zero compares equal to zero, so the sign of 1 / v is what tells them apart.
    if (v < 0 || (v == 0 && 1 / v < 0)) {
        prefix[0] = '-';
        v = -v;
    } else if (field.plus) {
        prefix[0] = '+';
    } else if (field.space) {
        prefix[0] = ' ';
    }
    // Only a NaN differs from itself, and only infinity exceeds the largest double. Clearing the 0
    // flag pads these words with spaces.
    if (v != v || v > 1.7976931348623157e308) {
        field.zero = false;
        Emit(sink, field, prefix, v != v ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 3, 0);
        return;
    }
    int precision = field.precision < 0 ? 6 : field.precision;
    if (precision > 30) precision = 30;
    int exponent = 0;
    if (c == 'e' || c == 'g') {
        // Brings v into the range from 1 up to 10 and counts the steps in exponent. Zero must be
        // left out, as multiplying it would never reach 1.
        if (v != 0) {
            while (v >= 10.0) v /= 10.0, exponent++;
            while (v < 1.0) v *= 10.0, exponent--;
        }
        if (c == 'g') {
            int p = precision == 0 ? 1 : precision;
            // For 1234.5 under %g, exponent is 3 and p is 6, so v is scaled back and printed with
            // 2 places as 1234.50, which is later stripped to 1234.5.
            if (exponent >= -4 && exponent < p) {
                // %f style with p - 1 - exponent places.
                for (int i = 0; i < exponent; i++) v *= 10.0;
                for (int i = 0; i > exponent; i--) v /= 10.0;
                c = 'f';
                precision = p - 1 - exponent;
            } else {
                c = 'e';
                precision = p - 1;
            }
            if (!field.alternate) field.precision = -2;  // strip trailing zeros below
        }
    }
    char digits[400];
    int n = FixedDigits(v, precision, digits, 340);
    if (c == 'e' && n > precision + 1) {
        // Rounding carried into a new digit: 9.99 -> 10.0.
        exponent++;
        // Dropping the last digit keeps a single integer digit: 9.99 under %.1e yields 100, which
        // becomes 10 with exponent 1 and prints as 1.0e+01.
        n--;
    }
    char body[420];
    int b = 0;
    // The digits carry no point; the last precision of them are the fraction.
    int integer = n - precision;
    for (int i = 0; i < integer; i++) body[b++] = digits[i];
    int fraction_end = n;
    if (field.precision == -2) {
        while (fraction_end > integer && digits[fraction_end - 1] == '0') fraction_end--;
    }
    // The point goes too when no fraction digits are left, unless the # flag asks for it.
    if (fraction_end > integer || field.alternate) body[b++] = '.';
    for (int i = integer; i < fraction_end; i++) body[b++] = digits[i];
    if (c == 'e') {
        body[b++] = upper ? 'E' : 'e';
        body[b++] = exponent < 0 ? '-' : '+';
        int e = exponent < 0 ? -exponent : exponent;
        // The exponent has at least two digits, so 5 prints as 05, and a third appears only from
        // 100 on.
        if (e >= 100) body[b++] = (char)('0' + e / 100);
        body[b++] = (char)('0' + e / 10 % 10);
        body[b++] = (char)('0' + e % 10);
    }
    field.precision = -1;
    Emit(sink, field, prefix, body, b, 0);
}

void Format(Sink* sink, const char* format, va_list args) {
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%') {
            const char* start = p;
            while (p[1] != '\0' && p[1] != '%') p++;
            // p rests on the last character of the plain run, so the loop's own increment lands on
            // the next % or on the terminator.
            Put(sink, start, (size_t)(p - start + 1));
            continue;
        }
        const char* directive = p;
        p++;
        FieldFormat field = {false, false, false, false, false, 0, -1};
        for (;; p++) {
            if (*p == '-') field.left = true;
            else if (*p == '+') field.plus = true;
            else if (*p == ' ') field.space = true;
            else if (*p == '#') field.alternate = true;
            else if (*p == '0') field.zero = true;
            else break;
        }
        if (*p == '*') {
            field.width = va_arg(args, int);
            // A negative width passed through * means left-aligned in the positive width.
            if (field.width < 0) field.left = true, field.width = -field.width;
            p++;
        } else {
            while (*p >= '0' && *p <= '9') field.width = field.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            p++;
            field.precision = 0;
            if (*p == '*') {
                field.precision = va_arg(args, int);
                // A negative precision passed through * counts as none given.
                if (field.precision < 0) field.precision = -1;
                p++;
            } else {
                while (*p >= '0' && *p <= '9')
                    field.precision = field.precision * 10 + (*p++ - '0');
            }
        }
        if (field.left) field.zero = false;
        int size = 0;  // 0 int, 1 long, 2 long long, -1 short, -2 char
        if (*p == 'h') {
            size = -1, p++;
            if (*p == 'h') size = -2, p++;
        } else if (*p == 'l') {
            size = 1, p++;
            if (*p == 'l') size = 2, p++;
        } else if (*p == 'z' || *p == 't' || *p == 'j') {
            size = *p == 'j' ? 2 : 1;
            p++;
        } else if (*p == 'L') {
            p++;
        }
        const char c = *p;
        switch (c) {
            case 'd':
            case 'i': {
                // The type read must match the promoted argument, or the arguments after it would
                // be read from the wrong place. Short and char values arrive as int and are
                // narrowed afterwards: 300 under %hhd becomes 44.
                int64_t v = size == 2   ? va_arg(args, long long)
                            : size == 1 ? va_arg(args, long)
                                        : va_arg(args, int);
                if (size == -1) v = (short)v;
                if (size == -2) v = (signed char)v;
                bool negative = v < 0;
                // Negating in unsigned arithmetic also works for the lowest 64-bit value, which
                // has no positive counterpart in int64_t.
                uint64_t magnitude = negative ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
                Integer(sink, field, magnitude, negative, 10, false, c);
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                uint64_t v = size == 2   ? va_arg(args, unsigned long long)
                             : size == 1 ? va_arg(args, unsigned long)
                                         : va_arg(args, unsigned int);
                if (size == -1) v = (unsigned short)v;
                if (size == -2) v = (unsigned char)v;
                int base = c == 'u' ? 10 : c == 'o' ? 8 : 16;
                Integer(sink, field, v, false, base, c == 'X', c);
                break;
            }
            case 'p': {
                // Prints like %#x, so a null pointer comes out as a plain 0 without the 0x.
                field.alternate = true;
                Integer(sink, field, (uintptr_t)va_arg(args, void*), false, 16, false, 'x');
                break;
            }
            case 'c': {
                char ch = (char)va_arg(args, int);
                char text[2] = {ch, 0};
                field.precision = 1;
                // PutText stops at a zero byte, so a NUL character needs its own padding and a
                // direct Put.
                if (ch == '\0') {
                    int pad = field.width > 1 ? field.width - 1 : 0;
                    if (!field.left) Repeat(sink, ' ', pad);
                    Put(sink, text, 1);
                    if (field.left) Repeat(sink, ' ', pad);
                } else {
                    PutText(sink, field, text);
                }
                break;
            }
            case 's':
                PutText(sink, field, va_arg(args, const char*));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                Floating(sink, field, va_arg(args, double), c);
                break;
            // Stores the characters produced so far, including any that did not fit in the string.
            case 'n':
                *va_arg(args, int*) = (int)sink->count;
                break;
            case '%':
                Put(sink, "%", 1);
                break;
            default:
                // Not a conversion: the directive as it stands.
                Put(sink, directive, (size_t)(p - directive + (c != '\0' ? 1 : 0)));
                // The format ended inside the directive, and going on would step past its
                // terminator.
                if (c == '\0') return;
                break;
        }
    }
}

int ToStream(FILE* stream, const char* format, va_list args) {
    Sink sink = {stream, nullptr, 0, 0, false};
    Format(&sink, format, args);
    return sink.failed ? -1 : (int)sink.count;
}

int ToString(char* out, size_t size, const char* format, va_list args) {
    Sink sink = {nullptr, out, size, 0, false};
    Format(&sink, format, args);
    // Put has moved out to just after the last stored character. With size 0 nothing is written at
    // all, so out may then be null.
    if (size > 0) *sink.out = '\0';
    // This is the full length even when the text was cut: hello into 4 bytes stores hel and
    // returns 5.
    return (int)sink.count;
}

}  // namespace

int vfprintf(FILE* stream, const char* format, va_list args) {
    return ToStream(stream, format, args);
}

int vprintf(const char* format, va_list args) { return ToStream(stdout, format, args); }

int vsnprintf(char* out, size_t size, const char* format, va_list args) {
    return ToString(out, size, format, args);
}

int vsprintf(char* out, const char* format, va_list args) {
    // The size is so large that it sets no practical limit, so the caller's buffer must hold the
    // whole text and its terminator.
    return ToString(out, (size_t)-1 / 2, format, args);
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = ToStream(stdout, format, args);
    va_end(args);
    return n;
}

int fprintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = ToStream(stream, format, args);
    va_end(args);
    return n;
}

int sprintf(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = ToString(out, (size_t)-1 / 2, format, args);
    va_end(args);
    return n;
}

int snprintf(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A result equal to size or greater tells the caller that the text was cut.
    int n = ToString(out, size, format, args);
    va_end(args);
    return n;
}

ZLIBC_SOURCE_END
