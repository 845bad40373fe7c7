// The input door, machine side. Every input the stand-in PC gets comes in through input.cpp:
//
//   key bytes (window keys, script key events, tests)  InjectScanCodes  -> the keyboard, whose
//                                                      bytes the keyboard controller hands to
//                                                      port 60h with IRQ1
//   typed characters (script "type", tests)            TypeCharacter    -> the BIOS buffer
//   sticks (gamepads, script joy events, tests)        SetJoystick...   -> the game port's
//                                                                          sockets
//   the terminal or redirected standard input          the console      -> DOS int 21h 08h/0Bh,
//                                                      read when the BIOS buffer is empty
//
// Those entry points are declared in pc.h (tests and tools) and, for frontends, in
// frontends/frontend.h. This header is what DOS and the display glue use: the console, the
// frontend's event pump and whether more input can still come.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

class Frontend;

// ---- the frontend's input ------------------------------------------------------------------
// The display glue connects the frontend it opened (nullptr when it closes it).
void ConnectFrontendInput(Frontend* frontend);
// Lets the frontend hand over its events (window keys, gamepads); ends the program with
// status 0 when the user closed it.
void PumpFrontendInput();
// The user can still type (a window is open): waiting for a key is worth it.
bool FrontendSuppliesInput();

// ---- the input script -------------------------------------------------------------------------
// A scripted key's bytes: sent ahead over the keyboard's line, so that they are all in the
// controller at the moment the script names (InjectScanCodes: they take the line's time from
// now).
void InjectScriptedScanCodes(const std::vector<uint8_t>& bytes);
// Applies the script's events stamped up to the present retrace that are still to come.
void ApplyDueScriptEvents();
bool ScriptedInputPending();

// ---- power-on -------------------------------------------------------------------------------
// Subscribes to the clock's retrace event: at every retrace the terminal's keys are read and
// sent to the keyboard (with their made-up key-ups), and the headless hint is counted.
void PowerOnInput();

// ---- the headless hint ---------------------------------------------------------------------
// When no input can come (no window, no script events left, the keyboard idle, standard input
// not a terminal) and the program keeps reading the keyboard (its own vector 9 handler, or DOS
// int 21h 0Bh polled in vain) for a minute of machine time, one line on stderr names
// ZENTAR_INPUT and ZENTAR_FRAME_LIMIT. The settings turn it off when a frame limit is set.
void SetNoInputHint(bool enabled);
// Headless with a terminal for keys: the line to say so on stderr, once, at the first frame
// the program reads keys with its own keyboard handler while the terminal is open; null for
// none.
void SetTerminalHint(const char* line);
// DOS: int 21h 0Bh answered that no key is waiting.
void NoteKeyPolledInVain();

// ---- the console ------------------------------------------------------------------------------
// Open: a descriptor that has not reached its end. A terminal is put in raw mode (no echo;
// Ctrl+C and Ctrl+Z keep their signals) on first use, at the first retrace or DOS read, and
// restored at exit, SIGINT, SIGTERM, SIGHUP, SIGQUIT, while stopped by SIGTSTP and at a crash
// signal nobody else handles. What is typed there reaches the keyboard controller as make and
// break codes (terminal_keys.h), in every mode; the BIOS's vector 9 makes DOS characters of
// them. Only bytes no key types (80h and up) are console bytes for DOS. A pipe or a file is
// read byte by byte for DOS and never for the keyboard.
bool ConsoleOpen();
bool ConsoleHoldsByte();  // a byte read and not taken yet
// Looks for a byte, waiting at most timeout_ms (0: do not wait, -1: wait). Enter is 0Dh.
bool ConsoleByteAvailable(int timeout_ms);
uint8_t TakeConsoleByte();
uint8_t PeekConsoleByte();  // the byte held, left for TakeConsoleByte (the BIOS's key check)
// Open and not a terminal: a pipe or a file, whose next byte is already decided.
bool ConsoleRedirected();

}  // namespace pc
