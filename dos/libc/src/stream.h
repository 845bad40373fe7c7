// What the rest of the C library needs of the streams and the heap.
#pragma once

#include "../include/stdio.h"

ZLIBC_SOURCE_BEGIN

void ZentarStdioInit();
void ZentarStdioFlushAll();
bool ZentarStreamWrite(FILE* stream, const char* text, size_t count);
void ZentarHeapInit(void* start, void* end);

ZLIBC_SOURCE_END
