// The port table of the I/O bus (see bus.h).
#include "bus.h"

#include <algorithm>
#include <iterator>

namespace pc {
namespace {

constexpr int PortCount = 0x10000;  // the processor's 16-bit I/O space

// Zero-initialised before any static initialiser runs, so a device may register from one.
// An empty entry is an open port.
PortReader readers[PortCount];
PortWriter writers[PortCount];

struct MemoryRange {
    uint32_t physical = 0;
    uint32_t bytes = 0;
    uint8_t* memory = nullptr;
};
constexpr int MemoryRangeCount = 4;
MemoryRange memory_ranges[MemoryRangeCount];

}  // namespace

void RegisterMemory(uint32_t physical, uint32_t bytes, uint8_t* memory) {
    for (MemoryRange& range : memory_ranges) {
        if (range.bytes == 0 || range.physical == physical) {
            range = MemoryRange{physical, bytes, memory};
            return;
        }
    }
}

uint8_t* BusMemory(uint32_t physical, uint32_t bytes) {
    for (const MemoryRange& range : memory_ranges) {
        if (range.bytes == 0 || physical < range.physical) continue;
        uint64_t offset = uint64_t(physical) - range.physical;
        if (offset + bytes <= range.bytes) return range.memory + offset;
    }
    return nullptr;
}

void RegisterPortReader(uint16_t port, PortReader reader) { readers[port] = reader; }

void RegisterPortWriter(uint16_t port, PortWriter writer) { writers[port] = writer; }

void RegisterPort(uint16_t port, PortReader reader, PortWriter writer) {
    readers[port] = reader;
    writers[port] = writer;
}

void ClearPortTable() {
    std::fill(std::begin(readers), std::end(readers), nullptr);
    std::fill(std::begin(writers), std::end(writers), nullptr);
    std::fill(std::begin(memory_ranges), std::end(memory_ranges), MemoryRange{});
}

uint8_t BusRead(uint16_t port) {
    PortReader reader = readers[port];
    return reader ? reader(port) : 0xFF;
}

void BusWrite(uint16_t port, uint8_t value) {
    PortWriter writer = writers[port];
    if (writer) writer(port, value);
}

}  // namespace pc
