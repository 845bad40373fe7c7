// Whether this build runs under AddressSanitizer. Its allocator reserves a vast address space at
// start-up and serves malloc itself, so a test that caps the address space to make an
// allocation fail cannot run under it, and heap statistics must be asked of it rather than of
// the C library.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ZENTAR_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENTAR_UNDER_ASAN 1
#endif
#endif
#ifndef ZENTAR_UNDER_ASAN
#define ZENTAR_UNDER_ASAN 0
#endif

#if ZENTAR_UNDER_ASAN
// The sanitizer runtime's own count; g++ ships the runtime without this header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace zentar_test {

inline constexpr const char* kNoAllocationFaultsUnderAsan =
    "AddressSanitizer reserves the address space at start-up, so a capped address space cannot "
    "make one allocation fail";

// Bytes handed out by malloc and still in use, large mapped blocks included.
inline size_t HeapBytesInUse() {
#if ZENTAR_UNDER_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace zentar_test
