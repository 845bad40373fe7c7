// The music player beside the two reference players' libraries: one second of the same
// 4-channel module at 44.1 kHz, 16-bit stereo, linear interpolation, no volume ramping, in
// blocks of 1024 frames, the song repeating. The library's time includes adding into the
// 32-bit accumulator and clipping to 16 bits, as the card's mixer does; the peers write 16-bit
// frames themselves. All three run in one process, one after the other for each repetition.
//
// Run it: ./music_peer_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "support/mod_builder.h"

namespace {

// A contender whose last block came out silent did not play the song: its time means nothing.
void CheckSounding(benchmark::State& state, const std::vector<int16_t>& out) {
    for (int16_t v : out)
        if (v != 0) return;
    state.SkipWithError("the last block is silent");
}

constexpr int Rate = 44100;
constexpr int Block = 1024;

// Four channels busy all the time: notes every other row on each, with arpeggio, vibrato,
// volume slides and portamento, over four orders.
const std::vector<uint8_t>& Song() {
    static const std::vector<uint8_t> bytes = [] {
        modbuild::Module m;
        m.samples = {{modbuild::Wave('q', 32, 8), 64, 0, 0, 256, "square"},
                     {modbuild::Wave('s', 64, 4), 56, 0, 0, 256, "saw"},
                     {modbuild::Wave('r', 50, 8), 60, 0, 0, 400, "round"},
                     {modbuild::Wave('n', 1, 4000, 80), 64, 0, 0, 0, "noise"}};
        m.orders = {0, 1, 2, 3};
        const int effects[] = {0x0, 0x4, 0xA, 0x3};
        const int params[] = {0x37, 0x46, 0x01, 0x08};
        for (int p = 0; p < 4; ++p)
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 4; ++c) {
                    int note = (r * 5 + c * 7 + p * 3) % 36;
                    if ((r + c) % 2 == 0)
                        m.Cell(p, r, c, 1 + (c + p) % 4, modbuild::Note(note), effects[c],
                               params[c]);
                    else m.Effect(p, r, c, effects[c], c == 3 ? 0 : params[c]);
                }
        m.Effect(0, 0, 0, 0xF, 0x7D);
        return m.Bytes();
    }();
    return bytes;
}

void Zentar(benchmark::State& state) {
    static bool loaded = false;
    if (!loaded) {
        std::string path =
            std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/zentar-bench.mod";
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(Song().data(), 1, Song().size(), f);
        fclose(f);
        if (LoadMOD(path.c_str(), 0) != 0) state.SkipWithError("LoadMOD");
        remove(path.c_str());
        loaded = true;
    }
    SetMusicInterpolation(1);
    SetMusicRepeat(1);
    PlayMusic(0, 0);
    std::vector<int32_t> acc(Block * 2);
    std::vector<int16_t> out(Block * 2);
    for (auto _ : state) {
        for (int done = 0; done < Rate; done += Block) {
            std::fill(acc.begin(), acc.end(), 0);
            MusicMixInto(acc.data(), Block, Rate);
            for (int i = 0; i < Block * 2; ++i) {
                int32_t v = acc[i];
                out[i] = (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    CheckSounding(state, out);
    state.SetItemsProcessed(state.iterations() * Rate);
}

void Libxmp(benchmark::State& state) {
    xmp_context ctx = xmp_create_context();
    std::vector<uint8_t> song = Song();
    if (xmp_load_module_from_memory(ctx, song.data(), (long)song.size()) != 0 ||
        xmp_start_player(ctx, Rate, 0) != 0) {
        state.SkipWithError("libxmp refused the module");
        xmp_free_context(ctx);
        return;
    }
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_set_player(ctx, XMP_PLAYER_MIX, 100);
    std::vector<int16_t> out(Block * 2);
    for (auto _ : state) {
        for (int done = 0; done < Rate; done += Block) {
            xmp_play_buffer(ctx, out.data(), Block * 4, 0);
            benchmark::DoNotOptimize(out.data());
        }
    }
    CheckSounding(state, out);
    state.SetItemsProcessed(state.iterations() * Rate);
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
}

void Libopenmpt(benchmark::State& state) {
    std::vector<uint8_t> song = Song();
    openmpt_module* mod =
        openmpt_module_create_from_memory2(song.data(), song.size(), nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr);
    if (mod == nullptr) {
        state.SkipWithError("libopenmpt refused the module");
        return;
    }
    openmpt_module_set_repeat_count(mod, -1);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, 0);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    std::vector<int16_t> out(Block * 2);
    for (auto _ : state) {
        for (int done = 0; done < Rate; done += Block) {
            openmpt_module_read_interleaved_stereo(mod, Rate, Block, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    CheckSounding(state, out);
    state.SetItemsProcessed(state.iterations() * Rate);
    openmpt_module_destroy(mod);
}

BENCHMARK(Zentar)->Name("music/zentar")->Unit(benchmark::kMicrosecond);
BENCHMARK(Libxmp)->Name("music/libxmp")->Unit(benchmark::kMicrosecond);
BENCHMARK(Libopenmpt)->Name("music/libopenmpt")->Unit(benchmark::kMicrosecond);

}  // namespace
