// SDL2's software blits on 8-bit surfaces that share one palette, so every blit is a plain copy
// of palette indices: opaque, colour-keyed, colour-keyed with run-length acceleration, and the
// nearest-neighbour SDL_SoftStretch.
#include <SDL.h>

#include <cstring>

#include "peers.h"

namespace peer {
namespace {

// Draws the benchmark's sprites and stretch through SDL2, on surfaces kept in these file-level
// pointers. Start must succeed before any other entry of the table runs, since the rest use the
// surfaces without a null check. ResetTarget loads a target with known bytes, the draw functions
// change it, and ReadTarget copies it back out for comparison.
SDL_Palette* palette = nullptr;
SDL_Surface* small_target = nullptr;
SDL_Surface* large_target = nullptr;
SDL_Surface* solid = nullptr;
SDL_Surface* keyed = nullptr;
SDL_Surface* rle = nullptr;
SDL_Surface* picture = nullptr;

// Needs `palette` to exist already. Sharing that one object lets SDL copy indices as they are,
// with no colour matching between surfaces.
SDL_Surface* Surface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8);
    if (s != nullptr) SDL_SetSurfacePalette(s, palette);
    return s;
}

SDL_Surface* SurfaceOf(const std::vector<uint8_t>& bytes, int w, int h) {
    SDL_Surface* s = Surface(w, h);
    if (s == nullptr) return nullptr;
    // Copied row by row because SDL may pad rows, so `pitch` can exceed `w`, while the source is
    // tightly packed.
    for (int r = 0; r < h; ++r)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + r * s->pitch, bytes.data() + r * w,
                    size_t(w));
    return s;
}

SDL_Surface* TargetSurface(Target t) { return t == Target::Small ? small_target : large_target; }

bool Start(const Pictures& p) {
    palette = SDL_AllocPalette(256);
    if (palette == nullptr) return false;
    SDL_Color colours[256];
    // The first component alone makes all 256 entries distinct; the third wraps, so i = 37 gives
    // 259 - 256 = 3.
    for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255};
    SDL_SetPaletteColors(palette, colours, 0, 256);
    small_target = Surface(SmallWidth, SmallHeight);
    large_target = Surface(LargeWidth, LargeHeight);
    solid = SurfaceOf(p.solid, SpriteSize, SpriteSize);
    keyed = SurfaceOf(p.disc, SpriteSize, SpriteSize);
    rle = SurfaceOf(p.disc, SpriteSize, SpriteSize);
    picture = SurfaceOf(p.picture, SmallWidth, SmallHeight);
    if (!small_target || !large_target || !solid || !keyed || !rle || !picture) return false;
    SDL_SetSurfaceBlendMode(solid, SDL_BLENDMODE_NONE);
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_SetColorKey(keyed, SDL_TRUE, 0);
    SDL_SetColorKey(rle, SDL_TRUE, 0);
    // Set only after the pixels are filled in, because a run-coded surface must be locked before
    // its pixels are touched.
    SDL_SetSurfaceRLE(rle, 1);
    return true;
}

void ResetTarget(Target t, const uint8_t* bytes) {
    SDL_Surface* s = TargetSurface(t);
    for (int r = 0; r < s->h; ++r)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + r * s->pitch, bytes + r * s->w,
                    size_t(s->w));
}

void ReadTarget(Target t, uint8_t* bytes) {
    SDL_Surface* s = TargetSurface(t);
    for (int r = 0; r < s->h; ++r)
        std::memcpy(bytes + r * s->w, static_cast<uint8_t*>(s->pixels) + r * s->pitch,
                    size_t(s->w));
}

void Clear(uint8_t colour) { SDL_FillRect(small_target, nullptr, colour); }

void Blit(SDL_Surface* sprite, int x, int y) {
    // Built anew for each call, as SDL writes the clipped rectangle back into it.
    SDL_Rect at = {x, y, SpriteSize, SpriteSize};
    SDL_BlitSurface(sprite, nullptr, small_target, &at);
}

void SpriteOpaque(int x, int y) { Blit(solid, x, y); }
void SpriteKeyed(int x, int y) { Blit(keyed, x, y); }
void SpriteRunCoded(int x, int y) { Blit(rle, x, y); }

std::vector<SDL_Surface*> run_coded;

int AddRunCoded(const std::vector<uint8_t>& pixels, int w, int h) {
    SDL_Surface* s = SurfaceOf(pixels, w, h);
    if (s == nullptr) return -1;
    SDL_SetColorKey(s, SDL_TRUE, 0);
    SDL_SetSurfaceRLE(s, 1);
    run_coded.push_back(s);
    return int(run_coded.size()) - 1;
}

// `handle` indexes `run_coded` unchecked, so a -1 from AddRunCoded must not be passed here.
void DrawRunCoded(int handle, Target target, int x, int y) {
    SDL_Surface* s = run_coded[size_t(handle)];
    SDL_Rect at = {x, y, s->w, s->h};
    SDL_BlitSurface(s, nullptr, TargetSurface(target), &at);
}

void Stretch() {
    // Exactly twice the picture each way, so each source pixel becomes a 2 x 2 block.
    SDL_Rect to = {0, 0, LargeWidth, LargeHeight};
    SDL_SoftStretch(picture, nullptr, large_target, &to);
}

}  // namespace

// Entries are matched by position to the fields of Peer; the four nulls are TextureQuad, FillQuad,
// Line and LoadPcx.
const Peer Sdl2 = {"sdl2",       Start,       ResetTarget,    ReadTarget,  Clear,
                   SpriteOpaque, SpriteKeyed, SpriteRunCoded, Stretch,     nullptr,
                   nullptr,      nullptr,     nullptr,        AddRunCoded, DrawRunCoded};

}  // namespace peer
