// Zentar: a kit for 256-colour games on VGA and VESA displays.
//
// The library keeps one virtual screen in ordinary memory, draws into it and presents it, or a
// view into a larger one, on the display. All of its state lives in one global record,
// LibraryState. Fallible routines return a result code: 0 success, 1 failure.
#pragma once

#include <cstdint>
#include <cstdio>

#include "machine.h"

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

// A polygon vertex in virtual-screen pixels, and its texture coordinate.
struct PolyPoint {
    int32_t X;
    int32_t Y;
};

struct TexturePoint {
    int32_t U;
    int32_t V;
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
// State, start-up and shut-down

uint8_t InitLibrary(int32_t width, int32_t height);   // banner, 60 retraces, virtual screen, tables
uint8_t ResizeScreen(int32_t width, int32_t height);  // replaces the virtual screen
void FreeAll();                                       // releases screen, slots and fonts
[[noreturn]] void FatalError(const char* message);    // keyboard back, text mode, message, exit 1
// FatalError with the message, then a line naming the file and why it did not load.
[[noreturn]] void FatalLoadError(const char* message, const char* file);

// ---------------------------------------------------------------------------------------------
// Video modes and presenting

void SetVGAMode();                     // mode 13h
void SetTextMode();                    // mode 3
uint8_t SetVESAMode(uint32_t mode);    // 100h or 101h
uint8_t SetSVGAMode();                 // SetVESAMode(101h)
uint8_t QueryVESAMode(uint32_t mode);  // reads the window granularity
void SetBank(int32_t bank);            // moves VESA window A to 64 KB bank
int32_t CopyLineToDisplay(const uint8_t* source, int32_t line, int32_t x, int32_t count);
void ShowScreen(int32_t x, int32_t y);  // view at (x, y) to the display
int32_t ShowArea(int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t width, int32_t lines);
void WaitRetrace();  // returns when a vertical retrace has begun

// ---------------------------------------------------------------------------------------------
// Palette and fades

void ApplyPalette();  // stored palette to DAC
void StorePaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void SetColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);  // one DAC entry
void FadeOut(int32_t step);
void FadeIn(int32_t step);

// ---------------------------------------------------------------------------------------------
// Clipping and drawing primitives

void SetClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
uint8_t ClipTest(int32_t x, int32_t y, int32_t w, int32_t h);  // 0 outside, 1 inside, 2 partly
void ClearScreen(uint8_t colour);
void PutPixel(int32_t x, int32_t y, uint8_t colour);
uint8_t GetPixel(int32_t x, int32_t y);
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour);
void DrawBox(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour, uint8_t filled);
void GrabArea(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* buffer);
void PutArea(int32_t x, int32_t y, const uint8_t* buffer);

// ---------------------------------------------------------------------------------------------
// Sprite slots and PCX loading

// Whole picture into a slot; a rectangle of the picture; the file's palette first, then the picture.
uint8_t LoadPCX(const char* name, int32_t slot);
uint8_t LoadPCXArea(const char* name, int32_t slot, int32_t x, int32_t y, int32_t width,
                    int32_t height);  // refuses a rectangle not wholly inside the picture
uint8_t LoadPCXPalette(const char* name, int32_t slot);
// Run-length decoders: the file stands at the pixel data (offset 128); line r goes to
// destination + r x stride, and nothing is stored outside stride x lines bytes.
void DecodePCXToSlot(FILE* file, int32_t stride, int32_t lines, int32_t slot, int32_t bytesPerLine);
void DecodePCXToBuffer(FILE* file, int32_t stride, int32_t lines, uint8_t* buffer,
                       int32_t bytesPerLine);

// ---------------------------------------------------------------------------------------------
// SPR run-coded sprites

uint8_t LoadSPR(const char* name, int32_t slot);  // run data into a slot, marked run-coded

// ---------------------------------------------------------------------------------------------
// Fonts and text

uint8_t LoadFont(const char* name, int32_t font, int32_t glyphWidth, int32_t glyphHeight);
// Both turn lower-case letters of text into upper case; cells outside the screen are cut off.
void DrawText(int32_t font, char* text, uint8_t colour, int32_t x, int32_t y);
void DrawTextCentred(int32_t font, char* text, uint8_t colour, int32_t y);
// For a const text (a string literal, say): the same glyphs, and the text is never written to.
void DrawText(int32_t font, const char* text, uint8_t colour, int32_t x, int32_t y);
void DrawTextCentred(int32_t font, const char* text, uint8_t colour, int32_t y);

// ---------------------------------------------------------------------------------------------
// Sprite blits

// Clipped; 1 when nothing was drawn (outside the clip rectangle, or a slot refused: out of
// range, of the other kind, or without a block, as after a failed load), else 0.
uint8_t DrawSprite(int32_t slot, int32_t x, int32_t y);        // colour 0 transparent
uint8_t DrawSpriteOpaque(int32_t slot, int32_t x, int32_t y);  // every pixel copied
uint8_t DrawSPRSprite(int32_t slot, int32_t x, int32_t y);     // run-coded slot
void DrawSpriteToVGA(int32_t slot, int32_t x, int32_t y);      // opaque into mode 13h memory; a
                                                               // refused slot draws nothing

// ---------------------------------------------------------------------------------------------
// Zoom, stretch and perspective planes
//
// The blits read a plain, loaded slot and clip to the clip rectangle. They draw nothing and
// return 1 when the target lies wholly outside it or the slot, factor or size is unusable;
// ZoomSprite always returns 0. The planes draw on a 320 x 200 screen only.

uint8_t ZoomSpriteOpaque(int32_t slot, int32_t x, int32_t y, float factor);  // centred on (x, y)
uint8_t ZoomSprite(int32_t slot, int32_t x, int32_t y, float factor);        // colour 0 transparent
uint8_t StretchSpriteOpaque(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height);
uint8_t StretchSprite(int32_t slot, int32_t x, int32_t y, int32_t width, int32_t height);
// Floor on rows 100 to 199, ceiling on rows 99 to 0. Positions and height in half-texels; the
// texture is 128 x 128 texels.
void DrawFloor(int32_t across, int32_t along, int32_t height, const uint8_t* texture);
void DrawCeiling(int32_t across, int32_t along, int32_t height, const uint8_t* texture);

// ---------------------------------------------------------------------------------------------
// Polygons and point rotation
//
// Vertices clockwise on the screen; textures are 64 texels wide. The fill routines return 0 when
// the bounding box misses the clip rectangle (or a texture corner lies outside the texture),
// else 1. The Draw wrappers return 1 for a back face and use DefaultTextureCorners.

uint8_t FillQuad(const PolyPoint* points, int32_t colour);
uint8_t FillTriangle(const PolyPoint* points, int32_t colour);
uint8_t TextureQuad(const PolyPoint* points, const TexturePoint* corners, const uint8_t* texture);
uint8_t TextureTriangle(const PolyPoint* points, const TexturePoint* corners,
                        const uint8_t* texture);
uint8_t TextureQuadTransparent(const PolyPoint* points, const TexturePoint* corners,
                               const uint8_t* texture);
uint8_t TextureTriangleTransparent(const PolyPoint* points, const TexturePoint* corners,
                                   const uint8_t* texture);
uint8_t DrawQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                 int32_t y3, int32_t colour);
uint8_t DrawTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t colour);
uint8_t DrawTexturedQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t x3, int32_t y3, const uint8_t* texture);
uint8_t DrawTexturedTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             const uint8_t* texture);
uint8_t DrawTexturedQuadTransparent(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                    int32_t y2, int32_t x3, int32_t y3, const uint8_t* texture);
uint8_t DrawTexturedTriangleTransparent(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2, const uint8_t* texture);
// Edge scanners used by the fill routines: one edge into SpanTable (and the edge tables). The
// unclipped ones trust every line of the edge to lie in 0 to 479.
void ScanEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void ScanEdgeClipped(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void ScanTexturedEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t start, int32_t end);
void ScanTexturedEdgeClipped(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t start,
                             int32_t end);
// Turns (x, y) clockwise by whole degrees (taken modulo 360) about the origin.
void RotatePoint(int32_t angle, int32_t x, int32_t y, int32_t* new_x, int32_t* new_y);

// ---------------------------------------------------------------------------------------------
// Keyboard

void InstallKeyboard();              // saves vector 9, puts KeyboardHandler there, clears KeyTable
void RemoveKeyboard();               // puts the saved vector 9 back
uint8_t KeyDown(uint8_t scan_code);  // 1 while the key of that set-1 scan code is held
void KeyboardHandler();              // the interrupt 9 handler; programs never call it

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

// ---------------------------------------------------------------------------------------------
// Joystick
//
// Sticks 1 and 2 on the game port; axis 0 is X, 1 is Y. Counts are reads of port 201h (about a
// microsecond each on an ISA bus), so they depend on the machine. A joystick number other than
// 2 given to the axis and position routines, or to CalibrateJoystick, means joystick 1;
// JoystickButton gives 0 for a number other than 1 or 2.

int32_t JoystickButton(int32_t joystick);                  // bit 0: button 1 held, bit 1: button 2
int32_t ReadJoystickAxis(int32_t joystick, int32_t axis);  // count 0..1999; 0 when it hit 2000
int32_t JoystickX(int32_t joystick, int32_t limit);  // -10..10 by the calibration; 0 at the limit
int32_t JoystickY(int32_t joystick, int32_t limit);  // or for a limit of 0 or less
void CalibrateJoystick(int32_t joystick);            // three prompts in text mode fill the tables
