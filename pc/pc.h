// The stand-in PC seen from outside: what tests, tools and frontends may read, inject and
// configure. Programs never include this; they reach the machine through lib/machine.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../lib/machine.h"

namespace pc {

enum class ClockMode { realtime, fast };

// Back to the state at power-on: memory, devices, vectors, DOS blocks, machine time, input
// queues, taps and injected faults. Settings read from the environment are kept, and so are the
// clock mode, the console and the loaded input script (which starts again from frame 0).
void PowerOnReset();

// ---- time -------------------------------------------------------------------------------
ClockMode Clock();
void SetClock(ClockMode mode);
uint64_t MachineTimeUs();  // fast: bus time so far (plus idle waits); realtime: wall clock
uint64_t RetraceCount();   // vertical retraces begun so far (frames scanned out)
// How many of them a poll of port 3DAh reported to the program; in the realtime clock that
// includes the pulses held for it while the host kept it from polling.
uint64_t RetracesSeen();
// The interval timer (ports 40h-43h, 61h) counts on machine time too: from power-on its IRQ0
// comes 18.2 times a second to the BIOS's int 8 handler (tick count at 0040:006Ch, int 1Ch),
// whose own work takes no bus time. Idle waits take each timer interrupt at its time.

// ---- video ------------------------------------------------------------------------------
// The BIOS mode last set: 0x03, 0x13, 0x100 or 0x101.
uint16_t VideoMode();
// The DAC: 256 entries of red, green, blue, 6 bits each.
const uint8_t* Dac();
// VESA frame memory as the card holds it, with what was written through the window included.
std::vector<uint8_t> FrameMemory();
// VESA window A position in granularity units, and the granularity in KB (64 by default).
uint32_t WindowPosition();
// Any power of two up to 64 works; 0 makes 4F01h report granularity 0 (a broken mode), while
// the bank register keeps counting in 64 KB. Frame memory is 1 MB.
void SetWindowGranularityKB(uint16_t kb);  // 64 or 4; 0 reports a broken mode (fault)

// What the monitor shows now: the displayed mode's pixels through the DAC, 8-bit RGB,
// width x height x 3 bytes. Text mode gives an empty picture.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
Picture CurrentPicture();

// ---- interrupts and memory ---------------------------------------------------------------
FarPointer ProtectedModeVector(uint8_t number);
bool InterruptsEnabled();
int DosBlocksInUse();

// ---- input ------------------------------------------------------------------------------
// Bytes queue at the keyboard and reach port 60h one at a time, each with an IRQ1, the next
// only after the previous one was read. Interrupts are delivered between port accesses (and at
// EnableInterrupts) while IF is set and the previous IRQ1 was acknowledged with an EOI.
void InjectScanCodes(const std::vector<uint8_t>& bytes);  // set-1 bytes, prefixes included
void TypeCharacter(uint8_t ascii, uint8_t scan_code);     // straight into the BIOS buffer
// A resident program's int 15h AH=4Fh hook, which the BIOS's interrupt 9 handler calls with
// AL = the byte from port 60h and CF set: clearing CF drops the byte, changing AL translates
// another. An empty function removes it; power-on removes it too.
void SetKeyboardIntercept(std::function<void(MachineRegisters*)> hook);
// No joystick is attached at power-on: 201h then reads FFh. Attached, a write to 201h starts
// the axis timers (24.2 us + 1.1 us per position step, in bus time) and bits 4-7 are the
// buttons, 0 while pressed.
void SetJoystickAttached(bool attached);
// Axis positions 0 (full left / up) .. 1000 (full right / down); stick 0 or 1, axis 0 X, 1 Y.
void SetJoystickAxis(int stick, int axis, int position);
void SetJoystickButton(int stick, int button, bool pressed);
// One stick plugged in or out (0 or 1); the other keeps its state. A stick that is out keeps
// its axis bits at 1 and its buttons released, as an empty socket does.
void SetJoystickAttached(int stick, bool attached);
// The potentiometer itself, in ohms (a position is 100 ohms a step); values past 100 kohm
// stand for a worn or odd stick whose counts run long (up to 10 Mohm).
void SetJoystickResistance(int stick, int axis, uint32_t ohms);

// ---- faults -----------------------------------------------------------------------------
void FailNextDosAllocation();
void FailNextRealModeCall();

// ---- selectors ----------------------------------------------------------------------------
// The descriptors the stand-in extender hands out:
//   ProgramCodeSelector   code of the program; HandlerAddress gives pointers in it
//   FlatDataSelector      data, base 0, covering the machine's memory (the program's DS)
//   HostCodeSelector      code of the extender and the BIOS (e.g. the default vector 9)
//   DosBlockSelector(n)   the n-th DOS block's data descriptor, base segment x 16, limit the
//                         block's size; int 31h 0100h returns one in DX
inline constexpr uint16_t ProgramCodeSelector = 0x0010;
inline constexpr uint16_t FlatDataSelector = 0x0018;
inline constexpr uint16_t HostCodeSelector = 0x0028;
inline constexpr int DosBlockSelectorCount = 64;
inline constexpr uint16_t DosBlockSelector(int n) { return uint16_t(0x0100 + 8 * n); }

// Conventional memory that int 31h 0100h hands out, in paragraphs (segments 2000h to 9FFFh).
inline constexpr uint16_t DosArenaFirstSegment = 0x2000;
inline constexpr uint16_t DosArenaEndSegment = 0xA000;

// ---- more time ------------------------------------------------------------------------------
// Port accesses so far: 1 us of bus time each, in both clocks (the game port counts these).
uint64_t BusTimeUs();
// Lets machine time pass to the start of the next vertical retrace, as an idle program would.
void IdleToNextRetrace();
// Called at the start of every vertical retrace with the new retrace count (for tests and
// tools); an empty function removes it.
void SetRetraceHook(std::function<void(uint64_t)> hook);
// The fast clock's poll skip (on at power-on, kept across resets): repeated polls of 3DAh that
// find the same answer move machine time on to the poll before the answer changes, as if the
// program had polled until then. Tests turn it off to compare with every poll made.
void SetPollSkip(bool enabled);

// ---- settings -------------------------------------------------------------------------------
// Reads ZENTAR_DISPLAY, ZENTAR_CLOCK, ZENTAR_CAPTURE, ZENTAR_CAPTURE_FRAMES, ZENTAR_INPUT and
// ZENTAR_FRAME_LIMIT again (done once at power-on). A bad value prints a message naming it on
// stderr and ends the program with status 2.
//   ZENTAR_CAPTURE=DIR          headless: every frame (one per vertical retrace) of a graphics
//                               mode is written as DIR/frame-NNNNNN.png, NNNNNN the retrace
//                               number, at the mode's own size, what a monitor shows (6-bit DAC
//                               values expanded as round(v*255/63)). A frame whose picture
//                               equals the last one written is skipped; text mode frames are
//                               never written. DIR is created when missing. A frame that
//                               cannot be written ends the program at once: "zentar: capture
//                               failed: FILE: reason" on stderr, exit status 4 (no half-written
//                               file is left).
//   ZENTAR_CAPTURE_FRAMES=LIST  only frames whose number is in LIST are written: numbers and
//                               ranges "a-b", comma-separated, e.g. "60-120,400".
//   ZENTAR_FRAME_LIMIT=N        when N frames (retraces) have passed the program is ended: a
//                               message on stderr and exit status 3. Without it, a headless run
//                               in which no key can come (no window, no script events left,
//                               standard input not a terminal) while the program keeps reading
//                               the keyboard for 4200 frames gets one line on stderr naming
//                               ZENTAR_INPUT and ZENTAR_FRAME_LIMIT.
//   ZENTAR_INPUT=FILE           scripted input (see LoadInputScript).
//   ZENTAR_JOYSTICK=auto|none   none hides every joystick (201h reads FFh whatever the script
//                               or a gamepad does); auto, the default, lets them plug in.
void ApplySettingsFromEnvironment();

// ---- console --------------------------------------------------------------------------------
// Where int 21h 08h/0Bh find typed characters when the BIOS buffer is empty: a pipe or file,
// read byte by byte. A terminal (raw, no echo, from the first retrace or DOS read; restored at
// exit and at the signals that end or stop the program) is read for the keyboard instead: its
// keys reach the keyboard controller as make codes, each released (break codes) 8 frames after
// its last character, so the BIOS's vector 9 makes characters of them or a program's own
// handler sees them; only bytes no key types (80h and up) are handed to DOS as they came. Standard input (fd 0) by
// default; -1 means none. Enter arrives as 0Dh. When no key can ever arrive (the console at its
// end and no window to type in, and either no script events or keys left to come or vector 9
// not the BIOS's, so that keys cannot reach the buffer), int 21h 08h returns ConsoleEndOfInput
// (int 16h 00h/10h the Esc key, 011Bh), after letting one frame pass, instead of waiting forever. While it waits, machine time moves
// on (to the next retrace in the fast clock) so scripted keys arrive.
void SetConsoleInput(int fd);
inline constexpr uint8_t ConsoleEndOfInput = 0x1B;  // Esc

// ---- scripted input -------------------------------------------------------------------------
// A text file of events, one a line, each stamped with the frame (retrace count) at which it
// happens (frame 0: before the first retrace); '#' starts a comment line, or ends another line
// after a blank (not on type lines); blank lines are skipped:
//   FRAME down KEY | FRAME up KEY | FRAME tap KEY (down, then up one frame later)
//   FRAME type TEXT          characters (the rest of the line, printable ASCII; \n Enter, \e Esc,
//                            \t Tab, \\ backslash) into the BIOS buffer while vector 9 is the
//                            BIOS's, else as key strokes (shift included) through the controller
//   FRAME joy STICK x|y POS  STICK 1 or 2, POS 0..1000
//   FRAME joy STICK button N down|up   N 1 or 2
//   FRAME joy STICK plug|unplug        the stick into or out of its socket; an axis or button
//                                      line plugs its stick in too
// KEY: esc enter space tab backspace left right up down (grey, E0-prefixed) lshift rshift
//   lctrl rctrl lalt ralt a-z 0-9 f1-f12 kp0-kp9 kpenter kpplus kpminus kpstar kpslash kpdot,
//   or a scan code in hex (1e, 0x1e; e0xx for an extended key).
struct ScriptEvent {
    enum class Kind {  // tap: down + up
        key_down,
        key_up,
        type_text,
        joystick_axis,
        joystick_button,
        joystick_plug
    };
    Kind kind = Kind::key_down;
    uint64_t frame = 0;
    std::vector<uint8_t> make;  // the key's make code with its prefix (key events)
    std::string text;           // type_text
    int stick = 0;              // 0 or 1
    int index = 0;              // axis (0 x, 1 y) or button (0 or 1)
    int value = 0;              // axis position, or 1 pressed (plugged) / 0 released (unplugged)
};
// Parses one line; returns false with a message when it is not a valid event. A blank or
// comment line gives true and no event (events stays unchanged).
bool ParseScriptLine(const std::string& line, std::vector<ScriptEvent>* events, std::string* error);
// Replaces the script (events sorted by frame); false with "FILE:LINE: message" on error.
bool LoadInputScript(const std::string& path, std::string* error);
void ClearInputScript();

// ---- tap --------------------------------------------------------------------------------
struct TapEvent {
    enum class Kind { port_in, port_out, interrupt } kind = Kind::port_in;
    uint64_t time_us = 0;
    uint16_t port = 0;        // port accesses
    uint8_t value = 0;        // byte read or written
    uint8_t number = 0;       // software interrupt number
    MachineRegisters before;  // registers going in (interrupts)
    MachineRegisters after;   // registers coming out (interrupts)
};
using Tap = std::function<void(const TapEvent&)>;
void SetTap(Tap tap);  // an empty function removes it

}  // namespace pc
