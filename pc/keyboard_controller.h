// The keyboard controller (8042) at 60h/64h, with the keyboard on its cable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Power-on: empty buffers, keyboard enabled, interrupts on; registers 60h and 64h.
void PowerOnKeyboardController();

// How a byte's time on the keyboard's serial line (about a millisecond) falls: when it is sent
// (a key pressed now), or spent ahead of the moment the byte is queued (a scripted key, whose
// bytes are all in the controller at the moment the script names).
enum class LineTime { when_sent, spent_ahead };

// The keyboard's side of the cable: bytes the keyboard sends (set-1 scan codes, prefixes
// included), queued and handed to port 60h one at a time, each with an IRQ1, the next only
// after the previous one was read (and its line time passed). The input door is the only
// caller.
void KeyboardSend(const uint8_t* bytes, size_t count, LineTime line = LineTime::when_sent);

// Nothing queued and nothing unread (DOS asks whether a key can still come).
bool KeyboardControllerIdle();

}  // namespace pc
