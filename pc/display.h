// The machine's side of the frontends: the driver chosen from the settings, the card's picture
// handed to it at every retrace, its input pumped, the frame limit.
#pragma once

#include <cstdint>

namespace pc {

// Power-on: subscribes to the clock's retrace event. The frontend itself is kept.
void PowerOnDisplay();
void FrontendRetraceStarted(uint64_t frame);
void FrontendPumpInput();
bool FrontendSuppliesInput();  // a window can always send another key

}  // namespace pc
