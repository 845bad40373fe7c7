// Sound: the mixer at work (16 voices into 44.1 kHz stereo, to be held under 0.5 % of a core: a
// second of sound in under 5 ms, sound_seconds_per_second above 200), and the sound card's
// cost to a machine that does not use it (a retrace wait with the card fitted and without it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "pc/pc.h"
#include "pc/testing/hooks.h"

namespace {

constexpr uint32_t Rate = 44100;

// Slot s: 2 seconds of a sawtooth, mono for even slots, stereo for odd ones, at 11025, 22050 or
// 44100 Hz.
void FillSlots() {
    static const int32_t rates[3] = {11025, 22050, 44100};
    for (int32_t s = 0; s < 4; ++s) {
        SoundSlotRecord& slot = LibraryState.Sound.Slots[s];
        slot.Channels = 1 + s % 2;
        slot.Rate = rates[s % 3];
        slot.Frames = 2 * slot.Rate;
        slot.Samples = static_cast<int16_t*>(
            std::malloc(sizeof(int16_t) * size_t(slot.Frames) * size_t(slot.Channels)));
        for (int32_t i = 0; i < slot.Frames * slot.Channels; ++i)
            slot.Samples[i] = int16_t((i * 97) % 20000 - 10000);
        slot.LoopStart = slot.Frames / 4;
        slot.LoopEnd = slot.Frames;
        slot.Loaded = 1;
    }
}

// 16 looping voices at pitches from 0.75 to 1.5 of their slots', panned about, half volume.
void StartVoices() {
    for (int32_t v = 0; v < VoiceCount; ++v) {
        VoiceRecord& voice = LibraryState.Sound.Voices[v];
        voice = VoiceRecord{};
        voice.Slot = v % 4;
        voice.Pitch = 192 + 12 * v;
        voice.Volume = 128;
        voice.Pan = -240 + 32 * v;
        voice.GainLeft = voice.Pan > 0 ? 128 * (256 - voice.Pan) / 256 : 128;
        voice.GainRight = voice.Pan < 0 ? 128 * (256 + voice.Pan) / 256 : 128;
        voice.Looping = 1;
        voice.Active = 1;
    }
}

void BM_MixSixteenVoicesOneSecond(benchmark::State& state) {
    FillSlots();
    StartVoices();
    std::vector<int32_t> acc(2 * SoundBlockFrames);
    for (auto _ : state) {
        for (uint32_t done = 0; done < Rate; done += SoundBlockFrames) {
            std::memset(acc.data(), 0, acc.size() * sizeof acc[0]);
            MixVoices(acc.data(), SoundBlockFrames, Rate);
        }
        benchmark::DoNotOptimize(acc.data());
    }
    // Seconds of sound mixed a second: 200 means 0.5 % of a core, more is cheaper.
    state.counters["sound_seconds_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    for (int32_t s = 0; s < 4; ++s) {
        std::free(LibraryState.Sound.Slots[s].Samples);
        LibraryState.Sound.Slots[s] = SoundSlotRecord{};
    }
}
BENCHMARK(BM_MixSixteenVoicesOneSecond)->Unit(benchmark::kMillisecond);

// A retrace wait of a program that never touches the card, with the card fitted (argument 1)
// and without one (0): the two must take the same time.
void BM_RetraceWaitSoundCard(benchmark::State& state) {
    std::string error;
    pc::SetSoundBlaster(state.range(0) ? "A220 I7 D1 H5 T6" : "none", &error);
    pc::PowerOnReset();
    pc::SetClock(pc::ClockMode::fast);
    pc::SetPollSkip(false);  // every poll made: the cost per bus access shows
    for (auto _ : state) {
        while (PortIn(0x3DA) & 8) {}
        while (!(PortIn(0x3DA) & 8)) {}
    }
    pc::SetPollSkip(true);
    pc::SetSoundBlaster("", &error);
}
BENCHMARK(BM_RetraceWaitSoundCard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
