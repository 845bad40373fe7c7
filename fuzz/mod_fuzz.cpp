// LoadMOD on a fuzzed file, then the song played: rendered at two low rates and both
// interpolations, and mixed from its last order through MusicMixInto. The input is the MOD file
// itself.
//
// Beyond what the sanitizers see, the target checks that a file too short for any module is
// refused, that a refused file leaves the slot empty and PlayMusic refusing it, that what a
// loaded slot holds stays inside its block (every sample's bytes and the guard byte after them,
// every order naming a pattern it holds), that rendering never writes more frames than asked
// for, and that the same song renders to the same frames twice: no state of one run leaks
// into the next.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "zentar.h"

namespace {

constexpr int32_t Slot = 2;
// At most this many frames a rendering. At the low rates used (a tick of the usual tempo is 20
// frames at 1000 Hz) a rendering reaches some 16 rows: the effects of many rows are played in
// the time one row would take at a real rate, and the voices take steps of many bytes.
constexpr uint32_t Limit = 2000;

void CheckSlot(const MusicModule& m) {
    FUZZ_CHECK(m.Channels >= 1 && m.Channels <= MusicChannelLimit);
    FUZZ_CHECK(m.SampleCount == 15 || m.SampleCount == 31);
    FUZZ_CHECK(m.SongLength >= 1 && m.SongLength <= 128);
    FUZZ_CHECK(m.PatternCount >= 1 && m.PatternCount <= 128);
    for (int32_t i = 0; i < 128; i++) FUZZ_CHECK(m.Orders[i] < m.PatternCount);
    const uint32_t patternBytes = (uint32_t)m.PatternCount * 64 * (uint32_t)m.Channels * 4;
    FUZZ_CHECK(m.Patterns == m.Block);
    FUZZ_CHECK((const uint8_t*)m.SampleData == m.Block + patternBytes);
    uint32_t at = 0;
    for (int32_t i = 0; i < m.SampleCount; i++) {
        const MusicSample& s = m.Samples[i];
        FUZZ_CHECK(s.Start == at);
        FUZZ_CHECK(s.Volume >= 0 && s.Volume <= 64);
        FUZZ_CHECK(s.Finetune >= -8 && s.Finetune <= 7);
        if (s.LoopLength != 0) FUZZ_CHECK(s.LoopStart + s.LoopLength == s.Length);
        at += s.Length + 1;
    }
    // The block's last byte is the last sample's guard byte: reading it must be allowed.
    volatile uint8_t last = m.Block[patternBytes + at - 1];
    (void)last;
}

std::vector<int16_t> RenderOnce(uint32_t rate, uint8_t linear, uint32_t* frames) {
    std::vector<int16_t> out(Limit * 2 + 2, 0x5A5A);
    SetMusicInterpolation(linear);
    *frames = RenderMusic(Slot, 0, rate, out.data(), Limit);
    FUZZ_CHECK(*frames <= Limit);
    // Nothing past the frames written.
    FUZZ_CHECK(out[Limit * 2] == 0x5A5A && out[Limit * 2 + 1] == 0x5A5A);
    for (size_t i = (size_t)*frames * 2; i < out.size(); i++) FUZZ_CHECK(out[i] == 0x5A5A);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartLibrary(320, 200);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzz::WriteInput(data, size);
    const uint8_t result = LoadMOD(path, Slot);
    const MusicModule& m = LibraryState.MusicSlots[Slot];
    if (size < 600) FUZZ_CHECK(result == 1);
    if (result != 0) {
        FUZZ_CHECK(m.Block == nullptr);
        FUZZ_CHECK(PlayMusic(Slot, 0) == 1);
        return 0;
    }
    CheckSlot(m);
    uint32_t first = 0, second = 0;
    const std::vector<int16_t> a = RenderOnce(1000, 1, &first);
    const std::vector<int16_t> b = RenderOnce(1000, 1, &second);
    FUZZ_CHECK(first == second && a == b);
    RenderOnce(3000, 0, &second);

    // The live song, from its last order, through the mixer's entry point.
    FUZZ_CHECK(PlayMusic(Slot, m.SongLength) == 1);
    FUZZ_CHECK(PlayMusic(Slot, m.SongLength - 1) == 0);
    std::vector<int32_t> acc(2 * 1500, 0);
    MusicMixInto(acc.data(), 700, 22050);
    MusicMixInto(acc.data() + 1400, 800, 22050);
    int32_t order = 0, row = 0;
    if (GetMusicPosition(&order, &row) == 0) {
        FUZZ_CHECK(order >= 0 && order < m.SongLength);
        FUZZ_CHECK(row >= 0 && row < 64);
    }
    FreeMusic(Slot);
    FUZZ_CHECK(GetMusicPosition(&order, &row) == 1);
    SetMusicInterpolation(1);
    return 0;
}
