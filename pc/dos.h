// DOS as the extender serves it (int 21h), with the console.
#pragma once

#include <cstdint>

namespace pc {

// Power-on: no extended key half read; serves int 21h. The console is kept.
void PowerOnDos();

// For the BIOS keyboard service, which waits as DOS does and also takes the console's keys.
// WaitForKey returns once the BIOS buffer or the console holds a key, letting machine time
// pass and interrupts in meanwhile; false when no key can ever arrive (see pc.h).
bool WaitForKey();
bool ConsoleKeyAvailable();
uint8_t ConsoleKey(bool remove);  // the console's next character (Enter as 0Dh), 0 if none

}  // namespace pc
