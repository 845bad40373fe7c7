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
// VESA window A position in granularity units (64 KB by default; tests set others with
// SetWindowGranularityKB, pc/testing/hooks.h). Frame memory is 1 MB.
uint32_t WindowPosition();

// The picture the monitor shows, as the card hands it over (the one view frontends get of it,
// at every retrace; read-only, valid until the card is next written).
struct FrameView {
    uint64_t frame = 0;    // the retrace number: 1 for the first retrace
    uint16_t mode = 0x03;  // the displayed BIOS or VESA mode
    // In text mode, for a frontend that shows the picture (its driver's shows_picture), the
    // text screen drawn as a VGA monitor shows it: 720x400, DAC indices 0-15, cursor and blink
    // included (pc/text_mode.h); for other frontends width is 0. Capture never writes it.
    bool text = false;
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;  // width x height palette indices, rows top first
    const uint8_t* dac = nullptr;     // 256 x 3 entries of 6 bits
    uint8_t pel_mask = 0xFF;          // ANDed with every pixel before the DAC
    bool dac_changed = false;         // the DAC or mask was written since the last frame
    // The pixels are those of the frame handed out before (set for a text screen that stood
    // still), so a frontend that showed that one has nothing new to compare.
    bool same_pixels = false;
    bool text_mode() const { return text || width == 0; }
};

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

// The mouse, as the driver (int 33h) gets it: motion in mickeys (what the mouse itself
// counts; the driver moves its pointer 8 units per mickey ratio, 000Fh: by default a mickey a
// unit across, two a unit down), a point to put the pointer on, in pixels of the displayed
// mode's screen (320 x 200 in mode 13h, where the driver's own x is twice that; 640 x 200 in
// text mode, 8 a column and 8 a row; the VESA modes' own size), and the buttons: 0 left, 1 right,
// 2 middle. A point is reported to 000Bh as the motion that leads there. With ZENTAR_MOUSE=none
// the mouse is not there and these change nothing.
void MoveMouse(int dx_mickeys, int dy_mickeys);
void PointMouse(int x, int y);
void SetMouseButton(int button, bool pressed);
// The displayed mode's screen in the units of PointMouse.
void MouseScreenSize(int* width, int* height);

// Faults (a DOS allocation or a real-mode call refused, a broken VESA mode) and the poll skip
// switch are the tests' own: pc/testing/hooks.h, in the zentar_test_hooks library.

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

// ---- exit statuses ---------------------------------------------------------------------------
// The statuses with which the stand-in PC itself ends a program, the one list of them (a
// program's own statuses are its own). Each comes with one line on stderr but the first.
inline constexpr int ExitFrontendClosed = 0;  // the user closed the window (or the page)
inline constexpr int ExitBadSetting = 2;      // a ZENTAR_* variable with a bad value
inline constexpr int ExitFrameLimit = 3;      // ZENTAR_FRAME_LIMIT frames have passed
inline constexpr int ExitCaptureFailed = 4;   // ZENTAR_CAPTURE could not write a frame

// ---- settings -------------------------------------------------------------------------------
// Reads ZENTAR_DISPLAY, ZENTAR_CLOCK, ZENTAR_CAPTURE, ZENTAR_CAPTURE_FRAMES, ZENTAR_INPUT and
// ZENTAR_FRAME_LIMIT again and opens the frontend they name (done at power-on, before main,
// the frontend opened at the machine's first use so that no window opens before main). A bad value prints a message naming it on
// stderr and ends the program with status 2.
//   ZENTAR_CAPTURE=DIR          headless: every frame (one per vertical retrace) of a graphics
//                               mode is written as DIR/frame-NNNNNN.png, NNNNNN the retrace
//                               number, at the mode's own size, what a monitor shows (6-bit DAC
//                               values expanded as round(v*255/63)). A frame whose picture
//                               equals the last one written is skipped; text mode frames are
//                               never written. The sound, once the machine has made one, goes
//                               to DIR/sound.wav (16-bit stereo at AudioRate from machine time
//                               0). DIR is created when missing. A frame that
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
//   ZENTAR_BLASTER=SETTING|none the sound card (see SetSoundBlaster); unset: A220 I7 D1 H5 T6.
//   ZENTAR_JOYSTICK=auto|none   none hides every joystick (201h reads FFh whatever the script
//                               or a gamepad does); auto, the default, lets them plug in.
//   ZENTAR_START_TIME=YYYY-MM-DD HH:MM:SS   the date and time of day at power-on in the fast
//                               clock (DOS int 21h 2Ah/2Ch, int 1Ah 02h/04h), by default
//                               1994-06-01 12:00:00; the realtime clock starts at the host's
//                               local date and time. Either then moves with machine time.
//   ZENTAR_MOUSE=auto|none      none: no mouse driver is loaded (int 33h 0000h answers AX = 0,
//                               the real-mode vector 33h is 0); auto, the default, loads it.
void ApplySettingsFromEnvironment();

// ---- sound ----------------------------------------------------------------------------------
// The sound card fitted from the next power-on: "none", or a setting as BLASTER writes it,
// "A220 I7 D1 H5 T6": A the base port (hex, 210-280), I the IRQ (2, 5 or 7), D the 8-bit DMA
// channel (0, 1, 3), H the 16-bit one (5-7, default 5), T the type (1 SB 1.x, DSP 1.05; 2 SB
// Pro, 3.00; 3 SB 2.0, 2.01; 4 SB Pro 2, 3.02; 6 SB16, 4.05; default 6); empty: the default.
// The environment's BLASTER is set to match (in its own form, H only for an SB16), or removed
// for none, as DOSBox sets it for the programs it runs. False with a message for a bad setting
// (nothing changes then).
bool SetSoundBlaster(const std::string& setting, std::string* error);
// What the machine's loudspeakers get: 16-bit stereo frames (left, right) at AudioRate, frame n
// covering machine time from n / AudioRate on. The hook gets them in order, in blocks, from the
// first frame after the first sound on; a block is made at every retrace and at FlushAudio
// (which brings the output up to the present). Kept across resets; an empty function removes it.
inline constexpr uint32_t AudioRate = 44100;
using AudioHook = std::function<void(uint64_t first_frame, const int16_t* frames, size_t count)>;
void SetAudioHook(AudioHook hook);
void FlushAudio();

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
//   FRAME mouse to X Y       the pointer to a point of the screen (PointMouse: 0..319 x 0..199
//                            in mode 13h)
//   FRAME mouse by DX DY     the mouse moved by DX, DY mickeys (MoveMouse; negative: left, up)
//   FRAME mouse BUTTON down|up|click   BUTTON left, right or middle; click: down, then up one
//                            frame later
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
        joystick_plug,
        mouse_to,
        mouse_by,
        mouse_button
    };
    Kind kind = Kind::key_down;
    uint64_t frame = 0;
    std::vector<uint8_t> make;  // the key's make code with its prefix (key events)
    std::string text;           // type_text
    int stick = 0;              // 0 or 1
    int index = 0;              // axis (0 x, 1 y) or button (0 or 1)
    int value = 0;              // axis position, or 1 pressed (plugged) / 0 released (unplugged)
    int x = 0;                  // mouse_to: the point; mouse_by: the motion
    int y = 0;
};
// Parses one line; returns false with a message when it is not a valid event. A blank or
// comment line gives true and no event (events stays unchanged).
bool ParseScriptLine(const std::string& line, std::vector<ScriptEvent>* events, std::string* error);
// Replaces the script (events sorted by frame); false with "FILE:LINE: message: LINE'S START"
// on error. A line may hold ScriptLineLimit characters and a script ScriptEventLimit events.
inline constexpr size_t ScriptLineLimit = 4096;
inline constexpr size_t ScriptEventLimit = 1000000;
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
