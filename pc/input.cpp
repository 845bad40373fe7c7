// The input door (see input.h): every key, character, stick and console byte the machine gets
// comes in here and goes on to the keyboard, the BIOS buffer, the game port's sockets or DOS.
#include "input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "bios.h"
#include "clock.h"
#include "frontends/frontend.h"
#include "gameport.h"
#include "int33_mouse.h"
#include "interrupt_controller.h"
#include "keyboard_controller.h"
#include "processor.h"
#include "script.h"
#include "terminal_keys.h"

namespace pc {
namespace {

Frontend* frontend_input = nullptr;

// The console: standard input, or the descriptor SetConsoleInput names. A pipe or a file is
// read byte by byte for DOS. A terminal is read for the keyboard: what is typed there becomes
// key strokes (terminal_keys.h) sent to the keyboard controller, whatever the program does with
// them (the BIOS's vector 9 turns them into characters for DOS, a program's own handler sees
// them as keys); only characters that no key types are handed to DOS as they are.
struct Console {
    int fd = 0;
    bool at_end = false;
    bool terminal_checked = false;
    bool is_terminal = false;
    std::deque<uint8_t> bytes;  // read and not taken yet (a pipe's byte, a terminal's odd ones)
    TerminalKeys keys;
};
Console console;

// The terminal put in raw mode, and how it was before.
int terminal_fd = -1;
struct termios saved_terminal;
bool handlers_installed = false;

void RestoreTerminal() {
    if (terminal_fd >= 0) tcsetattr(terminal_fd, TCSANOW, &saved_terminal);
}

// Keys one at a time, no echo; Ctrl+C, Ctrl+Z and Ctrl+\ keep their signals.
bool MakeRaw(int fd) {
    struct termios raw = saved_terminal;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &raw) == 0;
}

void RestoreTerminalOnSignal(int signal_number) {
    RestoreTerminal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Ctrl+Z: the shell gets its terminal back while the program is stopped, and the program its
// raw mode when it goes on.
void StopWithTerminalRestored(int signal_number) {
    int saved_errno = errno;
    RestoreTerminal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    std::signal(signal_number, StopWithTerminalRestored);
    if (terminal_fd >= 0) MakeRaw(terminal_fd);
    errno = saved_errno;
}

// Every way out of the program gives the terminal back: exit (the program's end and the
// library's fatal errors) through atexit, and the signals that end or stop it. A handler
// already in place for a crash signal (a sanitizer's) is kept.
void InstallRestoreHandlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    std::atexit(RestoreTerminal);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, RestoreTerminalOnSignal);
    std::signal(SIGTSTP, StopWithTerminalRestored);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) {
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            !(current.sa_flags & SA_SIGINFO)) {
            std::signal(s, RestoreTerminalOnSignal);
        }
    }
}

// Looks at the console once: a terminal is put in raw mode and given back at exit.
void PrepareConsole() {
    if (console.terminal_checked) return;
    console.terminal_checked = true;
    if (console.fd < 0) return;
    console.is_terminal = isatty(console.fd);
    if (!console.is_terminal || terminal_fd == console.fd) return;
    RestoreTerminal();
    terminal_fd = -1;
    if (tcgetattr(console.fd, &saved_terminal) != 0) return;
    InstallRestoreHandlers();
    if (MakeRaw(console.fd)) terminal_fd = console.fd;
}

void SendKeys(const std::vector<uint8_t>& codes) {
    if (!codes.empty()) KeyboardSend(codes.data(), codes.size());
}

// Reads what the terminal has, waiting at most timeout_ms: its keys go to the keyboard, the
// bytes no key types to the console's bytes.
void ReadTerminal(int timeout_ms) {
    struct pollfd p = {console.fd, POLLIN, 0};
    uint8_t buffer[64];
    ssize_t n = 0;
    if (poll(&p, 1, timeout_ms) > 0) {
        n = read(console.fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            console.at_end = true;  // the terminal hung up
    }
    std::vector<uint8_t> codes, characters;
    console.keys.Feed(buffer, n > 0 ? size_t(n) : 0, RetraceCount(), &codes, &characters);
    if (console.at_end) console.keys.ReleaseAll(&codes);
    SendKeys(codes);
    console.bytes.insert(console.bytes.end(), characters.begin(), characters.end());
}

// Reads a pipe's or a file's next byte, waiting at most timeout_ms.
void ReadRedirected(int timeout_ms) {
    struct pollfd p = {console.fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    uint8_t b = 0;
    ssize_t n = read(console.fd, &b, 1);
    if (n == 1) {
        console.bytes.push_back(b);
        return;
    }
    // End of file, a closed or broken descriptor: no key will ever come from there.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) ||
        (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        console.at_end = true;
    }
}

bool TerminalOpen() { return console.is_terminal && console.fd >= 0 && !console.at_end; }

// ---- the headless hint ----------------------------------------------------------------------
// A program that waits for a key where none can ever come would spin for ever in silence: after
// HintFrames retraces in a row with no input possible while the program keeps reading the
// keyboard, one line on stderr says what to set. Not given when a frame limit will end the run.
constexpr uint64_t HintFrames = 4200;  // a minute of machine time at 70 Hz

struct Hint {
    bool enabled = true;      // no frame limit
    bool given = false;       // once a process
    bool dos_polled = false;  // int 21h 0Bh found no key since the last retrace
    uint64_t frames = 0;      // retraces in a row with the program waiting in vain
};
Hint hint;
const char* terminal_hint = nullptr;  // said once, then null

bool InputPossible() {
    return FrontendSuppliesInput() || ScriptedInputPending() || !KeyboardControllerIdle() ||
           TerminalOpen() || console.keys.KeyDown();
}

// Whether the program is reading keys: its own vector 9 handler on an unmasked IRQ1, or DOS
// asked for a key when none could come.
bool ProgramReadsKeys() {
    bool own_handler = !BiosOwnsKeyboardVector() && !InterruptControllerMasked(1);
    bool dos_in_vain = hint.dos_polled && !ConsoleOpen() && console.bytes.empty();
    return own_handler || dos_in_vain;
}

void CountHintFrame() {
    bool waiting = hint.enabled && !hint.given && ProgramReadsKeys() && !InputPossible();
    hint.dos_polled = false;
    if (!waiting) {
        hint.frames = 0;
        return;
    }
    if (++hint.frames < HintFrames) return;
    hint.given = true;
    std::fprintf(stderr,
                 "zentar: no input can reach the program (no window, no input script events left, "
                 "standard input is not a terminal) and it is still reading the keyboard after "
                 "%llu frames: set ZENTAR_INPUT=FILE to script its keys, or "
                 "ZENTAR_FRAME_LIMIT=N to end it after N frames\n",
                 static_cast<unsigned long long>(hint.frames));
}

// The clock's retrace event: the terminal's keys, their made-up key-ups, the hint.
void InputRetrace(uint64_t frame) {
    PrepareConsole();
    if (TerminalOpen()) ReadTerminal(0);
    std::vector<uint8_t> codes;
    console.keys.Tick(frame, &codes);
    SendKeys(codes);
    CountHintFrame();
    if (terminal_hint != nullptr && TerminalOpen() && !BiosOwnsKeyboardVector() &&
        !InterruptControllerMasked(1)) {
        std::fprintf(stderr, "%s\n", terminal_hint);
        terminal_hint = nullptr;
    }
}

}  // namespace

// ---- keys and characters ----------------------------------------------------------------------

void InjectScanCodes(const std::vector<uint8_t>& bytes) {
    EnsurePoweredOn();
    EndPollRun();
    KeyboardSend(bytes.data(), bytes.size());
}

void InjectScriptedScanCodes(const std::vector<uint8_t>& bytes) {
    EnsurePoweredOn();
    EndPollRun();
    KeyboardSend(bytes.data(), bytes.size(), LineTime::spent_ahead);
}

void TypeCharacter(uint8_t ascii, uint8_t scan_code) {
    EnsurePoweredOn();
    EndPollRun();
    BiosBufferPut(uint16_t(scan_code << 8) | ascii);
}

// ---- sticks ---------------------------------------------------------------------------------

void SetJoystickAttached(bool attached) {
    EnsurePoweredOn();
    PlugStick(0, attached);
    PlugStick(1, attached);
}

void SetJoystickAttached(int stick, bool attached) {
    EnsurePoweredOn();
    PlugStick(stick, attached);
}

void SetJoystickAxis(int stick, int axis, int position) {
    int clamped = position < 0 ? 0 : position > 1000 ? 1000 : position;
    SetJoystickResistance(stick, axis, uint32_t(clamped) * OhmsPerPositionStep);
}

void SetJoystickResistance(int stick, int axis, uint32_t ohms) {
    EnsurePoweredOn();
    SetStickResistance(stick, axis, ohms);
}

void SetJoystickButton(int stick, int button, bool pressed) {
    EnsurePoweredOn();
    SetStickButton(stick, button, pressed);
}

// ---- the mouse --------------------------------------------------------------------------------

void MoveMouse(int dx_mickeys, int dy_mickeys) {
    EnsurePoweredOn();
    EndPollRun();
    MouseMotion(dx_mickeys, dy_mickeys);
}

void PointMouse(int x, int y) {
    EnsurePoweredOn();
    EndPollRun();
    MousePointAt(x, y);
}

void SetMouseButton(int button, bool pressed) {
    EnsurePoweredOn();
    EndPollRun();
    MouseButtonChanged(button, pressed);
}

void MouseScreenSize(int* width, int* height) {
    EnsurePoweredOn();
    MouseScreenPixels(width, height);
}

bool MouseWanted() { return MouseDriverInUse(); }

// ---- the frontend and the script ------------------------------------------------------------

void ConnectFrontendInput(Frontend* frontend) { frontend_input = frontend; }

void PumpFrontendInput() {
    if (frontend_input && frontend_input->PumpInput() == PumpResult::quit)
        std::exit(ExitFrontendClosed);
}

bool FrontendSuppliesInput() { return frontend_input && frontend_input->SuppliesInput(); }

void ApplyDueScriptEvents() { ScriptFrameBegan(RetraceCount()); }

bool ScriptedInputPending() { return !ScriptExhausted(); }

// ---- the console ------------------------------------------------------------------------------

void PowerOnInput() {
    hint.frames = 0;
    hint.dos_polled = false;
    OnRetraceStarted(InputRetrace);
}

void SetConsoleInput(int fd) {
    if (terminal_fd >= 0 && terminal_fd != fd) {
        RestoreTerminal();
        terminal_fd = -1;
    }
    console = Console{};
    console.fd = fd;
}

void SetNoInputHint(bool enabled) { hint.enabled = enabled; }

void SetTerminalHint(const char* line) { terminal_hint = line; }

void NoteKeyPolledInVain() { hint.dos_polled = true; }

bool ConsoleOpen() { return console.fd >= 0 && !console.at_end; }

bool ConsoleHoldsByte() { return !console.bytes.empty(); }

// Looks for a byte, waiting at most timeout_ms (0: do not wait, -1: wait).
bool ConsoleByteAvailable(int timeout_ms) {
    PrepareConsole();
    if (!console.bytes.empty()) return true;
    if (!ConsoleOpen()) return false;
    if (console.is_terminal) ReadTerminal(timeout_ms);
    else ReadRedirected(timeout_ms);
    return !console.bytes.empty();
}

uint8_t TakeConsoleByte() {
    if (console.bytes.empty()) return 0;
    uint8_t b = console.bytes.front();
    console.bytes.pop_front();
    return b == '\n' ? 0x0D : b;  // Enter is CR to a DOS program
}

uint8_t PeekConsoleByte() {
    if (console.bytes.empty()) return 0;
    uint8_t b = console.bytes.front();
    return b == '\n' ? 0x0D : b;  // as TakeConsoleByte will give it
}

bool ConsoleRedirected() {
    PrepareConsole();
    return ConsoleOpen() && !console.is_terminal;
}

}  // namespace pc
