// The VGA card with its VESA side, as the video BIOS and the monitor cable see it. Programs
// reach the card through its ports (3C6h-3C9h DAC, 3DAh status) and the window at A0000h.
#pragma once

#include <cstdint>

namespace pc {

// Power-on: mode 03h, the BIOS palette, display memory cleared; registers its ports.
void PowerOnVga();

// ---- for the video BIOS (the card's own ROM) -------------------------------------------------
void VgaSetBiosMode(uint8_t mode, bool clear);   // 03h or 13h
bool VgaSetVesaMode(uint16_t mode, bool clear);  // 100h or 101h
bool VgaSetWindow(uint32_t position);            // granularity units; false if out of range
uint16_t VgaReportedGranularityKB();
uint32_t VgaFrameMemorySize();

// ---- for the monitor --------------------------------------------------------------------------
// The displayed mode's pixels (frame memory brought up to date with the window).
struct DisplayedFrame {
    uint16_t mode = 0x03;
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;  // width x height palette indices, rows top first
    const uint8_t* dac = nullptr;     // 256 x 3, 6 bits each
    uint8_t pel_mask = 0xFF;
    bool dac_changed = false;  // since the last frame handed out
};
DisplayedFrame VgaDisplayedFrame(bool consume_dac_changed);

}  // namespace pc
