// LoadWAV on one fuzzed file (after the parameters of sound_fuzz.h), the slot then checked and
// played through the mixer.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "sound_fuzz.h"
#include "zentar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartLibrary(320, 200);
    if (size < fuzz::SoundParameterBytes) return 0;
    const char* name =
        fuzz::WriteInput(data + fuzz::SoundParameterBytes, size - fuzz::SoundParameterBytes);
    fuzz::CheckSoundSlot(LoadWAV(name, 7), 7, data);
    return 0;
}
