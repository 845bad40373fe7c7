// The machine's loudspeaker cable, the audio junction: it collects what the sound sources put
// out in machine time (the sound card's DAC and the PC speaker),
// makes 16-bit stereo frames of it at AudioRate (pc.h) and hands them to the frontend at every
// retrace.
#pragma once

namespace pc {

// Power-on: silence, frame 0 at machine time 0; subscribes to the clock's retrace event.
void PowerOnAudio();
// Whether the machine has made a sound since power-on: from then on the frontend is handed
// its frames at every retrace.
bool AudioSounding();

}  // namespace pc
