// DOS as the extender serves it to a protected-mode program: the protected-mode vector calls and
// the keyboard input functions, reading the BIOS buffer and then the console.
#include "dos.h"

#include "bios.h"
#include "clock.h"
#include "input.h"
#include "interrupt_controller.h"
#include "keyboard_controller.h"
#include "processor.h"

namespace pc {
namespace {

struct DosState {
    bool extended_pending = false;  // int 21h 08h: an extended key's scan code comes next
    uint8_t extended_scan = 0;
};
DosState dos;

bool KeyWaiting() {
    uint16_t word = 0;
    return dos.extended_pending || BiosBufferGet(&word, false) || ConsoleByteAvailable(0);
}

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

// Lets time pass while waiting for a key: interrupts are taken meanwhile (DOS waits with
// interrupts enabled), so keys from the controller reach the BIOS buffer.
void WaitForInput() {
    bool saved = InterruptsEnabled();
    SetInterruptFlag(true);
    if (!ScriptedInputPending() && KeyboardControllerIdle() && ConsoleOpen()) {
        // Only the console or a window can bring a key now.
        ConsoleByteAvailable(FrontendSuppliesInput() ? 10 : 50);
        ClockAdvanceUs(0);
    } else {
        ClockIdleToNextRetrace();
    }
    PumpFrontendInput();
    DeliverInterrupts();
    SetInterruptFlag(saved);
}

uint8_t ReadCharacter() {
    for (;;) {
        if (dos.extended_pending) {
            dos.extended_pending = false;
            return dos.extended_scan;
        }
        uint16_t word = 0;
        if (BiosBufferGet(&word, true)) {
            uint8_t ascii = uint8_t(word), scan = uint8_t(word >> 8);
            if (ascii == 0 || (ascii == 0xE0 && scan != 0)) {
                dos.extended_pending = true;
                dos.extended_scan = scan;
                return 0;
            }
            return ascii;
        }
        if (ConsoleByteAvailable(0)) return TakeConsoleByte();
        if (RedirectedConsoleDecides()) {
            // Machine time stands still while the redirected input is on its way, so the run
            // does not depend on how soon the host delivers it.
            if (ConsoleByteAvailable(-1)) return TakeConsoleByte();
            continue;
        }
        if (NothingCanArrive()) {
            ClockIdleToNextRetrace();  // a program asking again and again still sees frames pass
            return ConsoleEndOfInput;
        }
        WaitForInput();
    }
}

// int 21h
//   AH=08h  AL = next character, no echo; waits (an extended key gives 00h, then its scan code)
//   AH=0Bh  AL = FFh if a character is waiting, else 00h
//   AH=25h  AL = interrupt, DS:EDX = handler: sets the protected-mode vector (CF if DS:EDX is
//           no routine's address)
//   AH=35h  AL = interrupt: ES:EBX = the protected-mode vector
void DosService(MachineRegisters* regs) {
    ApplyDueScriptEvents();
    uint8_t ah = HighByte(regs->EAX), al = LowByte(regs->EAX);
    switch (ah) {
        case 0x08:
            regs->EAX = WithLowByte(regs->EAX, ReadCharacter());
            break;
        case 0x0B:
            DeliverInterrupts();
            ClockAdvanceUs(10);  // a DOS call is not free; a polling loop sees time pass
            if (KeyWaiting()) {
                regs->EAX = WithLowByte(regs->EAX, 0xFF);
            } else {
                regs->EAX = WithLowByte(regs->EAX, 0x00);
                NoteKeyPolledInVain();
            }
            break;
        case 0x25: {
            FarPointer pointer;
            pointer.Selector = regs->DS;
            pointer.Offset = regs->EDX;
            if (!RoutineAt(pointer)) {
                SetCarry(regs, true);
                break;
            }
            SetProtectedModeVector(al, pointer);
            SetCarry(regs, false);
            break;
        }
        case 0x35: {
            FarPointer pointer = ProtectedModeVector(al);
            regs->ES = pointer.Selector;
            regs->EBX = pointer.Offset;
            SetCarry(regs, false);
            break;
        }
        default:
            regs->EAX = WithLowByte(regs->EAX, 0x00);  // not a function of this DOS
            SetCarry(regs, true);
            break;
    }
}

}  // namespace

void PowerOnDos() {
    dos = DosState{};
    RegisterInterruptService(0x21, DosService);
}

}  // namespace pc
