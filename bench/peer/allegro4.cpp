// Allegro 4's routines on 8-bit memory bitmaps, with no graphics driver: blit, draw_sprite
// (colour 0 masked), run-length sprites, stretch_blit, quad3d with affine texturing, the flat
// quad, line and load_pcx.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cstring>
#include <vector>

#include "peers.h"

namespace peer {
namespace {

// Start builds the two targets and the source pictures once, and the drawing routines then reuse
// them, so it has to succeed before anything touches a target. Drawing goes to the small target,
// except that Stretch fills the large one and DrawRunCoded is told which to use. ResetTarget and
// ReadTarget translate between tightly packed rows and Allegro's row pointers, so a caller can lay
// down a background, draw, and compare the result.
BITMAP* small_target = nullptr;
BITMAP* large_target = nullptr;
BITMAP* solid = nullptr;
BITMAP* disc = nullptr;
RLE_SPRITE* rle = nullptr;
BITMAP* picture = nullptr;
BITMAP* texture = nullptr;

// Expects at least w * h bytes, row r starting at byte r * w. The caller owns the bitmap; null
// means it could not be created.
BITMAP* BitmapOf(const std::vector<uint8_t>& bytes, int w, int h) {
    BITMAP* b = create_bitmap_ex(8, w, h);
    if (b == nullptr) return nullptr;
    for (int r = 0; r < h; ++r) std::memcpy(b->line[r], bytes.data() + r * w, size_t(w));
    return b;
}

BITMAP* TargetBitmap(Target t) { return t == Target::Small ? small_target : large_target; }

bool Start(const Pictures& p) {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return false;
    set_color_depth(8);
    // Without conversion, load_pcx keeps the file's 8-bit pixels as they are.
    set_color_conversion(COLORCONV_NONE);
    small_target = create_bitmap_ex(8, SmallWidth, SmallHeight);
    large_target = create_bitmap_ex(8, LargeWidth, LargeHeight);
    solid = BitmapOf(p.solid, SpriteSize, SpriteSize);
    disc = BitmapOf(p.disc, SpriteSize, SpriteSize);
    picture = BitmapOf(p.picture, SmallWidth, SmallHeight);
    texture = BitmapOf(p.texture, SpriteSize, SpriteSize);
    if (!small_target || !large_target || !solid || !disc || !picture || !texture) return false;
    rle = get_rle_sprite(disc);
    return rle != nullptr;
}

void ResetTarget(Target t, const uint8_t* bytes) {
    BITMAP* b = TargetBitmap(t);
    for (int r = 0; r < b->h; ++r) std::memcpy(b->line[r], bytes + r * b->w, size_t(b->w));
}

void ReadTarget(Target t, uint8_t* bytes) {
    BITMAP* b = TargetBitmap(t);
    for (int r = 0; r < b->h; ++r) std::memcpy(bytes + r * b->w, b->line[r], size_t(b->w));
}

void Clear(uint8_t colour) { clear_to_color(small_target, colour); }

void SpriteOpaque(int x, int y) { blit(solid, small_target, 0, 0, x, y, SpriteSize, SpriteSize); }
void SpriteKeyed(int x, int y) { draw_sprite(small_target, disc, x, y); }
void SpriteRunCoded(int x, int y) { draw_rle_sprite(small_target, rle, x, y); }

void Stretch() {
    stretch_blit(picture, large_target, 0, 0, SmallWidth, SmallHeight, 0, 0, LargeWidth,
                 LargeHeight);
}

void Vertices(const Quad& q, V3D* v) {
    for (int k = 0; k < 4; ++k) {
        v[k].x = itofix(q.x[k]);
        v[k].y = itofix(q.y[k]);
        // ATEX maps the texture affinely, without dividing by depth, so one constant z serves all
        // corners. Coordinates are 16.16 fixed point: itofix(1) is 65536.
        v[k].z = itofix(1);
        v[k].u = itofix(q.u[k]);
        v[k].v = itofix(q.v[k]);
        v[k].c = 0;
    }
}

void TextureQuad(const Quad& q) {
    V3D v[4];
    Vertices(q, v);
    quad3d(small_target, POLYTYPE_ATEX, texture, &v[0], &v[1], &v[2], &v[3]);
}

void FillQuad(const Quad& q, uint8_t c) {
    int points[8];
    for (int k = 0; k < 4; ++k) {
        // polygon takes x, y pairs in one array: corner 2 lands in points[4] and points[5].
        points[2 * k] = q.x[k];
        points[2 * k + 1] = q.y[k];
    }
    polygon(small_target, 4, points, c);
}

void Line(int x1, int y1, int x2, int y2, uint8_t c) { line(small_target, x1, y1, x2, y2, c); }

// The null palette discards the file's colours; the timed work includes allocating and freeing the
// bitmap.
bool LoadPcx(const char* path) {
    BITMAP* b = load_pcx(path, nullptr);
    if (b == nullptr) return false;
    destroy_bitmap(b);
    return true;
}

std::vector<RLE_SPRITE*> run_coded;

// The handle is the sprite's index in run_coded, 0 for the first; -1 reports failure and adds
// nothing.
int AddRunCoded(const std::vector<uint8_t>& pixels, int w, int h) {
    BITMAP* b = BitmapOf(pixels, w, h);
    if (b == nullptr) return -1;
    RLE_SPRITE* s = get_rle_sprite(b);
    // The run-length sprite holds its own copy of the pixels, so the bitmap can go.
    destroy_bitmap(b);
    if (s == nullptr) return -1;
    run_coded.push_back(s);
    return int(run_coded.size()) - 1;
}

// The handle is not range-checked: pass only non-negative results of AddRunCoded.
void DrawRunCoded(int handle, Target target, int x, int y) {
    draw_rle_sprite(TargetBitmap(target), run_coded[size_t(handle)], x, y);
}

}  // namespace

// Initialised by position, so the order must follow Peer's fields.
const Peer Allegro4 = {"allegro4",   Start,       ResetTarget,    ReadTarget,  Clear,
                       SpriteOpaque, SpriteKeyed, SpriteRunCoded, Stretch,     TextureQuad,
                       FillQuad,     Line,        LoadPcx,        AddRunCoded, DrawRunCoded};

}  // namespace peer
