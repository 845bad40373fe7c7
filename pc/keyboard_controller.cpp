// The keyboard controller: the keyboard's bytes come out of port 60h one at a time; the next
// one is loaded only after the previous one was read, and each load raises IRQ1.
#include "devices.h"

namespace pc {
namespace {

constexpr int QueueBytes = 4096;  // the keyboard side: bytes waiting to be sent

struct KeyboardControllerState {
    uint8_t queue[QueueBytes] = {};
    int head = 0;
    int count = 0;
    uint8_t output = 0;        // the output buffer; reads with OBF clear return it again
    bool output_full = false;  // OBF
    bool keyboard_enabled = true;
    uint8_t command_byte = 0x45;  // interrupt on, system flag, translation
    uint8_t pending_command = 0;  // a controller command waiting for its data byte at 60h
};
KeyboardControllerState kbc;

void Queue(uint8_t byte) {
    if (kbc.count == QueueBytes) return;  // the keyboard's own buffer overflows: dropped
    kbc.queue[(kbc.head + kbc.count) % QueueBytes] = byte;
    ++kbc.count;
}

void Output(uint8_t byte) {
    kbc.output = byte;
    kbc.output_full = true;
    if (kbc.command_byte & 0x01) InterruptControllerRaise(1);
}

}  // namespace

void ResetKeyboardController() { kbc = KeyboardControllerState{}; }

void KeyboardControllerTick() {
    if (kbc.output_full || !kbc.keyboard_enabled || kbc.count == 0) return;
    uint8_t byte = kbc.queue[kbc.head];
    kbc.head = (kbc.head + 1) % QueueBytes;
    --kbc.count;
    Output(byte);
}

// Ports
//   60h  R  output buffer: clears OBF and withdraws IRQ1
//        W  a byte for the keyboard (it answers FAh), or the data of command 60h
//   64h  R  status: b0 OBF, b2 system flag, b4 keyboard not inhibited
//        W  command: ADh disable keyboard, AEh enable, 20h read command byte, 60h write it
uint8_t KeyboardControllerPortIn(uint16_t port) {
    if (port == 0x64) return uint8_t(0x14 | (kbc.output_full ? 0x01 : 0x00));
    if (kbc.output_full) {
        kbc.output_full = false;
        InterruptControllerLower(1);
    }
    return kbc.output;
}

void KeyboardControllerPortOut(uint16_t port, uint8_t value) {
    if (port == 0x60) {
        if (kbc.pending_command == 0x60) {
            kbc.command_byte = value;
            kbc.pending_command = 0;
        } else {
            Queue(0xFA);  // the keyboard acknowledges every byte it is sent
        }
        return;
    }
    switch (value) {
        case 0xAD:
            kbc.keyboard_enabled = false;
            break;
        case 0xAE:
            kbc.keyboard_enabled = true;
            break;
        case 0x20:
            Output(kbc.command_byte);
            break;
        case 0x60:
            kbc.pending_command = 0x60;
            break;
        default:
            break;
    }
}

bool KeyboardControllerIdle() { return kbc.count == 0 && !kbc.output_full; }

void InjectScanCodes(const std::vector<uint8_t>& bytes) {
    EnsurePoweredOn();
    for (uint8_t b : bytes) Queue(b);
}

}  // namespace pc
