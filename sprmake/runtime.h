// sprmake's run-time layer: the services a real-mode DOS program gets from its run time and
// DOS, kept apart from the converter so that another host can supply its own.
#pragma once

#include <cstdint>
#include <cstdio>

// The far heap: blocks beyond the program's 64 KB data segment, carved out of conventional
// memory. Its size models the free memory of a DOS machine (ZENTAR_FARHEAP_KB, 576 KB unless
// set), so a picture too large for real mode fails here as it would there.
void* farmalloc(uint32_t size);
void farfree(void* block);

// The output file: opened for writing as a file that replaces `name` only when it is closed with
// every byte written, so that a failed or interrupted write leaves an existing file as it was.
// A device or other special file is written in place. CloseOutput closes the file, and
// keeps what was written when `written` is 1; it gives 1 when the output is in place.
FILE* OpenOutput(const char* name);
int16_t CloseOutput(FILE* file, int16_t written);
