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
// Applies the script's events stamped up to the present retrace that are still to come.
void ApplyDueScriptEvents();
bool ScriptedInputPending();

// ---- the console ------------------------------------------------------------------------------
// Open: a descriptor that has not reached its end. A terminal is put in raw mode (no echo) on
// first use and restored at exit, SIGINT and SIGTERM.
bool ConsoleOpen();
bool ConsoleHoldsByte();  // a byte read and not taken yet
// Looks for a byte, waiting at most timeout_ms (0: do not wait, -1: wait). Enter is 0Dh.
bool ConsoleByteAvailable(int timeout_ms);
uint8_t TakeConsoleByte();
// Open and not a terminal: a pipe or a file, whose next byte is already decided.
bool ConsoleRedirected();

}  // namespace pc
