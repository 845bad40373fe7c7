// DOS as the extender serves it to a protected-mode program: the protected-mode vector calls and
// the keyboard input functions, with the console (terminal or redirected standard input).
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "bios.h"
#include "clock.h"
#include "display.h"
#include "dos.h"
#include "interrupt_controller.h"
#include "keyboard_controller.h"
#include "processor.h"
#include "script.h"

namespace pc {
namespace {

struct Console {
    int fd = 0;
    bool at_end = false;
    bool has_byte = false;
    uint8_t byte = 0;
    bool terminal_checked = false;
    bool is_terminal = false;
};
Console console;

struct DosState {
    bool extended_pending = false;  // int 21h 08h: an extended key's scan code comes next
    uint8_t extended_scan = 0;
};
DosState dos;

bool terminal_saved = false;
struct termios saved_terminal;

void RestoreTerminal() {
    if (terminal_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
}

void RestoreTerminalOnSignal(int signal_number) {
    RestoreTerminal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A terminal gives keys one at a time without echo; it is put back at exit.
void PrepareConsole() {
    if (console.terminal_checked) return;
    console.terminal_checked = true;
    if (console.fd < 0) return;
    console.is_terminal = isatty(console.fd);
    if (!console.is_terminal || console.fd != STDIN_FILENO || terminal_saved) return;
    if (tcgetattr(console.fd, &saved_terminal) != 0) return;
    struct termios raw = saved_terminal;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(console.fd, TCSANOW, &raw) != 0) return;
    terminal_saved = true;
    std::atexit(RestoreTerminal);
    std::signal(SIGINT, RestoreTerminalOnSignal);
    std::signal(SIGTERM, RestoreTerminalOnSignal);
}

bool ConsoleOpen() { return console.fd >= 0 && !console.at_end; }

// Looks for a byte, waiting at most timeout_ms (0: do not wait, -1: wait).
bool ConsoleByteAvailable(int timeout_ms) {
    PrepareConsole();
    if (console.has_byte) return true;
    if (!ConsoleOpen()) return false;
    struct pollfd p = {console.fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    uint8_t b = 0;
    ssize_t n = read(console.fd, &b, 1);
    if (n == 1) {
        console.byte = b == '\n' ? 0x0D : b;  // Enter is CR to a DOS program
        console.has_byte = true;
        return true;
    }
    // End of file, a closed or broken descriptor: no key will ever come from there.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) ||
        (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        console.at_end = true;
    }
    return false;
}

uint8_t TakeConsoleByte() {
    console.has_byte = false;
    return console.byte;
}

bool KeyWaiting() {
    uint16_t word = 0;
    return dos.extended_pending || BiosBufferGet(&word, false) || ConsoleByteAvailable(0);
}

// Keys reach the BIOS buffer only through the BIOS's own interrupt 9 on an unmasked IRQ1.
bool NothingCanArrive() {
    if (ConsoleOpen() || console.has_byte || FrontendSuppliesInput()) return false;
    bool keyboard_reaches_bios = BiosOwnsKeyboardVector() && !InterruptControllerMasked(1);
    return !keyboard_reaches_bios || (ScriptExhausted() && KeyboardControllerIdle());
}

// In the fast clock with standard input redirected (a pipe or a file, not a terminal), the next
// key is whatever that input holds, so a wait blocks on it until it has a byte or ends.
bool RedirectedConsoleDecides() {
    PrepareConsole();
    return Clock() == ClockMode::fast && ConsoleOpen() && !console.is_terminal &&
           !FrontendSuppliesInput();
}

// Lets time pass while waiting for a key: interrupts are taken meanwhile (DOS waits with
// interrupts enabled), so keys from the controller reach the BIOS buffer.
void WaitForInput() {
    bool saved = InterruptsEnabled();
    SetInterruptFlag(true);
    if (ScriptExhausted() && KeyboardControllerIdle() && ConsoleOpen()) {
        // Only the console or a window can bring a key now.
        ConsoleByteAvailable(FrontendSuppliesInput() ? 10 : 50);
        ClockAdvanceUs(0);
    } else {
        ClockIdleToNextRetrace();
    }
    FrontendPumpInput();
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

void SetCarry(MachineRegisters* regs, bool carry) {
    regs->Flags = carry ? (regs->Flags | CarryFlag) : (regs->Flags & ~CarryFlag);
}

// int 21h
//   AH=08h  AL = next character, no echo; waits (an extended key gives 00h, then its scan code)
//   AH=0Bh  AL = FFh if a character is waiting, else 00h
//   AH=25h  AL = interrupt, DS:EDX = handler: sets the protected-mode vector (CF if DS:EDX is
//           no routine's address)
//   AH=35h  AL = interrupt: ES:EBX = the protected-mode vector
void DosService(MachineRegisters* regs) {
    ScriptFrameBegan(RetraceCount());
    uint8_t ah = HighByte(regs->EAX), al = LowByte(regs->EAX);
    switch (ah) {
        case 0x08:
            regs->EAX = WithLowByte(regs->EAX, ReadCharacter());
            break;
        case 0x0B:
            DeliverInterrupts();
            ClockAdvanceUs(10);  // a DOS call is not free; a polling loop sees time pass
            regs->EAX = WithLowByte(regs->EAX, KeyWaiting() ? 0xFF : 0x00);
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

void SetConsoleInput(int fd) {
    console = Console{};
    console.fd = fd;
}

}  // namespace pc
