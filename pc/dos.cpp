// DOS as the extender serves it to a protected-mode program: the protected-mode vector calls and
// the keyboard input functions, reading the BIOS buffer and then the console.
#include "dos.h"

#include "bios.h"
#include "clock.h"
#include "input.h"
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

uint8_t ReadCharacter() {
    for (;;) {
        if (dos.extended_pending) {
            dos.extended_pending = false;
            return dos.extended_scan;
        }
        if (!BiosWaitForKey()) return ConsoleEndOfInput;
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
    }
}

// int 21h
//   AH=08h  AL = next character, no echo; waits (an extended key gives 00h, then its scan code)
//   AH=0Bh  AL = FFh if a character is waiting, else 00h
//   AH=2Ah  CX year, DH month, DL day, AL day of the week (0 Sunday)
//   AH=2Ch  CH hour, CL minute, DH second, DL hundredths (in steps of the timer's tick)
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
        case 0x2A:
            DosGetDate(regs);
            break;
        case 0x2C:
            DosGetTime(regs);
            break;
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

// The same from real mode (int 31h 0300h): the keyboard input functions and the date and time. 25h and 35h there
// would be the real-mode vector table, which no code of this machine runs from: like any
// other function this DOS does not have, they are refused.
void RealModeDosService(MachineRegisters* regs) {
    uint8_t ah = HighByte(regs->EAX);
    if (ah == 0x08 || ah == 0x0B || ah == 0x2A || ah == 0x2C) {
        DosService(regs);
        return;
    }
    regs->EAX = WithLowByte(regs->EAX, 0x00);
    SetCarry(regs, true);
}

}  // namespace

void PowerOnDos() {
    dos = DosState{};
    RegisterInterruptService(0x21, DosService);
    RegisterRealModeService(0x21, RealModeDosService);
}

}  // namespace pc
