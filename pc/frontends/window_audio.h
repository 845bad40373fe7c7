// The window's loudspeakers: the machine's frames played through SDL2 audio as they come.
//
// The device is opened at the first block (a program that never sounds never opens it), for
// 16-bit stereo at pc::AudioRate with a buffer of 512 frames (11.6 ms). Blocks are queued
// behind it: the queue is kept between about 30 ms and 60 ms. Each retrace brings a block of
// about 14-17 ms in the realtime clock, so the queue never empties in steady running and the
// sound lags the picture by 40 to 70 ms at most (the queue and the device's buffer). When the
// wall clock and the sound card's clock drift apart, or the program stalls, the queue is put
// right at once: frames beyond 60 ms are dropped from the block coming in, and a queue found
// empty gets 30 ms of silence first, so the delay never grows and an underrun is a single gap.
#pragma once

#include <cstdint>
#include <string>

#include "frontend.h"

namespace pc {

class WindowAudio {
public:
    WindowAudio() = default;
    ~WindowAudio() { Close(); }
    WindowAudio(const WindowAudio&) = delete;
    WindowAudio& operator=(const WindowAudio&) = delete;

    void Play(const AudioBlock& block);
    void Close();
    // Frames queued behind the device (0 when it is not open).
    uint32_t QueuedFrames() const;
    bool IsOpen() const { return device_ != 0; }

private:
    uint32_t device_ = 0;
    bool tried_ = false;
};

}  // namespace pc
