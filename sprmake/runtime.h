// sprmake's run-time layer: the services a real-mode DOS program gets from its run time and
// DOS, kept apart from the converter so that another host can supply its own.
#pragma once

#include <cstdint>

// The far heap: blocks beyond the program's 64 KB data segment, carved out of conventional
// memory. Its size models the free memory of a DOS machine (ZENTAR_FARHEAP_KB, 576 KB unless
// set), so a picture too large for real mode fails here as it would there.
void* farmalloc(uint32_t size);
void farfree(void* block);

// 1 when the name is an existing device, directory or other non-plain file; 0 when it is a
// plain file or does not exist. Such names are written in place, never through a temporary.
int16_t IsSpecialFile(const char* name);
