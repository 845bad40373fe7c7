// The window's sound queue against a producer that runs ahead or falls behind (SDL's dummy
// audio driver plays in real time): the delay never grows past its bound, and an empty queue
// is filled with its low mark of silence first.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "pc/frontends/window_audio.h"

namespace {

constexpr uint32_t FramesPerRetrace = 630;  // 14.3 ms at 44100 Hz, one 70 Hz retrace

TEST(WindowAudio, QueueStaysWithinItsBoundsWhateverTheProducerDoes) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    pc::WindowAudio audio;
    std::vector<int16_t> frames(2 * FramesPerRetrace, 1000);
    pc::AudioBlock block;
    block.samples = frames.data();
    block.frames = FramesPerRetrace;
    audio.Play(block);
    if (!audio.IsOpen()) GTEST_SKIP() << "no SDL audio device here: " << SDL_GetError();
    // The first block goes in behind 30 ms of silence.
    EXPECT_GE(audio.QueuedFrames(), 44100 * 30 / 1000);
    // A producer far ahead of the clock (a fast clock, a burst after a stall): 200 blocks at
    // once never queue more than 60 ms.
    for (int i = 0; i < 200; ++i) {
        block.first_frame += FramesPerRetrace;
        audio.Play(block);
        ASSERT_LE(audio.QueuedFrames(), 44100 * 60 / 1000 + 1) << "block " << i;
    }
    // Left to run dry, the queue is rebuilt to its low mark before the next block.
    SDL_Delay(300);
    ASSERT_EQ(audio.QueuedFrames(), 0u) << "the device played nothing in 300 ms";
    block.first_frame += FramesPerRetrace;
    audio.Play(block);
    EXPECT_GE(audio.QueuedFrames(), 44100 * 30 / 1000 + FramesPerRetrace - 64);
    audio.Close();
    EXPECT_FALSE(audio.IsOpen());
}

}  // namespace
