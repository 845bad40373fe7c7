// Shared by the C library headers: how their declarations are wrapped. On DOS they are the C
// library itself (extern "C", global names); a host test that exercises the library's code
// beside the host's own C library defines ZENTAR_LIBC_NAMESPACE first and gets every name
// inside that namespace instead.
#pragma once

#ifdef ZENTAR_LIBC_NAMESPACE
#define ZLIBC_BEGIN namespace ZENTAR_LIBC_NAMESPACE {
#define ZLIBC_END }
#else
#define ZLIBC_BEGIN extern "C" {
#define ZLIBC_END }
#endif

#define ZLIBC_PRINTF(f, a) __attribute__((__format__(__printf__, f, a)))
#define ZLIBC_NORETURN __attribute__((noreturn))

// The C library's own source files: their whole text inside this pair, so that a host test
// compiles them into the namespace too.
#ifdef ZENTAR_LIBC_NAMESPACE
#define ZLIBC_SOURCE_BEGIN namespace ZENTAR_LIBC_NAMESPACE {
#define ZLIBC_SOURCE_END }
#else
#define ZLIBC_SOURCE_BEGIN
#define ZLIBC_SOURCE_END
#endif
