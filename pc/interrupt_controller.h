// The master interrupt controller (8259A) at 20h/21h, on the interrupt lines.
#pragma once

namespace pc {

// Power-on: nothing requested, in service or masked, vectors from 08h; registers 20h and 21h
// and connects to the interrupt lines.
void PowerOnInterruptController();

// Whether the program masked the line (DOS asks whether keys can reach the BIOS).
bool InterruptControllerMasked(int irq);

}  // namespace pc
