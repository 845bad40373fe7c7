// The VGA card with its VESA side, as the video BIOS and the monitor cable see it. Programs
// reach the card through its ports (3C6h-3C9h DAC, 3DAh status) and the window at A0000h.
#pragma once

#include <cstdint>

#include "pc.h"

namespace pc {

// Power-on: mode 03h, the BIOS palette, display memory cleared; registers its ports.
void PowerOnVga();

// The sequencer, graphics and CRT controller registers (vga_registers.cpp), powered on with
// the card.
void PowerOnVgaRegisters();

// The registers' BIOS values for a mode (03h, 13h, 100h, 101h), loaded by every mode set.
// Attribute registers live with the card (vga.cpp): VgaBiosAttributes gives the mode's 21.
void VgaLoadBiosRegisters(uint16_t mode);
const uint8_t* VgaBiosAttributes(uint16_t mode);
uint8_t VgaCrtcRegister(uint8_t index);
// The BIOS programs a CRTC register itself (the cursor location as it moves the cursor, the
// offset for 4F06h): the value becomes the BIOS's, which a program's writes are watched against.
void VgaBiosSetsCrtc(uint8_t index, uint8_t value);
// An attribute register written by a program: said once on stderr if the picture would differ.
void VgaWatchAttribute(uint8_t index, uint8_t value);

// ---- for the video BIOS (the card's own ROM) -------------------------------------------------
void VgaSetBiosMode(uint8_t mode, bool clear);  // 03h or 13h
// 100h or 101h; `linear`: through the linear frame buffer (false when the card has none), the
// window at A0000h then not decoded.
bool VgaSetVesaMode(uint16_t mode, bool clear, bool linear);
bool VgaSetWindow(uint32_t position);  // granularity units; false if out of range
uint16_t VgaReportedGranularityKB();
// The VESA modes' logical line (4F06h) in bytes: from the mode's width up to what leaves room
// for the mode's height in frame memory, rounded up to 8; false if beyond that.
bool VgaSetScanLineBytes(uint32_t bytes);
uint32_t VgaScanLineBytes();
uint32_t VgaMaxScanLineBytes();
// The VESA display start (4F07h): the first pixel of the picture, written to the card's start
// address (CRTC 0Ch/0Dh and its extension bits) and pel panning, which the card takes at the
// next vertical retrace; false if it lies past the end of frame memory.
bool VgaSetDisplayStart(uint32_t x, uint32_t y);
// As last set, or where the registers put it when a program wrote them since.
void VgaDisplayStart(uint32_t* x, uint32_t* y);
uint32_t VgaFrameMemorySize();
// VBE 2.0's linear frame buffer: whether the card has one, and its physical address (0 without).
bool VgaOffersLinearFrameBuffer();
uint32_t VgaLinearFrameBufferAddress();
// The fitted card: a VBE 2.0 card with a linear frame buffer (true, the default) or a VBE 1.2
// card without one, from the next power-on on (the settings, ZENTAR_VBE, choose it before the
// first); kept across power-on.
void VgaSetCardOffersLinearFrameBuffer(bool offers);
// The window's granularity in KB, for tests (pc/testing/hooks.h): a power of two up to 64; 0
// makes 4F01h report granularity 0 (a broken mode) while the bank register keeps counting in
// 64 KB. Power-on sets 64.
void VgaSetGranularityKB(uint16_t kb);

// ---- for the monitor --------------------------------------------------------------------------
// The displayed mode's pixels (frame memory brought up to date with the window), with the mode,
// the DAC and whether it changed since the last frame handed out; no pixels (width 0) in text
// mode. The frame number and the text screen are the display's to fill in.
FrameView VgaDisplayedFrame(bool consume_dac_changed);

}  // namespace pc
