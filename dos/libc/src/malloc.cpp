// The heap: the extended memory the loader leaves after the image, handed out first-fit in
// 16-byte units. Each block starts with a header holding its size and whether it is in use;
// freeing merges the block with a free neighbour on either side, so the same memory serves a
// program that loads and frees pictures again and again. A pointer that is not a block in use
// (freed already, inside a block, outside the heap) is refused by free and realloc: taking the
// bytes before it for a header would corrupt the heap.
#include "../include/stdlib.h"
#include "../include/string.h"
#include "stream.h"

#include <stdint.h>

ZLIBC_SOURCE_BEGIN

namespace {

const uint32_t Unit = 16;
const uint32_t CheckPattern = 0x5A48EA9Bu;

struct BlockHeader {
    uint32_t size;      // bytes, header included; a multiple of Unit
    uint32_t previous;  // size of the block before this one, 0 for the first
    uint32_t in_use;
    uint32_t check;  // size ^ CheckPattern: a header, not bytes that happen to precede a pointer
};
static_assert(sizeof(BlockHeader) == Unit, "a header is one unit");

uint8_t* heap_start = nullptr;
uint8_t* heap_end = nullptr;
BlockHeader* rover = nullptr;  // where the next search starts

BlockHeader* Next(BlockHeader* b) {
    uint8_t* n = (uint8_t*)b + b->size;
    return n < heap_end ? (BlockHeader*)n : nullptr;
}

BlockHeader* Previous(BlockHeader* b) {
    return b->previous == 0 ? nullptr : (BlockHeader*)((uint8_t*)b - b->previous);
}

void SetSize(BlockHeader* b, uint32_t size) {
    b->size = size;
    b->check = size ^ CheckPattern;
    BlockHeader* n = Next(b);
    if (n != nullptr) n->previous = size;
}

// The header of the block in use that `pointer` is the start of, or nullptr.
BlockHeader* BlockInUse(void* pointer) {
    const uintptr_t p = (uintptr_t)pointer;
    if (p < (uintptr_t)heap_start + Unit || p >= (uintptr_t)heap_end) return nullptr;
    if ((p - (uintptr_t)heap_start) % Unit != 0) return nullptr;
    BlockHeader* b = (BlockHeader*)pointer - 1;
    if (b->in_use != 1 || b->check != (b->size ^ CheckPattern)) return nullptr;
    if (b->size < 2 * Unit || b->size % Unit != 0 || b->size > (uintptr_t)heap_end - (p - Unit))
        return nullptr;
    return b;
}

}  // namespace

void ZentarHeapInit(void* start, void* end) {
    uintptr_t s = ((uintptr_t)start + Unit - 1) & ~(uintptr_t)(Unit - 1);
    uintptr_t e = (uintptr_t)end & ~(uintptr_t)(Unit - 1);
    heap_start = (uint8_t*)s;
    heap_end = (uint8_t*)e;
    rover = nullptr;
    if (e <= s + Unit) {
        heap_end = heap_start;
        return;
    }
    BlockHeader* first = (BlockHeader*)heap_start;
    first->previous = 0;
    first->in_use = 0;
    SetSize(first, (uint32_t)(e - s));
    rover = first;
}

void* malloc(size_t size) {
    if (rover == nullptr || size == 0) return nullptr;
    if (size > (size_t)(heap_end - heap_start)) return nullptr;
    const uint32_t wanted = (uint32_t)((size + Unit - 1) / Unit * Unit) + Unit;
    BlockHeader* b = rover;
    do {
        if (!b->in_use && b->size >= wanted) {
            if (b->size - wanted >= 2 * Unit) {
                uint32_t rest = b->size - wanted;
                SetSize(b, wanted);
                BlockHeader* r = Next(b);
                r->previous = wanted;
                r->in_use = 0;
                SetSize(r, rest);
            }
            b->in_use = 1;
            BlockHeader* n = Next(b);
            rover = n != nullptr ? n : (BlockHeader*)heap_start;
            return b + 1;
        }
        b = Next(b);
        if (b == nullptr) b = (BlockHeader*)heap_start;
    } while (b != rover);
    return nullptr;
}

void free(void* block) {
    BlockHeader* b = BlockInUse(block);
    if (b == nullptr) return;
    b->in_use = 0;
    BlockHeader* n = Next(b);
    if (n != nullptr && !n->in_use) {
        if (rover == n) rover = b;
        SetSize(b, b->size + n->size);
    }
    BlockHeader* p = Previous(b);
    if (p != nullptr && !p->in_use) {
        if (rover == b) rover = p;
        SetSize(p, p->size + b->size);
    }
}

void* calloc(size_t count, size_t size) {
    if (size != 0 && count > (size_t)-1 / size) return nullptr;
    void* block = malloc(count * size);
    if (block != nullptr) memset(block, 0, count * size);
    return block;
}

void* realloc(void* block, size_t size) {
    if (block == nullptr) return malloc(size);
    BlockHeader* b = BlockInUse(block);
    if (b == nullptr) return nullptr;
    if (size == 0) {
        free(block);
        return nullptr;
    }
    const size_t have = b->size - Unit;
    if (have >= size) return block;
    void* bigger = malloc(size);
    if (bigger == nullptr) return nullptr;
    memcpy(bigger, block, have);
    free(block);
    return bigger;
}

ZLIBC_SOURCE_END
