// sprmake on a fuzzed input file: the program's own main, LoadPic, decodePCX, Convert and
// savefile, as `sprmake input output` runs them. The input is the PCX file itself.
//
// The far heap is served here from malloc, block by block, so that the sanitizers see every
// picture and output buffer on its own (the program's run time carves them out of one arena,
// where an overrun would go unseen); it keeps the run time's budget of 576 KB.
//
// Beyond what the sanitizers see, the target checks the converter against the library's own
// reader of the same PCX subset: sprmake succeeds exactly when the library loads the picture and
// it is at most 255 x 255, and then its SPR file is well formed (rows of alternating, maximal
// skip and copy runs covering the width exactly, nothing after the last row) and shows the
// library's picture pixel for pixel, colour 0 as skip runs. A refused input leaves no output.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../sprmake/runtime.h"
#include "fuzz_support.h"
#include "zentar.h"

int SprmakeMain(int argc, char** argv);
extern int16_t width;
extern int16_t depth;
extern uint8_t* buf;
extern uint8_t* pcxptr[2];

namespace {

constexpr size_t FarHeapBudget = 576 * 1024;
constexpr int32_t Slot = 0;

std::map<void*, size_t>& FarBlocks() {
    static std::map<void*, size_t> blocks;
    return blocks;
}
size_t farHeapInUse = 0;

std::vector<uint8_t> ReadWholeFile(const std::string& path, bool* exists) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    *exists = file != nullptr;
    if (file == nullptr) return bytes;
    int c = 0;
    while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(file);
    return bytes;
}

// Checks the SPR file against the picture in the library's slot.
void CheckSprite(const std::vector<uint8_t>& spr) {
    const int32_t w = LibraryState.SpriteSize[Slot].Width;
    const int32_t h = LibraryState.SpriteSize[Slot].Height;
    const uint8_t* picture = LibraryState.SpriteData[Slot];
    FUZZ_CHECK(spr.size() >= 2);
    FUZZ_CHECK(spr[0] == w && spr[1] == h);
    size_t p = 2;
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* row = picture + static_cast<size_t>(r) * w;
        int32_t col = 0;
        int previous = -1;  // the kind of the run before, so that kinds must alternate
        while (col < w) {
            FUZZ_CHECK(p + 2 <= spr.size());
            const uint8_t code = spr[p];
            const int32_t n = spr[p + 1];
            FUZZ_CHECK(code == 0 || code == 1);
            FUZZ_CHECK(code != previous);
            FUZZ_CHECK(n >= 1 && col + n <= w);
            p += 2;
            for (int32_t k = 0; k < n; ++k) {
                if (code == 0) {
                    FUZZ_CHECK(row[col + k] == 0);
                } else {
                    FUZZ_CHECK(p < spr.size());
                    FUZZ_CHECK(spr[p] != 0 && spr[p] == row[col + k]);
                    ++p;
                }
            }
            col += n;
            previous = code;
        }
        FUZZ_CHECK(p < spr.size() && spr[p] == 2);
        ++p;
    }
    FUZZ_CHECK(p == spr.size());
}

}  // namespace

// The far heap of the real-mode run time, as malloc blocks within the run time's budget.
void* farmalloc(uint32_t size) {
    if (size == 0 || size > FarHeapBudget - farHeapInUse) return nullptr;
    void* block = malloc(size);
    if (block == nullptr) return nullptr;
    FarBlocks()[block] = size;
    farHeapInUse += size;
    return block;
}

void farfree(void* block) {
    if (block == nullptr) return;
    auto found = FarBlocks().find(block);
    FUZZ_CHECK(found != FarBlocks().end());  // a block freed twice, or never handed out
    farHeapInUse -= found->second;
    FarBlocks().erase(found);
    free(block);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures beyond the runs' budget are passed over, as in the library's targets; those up to
    // 255 x 64 and 64 x 255 (the converter's limits on each side) stay reachable.
    if (!fuzz::PictureWithinBudget(data, size)) return 0;
    static const std::string output = fuzz::ScratchPath("output.spr");
    const char* input = fuzz::WriteInput(data, size);
    unlink(output.c_str());

    // A fresh process's globals.
    width = 0;
    depth = 0;
    buf = nullptr;
    pcxptr[0] = nullptr;
    pcxptr[1] = nullptr;
    std::string program = "sprmake";
    std::string in = input;
    std::string out = output;
    char* argv[] = {program.data(), in.data(), out.data(), nullptr};
    const int status = SprmakeMain(3, argv);
    FUZZ_CHECK(FarBlocks().empty());  // both blocks released on every path

    const bool loaded = LoadPCX(input, Slot) == 0;
    const bool convertible = loaded && LibraryState.SpriteSize[Slot].Width <= 255 &&
                             LibraryState.SpriteSize[Slot].Height <= 255;
    bool exists = false;
    const std::vector<uint8_t> spr = ReadWholeFile(output, &exists);
    if (convertible) {
        FUZZ_CHECK(status == 0);
        FUZZ_CHECK(exists);
        CheckSprite(spr);
    } else {
        FUZZ_CHECK(status == 1);
        FUZZ_CHECK(!exists);
    }
    fuzz::EmptySlot(Slot);
    return 0;
}
