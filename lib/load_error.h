// The loaders' account of their last result, kept for LoadError: every loader calls
// LoadSucceeded on its way out with 0, and gives each failure through LoadFailed (or
// CloseAndFail in slots.h), which returns the loaders' failure result so that a loader's
// failure path stays one statement.
#pragma once

#include <cstdint>
#include <cstdio>

// The reason becomes "NAME: WHAT"; the text is cut to the record's buffer. Returns 1.
uint8_t LoadFailed(const char* name, const char* what);
// As LoadFailed, with WHAT made by snprintf from the format and its values.
uint8_t LoadFailedFormat(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Clears the reason: the last load succeeded. Returns 0.
uint8_t LoadSucceeded();
// The first `length` bytes of an open file, read from its start into a block of their own;
// the file is closed either way. nullptr, with the reason given as LoadFailed does, when the
// length is unknown (below 0), there is no memory for it or the bytes cannot all be read.
uint8_t* ReadFileBytes(FILE* file, const char* name, long length);
