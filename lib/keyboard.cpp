// Keyboard: a handler of our own on interrupt 9 (IRQ 1) that keeps one flag per set-1 scan code,
// so a game can poll held keys without key repeat, type-ahead or the BIOS in between.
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
        LibraryState.KeyTable[code] = 1;
    } else {
        LibraryState.KeyTable[code - 128] = 0;
    }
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
