// The BIOS: the video service (int 10h, with the VESA functions, in protected and real mode),
// the keyboard interrupt handler (vector 9) and the keyboard buffer in the BIOS data area.
#pragma once

#include <cstdint>

#include "pc.h"

namespace pc {

// Power-on: the data area, int 10h in both modes, vector 9 to the BIOS's own handler.
void PowerOnBios();

// Whether vector 9 is still the BIOS's handler (only then do keys reach the buffer).
bool BiosOwnsKeyboardVector();

// The keyboard buffer: (scan << 8) | ascii words. Put gives false when it is full (the key is
// dropped); Get gives false when it is empty and, with remove, takes the word out.
bool BiosBufferPut(uint16_t word);
bool BiosBufferGet(uint16_t* word, bool remove);

// The US layout's key for a character (0 if none); shifted when Shift must be held.
uint8_t AsciiToScanCode(uint8_t ascii, bool* shifted);

// ---- the BIOS's other parts, powered on by PowerOnBios ----------------------------------------
// int 16h over the keyboard buffer and shift flags (bios_keyboard.cpp).
void PowerOnBiosKeyboardService();
// The wait of int 16h 00h and DOS's int 21h 08h: returns once the BIOS buffer or the console
// holds a key, letting machine time pass and interrupts in meanwhile; false when no key can
// ever arrive (see pc.h).
bool BiosWaitForKey();
// The timer interrupt's handler on vector 8 with the tick count, and int 1Ah (bios_timer.cpp).
void PowerOnBiosTimer();
// The date and time of day (bios_date_time.cpp): set at power-on from the host's local time in
// the realtime clock, or from the fixed start in the fast clock (ZENTAR_START_TIME; by default
// 1994-06-01 12:00:00), then moving with machine time.
struct ClockStart {
    int year = 1994;
    int month = 6;
    int day = 1;
    int hour = 12;
    int minute = 0;
    int second = 0;
};
bool ValidClockStart(const ClockStart& start);  // 1980-2099, a day the month has
void SetClockStart(const ClockStart& start);    // kept across power-ons
void PowerOnBiosDateTime();
void DosGetDate(MachineRegisters* regs);         // int 21h 2Ah
void DosGetTime(MachineRegisters* regs);         // int 21h 2Ch
bool BiosRealTimeClock(MachineRegisters* regs);  // int 1Ah 02h, 04h; false for other AH
// int 10h AH=02h, 03h, 09h, 0Ah, 0Eh, 10h (DAC functions), 13h and AX=1A00h (bios_video.cpp);
// false for any other AH.
bool BiosVideoExtras(MachineRegisters* regs, bool real_mode);
// The video BIOS's 8x8 glyphs of code page 437, for mode 13h (pc/bios_font8.cpp, made by
// scripts/make-text-font); the VESA modes use the 8x16 glyphs of the text mode.
extern const uint8_t BiosFont8[256][8];
// The VESA controller information block at `linear`: 512 bytes in the VBE 2.0 form, else 256
// (vbe_info.cpp).
void WriteVbeControllerInfo(uint32_t linear, bool vbe2);
// The text screen's cursor (page 0), and its teletype: what the program writes to standard
// output is typed there when a frontend shows the picture (console_output.cpp).
void BiosCursor(int* column, int* row);
void BiosTeletype(uint8_t c);

}  // namespace pc
