// The keyboard controller: the keyboard's bytes come out of port 60h one at a time; the next
// one is loaded as soon as the previous one was read, and each load raises IRQ1.
#include "keyboard_controller.h"

#include "bus.h"
#include "interrupt_lines.h"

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

void Output(uint8_t byte) {
    kbc.output = byte;
    kbc.output_full = true;
    if (kbc.command_byte & 0x01) RaiseIrq(1);
}

// The controller moves the keyboard's next byte into an empty output buffer at once; it is
// called wherever the buffer may have emptied, the keyboard been enabled or a byte arrived.
void LoadNext() {
    if (kbc.output_full || !kbc.keyboard_enabled || kbc.count == 0) return;
    uint8_t byte = kbc.queue[kbc.head];
    kbc.head = (kbc.head + 1) % QueueBytes;
    --kbc.count;
    Output(byte);
}

void Queue(uint8_t byte) {
    if (kbc.count == QueueBytes) return;  // the keyboard's own buffer overflows: dropped
    kbc.queue[(kbc.head + kbc.count) % QueueBytes] = byte;
    ++kbc.count;
}

// 60h  R  output buffer: clears OBF and withdraws IRQ1 (the next byte follows at once)
uint8_t ReadPort60(uint16_t) {
    uint8_t value = kbc.output;
    if (kbc.output_full) {
        kbc.output_full = false;
        LowerIrq(1);
        LoadNext();
    }
    return value;
}

// 60h  W  a byte for the keyboard (it answers FAh), or the data of command 60h
void WritePort60(uint16_t, uint8_t value) {
    if (kbc.pending_command == 0x60) {
        kbc.command_byte = value;
        kbc.pending_command = 0;
    } else {
        Queue(0xFA);  // the keyboard acknowledges every byte it is sent
        LoadNext();
    }
}

// 64h  R  status: b0 OBF, b2 system flag, b4 keyboard not inhibited
uint8_t ReadPort64(uint16_t) { return uint8_t(0x14 | (kbc.output_full ? 0x01 : 0x00)); }

// 64h  W  command: ADh disable keyboard, AEh enable, 20h read command byte, 60h write it
void WritePort64(uint16_t, uint8_t value) {
    switch (value) {
        case 0xAD:
            kbc.keyboard_enabled = false;
            break;
        case 0xAE:
            kbc.keyboard_enabled = true;
            LoadNext();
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

}  // namespace

void PowerOnKeyboardController() {
    kbc = KeyboardControllerState{};
    RegisterPort(0x60, ReadPort60, WritePort60);
    RegisterPort(0x64, ReadPort64, WritePort64);
}

bool KeyboardControllerIdle() { return kbc.count == 0 && !kbc.output_full; }

void KeyboardSend(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) Queue(bytes[i]);
    LoadNext();
}

}  // namespace pc
