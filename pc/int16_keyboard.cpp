// The BIOS keyboard service (int 16h) over the keyboard buffer and shift flags that the BIOS's
// interrupt 9 handler keeps in the BIOS data area.
#include "audio.h"
#include "bios.h"
#include "clock.h"
#include "input.h"
#include "interrupt_controller.h"
#include "keyboard_controller.h"
#include "processor.h"

namespace pc {
namespace {

constexpr uint32_t ZeroFlag = 0x0040;

// How long the BIOS waits for the keyboard's answer to a byte: status polls of 64h, 1 us each.
constexpr int AnswerWaitPolls = 10000;

// Keys reach the BIOS buffer only through the BIOS's own interrupt 9 on an unmasked IRQ1.
bool NothingCanArrive() {
    if (ConsoleOpen() || ConsoleHoldsByte() || FrontendSuppliesInput()) return false;
    bool keyboard_reaches_bios = BiosOwnsKeyboardVector() && !InterruptControllerMasked(1);
    return !keyboard_reaches_bios || (!ScriptedInputPending() && KeyboardControllerIdle());
}

// In the fast clock with standard input redirected (a pipe or a file, not a terminal), the next
// key is whatever that input holds, so a wait blocks on it until it has a byte or ends.
bool RedirectedConsoleDecides() {
    return Clock() == ClockMode::fast && ConsoleRedirected() && !FrontendSuppliesInput();
}

bool KeyInBuffer() {
    uint16_t word = 0;
    return BiosBufferGet(&word, false);
}

// Lets time pass while waiting for a key: interrupts are taken meanwhile (the BIOS and DOS
// wait with interrupts enabled), so keys from the controller reach the BIOS buffer.
void WaitForInput() {
    bool saved = InterruptsEnabled();
    SetInterruptFlag(true);
    bool only_host_input = !ScriptedInputPending() && KeyboardControllerIdle();
    if (only_host_input && ConsoleOpen()) {
        // Only the console or a window can bring a key now.
        ConsoleByteAvailable(FrontendSuppliesInput() ? 10 : 50);
        ClockAdvanceUs(0);
    } else if (only_host_input && Clock() == ClockMode::realtime && !AudioSounding()) {
        // Only the frontend can: the host sleeps until it has input, waking for the timer
        // only when the program hears it. Each retrace's sound would come late: not then.
        ClockIdleForInput(!BiosOwnsTimerVectors());
    } else {
        ClockIdleUntil(KeyInBuffer);  // until the interrupt that brings a key, at the latest
    }
    PumpFrontendInput();
    DeliverInterrupts();
    SetInterruptFlag(saved);
}

// The functions of the 84-key keyboard (00h, 01h) know only its keys: keypad Enter and slash
// come back with the scan codes of the main keys, the grey keys with ASCII 00h, and keys that
// keyboard did not have (F11, F12, scan codes past 84h) are thrown away. False for those.
bool ToStandard(uint16_t* word) {
    uint8_t scan = uint8_t(*word >> 8), ascii = uint8_t(*word);
    if (scan == 0xE0) {
        scan = (ascii == 0x0D || ascii == 0x0A) ? 0x1C : 0x35;
        *word = uint16_t(scan << 8 | ascii);
        return true;
    }
    if (scan > 0x84) return false;
    if (scan != 0 && ascii == 0xF0) return false;
    if (scan != 0 && ascii == 0xE0) *word = uint16_t(scan << 8);
    return true;
}

// The enhanced functions (10h, 11h) give the words as stored, except the F0h marker some
// combinations carry.
uint16_t ToEnhanced(uint16_t word) {
    if ((word >> 8) != 0 && (word & 0xFF) == 0xF0) return uint16_t(word & 0xFF00);
    return word;
}

// A character from the console, as the key that would type it.
uint16_t ConsoleWord(uint8_t ascii) {
    bool shifted = false;
    return uint16_t(AsciiToScanCode(ascii, &shifted) << 8 | ascii);
}

void SetZero(MachineRegisters* regs, bool zero) {
    regs->Flags = zero ? (regs->Flags | ZeroFlag) : (regs->Flags & ~ZeroFlag);
}

void SetAx(MachineRegisters* regs, uint16_t ax) { regs->EAX = (regs->EAX & 0xFFFF0000u) | ax; }

uint16_t ReadKey(bool enhanced) {
    for (;;) {
        if (!BiosWaitForKey()) return uint16_t(0x01 << 8 | ConsoleEndOfInput);
        uint16_t word = 0;
        if (BiosBufferGet(&word, true)) {
            if (enhanced) return ToEnhanced(word);
            if (ToStandard(&word)) return word;
            continue;
        }
        if (ConsoleByteAvailable(0)) return ConsoleWord(TakeConsoleByte());
    }
}

// The next key without taking it; false when there is none.
bool PeekKey(bool enhanced, uint16_t* result) {
    // A poll is not free: a loop asking again and again sees time pass and keys arrive.
    DeliverInterrupts();
    ClockAdvanceUs(10);
    DeliverInterrupts();
    uint16_t word = 0;
    while (BiosBufferGet(&word, false)) {
        if (enhanced) {
            *result = ToEnhanced(word);
            return true;
        }
        if (ToStandard(&word)) {
            *result = word;
            return true;
        }
        BiosBufferGet(&word, true);  // a key the caller cannot see is thrown away
    }
    if (!ConsoleByteAvailable(0)) return false;
    *result = ConsoleWord(PeekConsoleByte());
    return true;
}

// A byte to the keyboard as the BIOS sends it: when the controller's input buffer is free, out
// through 60h; the answer comes back through IRQ1, where the BIOS's int 9 handler marks FAh
// (acknowledged) or FEh (send again) in 0497h. Interrupts are enabled while it waits. A resend
// is sent again, up to 3 tries; false (and 0497h bit 7 set) when no acknowledgement came, as
// when a program's own int 9 handler takes the answers.
bool SendToKeyboard(uint8_t byte) {
    bool saved = InterruptsEnabled();
    SetInterruptFlag(true);
    bool acknowledged = false;
    for (int tries = 0; tries < 3 && !acknowledged; ++tries) {
        uint8_t& flags4 = ConventionalMemory[BdaKeyboardFlags4];
        flags4 = uint8_t(flags4 & ~0x30);
        for (int i = 0; i < AnswerWaitPolls && (PortIn(0x64) & 0x02); ++i) {}
        PortOut(0x60, byte);
        for (int i = 0; i < AnswerWaitPolls; ++i) {
            if (ConventionalMemory[BdaKeyboardFlags4] & 0x30) break;
            PortIn(0x64);
        }
        acknowledged = ConventionalMemory[BdaKeyboardFlags4] & 0x10;
        if (!(ConventionalMemory[BdaKeyboardFlags4] & 0x20)) break;  // no resend asked: done
    }
    uint8_t& flags4 = ConventionalMemory[BdaKeyboardFlags4];
    flags4 = acknowledged ? uint8_t(flags4 & ~0x80) : uint8_t(flags4 | 0x80);
    SetInterruptFlag(saved);
    return acknowledged;
}

// AH=03h AL=05h: BH delay (0-3: 250 to 1000 ms), BL rate (00h-1Fh: 30 to 2 a second), sent to
// the keyboard as command F3h and its byte. Other AL values, or BH or BL out of range: nothing.
void SetTypematic(const MachineRegisters& regs) {
    uint8_t delay = HighByte(regs.EBX), rate = LowByte(regs.EBX);
    if (LowByte(regs.EAX) != 0x05 || delay > 3 || rate > 0x1F) return;
    if (SendToKeyboard(0xF3)) SendToKeyboard(uint8_t(delay << 5 | rate));
}

// int 16h
//   AH=00h / 10h  AX = next key (scan << 8 | ASCII), waiting for it; 00h gives the keys of the
//                 84-key keyboard only (see ToStandard). When no key can ever arrive: 011Bh (Esc)
//   AH=01h / 11h  ZF clear and AX = the next key, left in the buffer; ZF set if there is none
//   AH=02h        AL = shift flags (0417h)
//   AH=03h        AL=05h: typematic delay BH and rate BL (see SetTypematic)
//   AH=05h        CH scan, CL ASCII into the buffer: AL = 00h, or 01h when the buffer is full
//   AH=12h        AL = shift flags, AH = b0 left Ctrl, b1 left Alt, b2 right Ctrl, b3 right Alt,
//                 b4 Scroll, b5 Num, b6 Caps held, b7 SysReq held
void BiosKeyboardService(MachineRegisters* regs) {
    ApplyDueScriptEvents();
    uint8_t ah = HighByte(regs->EAX);
    uint16_t word = 0;
    switch (ah) {
        case 0x00:
        case 0x10:
            SetAx(regs, ReadKey(ah == 0x10));
            break;
        case 0x01:
        case 0x11:
            if (PeekKey(ah == 0x11, &word)) {
                SetAx(regs, word);
                SetZero(regs, false);
            } else {
                SetZero(regs, true);
            }
            break;
        case 0x02:
            regs->EAX = WithLowByte(regs->EAX, ConventionalMemory[BdaShiftFlags1]);
            break;
        case 0x03:
            SetTypematic(*regs);
            break;
        case 0x05:
            regs->EAX = WithLowByte(regs->EAX, BiosBufferPut(uint16_t(regs->ECX)) ? 0x00 : 0x01);
            break;
        case 0x12: {
            uint8_t flags2 = ConventionalMemory[BdaShiftFlags2];
            uint8_t flags3 = ConventionalMemory[BdaKeyboardFlags3];
            uint8_t high = uint8_t((flags2 & 0x73) | (flags3 & 0x0C) | ((flags2 & 0x04) << 5));
            SetAx(regs, uint16_t(high << 8 | ConventionalMemory[BdaShiftFlags1]));
            break;
        }
        default:
            break;  // functions this BIOS does not have leave the registers as they were
    }
}

}  // namespace

// Returns once the BIOS buffer or the console holds a key; false (after letting a frame pass,
// so that a program asking again and again still sees frames pass) when none can ever arrive.
bool BiosWaitForKey() {
    for (;;) {
        uint16_t word = 0;
        if (BiosBufferGet(&word, false) || ConsoleByteAvailable(0)) return true;
        if (RedirectedConsoleDecides()) {
            // Machine time stands still while the redirected input is on its way, so the run
            // does not depend on how soon the host delivers it.
            if (ConsoleByteAvailable(-1)) return true;
            continue;
        }
        if (NothingCanArrive()) {
            ClockIdleToNextRetrace();
            return false;
        }
        WaitForInput();
    }
}

void PowerOnBiosKeyboardService() {
    RegisterInterruptService(0x16, BiosKeyboardService);
    RegisterRealModeService(0x16, BiosKeyboardService);  // no pointers: the same in both modes
}

}  // namespace pc
