// The audio junction (see audio.h).
//
// Each source is a level that holds from one moment of machine time to the next. Frame n of the
// output is the sum of every source's level at the moment n / AudioRate, clipped to 16 bits: the
// sources are sampled, not filtered (the speaker's own filter, its cone, is the timer's). A card at 22050 Hz thus shows each of its samples in two
// frames, and whatever the sources do, the frames depend on machine time only, so a fast-clock
// run gives the same frames every time. Until a source first sounds the frames are silence and
// nobody is told of them; from then on every frame is handed on.
#include "audio.h"

#include <vector>

#include "clock.h"
#include "display.h"
#include "frontends/frontend.h"
#include "pit.h"
#include "processor.h"
#include "sound_blaster.h"

namespace pc {
namespace {

struct AudioState {
    uint64_t next_frame = 0;  // the first frame not made yet
    bool sounding = false;
    size_t card_used = 0;  // of CardLevels(): the ones the frames have passed
    int16_t card_left = 0;
    int16_t card_right = 0;
    size_t speaker_used = 0;  // of SpeakerLevels(), likewise
    int16_t speaker = 0;
};
// Constant-initialised (see sound_blaster.cpp); the growing tables are function statics.
constinit AudioState audio;

// The card's levels not yet passed by the frames, from audio.card_used on.
std::vector<SoundLevel>& CardLevels() {
    static std::vector<SoundLevel> levels;
    return levels;
}
std::vector<SpeakerLevel>& SpeakerLevels() {
    static std::vector<SpeakerLevel> levels;
    return levels;
}
std::vector<int16_t>& Block() {
    static std::vector<int16_t> block;
    return block;
}

AudioHook& Hook() {
    static AudioHook hook;
    return hook;
}

uint64_t FrameTimeNs(uint64_t frame) {
    return uint64_t((unsigned __int128)frame * 1000000000u / AudioRate);
}

// The frames whose moment has come by `now_ns`: frame n for every n / AudioRate <= now.
uint64_t FramesUpTo(uint64_t now_ns) {
    return uint64_t((unsigned __int128)now_ns * AudioRate / 1000000000u) + 1;
}

int16_t Clip(int32_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

void MakeFrames(uint64_t now_ns) {
    std::vector<SoundLevel>& levels = CardLevels();
    TakeSoundBlasterLevels(now_ns, &levels);
    std::vector<SpeakerLevel>& speaker = SpeakerLevels();
    TakeSpeakerLevels(now_ns, &speaker);
    const uint64_t end = FramesUpTo(now_ns);
    if (!audio.sounding) {
        if (levels.empty() && speaker.empty()) {
            audio.next_frame = end;
            return;
        }
        audio.sounding = true;
    }
    if (end <= audio.next_frame) return;
    const uint64_t first = audio.next_frame;
    std::vector<int16_t>& block_samples = Block();
    block_samples.resize(size_t(end - first) * 2);
    int16_t* out = block_samples.data();
    for (uint64_t n = first; n < end; ++n) {
        const uint64_t t = FrameTimeNs(n);
        while (audio.card_used < levels.size() && levels[audio.card_used].at_ns <= t) {
            audio.card_left = levels[audio.card_used].left;
            audio.card_right = levels[audio.card_used].right;
            ++audio.card_used;
        }
        while (audio.speaker_used < speaker.size() && speaker[audio.speaker_used].at_ns <= t) {
            audio.speaker = speaker[audio.speaker_used].level;
            ++audio.speaker_used;
        }
        // The sources, summed: the card's two sides and the speaker on both.
        const int32_t left = audio.card_left + audio.speaker;
        const int32_t right = audio.card_right + audio.speaker;
        *out++ = Clip(left);
        *out++ = Clip(right);
    }
    levels.erase(levels.begin(), levels.begin() + std::ptrdiff_t(audio.card_used));
    audio.card_used = 0;
    speaker.erase(speaker.begin(), speaker.begin() + std::ptrdiff_t(audio.speaker_used));
    audio.speaker_used = 0;
    audio.next_frame = end;
    AudioBlock block;
    block.first_frame = first;
    block.samples = block_samples.data();
    block.frames = size_t(end - first);
    PlayOnFrontend(block);
    if (Hook()) Hook()(first, block.samples, block.frames);
}

void RetraceStarted(uint64_t) { MakeFrames(MachineTimeNs()); }

}  // namespace

bool AudioSounding() { return audio.sounding; }

void PowerOnAudio() {
    audio = AudioState{};
    CardLevels().clear();
    SpeakerLevels().clear();
    OnRetraceStarted(RetraceStarted);
}

void SetAudioHook(AudioHook hook) { Hook() = std::move(hook); }

void FlushAudio() {
    EnsurePoweredOn();
    MakeFrames(MachineTimeNs());
}

}  // namespace pc
