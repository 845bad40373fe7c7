// The I/O bus: a table of the ports the devices answer. Each device fills in its own ports at
// power-on (RegisterPort...); a port nobody registered reads as an open bus (FFh) and ignores
// writes, as on an ISA bus with no card decoding that address.
#pragma once

#include <cstdint>

namespace pc {

using PortReader = uint8_t (*)(uint16_t port);
using PortWriter = void (*)(uint16_t port, uint8_t value);

// One reader and one writer per port; registering again replaces the earlier handler. Either
// may be nullptr: that direction of the port stays open.
void RegisterPort(uint16_t port, PortReader reader, PortWriter writer);
void RegisterPortReader(uint16_t port, PortReader reader);
void RegisterPortWriter(uint16_t port, PortWriter writer);
// Power-on: every port open again, before the devices register theirs.
void ClearPortTable();

// Memory on the bus above the first megabyte: a device that decodes a range of physical
// addresses (the card's linear frame buffer) registers it at power-on; ClearPortTable forgets
// every range. BusMemory gives the host memory behind [physical, physical + bytes), or nullptr
// when no one range holds all of it.
void RegisterMemory(uint32_t physical, uint32_t bytes, uint8_t* memory);
uint8_t* BusMemory(uint32_t physical, uint32_t bytes);

// One access through the table (no bus time, no tap: pc/machine.cpp's PortIn and PortOut add
// those).
uint8_t BusRead(uint16_t port);
void BusWrite(uint16_t port, uint8_t value);

}  // namespace pc
