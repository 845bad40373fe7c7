// Keyboard: a handler of our own on interrupt 9 (IRQ 1) that keeps one flag per set-1 scan code,
// so a game can poll held keys without key repeat, type-ahead or the BIOS in between. Beside the
// flags it counts each key's presses and keeps the characters the presses make.
#include <cstring>

#include "zentar.h"

namespace {

constexpr uint8_t KeyboardVector = 0x09;
constexpr uint8_t DosInterrupt = 0x21;
constexpr uint8_t DosGetVector = 0x35;
constexpr uint8_t DosSetVector = 0x25;
constexpr uint16_t KeyboardDataPort = 0x60;
constexpr uint16_t InterruptControllerCommand = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;  // non-specific EOI
constexpr uint8_t PrefixE0 = 0xE0;
constexpr uint8_t ScanCapsLock = 0x3A;
constexpr uint32_t BiosKeyboardFlags = 0x417;  // BIOS data area: b6 Caps Lock on

// The characters of the keys of a US keyboard by set-1 make code, unshifted and shifted; 0 for
// a key that makes none. Codes from CharacterKeys on make none but the keypad's * - +.
constexpr int CharacterKeys = 0x3A;
const char Unshifted[CharacterKeys + 1] =
    "\0\x1b"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
const char Shifted[CharacterKeys + 1] =
    "\0\x1b"
    "!@#$%^&*()_+\b\t"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";

// The character of a make code (after E0h when `grey`), or 0.
uint8_t CharacterOf(uint8_t code, bool grey) {
    const int32_t* keys = LibraryState.KeyTable;
    if (keys[ScanCtrl] || keys[ScanAlt]) return 0;
    if (grey) return code == ScanEnter ? '\r' : code == 0x35 ? '/' : 0;  // keypad Enter and /
    if (code == 0x4A) return '-';
    if (code == 0x4E) return '+';
    if (code >= CharacterKeys) return 0;
    bool shift = keys[ScanLeftShift] || keys[ScanRightShift];
    uint8_t c = static_cast<uint8_t>((shift ? Shifted : Unshifted)[code]);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter && LibraryState.CapsLockOn) c = static_cast<uint8_t>(c ^ 0x20);
    return c;
}

// One more character for TypedCharacter; a full queue drops it.
void QueueCharacter(uint8_t c) {
    int32_t next = (LibraryState.TypedHead + 1) % TypedTextSize;
    if (next == LibraryState.TypedTail) return;
    LibraryState.TypedText[LibraryState.TypedHead] = c;
    LibraryState.TypedHead = next;
}

void SetKeyboardVector(FarPointer vector) {
    MachineRegisters regs;
    regs.EAX = (uint32_t(DosSetVector) << 8) | KeyboardVector;
    regs.DS = vector.Selector;
    regs.EDX = vector.Offset;
    CallInterrupt(DosInterrupt, &regs);
}

}  // namespace

void KeyboardHandler() {
    // One byte per interrupt. Bytes of 128 and up, prefixes E0h/E1h and controller replies
    // included, are all taken as break codes: a game only needs the held state of each key, and
    // the grey keys share their entries with their keypad twins that way.
    uint8_t code = PortIn(KeyboardDataPort);
    if (code < 128) {
        bool grey = LibraryState.KeyPrefixSeen == 1;
        bool fresh = LibraryState.KeyTable[code] == 0;  // not the keyboard repeating a held key
        if (fresh) LibraryState.KeyPressCount[code]++;
        if (fresh && code == ScanCapsLock && !grey) LibraryState.CapsLockOn ^= 1;
        uint8_t c = CharacterOf(code, grey);
        if (c != 0) QueueCharacter(c);
        LibraryState.KeyTable[code] = 1;
    } else {
        LibraryState.KeyTable[code - 128] = 0;
    }
    LibraryState.KeyPrefixSeen = code == PrefixE0 ? 1 : 0;
    // The BIOS handler is never chained to, so the EOI is ours to send.
    PortOut(InterruptControllerCommand, EndOfInterrupt);
}

void InstallKeyboard() {
    // Once only: a second install would save our own handler as the previous one, and the
    // BIOS's vector would be lost for good.
    if (LibraryState.KeyboardInstalled == 1) {
        return;
    }
    MachineRegisters regs;
    regs.EAX = (uint32_t(DosGetVector) << 8) | KeyboardVector;
    CallInterrupt(DosInterrupt, &regs);
    LibraryState.OldKeyboardVector.Offset = regs.EBX;
    LibraryState.OldKeyboardVector.Selector = regs.ES;

    SetKeyboardVector(HandlerAddress(KeyboardHandler));
    LibraryState.KeyboardInstalled = 1;
    // Keys held from before count as up until the keyboard sends their make code again.
    memset(LibraryState.KeyTable, 0, sizeof(LibraryState.KeyTable));
    // No press or character from before counts either; Caps Lock starts as the BIOS had it.
    ClearKeyPresses();
    ClearTypedText();
    LibraryState.KeyPrefixSeen = 0;
    LibraryState.CapsLockOn = (*LinearPointer(BiosKeyboardFlags) >> 6) & 1;
}

void RemoveKeyboard() {
    // Without an install there is no saved vector: setting it would point interrupt 9 at nothing.
    if (LibraryState.KeyboardInstalled != 1) {
        return;
    }
    SetKeyboardVector(LibraryState.OldKeyboardVector);
    LibraryState.KeyboardInstalled = 0;
}

uint8_t KeyDown(uint8_t scan_code) {
    // The table covers 0..127 only; a code with bit 7 set has no entry.
    if (scan_code >= 128) {
        return 0;
    }
    return static_cast<uint8_t>(LibraryState.KeyTable[scan_code]);
}

int32_t KeyPressed(uint8_t scan_code) {
    if (scan_code >= 128) return 0;
    // The handler only adds to the count and this only moves what was seen: neither can undo the
    // other's store, however the interrupt falls.
    uint32_t count = LibraryState.KeyPressCount[scan_code];
    uint32_t presses = count - LibraryState.KeyPressSeen[scan_code];
    LibraryState.KeyPressSeen[scan_code] = count;
    return static_cast<int32_t>(presses);
}

void ClearKeyPresses() {
    for (int32_t i = 0; i < 128; i++) LibraryState.KeyPressSeen[i] = LibraryState.KeyPressCount[i];
}

uint8_t TypedCharacter() {
    int32_t tail = LibraryState.TypedTail;
    if (tail == LibraryState.TypedHead) return 0;
    uint8_t c = LibraryState.TypedText[tail];
    LibraryState.TypedTail = (tail + 1) % TypedTextSize;
    return c;
}

void ClearTypedText() { LibraryState.TypedTail = LibraryState.TypedHead; }
