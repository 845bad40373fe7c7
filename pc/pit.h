// The programmable interval timer (8253/8254) at 40h-43h, with system control port B (61h):
// IRQ0 from counter 0, the refresh toggle from counter 1, counter 2's gate and output.
#pragma once

namespace pc {

// Power-on: counter 0 in mode 3 with count 65536 (18.2 Hz), counter 1 in mode 2 with 18,
// counter 2 in mode 3 with its gate low; registers its ports and its alarm on the clock.
void PowerOnTimer();

}  // namespace pc
