// The window's sound through SDL2 (see window_audio.h).
#include "window_audio.h"

#include <SDL.h>

#include <cstdio>

namespace pc {
namespace {

// Play opens the device on its first call, then measures SDL's queue for every non-empty block,
// padding an empty queue and trimming a block that would overfill it. A nonzero device_ is the
// shared sign that sound is open.
constexpr uint32_t FrameBytes = 4;
constexpr uint32_t LowFrames = AudioRate * 30 / 1000;
constexpr uint32_t HighFrames = AudioRate * 60 / 1000;

}  // namespace

void WindowAudio::Play(const AudioBlock& block) {
    if (!tried_) {
        // Set before the attempt, so a failure is reported once and never retried; Close leaves it
        // set too.
        tried_ = true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "zentar: no sound: %s\n", SDL_GetError());
            return;
        }
        // The callback stays null, which SDL_QueueAudio requires.
        SDL_AudioSpec want{};
        want.freq = int(AudioRate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 512;
        SDL_AudioSpec got{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);  // SDL converts if need be
        if (device_ == 0) {
            std::fprintf(stderr, "zentar: no sound: %s\n", SDL_GetError());
            // Close skips a zero device_, so the subsystem is released here.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        // SDL opens devices paused; the queue would never drain otherwise.
        SDL_PauseAudioDevice(device_, 0);
    }
    if (device_ == 0 || block.frames == 0) return;
    const uint32_t queued = SDL_GetQueuedAudioSize(device_) / FrameBytes;
    if (queued == 0) {
        static const int16_t silence[2 * 256] = {};
        for (uint32_t left = LowFrames; left > 0;) {
            const uint32_t n = left < 256 ? left : 256;
            SDL_QueueAudio(device_, silence, n * FrameBytes);
            left -= n;
        }
    }
    const uint32_t now_queued = queued == 0 ? LowFrames : queued;
    size_t skip = 0;
    if (now_queued + block.frames > HighFrames) {
        // Too far behind: keep only what brings the queue back to its low mark.
        const size_t keep = now_queued >= LowFrames ? 0 : LowFrames - now_queued;
        // Drops the oldest frames. At 44,100 Hz, 500 queued plus 2,400 exceeds 2,646, so keep is
        // 823 and skip 1,577.
        skip = block.frames > keep ? block.frames - keep : 0;
    }
    if (skip < block.frames) {
        SDL_QueueAudio(device_, block.samples + 2 * skip,
                       uint32_t(block.frames - skip) * FrameBytes);
    }
}

uint32_t WindowAudio::QueuedFrames() const {
    return device_ != 0 ? SDL_GetQueuedAudioSize(device_) / FrameBytes : 0;
}

void WindowAudio::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Makes a second Close, or the destructor's, do nothing.
        device_ = 0;
    }
}

}  // namespace pc
