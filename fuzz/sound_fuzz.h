// What the WAV and VOC targets share: a loaded slot checked against the format's limits and
// played through the mixer, or a failed load checked to have left the slot empty.
//
// Input: the pitch (16 bits, little-endian: 0 to 65535, far beyond what the mixer takes, which
// must clamp it), then the sound file. Each loaded sound is played at full volume for twice its
// length at that pitch, once looping and once not, with its loop points as the file gave them.
#pragma once

#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "zentar.h"

namespace fuzz {

inline constexpr size_t SoundParameterBytes = 2;

inline void CheckSoundSlot(uint8_t result, int32_t slot, const uint8_t* parameters) {
    SoundSlotRecord& s = LibraryState.Sound.Slots[slot];
    if (result != 0) {
        FUZZ_CHECK(s.Loaded == 0 && s.Samples == nullptr && s.Frames == 0);
        return;
    }
    FUZZ_CHECK(s.Loaded == 1 && s.Samples != nullptr);
    FUZZ_CHECK(s.Frames >= 1 && (s.Channels == 1 || s.Channels == 2));
    FUZZ_CHECK(s.Rate >= 1000 && s.Rate <= 192000);
    FUZZ_CHECK(s.LoopStart >= 0 && s.LoopStart < s.LoopEnd && s.LoopEnd <= s.Frames);
    // Every sample read once, so the sanitizers see the whole block.
    int64_t sum = 0;
    for (int64_t i = 0; i < int64_t(s.Frames) * s.Channels; ++i) sum += s.Samples[i];
    FUZZ_CHECK(sum >= -32768LL * s.Frames * s.Channels && sum <= 32767LL * s.Frames * s.Channels);
    // The voice as PlaySound sets it up (the card is not needed to mix).
    static int32_t acc[2 * 4096];
    for (int looping = 0; looping < 2; ++looping) {
        VoiceRecord& v = LibraryState.Sound.Voices[0];
        v = VoiceRecord{};
        v.Slot = slot;
        v.Volume = FullVolume;
        v.Pitch = parameters[0] | parameters[1] << 8;
        v.GainLeft = v.GainRight = FullVolume;
        v.RampDirection = 1;
        v.Looping = uint8_t(looping);
        v.Active = 1;
        for (int32_t done = 0; done < 2 * s.Frames && done < 200000; done += 4096) {
            std::memset(acc, 0, sizeof acc);
            MixVoices(acc, 4096, 22050);
            for (int32_t i = 0; i < 2 * 4096; ++i) FUZZ_CHECK(acc[i] >= -32768 && acc[i] <= 32767);
        }
        v.Active = 0;
    }
    ReleaseSoundSlot(slot);
}

}  // namespace fuzz
