// The BIOS's keyboard interrupt handler (vector 9), which turns the keyboard's scan codes into
// characters in the keyboard buffer of the BIOS data area by the US layout, and that buffer.
#include "bios.h"

#include "little_endian.h"
#include "processor.h"

namespace pc {
namespace {

constexpr uint32_t Bda = BiosDataArea;
constexpr uint32_t ShiftFlags1 = BdaShiftFlags1;
constexpr uint32_t ShiftFlags2 = BdaShiftFlags2;
constexpr uint32_t AltKeypad = Bda + 0x19;
constexpr uint32_t BufferHead = Bda + 0x1A;
constexpr uint32_t BufferTail = Bda + 0x1C;
constexpr uint16_t BufferStart = 0x1E;
constexpr uint16_t BufferEnd = 0x3E;
constexpr uint32_t KeyboardFlags3 = BdaKeyboardFlags3;

// A word of the data area (or anywhere in the first megabyte) at linear address a.
uint16_t ReadWord(uint32_t a) { return Load16(ConventionalMemory + a); }
void WriteWord(uint32_t a, uint16_t v) { Store16(ConventionalMemory + a, v); }

// US layout, scan codes 00h-39h: unshifted and shifted characters (0: no character).
const char NormalKeys[0x3A + 1] =
    "\0\x1b"
    "1234567890-=\x08\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
const char ShiftedKeys[0x3A + 1] =
    "\0\x1b"
    "!@#$%^&*()_+\x08\0"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
const char KeypadDigits[] = "789-456+1230.";  // scan codes 47h-53h with num lock
// The keypad's (and the grey keys') codes with Ctrl and, for the grey keys, with Alt:
//   Home Up PgUp - Left 5 Right + End Down PgDn Ins Del
const uint8_t KeypadWithCtrl[13] = {0x77, 0x8D, 0x84, 0x8E, 0x73, 0x8F, 0x74,
                                    0x90, 0x75, 0x91, 0x76, 0x92, 0x93};
const uint8_t GreyWithAlt[13] = {0x97, 0x98, 0x99, 0,    0x9B, 0,   0x9D,
                                 0,    0x9F, 0xA0, 0xA1, 0xA2, 0xA3};

int e1_bytes_to_skip = 0;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

uint16_t Translate(uint8_t make, bool extended, uint8_t flags) {
    bool shift = flags & 0x03, ctrl = flags & 0x04, alt = flags & 0x08;
    bool caps = flags & 0x40, num = flags & 0x20;
    if (extended) {
        if (make == 0x1C) return 0xE000 | 0x0D;  // keypad enter
        if (make == 0x35) return 0xE000 | '/';   // keypad slash
        if (make >= 0x47 && make <= 0x53) {      // grey keys: with Ctrl and Alt codes of their own
            uint8_t i = uint8_t(make - 0x47);
            if (alt && GreyWithAlt[i]) return uint16_t(GreyWithAlt[i] << 8);
            if (ctrl && KeypadWithCtrl[i]) return uint16_t(KeypadWithCtrl[i] << 8) | 0xE0;
            return uint16_t(make << 8) | 0xE0;
        }
        return 0;
    }
    if (make >= 0x3B && make <= 0x44) {  // F1-F10
        uint8_t base = make;
        if (alt) base = uint8_t(0x68 + make - 0x3B);
        else if (ctrl) base = uint8_t(0x5E + make - 0x3B);
        else if (shift) base = uint8_t(0x54 + make - 0x3B);
        return uint16_t(base << 8);
    }
    if (make == 0x57 || make == 0x58) {  // F11, F12
        uint8_t base = uint8_t(0x85 + make - 0x57 + (alt ? 6 : ctrl ? 4 : shift ? 2 : 0));
        return uint16_t(base << 8);
    }
    if (make >= 0x47 && make <= 0x53) {
        if (ctrl) return uint16_t(KeypadWithCtrl[make - 0x47] << 8);
        char c = KeypadDigits[make - 0x47];
        if (c == '-' || c == '+' || (num != shift)) return uint16_t(make << 8) | uint8_t(c);
        return uint16_t(make << 8);
    }
    if (make > 0x39) return 0;
    char c = shift ? ShiftedKeys[make] : NormalKeys[make];
    if (c == 0) return make == 0x0F ? uint16_t(make << 8) : 0;  // shift-tab: scan only
    if (alt) {
        if (make >= 0x02 && make <= 0x0D) return uint16_t((0x78 + make - 0x02) << 8);
        switch (make) {  // the 101-key keyboard's own: ASCII F0h, which 00h/01h throw away
            case 0x01:   // Esc
            case 0x0E:   // Backspace
            case 0x1A:   // [
            case 0x1B:   // ]
            case 0x1C:   // Enter
            case 0x27:   // ;
            case 0x28:   // '
            case 0x29:   // `
                return uint16_t(make << 8 | 0xF0);
            case 0x0F:
                return 0xA500;  // Tab
            default:
                return uint16_t(make << 8);
        }
    }
    if (ctrl) {
        if (IsLetter(c)) return uint16_t(make << 8) | uint8_t(c & 0x1F);
        switch (make) {  // the other control characters a keyboard can type
            case 0x01:
                return 0x011B;  // Esc
            case 0x03:
                return 0x0300;  // 2: NUL
            case 0x07:
                return 0x071E;  // 6: RS
            case 0x0C:
                return 0x0C1F;  // -: US
            case 0x0E:
                return 0x0E7F;  // Backspace: DEL
            case 0x0F:
                return 0x9400;  // Tab (101-key)
            case 0x1A:
                return 0x1A1B;  // [: ESC
            case 0x1B:
                return 0x1B1D;  // ]: GS
            case 0x1C:
                return 0x1C0A;  // Enter: LF
            case 0x2B:
                return 0x2B1C;  // backslash: FS
            case 0x39:
                return 0x3920;  // Space
            default:
                return uint16_t(make << 8);
        }
    }
    if (caps && IsLetter(c)) c = char(c ^ 0x20);
    return uint16_t(make << 8) | uint8_t(c);
}

void ProcessScanCode(uint8_t code) {
    uint8_t flags3 = ConventionalMemory[KeyboardFlags3];
    if (e1_bytes_to_skip > 0) {  // the rest of the Pause sequence
        --e1_bytes_to_skip;
        return;
    }
    if (code == 0xFA || code == 0xFE) {  // the keyboard's answers to a byte sent to it
        ConventionalMemory[BdaKeyboardFlags4] |= code == 0xFA ? 0x10 : 0x20;
        return;
    }
    if (code == 0xE0) {
        ConventionalMemory[KeyboardFlags3] = flags3 | 0x02;
        return;
    }
    if (code == 0xE1) {
        e1_bytes_to_skip = 2;
        return;
    }
    bool extended = flags3 & 0x02;
    ConventionalMemory[KeyboardFlags3] = flags3 & uint8_t(~0x03);
    bool release = code & 0x80;
    uint8_t make = code & 0x7F;
    uint8_t& flags1 = ConventionalMemory[ShiftFlags1];
    uint8_t& flags2 = ConventionalMemory[ShiftFlags2];
    uint8_t& flags3_now = ConventionalMemory[KeyboardFlags3];
    auto hold = [&](uint8_t& flags, uint8_t bit) {
        if (release) flags = uint8_t(flags & ~bit);
        else flags = uint8_t(flags | bit);
    };
    switch (make) {
        case 0x2A:
            if (!extended) hold(flags1, 0x02);  // E0 2A is a fake shift of the grey keys
            return;
        case 0x36:
            if (!extended) hold(flags1, 0x01);
            return;
        case 0x1D:  // each side has its own bit; 0417h shows either held
            hold(extended ? flags3_now : flags2, extended ? 0x04 : 0x01);
            flags1 = uint8_t((flags1 & ~0x04) | (((flags2 & 0x01) || (flags3_now & 0x04)) << 2));
            return;
        case 0x38:
            hold(extended ? flags3_now : flags2, extended ? 0x08 : 0x02);
            flags1 = uint8_t((flags1 & ~0x08) | (((flags2 & 0x02) || (flags3_now & 0x08)) << 3));
            if (release && !(flags1 & 0x08)) {
                // The code typed on the keypad while Alt was held becomes a character.
                if (ConventionalMemory[AltKeypad] != 0)
                    BiosBufferPut(ConventionalMemory[AltKeypad]);
                ConventionalMemory[AltKeypad] = 0;
            }
            return;
        case 0x3A:
            if (!release && !(flags2 & 0x40)) flags1 ^= 0x40;  // a held key's repeats do not toggle
            hold(flags2, 0x40);
            return;
        case 0x45:
            if (!release && !(flags2 & 0x20)) flags1 ^= 0x20;
            hold(flags2, 0x20);
            return;
        case 0x46:
            if (!release && !(flags2 & 0x10)) flags1 ^= 0x10;
            hold(flags2, 0x10);
            return;
        default:
            break;
    }
    if ((flags1 & 0x08) && !extended && make >= 0x47 && make <= 0x53) {
        char c = KeypadDigits[make - 0x47];
        if (c >= '0' && c <= '9') {  // Alt and a keypad digit: the next digit of a code
            if (!release) {
                ConventionalMemory[AltKeypad] =
                    uint8_t(ConventionalMemory[AltKeypad] * 10 + (c - '0'));
            }
            return;
        }
    }
    bool keypad_digits = ((flags1 & 0x20) != 0) != ((flags1 & 0x03) != 0);
    if (make == 0x52 && (extended || !keypad_digits)) {  // insert
        if (!release && !(flags2 & 0x80)) flags1 ^= 0x80;
        hold(flags2, 0x80);
    }
    if (release) return;
    uint16_t word = Translate(make, extended, flags1);
    if (word != 0) BiosBufferPut(word);
}

// The BIOS's own interrupt 9 handler.
// It offers every byte to int 15h AH=4Fh first: a hook there may change the byte (AL) or
// swallow it (CF cleared).
void KeyboardInterrupt() {
    uint8_t code = PortIn(0x60);
    MachineRegisters intercept;
    intercept.EAX = 0x4F00u | code;
    intercept.Flags = CarryFlag;
    CallInterrupt(0x15, &intercept);
    if (intercept.Flags & CarryFlag) ProcessScanCode(LowByte(intercept.EAX));
    PortOut(0x20, 0x20);
}

}  // namespace

void PowerOnBiosKeyboard() {
    e1_bytes_to_skip = 0;
    WriteWord(BufferHead, BufferStart);
    WriteWord(BufferTail, BufferStart);
    WriteWord(Bda + 0x80, BufferStart);
    WriteWord(Bda + 0x82, BufferEnd);
    ConventionalMemory[KeyboardFlags3] = 0x10;
    SetProtectedModeVector(9, HostRoutineAddress(KeyboardInterrupt));
}

bool BiosOwnsKeyboardVector() {
    FarPointer vector = ProtectedModeVector(9);
    FarPointer bios = HostRoutineAddress(KeyboardInterrupt);
    return vector.Selector == bios.Selector && vector.Offset == bios.Offset;
}

// Head and tail live in memory a program can overwrite: a pointer outside the buffer empties it
// rather than letting a key land elsewhere.
bool BufferPointersSound() {
    uint16_t head = ReadWord(BufferHead), tail = ReadWord(BufferTail);
    auto sound = [](uint16_t p) { return p >= BufferStart && p < BufferEnd && (p & 1) == 0; };
    if (sound(head) && sound(tail)) return true;
    WriteWord(BufferHead, BufferStart);
    WriteWord(BufferTail, BufferStart);
    return false;
}

bool BiosBufferPut(uint16_t word) {
    BufferPointersSound();
    uint16_t head = ReadWord(BufferHead), tail = ReadWord(BufferTail);
    uint16_t next = uint16_t(tail + 2 == BufferEnd ? BufferStart : tail + 2);
    if (next == head) return false;  // full: the key is dropped
    WriteWord(Bda + tail, word);
    WriteWord(BufferTail, next);
    return true;
}

bool BiosBufferGet(uint16_t* word, bool remove) {
    if (!BufferPointersSound()) return false;
    uint16_t head = ReadWord(BufferHead), tail = ReadWord(BufferTail);
    if (head == tail) return false;
    *word = ReadWord(Bda + head);
    if (remove) WriteWord(BufferHead, uint16_t(head + 2 == BufferEnd ? BufferStart : head + 2));
    return true;
}

uint8_t AsciiToScanCode(uint8_t ascii, bool* shifted) {
    *shifted = false;
    if (ascii == 0) return 0;
    for (uint8_t scan = 1; scan <= 0x39; ++scan) {
        if (uint8_t(NormalKeys[scan]) == ascii) return scan;
    }
    for (uint8_t scan = 1; scan <= 0x39; ++scan) {
        if (uint8_t(ShiftedKeys[scan]) == ascii) {
            *shifted = true;
            return scan;
        }
    }
    if (ascii == '\n') return 0x1C;
    return 0;
}

}  // namespace pc
