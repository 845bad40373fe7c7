// Why the last load failed, as text, kept in the state record by the loaders.
#include "load_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "zentar.h"

namespace {

// Appends text at *at, never past the record's buffer and always leaving it NUL-terminated.
void Append(size_t* at, const char* text) {
    char* out = LibraryState.LoadErrorText;
    while (*text != '\0' && *at + 1 < sizeof LibraryState.LoadErrorText) out[(*at)++] = *text++;
    out[*at] = '\0';
}

void SetReason(const char* name, const char* what) {
    size_t at = 0;
    Append(&at, name != nullptr ? name : "(no name)");
    Append(&at, ": ");
    Append(&at, what);
}

}  // namespace

uint8_t LoadFailed(const char* name, const char* what) {
    SetReason(name, what);
    return 1;
}

// The C library's formatting, its arguments checked against the format by the compiler (the
// format attribute in load_error.h).
// NOLINTNEXTLINE(cert-dcl50-cpp)
uint8_t LoadFailedFormat(const char* name, const char* format, ...) {
    char what[LoadErrorLength];
    va_list values;
    va_start(values, format);
    vsnprintf(what, sizeof what, format, values);
    va_end(values);
    SetReason(name, what);
    return 1;
}

uint8_t LoadSucceeded() {
    LibraryState.LoadErrorText[0] = '\0';
    return 0;
}

const char* LoadError() { return LibraryState.LoadErrorText; }

uint8_t* ReadFileBytes(FILE* file, const char* name, long length) {
    uint8_t* bytes = nullptr;
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0) {
        LoadFailed(name, "cannot read the file");
    } else if ((bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)))) == nullptr) {
        LoadFailedFormat(name, "no memory for its %ld bytes", length);
    } else if (fread(bytes, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
        free(bytes);
        bytes = nullptr;
        LoadFailed(name, "cannot read the whole file");
    }
    fclose(file);
    return bytes;
}
