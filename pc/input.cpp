// The input door (see input.h): every key, character, stick and console byte the machine gets
// comes in here and goes on to the keyboard, the BIOS buffer, the game port's sockets or DOS.
#include "input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "bios.h"
#include "clock.h"
#include "frontends/frontend.h"
#include "gameport.h"
#include "keyboard_controller.h"
#include "processor.h"
#include "script.h"

namespace pc {
namespace {

Frontend* frontend_input = nullptr;

struct Console {
    int fd = 0;
    bool at_end = false;
    bool has_byte = false;
    uint8_t byte = 0;
    bool terminal_checked = false;
    bool is_terminal = false;
};
Console console;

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

}  // namespace

// ---- keys and characters ----------------------------------------------------------------------

void InjectScanCodes(const std::vector<uint8_t>& bytes) {
    EnsurePoweredOn();
    EndPollRun();
    KeyboardSend(bytes.data(), bytes.size());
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

// ---- the frontend and the script ------------------------------------------------------------

void ConnectFrontendInput(Frontend* frontend) { frontend_input = frontend; }

void PumpFrontendInput() {
    if (frontend_input && frontend_input->PumpInput() == PumpResult::quit) std::exit(0);
}

bool FrontendSuppliesInput() { return frontend_input && frontend_input->SuppliesInput(); }

void ApplyDueScriptEvents() { ScriptFrameBegan(RetraceCount()); }

bool ScriptedInputPending() { return !ScriptExhausted(); }

// ---- the console ------------------------------------------------------------------------------

void SetConsoleInput(int fd) {
    console = Console{};
    console.fd = fd;
}

bool ConsoleOpen() { return console.fd >= 0 && !console.at_end; }

bool ConsoleHoldsByte() { return console.has_byte; }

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

uint8_t PeekConsoleByte() { return console.byte; }

bool ConsoleRedirected() {
    PrepareConsole();
    return ConsoleOpen() && !console.is_terminal;
}

}  // namespace pc
