// Zentar: a kit for 256-colour games on VGA and VESA displays.
//
// The library keeps one virtual screen in ordinary memory, draws into it and presents it, or a
// view into a larger one, on the display. All of its state lives in one global record,
// LibraryState (after the routines, at the end of this header). Fallible routines return a
// result code: 0 success, 1 failure. Slots are 0 to 299 (SpriteSlotCount), fonts 0 to 4
// (FontSlotCount); colours are palette indices 0 to 255; coordinates are virtual-screen pixels.
#pragma once

#include <cstdint>
#include <cstdio>

#include "machine.h"

// A polygon vertex in virtual-screen pixels, and a texture coordinate (the polygon routines).
struct PolyPoint {
    int32_t X;
    int32_t Y;
};

struct TexturePoint {
    int32_t U;
    int32_t V;
};

// ---------------------------------------------------------------------------------------------
// State, start-up and shut-down

// Banner, 60 retraces, a width x height virtual screen, the clip rectangle over all of it, every
// slot empty, the sine tables; 1 without memory for the screen (an earlier screen stays).
uint8_t InitLibrary(int32_t width, int32_t height);
// A new, uninitialised width x height virtual screen and a clip rectangle over it; 1 without
// memory, and then no virtual screen until a later resize succeeds.
uint8_t ResizeScreen(int32_t width, int32_t height);
// Releases the virtual screen, every sprite slot and every font; a second call does nothing.
void FreeAll();
// Keyboard handler removed, text mode, the message as given (no line break added), exit status 1.
[[noreturn]] void FatalError(const char* message);

// ---------------------------------------------------------------------------------------------
// Video modes and presenting

// Mode 13h: 320x200 in 256 colours.
void SetVGAMode();
// Mode 3: the text screen.
void SetTextMode();
// VESA mode 100h (640x400) or 101h (640x480); 1 for another mode or when its information
// cannot be read. Through the card's linear frame buffer where it has one (VBE 2.0: the mode's
// attribute bit 7, its address mapped by the DPMI host, the mode set with bit 14), otherwise
// through the banked window at A0000h (LinearFrameBuffer says which).
uint8_t SetVESAMode(uint32_t mode);
// SetVESAMode(101h): 640x480; 1 when it cannot be set.
uint8_t SetSVGAMode();
// Reads the mode's window granularity into WindowGranularity; 1 when the query fails or the
// granularity is 0.
uint8_t QueryVESAMode(uint32_t mode);
// Shows 64 KB bank `bank` of display memory through the window at A0000h (the banked path).
void SetBank(int32_t bank);
// count bytes from source into line `line` (0 to 479) of a VESA display from column x, changing
// bank only where needed and at most once inside the line; returns 0.
int32_t CopyLineToDisplay(const uint8_t* source, int32_t line, int32_t x, int32_t count);
// Presents the display-sized view whose top-left corner is (x, y) in the virtual screen.
void ShowScreen(int32_t x, int32_t y);
// Presents `lines` lines of `width` pixels from (sx, sy) of the virtual screen at (dx, dy) of
// the display, which they must fit; returns 0.
int32_t ShowArea(int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t width, int32_t lines);
// Returns as a vertical retrace begins: call it once a frame before presenting.
void WaitRetrace();

// ---------------------------------------------------------------------------------------------
// Palette and fades

// Sends the whole stored palette (StoredPalette) to the display.
void ApplyPalette();
// Changes one entry of the stored palette (components 0 to 255); the display follows at the
// next ApplyPalette or fade.
void StorePaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// Changes one display colour now (components 0 to 255), not the stored palette.
void SetColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// Fades the display from the stored palette to black, four retraces a level; a larger step is
// faster, below 0 counts as 0. The stored palette is kept.
void FadeOut(int32_t step);
// Fades the display from black to the stored palette, as FadeOut in reverse.
void FadeIn(int32_t step);

// ---------------------------------------------------------------------------------------------
// Clipping and drawing primitives
//
// The primitives do not clip: callers keep them inside the virtual screen.

// The inclusive rectangle (x1, y1)-(x2, y2) that the clipping drawers keep to.
void SetClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// 0 when the w x h rectangle at (x, y) is wholly outside the clip rectangle, 1 wholly inside, 2
// partly, with the amounts cut off on each side in ClipRect.CutLeft, CutRight, CutTop, CutBottom.
uint8_t ClipTest(int32_t x, int32_t y, int32_t w, int32_t h);
// Fills the whole virtual screen with colour.
void ClearScreen(uint8_t colour);
// Sets the pixel at (x, y).
void PutPixel(int32_t x, int32_t y, uint8_t colour);
// The colour of the pixel at (x, y).
uint8_t GetPixel(int32_t x, int32_t y);
// A line from (x1, y1) to (x2, y2), both ends drawn.
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour);
// A w x h box at (x, y): filled for filled = 1, else its outline.
void DrawBox(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour, uint8_t filled);
// Copies the w x h rectangle at (x, y) into buffer: width and height bytes first (so 255 x 255
// at most), then 2 + w x h bytes in all.
void GrabArea(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* buffer);
// Puts a rectangle from GrabArea back at (x, y), colour 0 included.
void PutArea(int32_t x, int32_t y, const uint8_t* buffer);

// ---------------------------------------------------------------------------------------------
// Sprite slots and PCX loading
//
// The loaders return 1 for a slot outside 0 to 299 or a file that cannot be opened or is too
// short for its header (the slot stays as it was), and for a size outside 1 to 32767 or no
// memory (the slot is left empty).

// The whole picture of an 8-bit PCX file into slot; missing pixels of a short file are 255.
uint8_t LoadPCX(const char* name, int32_t slot);
// The width x height rectangle at (x, y) of the picture into slot; 1 for a rectangle not wholly
// inside the picture or smaller than 1 x 1 (the slot is left empty).
uint8_t LoadPCXArea(const char* name, int32_t slot, int32_t x, int32_t y, int32_t width,
                    int32_t height);
// The file's last 768 bytes as the palette, stored and sent to the display (kept when the file
// is shorter), then the picture as LoadPCX; its result.
uint8_t LoadPCXPalette(const char* name, int32_t slot);
// Run-length decoders: the file stands at the pixel data (offset 128); line r goes to
// destination + r x stride, and nothing is stored outside stride x lines bytes.
void DecodePCXToSlot(FILE* file, int32_t stride, int32_t lines, int32_t slot, int32_t bytesPerLine);
void DecodePCXToBuffer(FILE* file, int32_t stride, int32_t lines, uint8_t* buffer,
                       int32_t bytesPerLine);

// ---------------------------------------------------------------------------------------------
// SPR run-coded sprites

// A run-coded SPR file into slot, marked run-coded, its run data closed by a byte 255; 1 as the
// PCX loaders.
uint8_t LoadSPR(const char* name, int32_t slot);

// ---------------------------------------------------------------------------------------------
// Fonts and text

// A PCX font sheet of glyphWidth x glyphHeight cells into font slot 0 to 4 (replacing what it
// held); 1 for another slot, or a file that cannot be opened or read or has no pixels.
uint8_t LoadFont(const char* name, int32_t font, int32_t glyphWidth, int32_t glyphHeight);
// One cell a character (A to Z, 0 to 9, '.', ',', '?') from (x, y); lower case is turned into
// upper case in text. Colour 0 keeps the sheet's ink; cells are cut to the virtual screen, and
// a font out of range or not loaded draws nothing.
void DrawText(int32_t font, char* text, uint8_t colour, int32_t x, int32_t y);
// DrawText centred across the screen's width on line y.
void DrawTextCentred(int32_t font, char* text, uint8_t colour, int32_t y);
// For a const text (a string literal, say): the same glyphs, and the text is never written to.
void DrawText(int32_t font, const char* text, uint8_t colour, int32_t x, int32_t y);
void DrawTextCentred(int32_t font, const char* text, uint8_t colour, int32_t y);

// ---------------------------------------------------------------------------------------------
// Sprite blits
//
// Clipped; 1 when nothing was drawn (outside the clip rectangle, or a slot refused: out of
// range, of the other kind, or without a block, as after a failed load), else 0.

// A plain slot at (x, y), colour 0 transparent.
uint8_t DrawSprite(int32_t slot, int32_t x, int32_t y);
// A plain slot at (x, y), every pixel copied.
uint8_t DrawSpriteOpaque(int32_t slot, int32_t x, int32_t y);
// A run-coded slot at (x, y); damaged run data is drawn only as far as the slot's block reaches.
uint8_t DrawSPRSprite(int32_t slot, int32_t x, int32_t y);
// A plain slot, opaque, straight into mode 13h display memory at (x, y); a sprite that does not
// fit the 320x200 display, or a refused slot, draws nothing.
void DrawSpriteToVGA(int32_t slot, int32_t x, int32_t y);

// ---------------------------------------------------------------------------------------------
// Zoom, stretch and perspective planes
//
// The blits read a plain, loaded slot and clip to the clip rectangle. They draw nothing and
// return 1 when the target lies wholly outside it or the slot, factor or size is unusable;
// ZoomSprite always returns 0. The planes draw on a 320 x 200 screen only.

// The slot scaled by factor (above 0), centred on (x, y), every pixel copied.
uint8_t ZoomSpriteOpaque(int32_t slot, int32_t x, int32_t y, float factor);
// The same with colour 0 transparent; always 0.
uint8_t ZoomSprite(int32_t slot, int32_t x, int32_t y, float factor);
// The slot scaled to width x height (1 or more) with its top-left corner at (x, y).
uint8_t StretchSpriteOpaque(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height);
// The same with colour 0 transparent.
uint8_t StretchSprite(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height);
// Floor on rows 100 to 199, ceiling on rows 99 to 0, not clipped. Positions and height in
// half-texels; the texture is 128 x 128 texels.
void DrawFloor(int32_t across, int32_t along, int32_t height, const uint8_t* texture);
void DrawCeiling(int32_t across, int32_t along, int32_t height, const uint8_t* texture);

// ---------------------------------------------------------------------------------------------
// Polygons and point rotation
//
// Vertices clockwise on the screen; textures are 64 texels wide. The fill routines return 0 when
// the bounding box misses the clip rectangle (or a texture corner lies outside the texture),
// else 1. The Draw wrappers return 1 for a back face and use DefaultTextureCorners.

// A convex four-sided polygon of one colour, clipped.
uint8_t FillQuad(const PolyPoint* points, int32_t colour);
// A triangle of one colour, clipped.
uint8_t FillTriangle(const PolyPoint* points, int32_t colour);
// A quad affine-mapped from texture by the four texture corners.
uint8_t TextureQuad(const PolyPoint* points, const TexturePoint* corners, const uint8_t* texture);
// A triangle mapped from texture by three texture corners.
uint8_t TextureTriangle(const PolyPoint* points, const TexturePoint* corners,
                        const uint8_t* texture);
// TextureQuad with texel 0 left out.
uint8_t TextureQuadTransparent(const PolyPoint* points, const TexturePoint* corners,
                               const uint8_t* texture);
// TextureTriangle with texel 0 left out.
uint8_t TextureTriangleTransparent(const PolyPoint* points, const TexturePoint* corners,
                                   const uint8_t* texture);
// FillQuad from plain coordinates.
uint8_t DrawQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                 int32_t y3, int32_t colour);
// FillTriangle from plain coordinates.
uint8_t DrawTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t colour);
// TextureQuad from plain coordinates.
uint8_t DrawTexturedQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t x3, int32_t y3, const uint8_t* texture);
// TextureTriangle from plain coordinates.
uint8_t DrawTexturedTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             const uint8_t* texture);
// TextureQuadTransparent from plain coordinates.
uint8_t DrawTexturedQuadTransparent(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                    int32_t y2, int32_t x3, int32_t y3, const uint8_t* texture);
// TextureTriangleTransparent from plain coordinates.
uint8_t DrawTexturedTriangleTransparent(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2, const uint8_t* texture);
// Turns (x, y) clockwise by whole degrees (taken modulo 360) about the origin, truncating
// toward zero.
void RotatePoint(int32_t angle, int32_t x, int32_t y, int32_t* new_x, int32_t* new_y);

// ---------------------------------------------------------------------------------------------
// Keyboard

// Saves vector 9, puts KeyboardHandler there, clears KeyTable; a second call does nothing.
void InstallKeyboard();
// Puts the saved vector 9 back; without an install it does nothing.
void RemoveKeyboard();
// 1 while the key of that set-1 scan code (below 128, e.g. ScanEsc below) is held, else 0.
uint8_t KeyDown(uint8_t scan_code);
// The interrupt 9 handler; programs never call it.
void KeyboardHandler();

// ---------------------------------------------------------------------------------------------
// Joystick
//
// Sticks 1 and 2 on the game port; axis 0 is X, 1 is Y. Counts are reads of port 201h (about a
// microsecond each on an ISA bus), so they depend on the machine. A joystick number other than
// 2 given to the axis and position routines, or to CalibrateJoystick, means joystick 1;
// JoystickButton gives 0 for a number other than 1 or 2.

// Reads 201h once: bit 0 set while button 1 is held, bit 1 while button 2 is.
int32_t JoystickButton(int32_t joystick);
// The axis count, 0 to 1999; 0 when it reached 2000 (no stick). Interrupts are off meanwhile.
int32_t ReadJoystickAxis(int32_t joystick, int32_t axis);
// The X count (at most limit reads) scaled by the calibration to -10..10; 0 when the count
// reached limit, or for a limit of 0 or less.
int32_t JoystickX(int32_t joystick, int32_t limit);
// The same for Y.
int32_t JoystickY(int32_t joystick, int32_t limit);
// In text mode: three prompts, each answered with a button (or Esc), fill the stick's
// calibration tables with the counts read then.
void CalibrateJoystick(int32_t joystick);

// ---------------------------------------------------------------------------------------------
// Key codes

// Set-1 scan codes of the keys games use, for KeyDown. A grey key shares its entry with its
// twin: the grey arrows with the keypad's 8, 4, 6 and 2, right Ctrl and Alt with the left ones.
inline constexpr uint8_t ScanEsc = 1;
inline constexpr uint8_t Scan1 = 2;
inline constexpr uint8_t Scan2 = 3;
inline constexpr uint8_t Scan3 = 4;
inline constexpr uint8_t Scan4 = 5;
inline constexpr uint8_t Scan5 = 6;
inline constexpr uint8_t Scan6 = 7;
inline constexpr uint8_t Scan7 = 8;
inline constexpr uint8_t Scan8 = 9;
inline constexpr uint8_t Scan9 = 10;
inline constexpr uint8_t Scan0 = 11;
inline constexpr uint8_t ScanBackspace = 14;
inline constexpr uint8_t ScanTab = 15;
inline constexpr uint8_t ScanQ = 16;
inline constexpr uint8_t ScanW = 17;
inline constexpr uint8_t ScanE = 18;
inline constexpr uint8_t ScanR = 19;
inline constexpr uint8_t ScanT = 20;
inline constexpr uint8_t ScanY = 21;
inline constexpr uint8_t ScanU = 22;
inline constexpr uint8_t ScanI = 23;
inline constexpr uint8_t ScanO = 24;
inline constexpr uint8_t ScanP = 25;
inline constexpr uint8_t ScanEnter = 28;  // also keypad Enter
inline constexpr uint8_t ScanCtrl = 29;   // left or right
inline constexpr uint8_t ScanA = 30;
inline constexpr uint8_t ScanS = 31;
inline constexpr uint8_t ScanD = 32;
inline constexpr uint8_t ScanF = 33;
inline constexpr uint8_t ScanG = 34;
inline constexpr uint8_t ScanH = 35;
inline constexpr uint8_t ScanJ = 36;
inline constexpr uint8_t ScanK = 37;
inline constexpr uint8_t ScanL = 38;
inline constexpr uint8_t ScanLeftShift = 42;
inline constexpr uint8_t ScanZ = 44;
inline constexpr uint8_t ScanX = 45;
inline constexpr uint8_t ScanC = 46;
inline constexpr uint8_t ScanV = 47;
inline constexpr uint8_t ScanB = 48;
inline constexpr uint8_t ScanN = 49;
inline constexpr uint8_t ScanM = 50;
inline constexpr uint8_t ScanRightShift = 54;
inline constexpr uint8_t ScanAlt = 56;  // left or right
inline constexpr uint8_t ScanSpace = 57;
inline constexpr uint8_t ScanF1 = 59;
inline constexpr uint8_t ScanF2 = 60;
inline constexpr uint8_t ScanF3 = 61;
inline constexpr uint8_t ScanF4 = 62;
inline constexpr uint8_t ScanF5 = 63;
inline constexpr uint8_t ScanF6 = 64;
inline constexpr uint8_t ScanF7 = 65;
inline constexpr uint8_t ScanF8 = 66;
inline constexpr uint8_t ScanF9 = 67;
inline constexpr uint8_t ScanF10 = 68;
inline constexpr uint8_t ScanHome = 71;
inline constexpr uint8_t ScanUp = 72;
inline constexpr uint8_t ScanPageUp = 73;
inline constexpr uint8_t ScanLeft = 75;
inline constexpr uint8_t ScanRight = 77;
inline constexpr uint8_t ScanEnd = 79;
inline constexpr uint8_t ScanDown = 80;
inline constexpr uint8_t ScanPageDown = 81;
inline constexpr uint8_t ScanInsert = 82;
inline constexpr uint8_t ScanDelete = 83;
inline constexpr uint8_t ScanF11 = 87;
inline constexpr uint8_t ScanF12 = 88;

// =============================================================================================
// The internals: the state record and what it holds. Programs read it (the slot tables, the clip
// rectangle's cut amounts, DefaultTextureCorners) but seldom need more.
// ---------------------------------------------------------------------------------------------
// Types held in the state record

// Clip rectangle (inclusive) and the cut amounts of the last partial ClipTest.
struct ClipRectangle {
    int32_t X1;
    int32_t Y1;
    int32_t X2;
    int32_t Y2;
    int32_t CutLeft;
    int32_t CutRight;
    int32_t CutTop;
    int32_t CutBottom;
};

// Size of a sprite slot's picture in pixels.
struct SpriteDimensions {
    int32_t Width;
    int32_t Height;
};

// One font slot's record; the sheet itself is in LibraryStateRecord::FontSheet.
struct FontRecord {
    int32_t SheetWidth;
    int32_t SheetHeight;
    int32_t GlyphWidth;
    int32_t GlyphHeight;
    uint8_t Loaded;
};

// The span a polygon covers on one line, both ends inclusive.
struct SpanEntry {
    int32_t Left;
    int32_t Right;
};

// The edge that set one end of a line's span: start and end vertex, lines from the start
// vertex, and the edge's height.
struct EdgeRef {
    int32_t Start;
    int32_t End;
    int32_t Step;
    int32_t Length;
};

// Joystick calibration: six tables, entry j - 1 for joystick j.
struct JoystickCalibrationTables {
    int32_t JoyXMin[2];
    int32_t JoyYMin[2];
    int32_t JoyXMax[2];
    int32_t JoyYMax[2];
    int32_t JoyXCentre[2];
    int32_t JoyYCentre[2];
};

// What DrawSPRSprite last found in the rows of one run-coded slot drawn wholly inside: each row's
// first four bytes and length, so that the next draw knows where every row begins without waiting
// for the row before it. Only a guide: every row is checked against the stream before it is
// drawn, and a slot whose data, block size, width or height changed is walked afresh.
inline constexpr int32_t RunGuideEntries = 16;
inline constexpr int32_t RunGuideRows = 256;
struct RunRowGuide {
    const uint8_t* Data;  // the block the rows were read from; null: the entry holds nothing
    int32_t Slot;
    int32_t BlockSize;
    int32_t Width;
    int32_t Height;
    int32_t Extent;                 // bytes from Data that drawing by the guide reads; 0: unusable
    uint32_t Head[RunGuideRows];    // the row's first four bytes, as a little-endian word
    uint16_t Length[RunGuideRows];  // bytes from the row's start to the next row's
};

inline constexpr int32_t SpriteSlotCount = 300;
inline constexpr int32_t FontSlotCount = 5;
inline constexpr int32_t PolygonLines = 480;

// Values of DisplayKind.
inline constexpr uint8_t DisplayNone = 0;
inline constexpr uint8_t DisplayVGA = 1;      // mode 13h, 320x200
inline constexpr uint8_t DisplayVESA480 = 2;  // VESA 101h, 640x480, banked
inline constexpr uint8_t DisplayVESA400 = 3;  // VESA 100h, 640x400, banked

// ---------------------------------------------------------------------------------------------
// The library's one global record. Every field is 0 at load except DisplayMemory (A0000h) and
// WindowGranularity (64).
struct LibraryStateRecord {
    // Virtual screen
    uint8_t* VirtualScreen;
    int32_t ScreenWidth;   // pixels per line, which is bytes per line
    int32_t ScreenHeight;  // lines

    ClipRectangle ClipRect;

    // Display and VESA banking
    uint8_t DisplayKind;
    uint8_t* DisplayMemory;     // VGA memory, also the VESA window
    int32_t WindowGranularity;  // KB, from the mode information of the VESA mode
    int32_t CurrentBank;
    int32_t BankLineStart;  // window offset of the first line that begins in the bank
    // 1 while a VESA mode runs through the card's linear frame buffer (VBE 2.0): DisplayMemory
    // is then all of display memory, one 640-byte line after another, and no bank moves.
    uint8_t LinearFrameBuffer;

    uint8_t StoredPalette[256][3];  // red, green, blue, 8 bits each

    // Sprite slots: four parallel tables
    int32_t SpriteLoaded[SpriteSlotCount];    // 1 while the slot owns a block
    uint8_t* SpriteData[SpriteSlotCount];     // the slot's block
    int32_t SpriteRunCoded[SpriteSlotCount];  // 1 for SPR run data, 0 for plain rows
    SpriteDimensions SpriteSize[SpriteSlotCount];
    // Bytes in the slot's block: readers stay inside it. 0 means not known (a slot a program
    // filled itself): DrawSPRSprite then walks the rows as the format lays them out, trusting the
    // stream to end each of its rows, and still cuts every row at the sprite's columns.
    int32_t SpriteBlockSize[SpriteSlotCount];
    RunRowGuide RunGuides[RunGuideEntries];  // DrawSPRSprite's own; entry slot % RunGuideEntries

    // Font slots: records and sheets
    FontRecord Fonts[FontSlotCount];
    uint8_t* FontSheet[FontSlotCount];

    // Rotation tables, default texture corners and the polygon fillers' per-line tables
    float SinTable[360];
    float CosTable[360];
    TexturePoint DefaultTextureCorners[4];
    SpanEntry SpanTable[PolygonLines];
    EdgeRef LeftEdgeTable[PolygonLines];
    EdgeRef RightEdgeTable[PolygonLines];

    // Keyboard
    int32_t KeyTable[128];
    int32_t KeyboardInstalled;
    FarPointer OldKeyboardVector;

    JoystickCalibrationTables JoystickCalibration;
};

extern LibraryStateRecord LibraryState;

// ---------------------------------------------------------------------------------------------
// Polygon internals: the edge scanners behind the fill routines, one edge into SpanTable (and,
// for the textured ones, LeftEdgeTable and RightEdgeTable). The unclipped ones trust every line
// of the edge to lie in 0 to 479; the clipped ones store only the lines from 0 to 479.

void ScanEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void ScanEdgeClipped(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void ScanTexturedEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t start, int32_t end);
void ScanTexturedEdgeClipped(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t start,
                             int32_t end);
