// The far heap is one arena taken from the host at first use and handed out first-fit in
// paragraphs of 16 bytes, as DOS hands out memory blocks; released blocks merge with free
// neighbours so that the same arena serves a whole run.
#include "runtime.h"

#include <cstddef>
#include <cstdlib>

namespace {

const uint32_t Paragraph = 16;
const uint32_t DefaultHeapKB = 576;
const uint32_t LargestHeapKB = 1024 * 1024;  // 1 GB: enough for any test of the limits

// A block header takes one paragraph: the block's size in paragraphs (header included) and
// whether it is handed out.
struct BlockHeader {
    uint32_t Paragraphs;
    uint32_t InUse;
    uint32_t Unused[2];
};
static_assert(sizeof(BlockHeader) == Paragraph, "a header is one paragraph");

BlockHeader* Arena = nullptr;
uint32_t ArenaParagraphs = 0;

uint32_t HeapKB() {
    const char* text = getenv("ZENTAR_FARHEAP_KB");
    if (text == nullptr || *text == '\0') return DefaultHeapKB;
    char* end = nullptr;
    unsigned long kb = strtoul(text, &end, 10);
    if (*end != '\0' || kb > LargestHeapKB) return DefaultHeapKB;
    return (uint32_t)kb;
}

bool OpenArena() {
    if (Arena != nullptr) return true;
    ArenaParagraphs = HeapKB() * (1024 / Paragraph);
    if (ArenaParagraphs < 1) return false;
    Arena = (BlockHeader*)malloc((size_t)ArenaParagraphs * Paragraph);
    if (Arena == nullptr) return false;
    Arena->Paragraphs = ArenaParagraphs;
    Arena->InUse = 0;
    return true;
}

}  // namespace

void* farmalloc(uint32_t size) {
    if (size == 0 || !OpenArena()) return nullptr;
    uint64_t wanted = 1 + ((uint64_t)size + Paragraph - 1) / Paragraph;
    if (wanted > ArenaParagraphs) return nullptr;
    uint32_t at = 0;
    while (at < ArenaParagraphs) {
        BlockHeader* block = Arena + at;
        if (!block->InUse && block->Paragraphs >= wanted) {
            if (block->Paragraphs > wanted) {
                BlockHeader* rest = block + wanted;
                rest->Paragraphs = block->Paragraphs - (uint32_t)wanted;
                rest->InUse = 0;
                block->Paragraphs = (uint32_t)wanted;
            }
            block->InUse = 1;
            return block + 1;
        }
        at += block->Paragraphs;
    }
    return nullptr;
}

void farfree(void* pointer) {
    if (pointer == nullptr || Arena == nullptr) return;
    BlockHeader* freed = (BlockHeader*)pointer - 1;
    freed->InUse = 0;
    // One pass over the chain merges every run of free blocks.
    uint32_t at = 0;
    while (at < ArenaParagraphs) {
        BlockHeader* block = Arena + at;
        if (!block->InUse) {
            while (at + block->Paragraphs < ArenaParagraphs && !block[block->Paragraphs].InUse)
                block->Paragraphs += block[block->Paragraphs].Paragraphs;
        }
        at += block->Paragraphs;
    }
}
