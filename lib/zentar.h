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
// Releases the virtual screen, every sprite slot, font, music and sound slot; a second call does
// nothing.
void FreeAll();
// Sound (card and speaker) and keyboard handler removed, text mode, the message as given (no line break added),
// exit status 1.
[[noreturn]] void FatalError(const char* message);
// FatalError with the message, then a line naming the file and why it did not load (cannot be
// opened, damaged, or too little memory left).
[[noreturn]] void FatalLoadError(const char* message, const char* file);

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
// Mouse
//
// Through the mouse driver (int 33h), in virtual-screen pixels. The driver's own cursor is not
// used: the driver would draw it into display memory, which ShowScreen overwrites with the
// virtual screen every frame, so the program draws the cursor itself (DrawMouseCursor) into the
// virtual screen before ShowScreen. Install after the display mode is set: a mode set puts the
// driver's range back to the whole screen (InstallMouse again, or SetMouseRange). Buttons: bit 0
// left, bit 1 right, bit 2 middle. Without InstallMouse the routines answer 0 and do nothing.

uint8_t InstallMouse();  // resets the driver, range the virtual screen, centred; 1: no mouse
void RemoveMouse();      // resets the driver again, as the program found it
int32_t ReadMouse(int32_t* x, int32_t* y);  // the buttons held; x, y the position (may be null)
int32_t MouseClicks(int32_t button);        // presses of button 0-2 since last asked
void SetMousePosition(int32_t x, int32_t y);
void SetMouseRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2);  // corners, inclusive
void SetMouseCursor(int32_t slot, int32_t hot_x, int32_t hot_y);     // sprite slot as cursor
uint8_t DrawMouseCursor();  // the slot at the position less the hot spot; 1: nothing drawn

// ---------------------------------------------------------------------------------------------
// Input and time
//
// While the keyboard handler is installed it also counts key presses and keeps the characters
// that presses make, so that no tap is lost however slow the frame loop.

// Presses of the key since last asked (or since InstallKeyboard), then forgotten; a key held and
// repeating counts once. The grey keys share their twins' entries as in KeyDown.
int32_t KeyPressed(uint8_t scan_code);
void ClearKeyPresses();  // forgets every press not asked for
// The next character typed (US layout; Shift and Caps Lock applied, Backspace 8, Enter 13, Tab 9,
// Esc 27; held keys repeat), or 0 when none is waiting. Keys that make no character (arrows,
// function keys, Shift alone) and keys pressed while Ctrl or Alt is held give nothing.
uint8_t TypedCharacter();
void ClearTypedText();

// Milliseconds from the interval timer: counter 0 at the BIOS's 18.2 Hz and the BIOS tick count,
// to the millisecond. They count from the start of the timer tick (1/18.2 s) in which
// InitLibrary ran, or from the moment of the last StartMilliseconds. Asked at least once a day,
// they count on across midnight; they wrap after 49 days. Not for interrupt handlers: it masks
// interrupts briefly and enables them again.
uint32_t Milliseconds();
void StartMilliseconds();        // Milliseconds counts from 0 again, from now
void StartMillisecondsAtTick();  // from the start of the tick under way (InitLibrary's, no I/O)

// ---------------------------------------------------------------------------------------------
// Sound
//
// Sampled sound on a Sound Blaster (DSP 2.00 and up): the card found from the BLASTER variable
// of the environment ("A220 I7 D1 H5 T6": port, IRQ 2-7, 8-bit DMA, 16-bit DMA), its interrupt
// handler mixing the voices into an auto-init DMA buffer in DOS memory: 16-bit stereo at
// 22050 Hz on an SB16, 8-bit stereo on an SB Pro, 8-bit mono on a 2.0. Without a card, or with
// one that does not answer, every routine below is harmless and nothing sounds.
//
// Volumes run 0..256 (256 plays the samples as they are), pans -256 (left only) .. 0 (both
// sides at the full volume) .. 256 (right only), pitches in 1/256ths of the recorded one.

uint32_t InstallSound(void);  // 0 when the card plays; 1 (silence) otherwise
void RemoveSound(void);       // the card, its interrupt and the DMA channel back as they were
// WAV (PCM, 8- or 16-bit, mono or stereo, any rate from 1000 to 192000) and VOC (8-bit or 16-bit
// PCM blocks of one format, silences; a repeat section becomes the loop). A bad file leaves the
// slot empty and gives 1.
uint8_t LoadWAV(const char* name, int32_t slot);
uint8_t LoadVOC(const char* name, int32_t slot);
uint8_t SetSoundLoop(int32_t slot, int32_t start, int32_t end);  // frames start..end-1
void ReleaseSoundSlot(int32_t slot);  // stops the voices playing it, then frees it
// Starts a slot on a free voice (when all are busy, one fading out, else the oldest) and gives
// the voice, or -1 when nothing can play (no card, or an empty slot). It fades in over
// SoundRampFrames.
int32_t PlaySound(int32_t slot, int32_t volume, int32_t pan, int32_t pitch, uint8_t loop);
int32_t PlaySoundOn(int32_t voice, int32_t slot, int32_t volume, int32_t pan, int32_t pitch,
                    uint8_t loop);
void SetVoice(int32_t voice, int32_t volume, int32_t pan, int32_t pitch);  // while it plays
void StopVoice(int32_t voice);  // fades out over SoundRampFrames, then ends
void StopAllSounds(void);
uint8_t VoicePlaying(int32_t voice);  // 1 until the voice has ended
void SetSoundVolume(int32_t volume);  // the master volume
// The mixer: every voice added into `accumulator` (frames x 2 values, left then right, 16-bit
// full scale being +-32767) at `rate` frames a second, the voices moving on by as many frames.
void MixVoices(int32_t* accumulator, uint32_t frames, uint32_t rate);
void SoundHandler();  // the card's interrupt handler; programs never call it

// The PC speaker, on every PC whether or not a card is fitted: a square wave from counter 2 of
// the timer (mode 3, count 1193182 / hertz, so the pitch is that to within the count's
// rounding; 19 Hz to 596591 Hz, outside that the nearest). 0 Hz is SpeakerOff. It sounds until
// SpeakerOff, another tone, FatalError or the program's end.
void SpeakerTone(uint32_t hertz);
void SpeakerOff(void);

// ---------------------------------------------------------------------------------------------
// Music
//
// Tracker modules (MOD files): 4-channel ("M.K.", "M!K!", "FLT4", "4CHN"), 6-channel ("6CHN",
// "CD61") and 8-channel ("8CHN", "CD81", "OKTA", "OCTA") ones, "1CHN" to "8CHN", and the old
// 15-sample files without a signature. One song plays at a time; MusicMixInto, called by the sound card's mixer, advances
// it by the frames it mixes, so the same module always gives the same samples.

// The whole file into a music slot; 1 (and an empty slot) for a file that cannot be read, is cut
// short or is not a module.
uint8_t LoadMOD(const char* name, int32_t slot);
void FreeMusic(int32_t slot);  // stops the song if it plays from that slot
// Plays the slot's song from an order position (0 the start); 1 for an empty slot or an order
// outside the song. At the song's end it plays on where the song leads (see SetMusicRepeat).
uint8_t PlayMusic(int32_t slot, int32_t order);
void StopMusic();
void PauseMusic();
void ResumeMusic();
void SetMusicVolume(int32_t volume);         // 0 to 64 (the start value), clamped
void SetMusicRepeat(uint8_t repeat);         // 1 (the start value) repeat, 0 stop at the end
void SetMusicInterpolation(uint8_t linear);  // 1 (the start value) linear, 0 nearest sample
// The order and row playing; 1 (and both -1) when no song plays.
uint8_t GetMusicPosition(int32_t* order, int32_t* row);
// Adds frames of the song at rate frames per second into acc, interleaved left and right; one
// channel at full volume gives up to +-16256. Nothing is added while no song plays or it is paused.
void MusicMixInto(int32_t* acc, uint32_t frames, uint32_t rate);
// Plays the slot's song once, from an order position to its end, into frames (left, right,
// clipped to 16 bits) at the music volume and interpolation; returns the frames written (at most
// limit). Leaves the song playing, if any, as it was.
uint32_t RenderMusic(int32_t slot, int32_t order, uint32_t rate, int16_t* frames, uint32_t limit);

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

// ---------------------------------------------------------------------------------------------
// More text, and why a load failed

// A font sheet of the 95 printable ASCII characters (32 to 126, both cases) into font slot 0
// to 4: six rows of 16 cells, character c in row (c - 32) / 16, column (c - 32) % 16, each
// cell after a separator column and below a separator row. DrawText and DrawTextCentred draw
// it, every character with its own glyph, and never change the text. 1 as LoadFont.
uint8_t LoadFontASCII(const char* name, int32_t font, int32_t glyphWidth, int32_t glyphHeight);
// The width in pixels that DrawText gives the text in that font: one cell a character, those
// without a glyph included; 0 for a font out of range or not loaded.
int32_t TextWidth(int32_t font, const char* text);
// Why the last load failed, as "FILE: what was wrong"; "" after a load that succeeded. Every
// loader (LoadPCX, LoadPCXArea, LoadPCXPalette, LoadSPR, LoadFont, LoadFontASCII) sets it.
const char* LoadError();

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
    uint8_t Layout;  // FontLayoutClassic (LoadFont) or FontLayoutASCII (LoadFontASCII)
};

inline constexpr uint8_t FontLayoutClassic = 0;
inline constexpr uint8_t FontLayoutASCII = 1;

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
// From the second draw of a slot on, a small well-formed sprite that is cut by the clip rectangle
// or has rows the guide leaves to be walked is also kept as plain pixels beside a copy of the
// block they came from: while the block still equals that copy, byte for byte, the sprite is
// drawn from its pixels; a block that differs is walked and copied again, and its pixels made at
// the next draw that finds it unchanged.
inline constexpr int32_t RunGuideEntries = 16;
inline constexpr int32_t RunGuideRows = 256;
inline constexpr int32_t RunPixelsLimit = 16384;   // one entry's pixels and slot block, at most
inline constexpr int32_t RunPixelsBudget = 65536;  // of all entries together
struct RunRowGuide {
    const uint8_t* Data;  // the block the rows were read from; null: the entry holds nothing
    int32_t Slot;
    int32_t BlockSize;
    int32_t Width;
    int32_t Height;
    int32_t Extent;                 // bytes from Data that drawing by the guide reads; 0: unusable
    uint32_t Head[RunGuideRows];    // the row's first four bytes, as a little-endian word
    uint16_t Length[RunGuideRows];  // bytes from the row's start to the next row's
    int32_t WalkedRows;             // rows the guide leaves to be walked (several runs, say)
    // The plain form: a block of PixelsCapacity bytes (null: none) holding Width x Height pixels
    // (0 transparent), then a copy of the slot's block, StreamCopied bytes (0: none held); the
    // pixels are made from that copy once PixelsMade is 1. Refused: no plain form for this slot
    // until its entry changes (a copy run holding colour 0, a damaged row, or more than the limits
    // or the memory allow).
    uint8_t* Pixels;
    int32_t PixelsCapacity;
    int32_t StreamCopied;
    int32_t PixelsMade;
    int32_t Refused;
};

// Sound slots and voices (see "Sound" below).
inline constexpr int32_t SoundSlotCount = 64;
inline constexpr int32_t VoiceCount = 16;
inline constexpr int32_t SoundBlockFrames = 512;  // frames the card plays between interrupts
inline constexpr int32_t FullVolume = 256;        // volumes and the master volume: 0..256
inline constexpr int32_t NormalPitch = 256;       // a sound at the pitch it was recorded at

// One sound slot: 16-bit signed samples, Channels of them a frame (left first).
struct SoundSlotRecord {
    int16_t* Samples;  // Frames x Channels values; the slot's block while Loaded is 1
    int32_t Frames;
    int32_t Channels;   // 1 or 2
    int32_t Rate;       // frames a second
    int32_t LoopStart;  // a looping voice plays frames LoopStart..LoopEnd-1 again and again
    int32_t LoopEnd;
    uint8_t Loaded;
};

// One voice of the mixer: a slot being played.
struct VoiceRecord {
    int32_t Slot;
    uint32_t Position;  // the frame of the slot, and the 1/65536 frames past it
    uint32_t Fraction;
    uint32_t Step;     // slot frames per output frame, 16.16 fixed point
    int32_t Volume;    // 0..256
    int32_t Pan;       // -256 left .. 0 centre .. 256 right
    int32_t Pitch;     // 256: as recorded; 512 an octave up
    int32_t GainLeft;  // Volume after the pan, 0..256
    int32_t GainRight;
    int32_t Ramp;           // 0..SoundRampFrames: how far a fade in or out has come
    int32_t RampDirection;  // 1 fading in, -1 fading out (then the voice ends), 0 steady
    uint32_t Started;       // start order: the oldest voice is taken when none is free or fading
    uint8_t Looping;
    uint8_t Active;
};

// The sound card and the mixer.
struct SoundRecord {
    SoundSlotRecord Slots[SoundSlotCount];
    VoiceRecord Voices[VoiceCount];
    int32_t MasterVolume;  // 0..256 (InstallSound sets 256)
    uint32_t VoiceStarts;
    uint8_t Installed;
    uint8_t ExitRoutineSet;
    uint8_t Probing;  // the handler only counts interrupts (InstallSound's checks)
    uint8_t Format;   // SoundFormat... below
    uint16_t Base;
    uint8_t Irq;
    uint8_t Dma8;
    uint8_t Dma16;  // 0: none
    uint8_t DspMajor;
    uint8_t DspMinor;
    uint8_t OldMaskBit;    // the IRQ's bit of port 21h before InstallSound
    uint8_t OldLevels[8];  // mixer registers before InstallSound (0Eh, 22h, 04h, 30h-33h)
    uint32_t OutputRate;   // frames a second the card plays
    uint16_t BufferSelector;
    uint32_t BufferAddress;  // physical (= linear) address of the DMA buffer: two blocks
    uint32_t BlockBytes;
    uint32_t NextBlock;   // the block the next interrupt fills
    uint32_t Interrupts;  // counted by the handler (read through a volatile pointer)
    FarPointer OldVector;
    int32_t Accumulator[2 * SoundBlockFrames];  // the handler's: interleaved left, right
    uint8_t SpeakerExitSet;                     // SpeakerOff is registered to run at exit
};
inline constexpr uint8_t SoundFormat16Stereo = 1;  // SB16 (16-bit DMA)
inline constexpr uint8_t SoundFormat8Stereo = 2;   // SB16 without a 16-bit channel, SB Pro
inline constexpr uint8_t SoundFormat8Mono = 3;     // DSP 2.xx
inline constexpr int32_t SoundRampFrames = 64;     // output frames of a fade in or out

inline constexpr int32_t SpriteSlotCount = 300;
inline constexpr int32_t FontSlotCount = 5;
inline constexpr int32_t PolygonLines = 480;
inline constexpr int32_t LoadErrorLength = 160;

// Values of DisplayKind.
inline constexpr uint8_t DisplayNone = 0;
inline constexpr uint8_t DisplayVGA = 1;      // mode 13h, 320x200
inline constexpr uint8_t DisplayVESA480 = 2;  // VESA 101h, 640x480, banked
inline constexpr uint8_t DisplayVESA400 = 3;  // VESA 100h, 640x400, banked

// Characters the keyboard handler keeps for TypedCharacter (one less fit).
inline constexpr int32_t TypedTextSize = 32;

// ---------------------------------------------------------------------------------------------
// Music: tracker modules (MOD files) held in music slots and the one song playing.

inline constexpr int32_t MusicSlotCount = 4;
inline constexpr int32_t MusicChannelLimit = 8;

// One sample of a loaded module. Offsets and lengths are in bytes within the slot's sample
// data; LoopLength 0 means the sample plays once. The bytes at Start + End (End being the loop's
// end for a looped sample, else Length) and one after them are readable: the byte after the last
// one played holds the loop's first byte (or 0), so an interpolating voice never reads outside.
struct MusicSample {
    uint32_t Start;
    uint32_t Length;     // bytes that play before the loop takes over (loop end for a looped one)
    uint32_t LoopStart;  // from the sample's first byte
    uint32_t LoopLength;
    int32_t Volume;    // 0 to 64
    int32_t Finetune;  // -8 to 7, eighths of a semitone
};

// A music slot: the module's patterns and samples in one block of its own.
struct MusicModule {
    uint8_t* Block;           // null: the slot is empty
    const uint8_t* Patterns;  // PatternCount x 64 rows x Channels x 4 bytes, as in the file
    const int8_t* SampleData;
    int32_t Channels;     // 1 to 8
    int32_t SampleCount;  // 15 or 31
    int32_t SongLength;   // orders, 1 to 128
    int32_t PatternCount;
    // A 15-sample file's tick as the Amiga's timer counts it (709379 counts a second), from the
    // byte after its song length; 0: the tempo's 2.5 / 125 seconds.
    int32_t TimerTick;
    uint8_t Orders[128];
    MusicSample Samples[31];
};

// One channel of the song playing: the note's state and the voice that sounds it.
struct MusicVoice {
    // The voice: the sample, its playing position and step as 32.32 fixed point in bytes.
    const int8_t* Data;  // null: silent
    uint32_t End;
    uint32_t LoopStart;
    uint32_t LoopLength;
    uint64_t Position;
    uint64_t Step;
    int32_t Gain;  // output volume x music volume: 0 to 4096
    // The note.
    int32_t Sample;  // 1-based sample number last given, 0 none
    int32_t Period;
    int32_t OutputPeriod;  // Period with vibrato, arpeggio or glissando
    int32_t Volume;
    int32_t OutputVolume;  // Volume with tremolo
    int32_t Finetune;
    int32_t PortaTarget;
    int32_t PortaSpeed;
    int32_t Glissando;
    int32_t VibratoSpeed;
    int32_t VibratoDepth;
    int32_t VibratoPosition;  // 0 to 63
    int32_t VibratoWave;      // bits 0-1 waveform, bit 2 keep the position on a new note
    int32_t TremoloSpeed;
    int32_t TremoloDepth;
    int32_t TremoloPosition;
    int32_t TremoloWave;
    uint32_t OffsetMemory;  // bytes, from the last 9xx with a parameter
    int32_t LoopRow;
    int32_t LoopCount;
    int32_t DelayedPeriod;  // the note an EDx waits to start, 0 none
    uint8_t Effect;         // the cell of the current row
    uint8_t Parameter;
    uint8_t HasNote;
    // A sample number without a note: that sample takes over when the voice reaches its end.
    uint8_t SwapPending;
    const int8_t* SwapData;  // null: silence then
    uint32_t SwapEnd;
    uint32_t SwapLoopStart;
    uint32_t SwapLoopLength;
};

// The song playing from a slot (and the same record for RenderMusic's own run).
struct MusicPlayer {
    uint8_t Playing;
    uint8_t Paused;
    int32_t Slot;
    uint8_t Repeat;  // at the song's end: 1 play on from where it leads, 0 stop
    int32_t Order;   // the next row to read
    int32_t Row;
    int32_t SoundingOrder;  // the row playing now
    int32_t SoundingRow;
    int32_t Tick;
    int32_t Speed;      // ticks per row
    int32_t Tempo;      // beats per minute: a tick lasts 2.5 / Tempo seconds
    int32_t TimerTick;  // the module's own tick length until an Fxx sets a tempo; 0 none
    uint32_t TickFramesLeft;
    uint32_t Rate;         // the output rate the steps were computed for
    int32_t PatternDelay;  // repeats of the current row still to play
    uint8_t Repeating;     // the row plays again: its cells are not read anew
    uint8_t Delayed;       // the row asked for repeats (EEx): a break from it lands a row later
    uint8_t LoopJump;      // an E6x jump back to LoopTarget within the pattern is pending
    uint8_t Ended;         // the song reached its end without repeat: stops at the next tick
    int32_t LoopTarget;
    int32_t NextOrder;  // where the row after this one comes from (B, D), -1: the next row
    int32_t NextRow;
    int32_t Ends;             // times the song reached its end
    uint8_t Visited[128][8];  // rows played, one bit per order and row: a return is the end
    MusicVoice Voices[MusicChannelLimit];
};

// ---------------------------------------------------------------------------------------------
// The library's one global record. Every field is 0 at load except DisplayMemory (A0000h),
// WindowGranularity (64), MusicVolume (64), MusicInterpolation and Music.Repeat (1).
struct LibraryStateRecord {
    // Virtual screen
    uint8_t* VirtualScreen;  // page-aligned inside ScreenBlock when the library made it
    int32_t ScreenWidth;     // pixels per line, which is bytes per line
    int32_t ScreenHeight;    // lines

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
    // The block the library allocated for the virtual screen: the screen starts at its first
    // 4 KB boundary, as display memory does (the window, a linear frame buffer), so that no
    // copy between the two has its destination 1-31 bytes past its source modulo 4096, where
    // the processor's store forwarding mistakes one for the other and big copies crawl.
    uint8_t* ScreenBlock;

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
    // 1: the transparent drawers put rows down 16 pixels at a time even on a processor that has
    // 32-byte vector registers (the same pixels either way; for comparing the two).
    int32_t NarrowRowsOnly;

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

    SoundRecord Sound;

    // Mouse (the int 33h driver)
    int32_t MouseInstalled;
    int32_t MouseCursorSet;  // SetMouseCursor was called: DrawMouseCursor draws MouseCursorSlot
    int32_t MouseCursorSlot;
    int32_t MouseHotX;  // the point of the cursor's sprite that sits on the mouse position
    int32_t MouseHotY;

    // Keys pressed since last asked: the handler counts each key's presses (a make code while
    // its entry of KeyTable is 0); KeyPressed answers the count less what it last answered.
    uint32_t KeyPressCount[128];
    uint32_t KeyPressSeen[128];

    // Typed text: the handler puts the characters key presses make at TypedHead, TypedCharacter
    // takes them at TypedTail (indices modulo TypedTextSize; full when one short of the size).
    uint8_t TypedText[TypedTextSize];
    int32_t TypedHead;
    int32_t TypedTail;
    int32_t KeyPrefixSeen;  // the last byte was E0h: the next code is a grey key's
    int32_t CapsLockOn;

    // Time: the interval timer's count (timer ticks x 65536 + counter 0's progress through the
    // tick) when StartMilliseconds ran and when Milliseconds last read it, and the midnights
    // passed between
    int64_t TimerStartCount;
    int64_t TimerLastCount;
    int64_t TimerDays;

    // Music: the slots, the song playing, its volume (0 to 64) and interpolation (0 nearest,
    // 1 linear), and the record RenderMusic plays a song in.
    MusicModule MusicSlots[MusicSlotCount];
    MusicPlayer Music;
    int32_t MusicVolume;
    uint8_t MusicInterpolation;
    MusicPlayer MusicRender;
    // Why the last load failed ("" after a success), for LoadError
    char LoadErrorText[LoadErrorLength];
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
