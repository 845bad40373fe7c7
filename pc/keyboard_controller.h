// The keyboard controller (8042) at 60h/64h, with the keyboard on its cable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Power-on: empty buffers, keyboard enabled, interrupts on; registers 60h and 64h.
void PowerOnKeyboardController();

// The keyboard's side of the cable: bytes the keyboard sends (set-1 scan codes, prefixes
// included), queued and handed to port 60h one at a time, each with an IRQ1. The input door
// is the only caller.
void KeyboardSend(const uint8_t* bytes, size_t count);

// Nothing queued and nothing unread (DOS asks whether a key can still come).
bool KeyboardControllerIdle();

}  // namespace pc
