// The keyboard controller: the keyboard's bytes come out of port 60h one at a time, each with
// IRQ1. The keyboard sends a byte over its serial line only while the output buffer is empty,
// and the line takes about a millisecond a byte (11 bits at some 11 kHz clock pulses): a byte
// is in the buffer a millisecond after the keyboard began sending it, the first of a key as
// well as one after a prefix. Bytes of a scripted key were sent ahead of the moment the script
// names, so that the whole key is in the controller then: each of them is in the buffer as soon
// as the one before it was read.
#include "keyboard_controller.h"

#include "bus.h"
#include "clock.h"
#include "interrupt_lines.h"

namespace pc {
namespace {

constexpr int QueueBytes = 4096;  // the keyboard side: bytes waiting to be sent
constexpr uint64_t ByteOnLineNs = 1000000;

struct KeyboardControllerState {
    uint8_t queue[QueueBytes] = {};
    bool sent_ahead[QueueBytes] = {};  // the byte's line time was spent ahead (a script's)
    int head = 0;
    int count = 0;
    uint8_t output = 0;        // the output buffer; reads with OBF clear return it again
    bool output_full = false;  // OBF
    bool keyboard_enabled = true;
    uint8_t command_byte = 0x45;  // interrupt on, system flag, translation
    uint8_t pending_command = 0;  // a controller command waiting for its data byte at 60h
    bool sending = false;         // the queue's first byte is on the line
    int line_alarm = 0;           // when it arrives
};
KeyboardControllerState kbc;

// The keyboard's typematic repeat: the last key pressed, while it stays down, is sent again
// (its make code, no breaks in between) after the delay and then at the rate, both set by
// command F3h. Bits 0-4 of its byte give the period, (8 + bits 0-2) x 2^(bits 3-4) x 4.17 ms
// (30 to 2 a second); bits 5-6 the delay, 250 ms x (1 + bits 5-6). After a reset: 500 ms and
// rate 0Bh, 91.7 ms (10.9 a second).
constexpr uint8_t TypematicAtReset = 0x2B;

struct Typematic {
    uint8_t setting = TypematicAtReset;
    bool awaiting_setting = false;  // F3h was sent; its byte comes next
    uint8_t prefix = 0;             // of the key held (00h or E0h)
    uint8_t code = 0;               // its make code; 0: no key repeats
    uint8_t incoming_prefix = 0;    // the prefix of the byte the keyboard sends next
    int e1_bytes_left = 0;          // the rest of a Pause sequence
    int alarm = 0;
};
Typematic typematic;

uint64_t TypematicDelayNs() { return 250000000ull * (1 + ((typematic.setting >> 5) & 3)); }
uint64_t TypematicPeriodNs() {
    uint64_t a = typematic.setting & 7, b = (typematic.setting >> 3) & 3;
    return (8 + a) * (1ull << b) * 4166667ull;  // 4.17 ms steps
}

void Output(uint8_t byte) {
    kbc.output = byte;
    kbc.output_full = true;
    if (kbc.command_byte & 0x01) RaiseIrq(1);
}

bool CanTake() { return !kbc.output_full && kbc.keyboard_enabled && kbc.count > 0; }

void TakeFirst() {
    uint8_t byte = kbc.queue[kbc.head];
    kbc.head = (kbc.head + 1) % QueueBytes;
    --kbc.count;
    Output(byte);
}

// The keyboard's next byte, once the output buffer is empty: at once when it was sent ahead,
// else a line time after the keyboard starts sending it. Called wherever the buffer may have
// emptied, the keyboard been enabled or a byte been queued.
void LoadNext() {
    if (kbc.sending || !CanTake()) return;
    if (kbc.sent_ahead[kbc.head]) {
        TakeFirst();
        return;
    }
    kbc.sending = true;
    SetAlarm(kbc.line_alarm, MachineTimeNs() + ByteOnLineNs);
}

// The byte on the line has arrived: into the output buffer, unless the controller filled it
// meanwhile (its own answer) or the keyboard was disabled; it is then sent again later.
void ByteArrived(uint64_t) {
    kbc.sending = false;
    if (CanTake()) TakeFirst();
}

void Queue(uint8_t byte, bool sent_ahead = false) {
    if (kbc.count == QueueBytes) return;  // the keyboard's own buffer overflows: dropped
    const int at = (kbc.head + kbc.count) % QueueBytes;
    kbc.queue[at] = byte;
    kbc.sent_ahead[at] = sent_ahead;
    ++kbc.count;
}

// Watches the bytes the keyboard sends for the key to repeat.
void TrackKey(uint8_t byte) {
    Typematic& t = typematic;
    if (t.e1_bytes_left > 0) {
        --t.e1_bytes_left;
        return;
    }
    if (byte == 0xE1) {  // Pause: never repeats
        t.e1_bytes_left = 5;
        t.code = 0;
        return;
    }
    if (byte == 0xE0) {
        t.incoming_prefix = 0xE0;
        return;
    }
    uint8_t prefix = t.incoming_prefix;
    t.incoming_prefix = 0;
    uint8_t make = byte & 0x7F;
    if (prefix == 0xE0 && (make == 0x2A || make == 0x36)) return;  // fake shifts
    if (byte == 0xFA || byte == 0xAA || byte == 0xFE) return;      // answers, not keys
    if (byte & 0x80) {
        if (make == t.code && prefix == t.prefix) t.code = 0;  // the repeating key let go
        if (t.code == 0) SetAlarm(t.alarm, NoAlarm);
        return;
    }
    if (make == t.code && prefix == t.prefix) return;  // already repeating (a host's repeat)
    t.prefix = prefix;
    t.code = make;
    SetAlarm(t.alarm, MachineTimeNs() + TypematicDelayNs());
}

void TypematicAlarm(uint64_t now_ns) {
    Typematic& t = typematic;
    if (t.code == 0) return;
    // A repeat waits while the keyboard still holds bytes it could not send: held keys do not
    // pile up behind a program that does not read them.
    if (kbc.count == 0) {
        if (t.prefix) Queue(t.prefix);
        Queue(t.code);
        LoadNext();
    }
    SetAlarm(t.alarm, now_ns + TypematicPeriodNs());
}

// 60h  R  output buffer: clears OBF and withdraws IRQ1 (the next byte follows, after its line
//          time unless it was sent ahead)
uint8_t ReadPort60(uint16_t) {
    uint8_t value = kbc.output;
    if (kbc.output_full) {
        kbc.output_full = false;
        LowerIrq(1);
        LoadNext();
    }
    return value;
}

// 60h  W  a byte for the keyboard, or the data of command 60h. The keyboard acknowledges
//          every byte with FAh; F3h takes the typematic byte next, FFh resets it (FAh, then
//          AAh: self-test passed) and puts the typematic setting back to 500 ms, 10.9 a second.
void WritePort60(uint16_t, uint8_t value) {
    if (kbc.pending_command == 0x60) {
        kbc.command_byte = value;
        kbc.pending_command = 0;
        return;
    }
    Queue(0xFA);
    if (typematic.awaiting_setting) {
        typematic.awaiting_setting = false;
        typematic.setting = value & 0x7F;
    } else if (value == 0xF3) {
        typematic.awaiting_setting = true;
    } else if (value == 0xFF) {
        typematic.setting = TypematicAtReset;
        typematic.code = 0;
        SetAlarm(typematic.alarm, NoAlarm);
        Queue(0xAA);
    }
    LoadNext();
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
    typematic = Typematic{};
    typematic.alarm = OnAlarm(TypematicAlarm);
    kbc.line_alarm = OnAlarm(ByteArrived);
    RegisterPort(0x60, ReadPort60, WritePort60);
    RegisterPort(0x64, ReadPort64, WritePort64);
}

bool KeyboardControllerIdle() { return kbc.count == 0 && !kbc.output_full; }

void KeyboardSend(const uint8_t* bytes, size_t count, LineTime line) {
    for (size_t i = 0; i < count; ++i) {
        TrackKey(bytes[i]);
        Queue(bytes[i], line == LineTime::spent_ahead);
    }
    LoadNext();
}

}  // namespace pc
