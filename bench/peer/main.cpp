// The library beside its peers: the same workloads on the same pixels through Zentar, SDL2's
// software blits and (when it is installed) Allegro 4's memory bitmaps, with memcpy or memset of
// the bytes each workload writes as the memory yardstick. All contenders run in one process,
// their repetitions interleaved at random; the closing table gives each workload's median time
// with the spread of its repetitions, Zentar's ratio to the best peer and to the yardstick, and
// whether each peer's pixels came out the same as Zentar's. Sprites with holes are drawn at many
// places a round, as a game draws them; the last line says how many 32x32 ones fit in a 70 Hz
// frame on one core.
//
// Run it headless and pinned: ZENTAR_DISPLAY=headless taskset -c 3 ./peer_bench [flags]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib/zentar.h"
#include "peers.h"

namespace {

using peer::Pictures;
using peer::Target;

constexpr int32_t SolidSlot = 1, DiscSlot = 2, DiscRunSlot = 3, PictureSlot = 4, LoadSlot = 5;
// The holed discs, 8x8 to 256x256: plain rows from slot 10 on, run-coded (up to 255) from 20.
constexpr int HoledSizes[] = {8, 16, 32, 64, 128, 256};
constexpr int HoledCount = 6;
constexpr int32_t HoledPlainSlot = 10, HoledRunSlot = 20;
// Many places: a workload draws its sprite at every one of them, spread over the target.
constexpr int ManyPlaces = 100, FewPlaces = 10;
// From here a 64 x 64 sprite ends at column 163 and row 123, inside 320 x 200, so nothing is
// clipped.
constexpr int InsideX = 100, InsideY = 60;
// Sixteen columns and sixteen rows fall off the screen, leaving 48 x 48 pixels; the clipped
// workloads' yardstick of 48 * 48 bytes depends on these values.
constexpr int ClippedX = -16, ClippedY = -16;

// The C library's own copy and fill: with a size it can bound, the compiler would put an inline
// string move in their place, which is not the yardstick.
void* (*volatile Memcpy)(void*, const void*, size_t) = memcpy;
void* (*volatile Memset)(void*, int, size_t) = memset;

// ---------------------------------------------------------------------------------------------
// The pictures, and the files that carry them to each library's loader

std::vector<uint8_t> Solid() {
    std::vector<uint8_t> p(64 * 64);
    // Values stay within 1 to 250, so colour 0 does not occur. Pixel 64 gives 1 + (448 + 1) % 250
    // = 200. Neighbours differ, which leaves the PCX encoder no runs to find.
    for (int i = 0; i < 64 * 64; ++i) p[i] = uint8_t(1 + (i * 7 + i / 64) % 250);
    return p;
}

std::vector<uint8_t> Disc() {
    std::vector<uint8_t> p(64 * 64);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            int dx = c - 32, dy = r - 32;
            // The comparison is strict: in row 32, column 1 has dx = -31 and 961 < 961 fails, so
            // the opaque part is columns 2 to 62. Opaque colours are 1 to 200, which keeps 0 free
            // to mean transparent.
            p[r * 64 + c] = dx * dx + dy * dy < 31 * 31 ? uint8_t(1 + (c * 3 + r) % 200) : 0;
        }
    return p;
}

// An n x n disc with six round holes on a ring (colour 0 around and inside them): rows with
// several runs, as a sprite with gaps has.
std::vector<uint8_t> HoledDisc(int n) {
    std::vector<uint8_t> p(size_t(n) * n);
    const double centre = (n - 1) / 2.0, radius = n / 2.0 - 0.5, hole = n / 10.0 + 0.5;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const double dx = c - centre, dy = r - centre;
            bool inside = dx * dx + dy * dy < radius * radius;
            for (int k = 0; k < 6 && inside; ++k) {
                const double hx = centre + radius * 0.55 * std::cos(k * M_PI / 3);
                const double hy = centre + radius * 0.55 * std::sin(k * M_PI / 3);
                inside = (c - hx) * (c - hx) + (r - hy) * (r - hy) >= hole * hole;
            }
            p[size_t(r) * n + c] = inside ? uint8_t(1 + (c * 3 + r * 5) % 200) : 0;
        }
    return p;
}

// A drawn background: short runs and literals, no colour 0.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> p(320 * 200);
    // i / 5 holds a colour for five pixels, and 320 is a multiple of 5, so each row is 64 runs of
    // five. The row term shifts the pattern by three colours per line.
    for (int i = 0; i < 320 * 200; ++i) p[i] = uint8_t(1 + (i / 5 + (i / 320) * 3) % 180);
    return p;
}

std::vector<uint8_t> Texture() {
    std::vector<uint8_t> t(64 * 64);
    for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(1 + (i * 7) % 255);
    return t;
}

// Stores the low byte first, as the PCX header wants: 319 becomes 63, 1. The vector must already
// reach at + 1.
void Word(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

// An 8-bit, one-plane PCX with runs of up to 63 and the palette at the end.
std::vector<uint8_t> EncodePcx(int w, int h, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out(128, 0);
    out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8;
    Word(out, 8, w - 1);
    Word(out, 10, h - 1);
    Word(out, 12, 72);
    Word(out, 14, 72);
    out[65] = 1;
    // The bytes per line equal the width with no padding, which suits the even widths used here,
    // 64 and 320.
    Word(out, 66, w);
    Word(out, 68, 1);
    for (int r = 0; r < h; ++r) {
        const uint8_t* row = pixels.data() + r * w;
        // Runs are searched within one row only, so none crosses into the next line.
        for (int c = 0; c < w;) {
            int n = 1;
            while (c + n < w && n < 63 && row[c + n] == row[c]) ++n;
            // A byte of 192 or more is read as a run count, so even a single pixel of that value
            // needs a count before it: a lone 200 is written as 193, 200, a lone 50 as just 50,
            // and five pixels of 7 as 197, 7.
            if (n > 1 || row[c] >= 192) out.push_back(uint8_t(192 + n));
            out.push_back(row[c]);
            c += n;
        }
    }
    out.push_back(12);
    // A grey ramp: i / 3 gives entry k the three bytes k, k, k, from 0 up to 255. The comparisons
    // work on indices, so the shades do not affect them.
    for (int i = 0; i < 768; ++i) out.push_back(uint8_t(i / 3));
    return out;
}

// SPR: skip runs over colour 0 and copy runs over the rest, each as long as possible.
std::vector<uint8_t> EncodeSpr(int w, int h, const std::vector<uint8_t>& pixels) {
    // Width and height get one byte each, so neither may exceed 255.
    std::vector<uint8_t> out = {uint8_t(w), uint8_t(h)};
    for (int r = 0; r < h; ++r) {
        const uint8_t* row = pixels.data() + r * w;
        // Alternates between transparent and opaque stretches. Row 32 of the disc becomes 0, 2,
        // then 1, 61 and its 61 pixels, then 0, 1, and the closing 2; row 0, wholly transparent,
        // is 0, 64, 2.
        for (int c = 0; c < w;) {
            bool skip = row[c] == 0;
            int n = 0;
            while (c + n < w && (row[c + n] == 0) == skip && n < 255) ++n;
            out.push_back(skip ? 0 : 1);
            // The loop above stops at 255 so that the count fits this byte; a longer stretch would
            // simply continue as another run of the same kind.
            out.push_back(uint8_t(n));
            if (!skip) out.insert(out.end(), row + c, row + c + n);
            c += n;
        }
        out.push_back(2);
    }
    return out;
}

std::string directory;

// Gives back the full path, or an empty one when the file cannot be opened. The directory must
// have been set by StartLibrary first.
std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = directory + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return "";
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

// ---------------------------------------------------------------------------------------------
// The library's side

Pictures pictures;
std::vector<uint8_t> small_background, large_background;
peer::Quad turned_square;
// How many pixels the library's fill of turned_square covers, measured in StartLibrary; YardBytes
// uses it for the two quad workloads.
int32_t quad_pixels = 0;

// A virtual screen of that size holding the background, the clip rectangle on all of it.
void Screen(Target t) {
    int32_t w = t == Target::Small ? peer::SmallWidth : peer::LargeWidth;
    int32_t h = t == Target::Small ? peer::SmallHeight : peer::LargeHeight;
    // Resizing only on a change matters because benchmarks run in random order and ShowVesa may
    // have left the screen at 640 x 480.
    if (LibraryState.ScreenWidth != w || LibraryState.ScreenHeight != h) ResizeScreen(w, h);
    SetClip(0, 0, w - 1, h - 1);
    const std::vector<uint8_t>& b = t == Target::Small ? small_background : large_background;
    // The background vector holds exactly w * h bytes, so this relies on the screen having just
    // been brought to that size.
    memcpy(LibraryState.VirtualScreen, b.data(), b.size());
}

std::vector<uint8_t> Background(int w, int h) {
    std::vector<uint8_t> b(size_t(w) * h);
    // Colours run from 200 to 236, never 0, which is what lets StartLibrary count a quad filled
    // with 0. Since 320 % 37 is 24, each small-screen row is out of step with the one above.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(200 + i % 37);
    return b;
}

// A 64 x 64 square turned by 30 degrees about the centre of the small screen.
peer::Quad TurnedSquare() {
    const double corners[4][2] = {{-32, -32}, {32, -32}, {32, 32}, {-32, 32}};
    const int u[4] = {0, 63, 63, 0}, v[4] = {0, 0, 63, 63};
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    peer::Quad q{};
    for (int k = 0; k < 4; ++k) {
        // The conversion to int cuts towards zero before the centre is added, so opposite corners
        // stay symmetric. Corner 0 gives -27.71 + 16 = -11.71, cut to -11, hence x = 149; its y is
        // 100 - 43 = 57. The others are (203, 89), (171, 143) and (117, 111), all on the small
        // screen.
        q.x[k] = 160 + int(corners[k][0] * c - corners[k][1] * s);
        q.y[k] = 100 + int(corners[k][0] * s + corners[k][1] * c);
        q.u[k] = u[k];
        q.v[k] = v[k];
    }
    return q;
}

// Copies the shared Quad into the library's point types inside the timed call, so this small
// conversion is part of Zentar's measured time, as the peers' own conversions are of theirs.
void ZentarTextureQuad(const peer::Quad& q) {
    PolyPoint points[4];
    TexturePoint corners[4];
    for (int k = 0; k < 4; ++k) {
        points[k] = {q.x[k], q.y[k]};
        corners[k] = {q.u[k], q.v[k]};
    }
    TextureQuad(points, corners, pictures.texture.data());
}

void ZentarFillQuad(const peer::Quad& q, uint8_t colour) {
    PolyPoint points[4];
    for (int k = 0; k < 4; ++k) points[k] = {q.x[k], q.y[k]};
    FillQuad(points, colour);
}

bool StartLibrary() {
    char pattern[] = "/tmp/zentar-peer-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    directory = pattern;
    pictures.solid = Solid();
    pictures.disc = Disc();
    pictures.picture = Picture();
    pictures.texture = Texture();
    pictures.pcx_path = WriteFile("picture.pcx", EncodePcx(320, 200, pictures.picture));
    small_background = Background(peer::SmallWidth, peer::SmallHeight);
    large_background = Background(peer::LargeWidth, peer::LargeHeight);
    turned_square = TurnedSquare();
    if (ResizeScreen(peer::SmallWidth, peer::SmallHeight) != 0) return false;
    bool loaded =
        LoadPCX(WriteFile("solid.pcx", EncodePcx(64, 64, pictures.solid)).c_str(), SolidSlot) ==
            0 &&
        LoadPCX(WriteFile("disc.pcx", EncodePcx(64, 64, pictures.disc)).c_str(), DiscSlot) == 0 &&
        LoadSPR(WriteFile("disc.spr", EncodeSpr(64, 64, pictures.disc)).c_str(), DiscRunSlot) ==
            0 &&
        LoadPCX(pictures.pcx_path.c_str(), PictureSlot) == 0;
    for (int k = 0; k < HoledCount && loaded; ++k) {
        const int n = HoledSizes[k];
        const std::vector<uint8_t> disc = HoledDisc(n);
        const std::string name = "holed" + std::to_string(n);
        loaded = LoadPCX(WriteFile((name + ".pcx").c_str(), EncodePcx(n, n, disc)).c_str(),
                         HoledPlainSlot + k) == 0 &&
                 memcmp(LibraryState.SpriteData[HoledPlainSlot + k], disc.data(), disc.size()) == 0;
        if (loaded && n <= 255)
            loaded = LoadSPR(WriteFile((name + ".spr").c_str(), EncodeSpr(n, n, disc)).c_str(),
                             HoledRunSlot + k) == 0;
    }
    if (!loaded) return false;
    // The slots must hold exactly the pictures the peers were given.
    if (memcmp(LibraryState.SpriteData[SolidSlot], pictures.solid.data(), 4096) != 0 ||
        memcmp(LibraryState.SpriteData[DiscSlot], pictures.disc.data(), 4096) != 0 ||
        memcmp(LibraryState.SpriteData[PictureSlot], pictures.picture.data(), 64000) != 0)
        return false;
    Screen(Target::Small);
    ZentarFillQuad(turned_square, 0);
    for (int32_t i = 0; i < 64000; ++i) quad_pixels += LibraryState.VirtualScreen[i] == 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Workloads and contenders

struct Workload {
    // Also the first part of each benchmark's name, as in "LoadPCX 320x200/zentar"; Finalize finds
    // medians and verdicts by that text, so names must be unique.
    const char* name;
    Target target;
    // Plain function pointers, so the table's lambdas cannot capture; they read the globals when
    // they run, not when the table is built.
    void (*zentar)();
    void (*peer)(const peer::Peer&);  // null: no peer has this routine
    // Must be asked before peer is called, because a peer may hold a null pointer for this
    // routine.
    bool (*peer_has)(const peer::Peer&);
    const char* yardstick;  // "memcpy" or "memset" of yard_bytes, or null
    // 0 stands for quad_pixels, a number known only at run time; see YardBytes.
    size_t yard_bytes;
    bool draws;  // leaves pixels on the target to compare
    // A second yardstick, "memcpy rows": yard_rows calls of memcpy, each of yard_bytes / yard_rows
    // bytes, from rows packed one after another into rows of the small screen's width, as a
    // sprite's rows are put on the screen (0: none).
    int yard_rows = 0;
};

// Sized for the largest yardstick, the 640 x 480 frame of 307200 bytes. The row yardstick ends far
// earlier, at 123 * 320 + 164 = 39524.
std::vector<uint8_t> yard_from(640 * 480, 3), yard_to(640 * 480);

// Each peer's handles of the holed discs, in HoledSizes order.
std::map<const peer::Peer*, std::vector<int>> holed_handles;

bool HasHoled(const peer::Peer& p) {
    auto it = holed_handles.find(&p);
    return it != holed_handles.end() && it->second.size() == size_t(HoledCount);
}

// The i-th of the many places of an n x n sprite on the target, all of it inside.
void Place(Target t, int n, int i, int* x, int* y) {
    const int w = t == Target::Small ? peer::SmallWidth : peer::LargeWidth;
    const int h = t == Target::Small ? peer::SmallHeight : peer::LargeHeight;
    *x = (i * 37) % (w - n + 1);
    *y = (i * 53) % (h - n + 1);
}

template <int K, Target T, int Places, bool RunCoded>
void ZentarHoled() {
    for (int i = 0; i < Places; ++i) {
        int x, y;
        Place(T, HoledSizes[K], i, &x, &y);
        if (RunCoded) DrawSPRSprite(HoledRunSlot + K, x, y);
        else DrawSprite(HoledPlainSlot + K, x, y);
    }
}

// The 64x64 holed disc with one pixel of its stream changed before each draw, as a program that
// recolours its sprite in place between draws does: every draw finds its plain form stale.
void ZentarHoledChanged() {
    // The first pixel of the stream's first copy run.
    uint8_t* pixel = LibraryState.SpriteData[HoledRunSlot + 3];
    while (*pixel != 1) pixel += *pixel == 0 ? 2 : 1;
    pixel += 2;
    for (int i = 0; i < ManyPlaces; ++i) {
        int x, y;
        Place(Target::Small, 64, i, &x, &y);
        *pixel = uint8_t(1 + (*pixel + 1) % 200);
        DrawSPRSprite(HoledRunSlot + 3, x, y);
    }
}

template <int K, Target T, int Places>
void PeerHoled(const peer::Peer& p) {
    const int handle = holed_handles[&p][K];
    for (int i = 0; i < Places; ++i) {
        int x, y;
        Place(T, HoledSizes[K], i, &x, &y);
        p.DrawRunCoded(handle, T, x, y);
    }
}

const std::vector<Workload>& Workloads() {
    static const std::vector<Workload> list = {
        {"ClearScreen 320x200", Target::Small, [] { ClearScreen(7); },
         [](const peer::Peer& p) { p.Clear(7); }, [](const peer::Peer& p) { return !!p.Clear; },
         "memset", 64000, true},
        {"DrawSpriteOpaque 64x64", Target::Small,
         [] { DrawSpriteOpaque(SolidSlot, InsideX, InsideY); },
         [](const peer::Peer& p) { p.SpriteOpaque(InsideX, InsideY); },
         [](const peer::Peer& p) { return !!p.SpriteOpaque; }, "memcpy", 4096, true, 64},
        {"DrawSprite 64x64 disc", Target::Small, [] { DrawSprite(DiscSlot, InsideX, InsideY); },
         [](const peer::Peer& p) { p.SpriteKeyed(InsideX, InsideY); },
         [](const peer::Peer& p) { return !!p.SpriteKeyed; }, "memcpy", 4096, true},
        {"DrawSprite 64x64 disc, clipped", Target::Small,
         [] { DrawSprite(DiscSlot, ClippedX, ClippedY); },
         [](const peer::Peer& p) { p.SpriteKeyed(ClippedX, ClippedY); },
         [](const peer::Peer& p) { return !!p.SpriteKeyed; }, "memcpy", 48 * 48, true},
        {"DrawSPRSprite 64x64 disc", Target::Small,
         [] { DrawSPRSprite(DiscRunSlot, InsideX, InsideY); },
         [](const peer::Peer& p) { p.SpriteRunCoded(InsideX, InsideY); },
         [](const peer::Peer& p) { return !!p.SpriteRunCoded; }, "memcpy", 4096, true},
        {"DrawSPRSprite 64x64 disc, clipped", Target::Small,
         [] { DrawSPRSprite(DiscRunSlot, ClippedX, ClippedY); },
         [](const peer::Peer& p) { p.SpriteRunCoded(ClippedX, ClippedY); },
         [](const peer::Peer& p) { return !!p.SpriteRunCoded; }, "memcpy", 48 * 48, true},
        {"StretchSpriteOpaque 320x200 to 640x400", Target::Large,
         [] { StretchSpriteOpaque(PictureSlot, 0, 0, 640, 400); },
         [](const peer::Peer& p) { p.Stretch(); }, [](const peer::Peer& p) { return !!p.Stretch; },
         "memcpy", 256000, true},
        {"ZoomSpriteOpaque 320x200 x2", Target::Large,
         [] { ZoomSpriteOpaque(PictureSlot, 320, 200, 2.0f); },
         [](const peer::Peer& p) { p.Stretch(); }, [](const peer::Peer& p) { return !!p.Stretch; },
         "memcpy", 256000, true},
        {"TextureQuad 64x64 at 30 degrees", Target::Small, [] { ZentarTextureQuad(turned_square); },
         [](const peer::Peer& p) { p.TextureQuad(turned_square); },
         [](const peer::Peer& p) { return !!p.TextureQuad; }, "memset", 0, true},
        {"FillQuad 64x64 at 30 degrees", Target::Small, [] { ZentarFillQuad(turned_square, 9); },
         [](const peer::Peer& p) { p.FillQuad(turned_square, 9); },
         [](const peer::Peer& p) { return !!p.FillQuad; }, "memset", 0, true},
        {"DrawLine 290x180", Target::Small, [] { DrawLine(10, 10, 300, 190, 5); },
         [](const peer::Peer& p) { p.Line(10, 10, 300, 190, 5); },
         [](const peer::Peer& p) { return !!p.Line; }, nullptr, 0, true},
        // Sprites with holes at many places, against the peers' run-coded blits.
        {"DrawSPRSprite 64x64 holed disc, 100 places", Target::Small,
         ZentarHoled<3, Target::Small, ManyPlaces, true>, PeerHoled<3, Target::Small, ManyPlaces>,
         HasHoled, nullptr, 0, true},
        {"DrawSPRSprite 64x64 holed disc, 100 places, changed", Target::Small, ZentarHoledChanged,
         nullptr, [](const peer::Peer&) { return false; }, nullptr, 0, true},
        {"DrawSprite 64x64 holed disc, 100 places", Target::Small,
         ZentarHoled<3, Target::Small, ManyPlaces, false>, PeerHoled<3, Target::Small, ManyPlaces>,
         HasHoled, nullptr, 0, true},
        {"DrawSPRSprite 32x32 holed disc, 100 places", Target::Small,
         ZentarHoled<2, Target::Small, ManyPlaces, true>, PeerHoled<2, Target::Small, ManyPlaces>,
         HasHoled, nullptr, 0, true},
        {"DrawSprite 32x32 holed disc, 100 places", Target::Small,
         ZentarHoled<2, Target::Small, ManyPlaces, false>, PeerHoled<2, Target::Small, ManyPlaces>,
         HasHoled, nullptr, 0, true},
        // DrawSprite by size, on the large target.
        {"DrawSprite 8x8 holed disc, 10 places", Target::Large,
         ZentarHoled<0, Target::Large, FewPlaces, false>, PeerHoled<0, Target::Large, FewPlaces>,
         HasHoled, nullptr, 0, true},
        {"DrawSprite 16x16 holed disc, 10 places", Target::Large,
         ZentarHoled<1, Target::Large, FewPlaces, false>, PeerHoled<1, Target::Large, FewPlaces>,
         HasHoled, nullptr, 0, true},
        {"DrawSprite 32x32 holed disc, 10 places", Target::Large,
         ZentarHoled<2, Target::Large, FewPlaces, false>, PeerHoled<2, Target::Large, FewPlaces>,
         HasHoled, nullptr, 0, true},
        {"DrawSprite 64x64 holed disc, 10 places", Target::Large,
         ZentarHoled<3, Target::Large, FewPlaces, false>, PeerHoled<3, Target::Large, FewPlaces>,
         HasHoled, nullptr, 0, true},
        {"DrawSprite 128x128 holed disc, 10 places", Target::Large,
         ZentarHoled<4, Target::Large, FewPlaces, false>, PeerHoled<4, Target::Large, FewPlaces>,
         HasHoled, nullptr, 0, true},
        {"DrawSprite 256x256 holed disc, 10 places", Target::Large,
         ZentarHoled<5, Target::Large, FewPlaces, false>, PeerHoled<5, Target::Large, FewPlaces>,
         HasHoled, nullptr, 0, true},
        {"LoadPCX 320x200", Target::Small,
         [] { benchmark::DoNotOptimize(LoadPCX(pictures.pcx_path.c_str(), LoadSlot)); },
         [](const peer::Peer& p) {
             benchmark::DoNotOptimize(p.LoadPcx(pictures.pcx_path.c_str()));
         },
         [](const peer::Peer& p) { return !!p.LoadPcx; }, "memcpy", 64000, false},
    };
    return list;
}

// Only meaningful after StartLibrary has counted quad_pixels.
size_t YardBytes(const Workload& w) { return w.yard_bytes != 0 ? w.yard_bytes : quad_pixels; }

// The yardstick must not be null here; Register tests that first. Anything other than "memset" is
// taken as a copy.
void RunYardstick(const Workload& w) {
    if (std::strcmp(w.yardstick, "memset") == 0) Memset(yard_to.data(), 7, YardBytes(w));
    else Memcpy(yard_to.data(), yard_from.data(), YardBytes(w));
}

// Each row through the C library's memcpy (called through the volatile pointer, so the compiler
// can neither inline it nor merge the calls), to where the sprite workload puts it.
void RunRowsYardstick(const Workload& w) {
    const size_t row = YardBytes(w) / size_t(w.yard_rows);
    // The first row starts at 60 * 320 + 100 = 19300. After it the destination advances by a
    // screen row of 320 bytes and the source by the 64 just copied.
    uint8_t* to = yard_to.data() + size_t(InsideY) * peer::SmallWidth + InsideX;
    const uint8_t* from = yard_from.data();
    for (int r = 0; r < w.yard_rows; ++r, to += peer::SmallWidth, from += row)
        Memcpy(to, from, row);
}

// The presenting workloads run on the stand-in PC's display.
bool vesa_ready = false;

void ShowVesa(benchmark::State& state) {
    if (!vesa_ready) return state.SkipWithError("VESA mode 101h refused");
    // Runs before the timed loop, so a change of size is not measured. The small screen is not
    // restored here; Screen does that for whichever workload follows.
    if (LibraryState.ScreenWidth != 640 || LibraryState.ScreenHeight != 480) ResizeScreen(640, 480);
    for (auto _ : state) {
        ShowScreen(0, 0);
        benchmark::ClobberMemory();
    }
}

void FiveBankMoves(benchmark::State& state) {
    if (!vesa_ready) return state.SkipWithError("VESA mode 101h refused");
    if (LibraryState.LinearFrameBuffer)
        return state.SkipWithError(
            "no bank moves: a linear frame buffer (ZENTAR_VBE=1.2 for them)");
    for (auto _ : state) {
        for (int32_t bank : {0, 1, 2, 3, 4}) SetBank(bank);
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------------------------
// Registration and the closing table

std::vector<const peer::Peer*> peers;
std::map<std::string, std::string> sameness;  // "workload/peer" -> verdict

// Draws the workload once with Zentar and once with the peer from the same background and
// counts the pixels that differ.
std::string ComparePixels(const Workload& w, const peer::Peer& p) {
    // The empty verdict marks a workload with nothing to compare, and the closing table leaves it
    // out.
    if (!w.draws) return "";
    Screen(w.target);
    w.zentar();
    // Read after Screen, so the count matches the target: 64000 or 256000 bytes.
    size_t bytes = size_t(LibraryState.ScreenWidth) * LibraryState.ScreenHeight;
    std::vector<uint8_t> ours(LibraryState.VirtualScreen, LibraryState.VirtualScreen + bytes);
    std::vector<uint8_t> theirs(bytes);
    // The peer starts from the same background, so pixels neither side touches compare equal and
    // only drawing differences count.
    p.ResetTarget(w.target,
                  w.target == Target::Small ? small_background.data() : large_background.data());
    w.peer(p);
    p.ReadTarget(w.target, theirs.data());
    size_t differ = 0;
    for (size_t i = 0; i < bytes; ++i) differ += ours[i] != theirs[i];
    return differ == 0 ? "same pixels" : std::to_string(differ) + " px differ";
}

// Every benchmark keeps its fastest and slowest repetition beside the median: the spread of the
// interleaved rounds.
benchmark::internal::Benchmark* WithSpread(benchmark::internal::Benchmark* b) {
    return b
        ->ComputeStatistics("min",
                            [](const std::vector<double>& v) {
                                return *std::min_element(v.begin(), v.end());
                            })
        ->ComputeStatistics("max", [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        });
}

void Register() {
    for (const Workload& w : Workloads()) {
        const Workload* wp = &w;
        WithSpread(benchmark::RegisterBenchmark((std::string(w.name) + "/zentar").c_str(),
                                                [wp](benchmark::State& state) {
                                                    Screen(wp->target);
                                                    for (auto _ : state) {
                                                        wp->zentar();
                                                        benchmark::ClobberMemory();
                                                    }
                                                }));
        for (const peer::Peer* p : peers) {
            if (!w.peer_has(*p)) continue;
            sameness[std::string(w.name) + "/" + p->name] = ComparePixels(w, *p);
            WithSpread(benchmark::RegisterBenchmark(
                (std::string(w.name) + "/" + p->name).c_str(), [wp, p](benchmark::State& state) {
                    p->ResetTarget(wp->target, wp->target == Target::Small
                                                   ? small_background.data()
                                                   : large_background.data());
                    for (auto _ : state) {
                        wp->peer(*p);
                        benchmark::ClobberMemory();
                    }
                }));
        }
        if (w.yardstick != nullptr) {
            WithSpread(
                benchmark::RegisterBenchmark((std::string(w.name) + "/" + w.yardstick).c_str(),
                                             [wp](benchmark::State& state) {
                                                 for (auto _ : state) {
                                                     RunYardstick(*wp);
                                                     benchmark::ClobberMemory();
                                                 }
                                             }));
        }
        if (w.yard_rows != 0) {
            WithSpread(benchmark::RegisterBenchmark((std::string(w.name) + "/memcpy rows").c_str(),
                                                    [wp](benchmark::State& state) {
                                                        for (auto _ : state) {
                                                            RunRowsYardstick(*wp);
                                                            benchmark::ClobberMemory();
                                                        }
                                                    }));
        }
    }
    WithSpread(benchmark::RegisterBenchmark("ShowScreen VESA 640x480/zentar", ShowVesa));
    WithSpread(
        benchmark::RegisterBenchmark("ShowScreen VESA 640x480/memcpy", [](benchmark::State& state) {
            for (auto _ : state) {
                Memcpy(yard_to.data(), yard_from.data(), 640 * 480);
                benchmark::ClobberMemory();
            }
        }));
    WithSpread(
        benchmark::RegisterBenchmark("ShowScreen VESA 640x480/five bank moves", FiveBankMoves));
}

// Passes every run on to the console and keeps the medians for the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && !run.error_occurred) {
                const std::string& name = run.run_name.function_name;
                if (run.aggregate_name == "median") medians_[name] = run.GetAdjustedRealTime();
                if (run.aggregate_name == "min") mins_[name] = run.GetAdjustedRealTime();
                if (run.aggregate_name == "max") maxs_[name] = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::vector<std::string> names;
        for (const Workload& w : Workloads()) names.push_back(w.name);
        names.push_back("ShowScreen VESA 640x480");
        std::printf("\nMedians in ns; ratios are Zentar's median over the other's.\n");
        std::printf("%-48s %10s %8s %16s %8s %8s %10s %8s  %s\n", "workload", "zentar", "spread",
                    "best peer", "spread", "ratio", "yardstick", "ratio", "pixels");
        for (const std::string& name : names) {
            auto ours = medians_.find(name + "/zentar");
            if (ours == medians_.end()) continue;
            double best = 0;
            std::string best_name, verdicts;
            for (const peer::Peer* p : peers) {
                auto it = medians_.find(name + "/" + p->name);
                if (it == medians_.end()) continue;
                if (best_name.empty() || it->second < best) best = it->second, best_name = p->name;
                const std::string& v = sameness[name + "/" + p->name];
                if (!v.empty())
                    verdicts += std::string(verdicts.empty() ? "" : "; ") + p->name + ": " + v;
            }
            double yard = 0;
            std::string yard_name;
            for (const char* y : {"memcpy", "memset"}) {
                auto it = medians_.find(name + "/" + y);
                if (it != medians_.end()) yard = it->second, yard_name = y;
            }
            char peer_text[64] = "-", peer_ratio[32] = "-", yard_text[64] = "-",
                 yard_ratio[32] = "-";
            if (!best_name.empty()) {
                std::snprintf(peer_text, sizeof peer_text, "%.0f %s", best, best_name.c_str());
                std::snprintf(peer_ratio, sizeof peer_ratio, "%.2fx", ours->second / best);
            }
            if (!yard_name.empty()) {
                std::snprintf(yard_text, sizeof yard_text, "%.0f %s", yard, yard_name.c_str());
                std::snprintf(yard_ratio, sizeof yard_ratio, "%.2fx", ours->second / yard);
            }
            std::printf("%-48s %10.0f %8s %16s %8s %8s %10s %8s  %s\n", name.c_str(), ours->second,
                        Spread(name + "/zentar").c_str(), peer_text,
                        best_name.empty() ? "-" : Spread(name + "/" + best_name).c_str(),
                        peer_ratio, yard_text, yard_ratio, verdicts.c_str());
        }
        for (const Workload& w : Workloads()) {
            auto ours = medians_.find(std::string(w.name) + "/zentar");
            auto rows = medians_.find(std::string(w.name) + "/memcpy rows");
            if (ours == medians_.end() || rows == medians_.end()) continue;
            std::printf(
                "%s beside memcpy of the same rows (%d calls of %zu bytes, stride %d): "
                "%.0f ns, %.2fx\n",
                w.name, w.yard_rows, YardBytes(w) / size_t(w.yard_rows), peer::SmallWidth,
                rows->second, ours->second / rows->second);
        }
        // How many 32x32 sprites with holes one core draws in a 70 Hz frame (14.29 ms).
        std::printf("\n32x32 sprites with holes in one 70 Hz frame on one core:");
        const std::pair<const char*, const char*> counts[] = {
            {"DrawSprite 32x32 holed disc, 100 places", "zentar"},
            {"DrawSPRSprite 32x32 holed disc, 100 places", "zentar"},
            {"DrawSprite 32x32 holed disc, 100 places", "sdl2"},
            {"DrawSprite 32x32 holed disc, 100 places", "allegro4"}};
        for (const auto& [workload, who] : counts) {
            auto it = medians_.find(std::string(workload) + "/" + who);
            if (it == medians_.end()) continue;
            const char* what = std::strcmp(who, "zentar") != 0             ? "run-coded"
                               : std::strncmp(workload, "DrawSPR", 7) == 0 ? "DrawSPRSprite"
                                                                           : "DrawSprite";
            std::printf("  %s %s %.0f", who, what, 1e9 / 70 / (it->second / ManyPlaces));
        }
        std::printf("\n");
        auto banks = medians_.find("ShowScreen VESA 640x480/five bank moves");
        if (banks != medians_.end())
            std::printf("The stand-in's five VESA bank moves alone: %.0f ns a frame.\n",
                        banks->second);
    }

private:
    // "(max - min) / median" of the repetitions, as a percentage.
    std::string Spread(const std::string& name) const {
        auto m = medians_.find(name), lo = mins_.find(name), hi = maxs_.find(name);
        if (m == medians_.end() || lo == mins_.end() || hi == maxs_.end() || m->second <= 0)
            return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.0f%%", 100 * (hi->second - lo->second) / m->second);
        return text;
    }

    std::map<std::string, double> medians_, mins_, maxs_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!StartLibrary()) {
        std::fprintf(stderr, "peer_bench: the library's pictures could not be set up\n");
        return 1;
    }
    vesa_ready = SetVESAMode(0x101) == 0;
#if defined(ZENTAR_PEER_SDL2)
    if (peer::Sdl2.Start(pictures)) peers.push_back(&peer::Sdl2);
    else std::fprintf(stderr, "peer_bench: SDL2's surfaces could not be made\n");
#endif
#if defined(ZENTAR_PEER_ALLEGRO4)
    if (peer::Allegro4.Start(pictures)) peers.push_back(&peer::Allegro4);
    else std::fprintf(stderr, "peer_bench: Allegro 4 did not start\n");
#endif
    for (const peer::Peer* p : peers) {
        if (!p->AddRunCoded || !p->DrawRunCoded) continue;
        std::vector<int>& handles = holed_handles[p];
        for (int n : HoledSizes) {
            const int h = p->AddRunCoded(HoledDisc(n), n, n);
            if (h < 0) break;
            handles.push_back(h);
        }
    }
    Register();
    // Interleaved repetitions and their medians unless the command line says otherwise.
    std::vector<char*> args = {argv[0]};
    std::string defaults[] = {"--benchmark_enable_random_interleaving=true",
                              "--benchmark_repetitions=15", "--benchmark_min_time=0.05",
                              "--benchmark_report_aggregates_only=true",
                              "--benchmark_time_unit=ns"};
    for (std::string& d : defaults) args.push_back(d.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* f : {"picture.pcx", "solid.pcx", "disc.pcx", "disc.spr"})
        unlink((directory + "/" + f).c_str());
    for (int n : HoledSizes)
        for (const char* ext : {".pcx", ".spr"})
            unlink((directory + "/holed" + std::to_string(n) + ext).c_str());
    rmdir(directory.c_str());
    return 0;
}
