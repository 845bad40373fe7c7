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

}  // namespace

void RegisterPortReader(uint16_t port, PortReader reader) { readers[port] = reader; }

void RegisterPortWriter(uint16_t port, PortWriter writer) { writers[port] = writer; }

void RegisterPort(uint16_t port, PortReader reader, PortWriter writer) {
    readers[port] = reader;
    writers[port] = writer;
}

void ClearPortTable() {
    std::fill(std::begin(readers), std::end(readers), nullptr);
    std::fill(std::begin(writers), std::end(writers), nullptr);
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
