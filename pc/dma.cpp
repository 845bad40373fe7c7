// The DMA controllers (8237A, two of them as on an AT) and their page registers.
//
// Each channel has a base and a current address (16 bits) and a base and a current count
// (transfers - 1), a mode and a mask bit. Writes set base and current alike; reads give the
// current ones, the position of a transfer under way. At the end of a transfer (the count
// going from 0 to FFFFh) the channel's terminal-count bit is set in the status register and,
// with auto-initialisation, address and count start again from their base values; without it
// the channel masks itself. The address counts within its 64 KB (128 KB on channels 4-7): it
// wraps there and the page stays, as on the real board.
//
// First controller (channels 0-3, transfers of bytes; physical address = page << 16 | address)
//   00h,02h,04h,06h  R/W  address of channel 0-3, low byte then high byte (the flip-flop)
//   01h,03h,05h,07h  R/W  count of channel 0-3, the same way
//   08h   R  status: b0-3 terminal count reached (cleared by the read); b4-7 (requests) read 0
//         W  command (kept, no effect)
//   09h   W  request register (no effect: the devices request by themselves)
//   0Ah   W  single mask: b0-1 channel, b2 1 = mask, 0 = unmask
//   0Bh   W  mode: b0-1 channel, b2-3 transfer (00 verify, 01 write to memory, 10 read from
//            memory), b4 auto-initialise, b5 address decrement, b6-7 demand/single/block
//   0Ch   W  clear the flip-flop
//   0Dh   W  master clear (all masked, flip-flop and status clear)   R temporary (0)
//   0Eh   W  clear every mask
//   0Fh   W  write every mask (b0-3)   R the masks (b0-3, others 1)
// Second controller (channels 4-7, transfers of words; physical address = (page & FEh) << 16 |
// address << 1): the same registers at C0h + 2 x (the first controller's port), so channel
// 4+n's address at C0h + 4n, count at C2h + 4n, status/command D0h, mask D4h, mode D6h,
// flip-flop D8h, master clear DAh, clear masks DCh, all masks DEh.
// Page registers: 87h ch 0, 83h ch 1, 81h ch 2, 82h ch 3, 8Fh ch 4, 8Bh ch 5, 89h ch 6, 8Ah ch
// 7 (read back as written). The others of 80h-8Fh are left open: 80h reads FFh, the port
// programs read for a delay.
#include "dma.h"

#include <cstdint>

#include "bus.h"
#include "dma_lines.h"
#include "pc.h"

namespace pc {
namespace {

struct Channel {
    uint16_t base_address = 0;
    uint16_t base_count = 0;
    uint16_t address = 0;
    uint16_t count = 0;
    uint8_t mode = 0;
    bool masked = true;
};

struct Controller {
    Channel channels[4];
    bool flip_flop_high = false;  // the next byte through an address or count port is the high one
    uint8_t status = 0;           // b0-3 terminal count
    uint8_t command = 0;
};

struct DmaState {
    Controller controllers[2];
    uint8_t pages[16] = {};  // 80h-8Fh
};
constinit DmaState dma;

constexpr uint8_t PagePortOfChannel[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
constexpr uint8_t ModeTransferMask = 0x0C;
constexpr uint8_t ModeRead = 0x08;  // memory to the device
constexpr uint8_t ModeAutoInit = 0x10;
constexpr uint8_t ModeDecrement = 0x20;

// Ports of the second controller are the first's, doubled, from C0h.
Controller& ControllerOf(uint16_t port) { return dma.controllers[port >= 0xC0 ? 1 : 0]; }
int RegisterOf(uint16_t port) { return port >= 0xC0 ? (port - 0xC0) / 2 : port; }

uint8_t FlipFlopRead(Controller& c, uint16_t word) {
    bool high = c.flip_flop_high;
    c.flip_flop_high = !c.flip_flop_high;
    return uint8_t(high ? word >> 8 : word);
}

void FlipFlopWrite(Controller& c, uint16_t* base, uint16_t* current, uint8_t value) {
    if (c.flip_flop_high) {
        *base = uint16_t((*base & 0x00FF) | value << 8);
    } else {
        *base = uint16_t((*base & 0xFF00) | value);
    }
    *current = *base;
    c.flip_flop_high = !c.flip_flop_high;
}

void MasterClear(Controller& c) {
    for (Channel& channel : c.channels) channel.masked = true;
    c.flip_flop_high = false;
    c.status = 0;
    c.command = 0;
}

// 00h-07h, C0h-CEh: addresses and counts through the flip-flop.
uint8_t ReadPort00(uint16_t port) {
    CatchUpDmaDevices();
    Controller& c = ControllerOf(port);
    int reg = RegisterOf(port);
    Channel& channel = c.channels[reg / 2];
    return FlipFlopRead(c, reg % 2 == 0 ? channel.address : channel.count);
}
void WritePort00(uint16_t port, uint8_t value) {
    CatchUpDmaDevices();
    Controller& c = ControllerOf(port);
    int reg = RegisterOf(port);
    Channel& channel = c.channels[reg / 2];
    if (reg % 2 == 0) {
        FlipFlopWrite(c, &channel.base_address, &channel.address, value);
    } else {
        FlipFlopWrite(c, &channel.base_count, &channel.count, value);
    }
}

// 08h, D0h: status (read clears the terminal-count bits) / command.
uint8_t ReadPort08(uint16_t port) {
    CatchUpDmaDevices();
    Controller& c = ControllerOf(port);
    uint8_t status = c.status;
    c.status = 0;
    return status;
}
void WritePort08(uint16_t port, uint8_t value) { ControllerOf(port).command = value; }

// 0Ah, D4h: single mask bit.
void WritePort0A(uint16_t port, uint8_t value) {
    CatchUpDmaDevices();
    ControllerOf(port).channels[value & 3].masked = value & 0x04;
}

// 0Bh, D6h: mode.
void WritePort0B(uint16_t port, uint8_t value) {
    CatchUpDmaDevices();
    ControllerOf(port).channels[value & 3].mode = value;
}

// 0Ch, D8h: clear the flip-flop.
void WritePort0C(uint16_t port, uint8_t) { ControllerOf(port).flip_flop_high = false; }

// 0Dh, DAh: master clear / temporary register.
uint8_t ReadPort0D(uint16_t) { return 0; }
void WritePort0D(uint16_t port, uint8_t) {
    CatchUpDmaDevices();
    MasterClear(ControllerOf(port));
}

// 0Eh, DCh: clear every mask.
void WritePort0E(uint16_t port, uint8_t) {
    CatchUpDmaDevices();
    for (Channel& channel : ControllerOf(port).channels) channel.masked = false;
}

// 0Fh, DEh: every mask at once (b0-3); reads give them back.
uint8_t ReadPort0F(uint16_t port) {
    uint8_t masks = 0xF0;
    const Controller& c = ControllerOf(port);
    for (int n = 0; n < 4; ++n) masks = uint8_t(masks | (c.channels[n].masked ? 1 << n : 0));
    return masks;
}
void WritePort0F(uint16_t port, uint8_t value) {
    CatchUpDmaDevices();
    Controller& c = ControllerOf(port);
    for (int n = 0; n < 4; ++n) c.channels[n].masked = value & (1 << n);
}

// 80h-8Fh: page registers.
uint8_t ReadPort80(uint16_t port) { return dma.pages[port & 0x0F]; }
void WritePort80(uint16_t port, uint8_t value) {
    CatchUpDmaDevices();
    dma.pages[port & 0x0F] = value;
}

// One transfer of `channel` (0-7): its memory unit into `data`; false when the channel is
// masked.
bool TransferOne(int channel, uint8_t* data) {
    Controller& c = dma.controllers[channel / 4];
    Channel& ch = c.channels[channel % 4];
    if (ch.masked) return false;
    const bool words = channel >= 4;
    const uint8_t page = dma.pages[PagePortOfChannel[channel] & 0x0F];
    const uint32_t physical = words ? (uint32_t(page & 0xFE) << 16) | uint32_t(ch.address) << 1
                                    : (uint32_t(page) << 16) | ch.address;
    const bool read = (ch.mode & ModeTransferMask) == ModeRead;
    for (int i = 0; i < (words ? 2 : 1); ++i) {
        const uint32_t at = physical + uint32_t(i);
        // Memory past the machine's reads as an open bus; other transfer kinds give the device
        // nothing from memory either.
        data[i] = read && at < ConventionalMemorySize ? ConventionalMemory[at] : 0xFF;
    }
    ch.address = uint16_t(ch.mode & ModeDecrement ? ch.address - 1 : ch.address + 1);
    if (ch.count-- == 0) {  // the terminal count
        c.status = uint8_t(c.status | 1 << (channel % 4));
        if (ch.mode & ModeAutoInit) {
            ch.address = ch.base_address;
            ch.count = ch.base_count;
        } else {
            ch.masked = true;
        }
    }
    return true;
}

size_t Transfer(int channel, uint8_t* data, size_t units) {
    if (channel == 4) return 0;  // the cascade of the first controller
    const size_t unit_bytes = channel >= 4 ? 2 : 1;
    size_t done = 0;
    while (done < units && TransferOne(channel, data + done * unit_bytes)) ++done;
    return done;
}

}  // namespace

void PowerOnDma() {
    dma = DmaState{};
    for (int n = 0; n < 2; ++n) {
        const uint16_t base = n == 0 ? 0x00 : 0xC0;
        const int step = n == 0 ? 1 : 2;
        for (int reg = 0; reg < 8; ++reg) {
            RegisterPort(uint16_t(base + reg * step), ReadPort00, WritePort00);
        }
        RegisterPort(uint16_t(base + 0x8 * step), ReadPort08, WritePort08);
        RegisterPortWriter(uint16_t(base + 0xA * step), WritePort0A);
        RegisterPortWriter(uint16_t(base + 0xB * step), WritePort0B);
        RegisterPortWriter(uint16_t(base + 0xC * step), WritePort0C);
        RegisterPort(uint16_t(base + 0xD * step), ReadPort0D, WritePort0D);
        RegisterPortWriter(uint16_t(base + 0xE * step), WritePort0E);
        RegisterPort(uint16_t(base + 0xF * step), ReadPort0F, WritePort0F);
    }
    for (uint8_t port : PagePortOfChannel) RegisterPort(port, ReadPort80, WritePort80);
    DmaControllerPins pins;
    pins.transfer = Transfer;
    ConnectDmaController(pins);
}

}  // namespace pc
