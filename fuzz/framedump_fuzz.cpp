// The frame dump reader of framedump (dos/tools/frame_dump.h) on a fuzzed dump, in memory.
//
// Input: the dump itself. Frames beyond 65536 pixels (a 320 x 200 screen fits) are refused by
// the reader's own limit, set low here as framedump's --max-pixels would.
//
// Beyond what the sanitizers see, the target checks that every picture handed out has its
// pixels and palette at their sizes, inside the limit, and that the reader stops when told to.
#include <cstdint>
#include <string>

#include "frame_dump.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int64_t Limit = int64_t{1} << 16;
    framedump::DumpSummary summary;
    std::string error;
    int pictures = 0;
    const bool whole = framedump::ReadFrameDump(
        data, size, Limit, &summary,
        [&](const framedump::Picture& p) {
            FUZZ_CHECK(p.width >= 1 && p.height >= 1 && int64_t(p.width) * p.height <= Limit);
            FUZZ_CHECK(p.pixels.size() == size_t(p.width) * size_t(p.height));
            FUZZ_CHECK(p.palette.size() == 768);
            if (++pictures == 50) {
                error = "stopped";
                return false;
            }
            return true;
        },
        &error);
    if (!whole) FUZZ_CHECK(!error.empty());
    if (pictures == 50) FUZZ_CHECK(!whole && error == "stopped");
    return 0;
}
