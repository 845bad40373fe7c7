// The peer libraries behind one small interface each, so that their headers (with their macros
// and global names) stay in their own files. Every peer draws the same pictures onto targets of
// the same sizes as the library's virtual screen; ReadTarget gives their bytes for comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peer {

// The pictures every contender draws, built once in code.
struct Pictures {
    std::vector<uint8_t> solid;    // 64 x 64, no colour 0
    std::vector<uint8_t> disc;     // 64 x 64, an opaque disc on colour 0
    std::vector<uint8_t> picture;  // 320 x 200, no colour 0
    std::vector<uint8_t> texture;  // 64 x 64
    std::string pcx_path;          // a 320 x 200 PCX file
};

constexpr int SpriteSize = 64;
constexpr int SmallWidth = 320, SmallHeight = 200;  // the screen of the sprite blits
constexpr int LargeWidth = 640, LargeHeight = 400;  // the screen of the stretch

enum class Target { Small, Large };

// A quadrilateral: screen corners clockwise and the texture corner of each.
struct Quad {
    int x[4];
    int y[4];
    int u[4];
    int v[4];
};

// Each peer: false from Start when the library could not be started.
struct Peer {
    const char* name;
    bool (*Start)(const Pictures& pictures);
    void (*ResetTarget)(Target target, const uint8_t* bytes);
    void (*ReadTarget)(Target target, uint8_t* bytes);
    // Workloads; a null entry is one the peer has no routine for.
    void (*Clear)(uint8_t colour);                  // the small target
    void (*SpriteOpaque)(int x, int y);             // solid, small target
    void (*SpriteKeyed)(int x, int y);              // disc with colour 0 left out
    void (*SpriteRunCoded)(int x, int y);           // disc in the peer's run-coded form
    void (*Stretch)();                              // picture to the whole large target
    void (*TextureQuad)(const Quad& quad);          // texture, affine, small target
    void (*FillQuad)(const Quad& quad, uint8_t c);  // one colour, small target
    void (*Line)(int x1, int y1, int x2, int y2, uint8_t c);
    bool (*LoadPcx)(const char* path);  // the picture into memory, then freed
    // Sprites of any size, colour 0 left out, in the peer's run-coded form (SDL's RLE
    // acceleration, Allegro's RLE sprites): AddRunCoded gives a handle (-1 on failure) that
    // DrawRunCoded then draws at (x, y) on `target`.
    int (*AddRunCoded)(const std::vector<uint8_t>& pixels, int w, int h);
    void (*DrawRunCoded)(int handle, Target target, int x, int y);
};

#if defined(ZENTAR_PEER_SDL2)
extern const Peer Sdl2;
#endif
#if defined(ZENTAR_PEER_ALLEGRO4)
extern const Peer Allegro4;
#endif

}  // namespace peer
