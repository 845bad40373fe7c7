// The machine's side of the frontends, the monitor cable: the frontend driver the settings
// chose, the card's picture handed to it at every retrace (the FrameView), the frame limit.
#pragma once

#include <cstdint>
#include <string>

#include "pc.h"

namespace pc {

struct AudioBlock;
struct FrontendDriver;
struct FrontendSettings;

// Power-on: subscribes to the clock's retrace event. The frontend itself is kept.
void PowerOnDisplay();
// Closes the frontend in use, then creates the driver's and opens it; false with its message
// (no frontend is open then). The frontend is closed at exit.
bool OpenFrontend(const FrontendDriver& driver, const FrontendSettings& settings,
                  std::string* error);
ClockMode FrontendPreferredClock();
// ZENTAR_FRAME_LIMIT: at that retrace the program ends with ExitFrameLimit (pc.h); 0 for none.
void SetFrameLimit(uint64_t frames);
// The audio junction's frames to the frontend in use (nothing without one).
void PlayOnFrontend(const AudioBlock& block);

}  // namespace pc
