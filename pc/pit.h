// The programmable interval timer (8253/8254) at 40h-43h, with system control port B (61h):
// IRQ0 from counter 0, the refresh toggle from counter 1, counter 2's gate and output, and the
// speaker that counter 2 and port 61h drive; the audio junction collects its levels.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// Power-on: counter 0 in mode 3 with count 65536 (18.2 Hz), counter 1 in mode 2 with 18,
// counter 2 in mode 3 with its gate low; registers its ports and its alarm on the clock.
void PowerOnTimer();

// The speaker's level (16-bit signed, the same on both sides) from the moment `at_ns` of machine
// time until the next.
struct SpeakerLevel {
    uint64_t at_ns = 0;
    int16_t level = 0;
};
// Samples the speaker at every audio frame (n / AudioRate) up to `now_ns` not sampled yet and
// appends the levels that changed, in time order. Nothing while it has never sounded.
void TakeSpeakerLevels(uint64_t now_ns, std::vector<SpeakerLevel>* levels);

}  // namespace pc
