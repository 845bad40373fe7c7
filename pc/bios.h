// The BIOS: the video service (int 10h, with the VESA functions, in protected and real mode),
// the keyboard interrupt handler (vector 9) and the keyboard buffer in the BIOS data area.
#pragma once

#include <cstdint>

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

// The text screen's cursor (page 0), and its teletype: what the program writes to standard
// output is typed there when a frontend shows the picture (console_output.cpp).
void BiosCursor(int* column, int* row);
void BiosTeletype(uint8_t c);

}  // namespace pc
