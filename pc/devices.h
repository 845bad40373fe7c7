// The devices and services of the stand-in PC as they see each other. Not for programs, tests
// or frontends: they use lib/machine.h and pc/pc.h.
#pragma once

#include <cstdint>

#include "pc.h"

namespace pc {

// ---- machine (machine.cpp) ----------------------------------------------------------------
void EnsurePoweredOn();
// Delivers a pending hardware interrupt if the processor and the controller allow it.
void DeliverInterrupts();
// Host routines that stand in for code of the BIOS and the extender get far pointers in the
// host code selector; program routines get theirs from HandlerAddress.
FarPointer HostRoutineAddress(InterruptRoutine routine);
InterruptRoutine RoutineAt(FarPointer pointer);  // nullptr when nothing lives there
void SetProtectedModeVector(uint8_t number, FarPointer pointer);
bool BiosOwnsKeyboardVector();
void SetInterruptFlag(bool enabled);

// ---- clock (clock.cpp) --------------------------------------------------------------------
void ResetClock();
// One bus access: moves machine time on by 1 us in the fast clock, follows the wall clock in
// realtime, and runs the retrace starts that fall into the step.
void ClockBusAccess();
// Moves machine time to the start of the next vertical retrace (an idle wait).
void ClockIdleToNextRetrace();
void ClockAdvanceUs(uint64_t us);
uint64_t BusTimeUs();  // port accesses so far, 1 us each, in both clocks
uint64_t MachineTimeNs();
// The timer's next event: machine time reaching it calls TimerCatchUp.
void ClockScheduleTimerEvent(uint64_t ns);
struct RetraceStatus {
    bool vertical_retrace = false;
    bool display_disabled = false;
};
RetraceStatus ClockPollRetrace();  // what port 3DAh shows now (with the realtime latch)
void ClockModeChanged(uint16_t mode);

// ---- timer (pit.cpp) -----------------------------------------------------------------------
void ResetTimer();
uint8_t TimerPortIn(uint16_t port);  // 40h-43h and 61h
void TimerPortOut(uint16_t port, uint8_t value);
// When counter 0's output next rises (machine time in ns; UINT64_MAX for never), and the
// catch-up that raises IRQ0 for an edge that has come by `now_ns`.
uint64_t TimerNextEventNs();
void TimerCatchUp(uint64_t now_ns);

// ---- vga (vga.cpp) ------------------------------------------------------------------------
void ResetVga();
uint8_t VgaPortIn(uint16_t port);
void VgaPortOut(uint16_t port, uint8_t value);
void VgaSetBiosMode(uint8_t mode, bool clear);   // 03h or 13h
bool VgaSetVesaMode(uint16_t mode, bool clear);  // 100h or 101h
bool VgaSetWindow(uint32_t position);            // granularity units; false if out of range
uint16_t VgaReportedGranularityKB();
uint32_t VgaFrameMemorySize();
// The displayed mode's pixels (frame memory brought up to date with the window).
struct DisplayedFrame {
    uint16_t mode = 0x03;
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;  // width x height palette indices, rows top first
    const uint8_t* dac = nullptr;     // 256 x 3, 6 bits each
    uint8_t pel_mask = 0xFF;
    bool dac_changed = false;  // since the last frame handed out
};
DisplayedFrame VgaDisplayedFrame(bool consume_dac_changed);

// ---- bios (bios.cpp) ----------------------------------------------------------------------
void ResetBios();
// Register addresses of ES:DI style pointers depend on who issues the call: the real-mode
// BIOS sees segments, protected mode sees selectors.
enum class AddressMode { real, protected_mode };
void BiosVideoService(MachineRegisters* regs, AddressMode mode);
void BiosKeyboardInterrupt();       // the BIOS's own interrupt 9 handler
bool BiosBufferPut(uint16_t word);  // false when the buffer is full
bool BiosBufferGet(uint16_t* word, bool remove);
uint8_t AsciiToScanCode(uint8_t ascii, bool* shifted);
// The VESA controller information block at `linear` (vbe_info.cpp): 512 bytes in the VBE 2.0
// form, else 256.
void WriteVbeControllerInfo(uint32_t linear, bool vbe2);

// ---- dos (dos.cpp) ------------------------------------------------------------------------
void ResetDos();
void DosService(MachineRegisters* regs);
// Returns once the BIOS buffer or the console holds a key, letting machine time pass and
// interrupts in meanwhile as DOS and the BIOS wait; false when no key can ever arrive.
bool WaitForKey();
bool ConsoleKeyAvailable();
uint8_t ConsoleKey(bool remove);  // the console's next character (Enter as 0Dh), 0 if none

// ---- BIOS keyboard service (bios_keyboard.cpp) ---------------------------------------------
inline constexpr uint32_t ZeroFlag = 0x0040;
void BiosKeyboardService(MachineRegisters* regs);  // int 16h

// ---- BIOS time of day (bios_timer.cpp) ------------------------------------------------------
void BiosTimeService(MachineRegisters* regs);  // int 1Ah
void BiosTimerInterrupt();                     // the BIOS's own interrupt 8 handler

// ---- dpmi (dpmi.cpp) ----------------------------------------------------------------------
void ResetDpmi();
void DpmiService(MachineRegisters* regs);
// Linear address of selector:offset for an access of `size` bytes; false when the selector is
// not one of ours or the access leaves its segment.
bool SelectorToLinear(uint16_t selector, uint32_t offset, uint32_t size, uint32_t* linear);

// ---- keyboard controller (keyboard_controller.cpp) ----------------------------------------
void ResetKeyboardController();
void KeyboardControllerTick();  // loads the next byte into an empty output buffer
uint8_t KeyboardControllerPortIn(uint16_t port);
void KeyboardControllerPortOut(uint16_t port, uint8_t value);
bool KeyboardControllerIdle();  // nothing queued and nothing unread

// ---- interrupt controller (interrupt_controller.cpp) --------------------------------------
void ResetInterruptController();
uint8_t InterruptControllerPortIn(uint16_t port);
void InterruptControllerPortOut(uint16_t port, uint8_t value);
void InterruptControllerRaise(int irq);
void InterruptControllerLower(int irq);
bool InterruptControllerMasked(int irq);
// The vector of the interrupt to deliver now (and marks it in service), or -1.
int InterruptControllerAcknowledge();

// ---- game port (gameport.cpp) -------------------------------------------------------------
void ResetGamePort();
uint8_t GamePortIn();
void GamePortOut(uint8_t value);
// ZENTAR_JOYSTICK: "auto" (or empty) or "none"; false with a message for anything else.
bool ApplyJoystickSetting(const std::string& value, std::string* error);
bool JoysticksHidden();

// ---- scripted input (script.cpp) ----------------------------------------------------------
void ResetScriptProgress();
void ScriptFrameBegan(uint64_t frame);
bool ScriptExhausted();

// ---- frontend glue (frontend.cpp) ---------------------------------------------------------
void FrontendRetraceStarted(uint64_t frame);
void FrontendPumpInput();
bool FrontendSuppliesInput();  // a window can always send another key

}  // namespace pc
