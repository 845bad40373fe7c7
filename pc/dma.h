// The two 8237A DMA controllers of an AT: channels 0-3 move bytes (ports 00h-0Fh), channels 4-7
// move 16-bit words (ports C0h-DFh, channel 4 the cascade), each with its page register
// (80h-8Fh). They answer the devices' transfer requests on the DMA lines.
#pragma once

namespace pc {

// Power-on (as after a master clear): every channel masked, registers 0, flip-flops clear;
// registers the ports and connects to the DMA lines.
void PowerOnDma();

}  // namespace pc
