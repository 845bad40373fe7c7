// The BIOS, one file for each interrupt it serves:
//   bios_data_area.cpp     the data area at power-on, and the power-on of the parts below
//   int08_int1a_timer.cpp  the timer interrupt (vector 8, with int 1Ch) and int 1Ah, the tick count
//   int09_keyboard.cpp     the keyboard interrupt handler (vector 9), the keyboard buffer and layout
//   int10_video.cpp        int 10h: modes, the DAC functions, the display combination; dispatch
//   int10_video_text.cpp   int 10h: the cursor, characters, strings and the teletype
//   int10_vbe.cpp          int 10h AH=4Fh: the VESA functions and the controller information
//   bios_font8.cpp         the video BIOS's 8x8 glyphs (generated)
//   int15_system.cpp       int 15h: the keyboard intercept
//   int16_keyboard.cpp     int 16h over the keyboard buffer and shift flags
#pragma once

#include <cstdint>

#include "pc.h"

namespace pc {

// Power-on: the data area, then every part above.
void PowerOnBios();

// ---- the BIOS data area (segment 0040h) --------------------------------------------------------
// BIOS data area (segment 0040h)
//   0417h  B  shift flags 1: b0 right shift, b1 left shift, b2 ctrl, b3 alt, b4 scroll lock,
//             b5 num lock, b6 caps lock, b7 insert
//   0418h  B  shift flags 2: b0 left ctrl, b1 left alt, b4-7 scroll, num, caps, insert held
//   0419h  B  the code typed so far on the keypad with Alt held
//   041Ah  W  keyboard buffer head (offset from 0400h)
//   041Ch  W  keyboard buffer tail
//   041Eh  16 W  keyboard buffer: (scan << 8) | ascii; full when tail + 2 == head: 15 keys
//   0449h  B  video mode
//   0450h  B  cursor column (page 0), 0451h B cursor row
//   044Ah  W  text columns
//   0480h  W  buffer start offset (001Eh), 0482h W buffer end offset (003Eh)
//   0487h  B  b7: the last mode set kept display memory
//   0496h  B  keyboard flags 3: b0 last byte E1h, b1 last byte E0h, b4 101-key keyboard
//   0497h  B  keyboard flags 4: b4 acknowledgement (FAh) received, b5 resend (FEh) received,
//             b7 transmit error (kept by the BIOS's sender in int 16h)
//   046Ch  D  timer ticks since midnight (int08_int1a_timer.cpp), 0470h B midnight passed
inline constexpr uint32_t BiosDataArea = 0x400;
inline constexpr uint32_t BdaShiftFlags1 = 0x417;
inline constexpr uint32_t BdaShiftFlags2 = 0x418;
inline constexpr uint32_t BdaVideoMode = 0x449;
inline constexpr uint32_t BdaColumns = 0x44A;         // word
inline constexpr uint32_t BdaCursorPosition = 0x450;  // 8 pages: column, then row
inline constexpr uint32_t BdaVideoControl = 0x487;
inline constexpr uint32_t BdaKeyboardFlags3 = 0x496;
inline constexpr uint32_t BdaKeyboardFlags4 = 0x497;

// Where ES:<offset> of a caller's registers points, for a buffer of `size` bytes: a real-mode
// segment with the low 16 bits of the offset, or a selector; false when it leaves the memory
// or the segment.
bool CallerAddress(uint16_t es, uint32_t offset, bool real_mode, uint32_t size, uint32_t* linear);

// Whether vector 9 is still the BIOS's handler (only then do keys reach the buffer).
bool BiosOwnsKeyboardVector();
// Whether the timer's interrupt reaches the BIOS only: vector 8 is its handler and int 1Ch,
// which that handler calls, is not the program's. The ticks then change only the tick count.
bool BiosOwnsTimerVectors();

// The keyboard buffer: (scan << 8) | ascii words. Put gives false when it is full (the key is
// dropped); Get gives false when it is empty and, with remove, takes the word out.
bool BiosBufferPut(uint16_t word);
bool BiosBufferGet(uint16_t* word, bool remove);

// The US layout's key for a character (0 if none); shifted when Shift must be held.
uint8_t AsciiToScanCode(uint8_t ascii, bool* shifted);

// ---- the BIOS's parts, powered on by PowerOnBios ---------------------------------------------
// The keyboard buffer empty, vector 9 to the BIOS's handler (int09_keyboard.cpp).
void PowerOnBiosKeyboard();
// int 16h over the keyboard buffer and shift flags (int16_keyboard.cpp).
void PowerOnBiosKeyboardService();
// int 15h (int15_system.cpp); its AH=4Fh calls the hook of SetKeyboardIntercept (pc.h).
void PowerOnSystemService();
// The wait of int 16h 00h and DOS's int 21h 08h: returns once the BIOS buffer or the console
// holds a key, letting machine time pass and interrupts in meanwhile; false when no key can
// ever arrive (see pc.h).
bool BiosWaitForKey();
// The timer interrupt's handler on vector 8 with the tick count, and int 1Ah
// (int08_int1a_timer.cpp).
void PowerOnBiosTimer();
// int 10h in protected and real mode (int10_video.cpp).
void PowerOnVideoBios();
// int 10h AH=02h, 03h, 09h, 0Ah, 0Eh and 13h (int10_video_text.cpp); false for any other AH.
bool BiosVideoText(MachineRegisters* regs, bool real_mode);
// Sets mode 03h or 13h as int 10h AH=00h does (AL bit 7 keeps display memory), with the data
// area's mode, columns and cursors (int10_video.cpp); other modes are left alone.
void SetBiosMode(uint8_t mode_byte);
// int 10h AH=4Fh (int10_vbe.cpp): AX=004Fh on success, AH=01h failed, 03h wrong mode.
void VbeService(MachineRegisters* regs, bool real_mode);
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
// The VESA window function in the video BIOS's ROM, for far calls (int10_vbe.cpp).
void PowerOnVbe();
// The video BIOS's 8x8 glyphs of code page 437, for mode 13h (pc/bios_font8.cpp, made by
// scripts/make-text-font); the VESA modes use the 8x16 glyphs of the text mode.
extern const uint8_t BiosFont8[256][8];
// The text screen's cursor (page 0), and its teletype: what the program writes to standard
// output is typed there when a frontend shows the picture (console_output.cpp).
void BiosCursor(int* column, int* row);
void BiosTeletype(uint8_t c);

}  // namespace pc
