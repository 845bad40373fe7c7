// The DMA request lines between the devices and the DMA controllers. A device that moves data
// by DMA (the sound card) asks for transfers on its channel and never knows who answers; the
// controllers connect themselves at power-on. A device that takes its transfers lazily, in
// bursts when it catches up with machine time, registers a catch-up so that the controllers can
// bring every transfer up to the present before a program reads or changes their registers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr int DmaChannelCount = 8;  // 0-3 bytes (first controller), 4-7 words (second)

// Device side: up to `units` transfers from memory to the device on `channel` (bytes on 0-3,
// 16-bit words, low byte first, on 4-7) into `data` (2 x units bytes on 4-7). Returns how many
// the controller made: fewer when the channel is masked or reached its terminal count without
// auto-initialisation, 0 when no controller is connected or the channel is out of range.
size_t DmaTransfer(int channel, uint8_t* data, size_t units);
// Called before the controllers show or change a register; emptied at power-on.
using DmaCatchUp = void (*)();
void OnDmaCatchUp(DmaCatchUp catch_up);

// Controller side, at power-on.
struct DmaControllerPins {
    size_t (*transfer)(int channel, uint8_t* data, size_t units) = nullptr;
};
void ConnectDmaController(const DmaControllerPins& pins);
// Power-on: no controller and no catch-ups until they connect again.
void DisconnectDmaController();
// The controllers call this before a register access.
void CatchUpDmaDevices();

}  // namespace pc
