// A Sound Blaster card: its DSP (digitised sound out by DMA, or byte by byte), its mixer's
// volume and configuration registers, at the base port, IRQ and DMA channels of its setting.
// The card takes its samples from the DMA lines at its rate in machine time and raises its IRQ
// at the end of every block; the audio junction collects what it puts out.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// Which card is fitted and where (ZENTAR_BLASTER, read in settings.cpp; kept across power-on).
struct SoundBlasterSetting {
    bool fitted = true;
    uint16_t base = 0x220;  // 210h-280h
    int irq = 7;            // 2, 5 or 7 (the master interrupt controller's lines)
    int dma8 = 1;           // 0, 1 or 3
    int dma16 = 5;          // 5, 6 or 7 (used by the SB16 only)
    int type = 6;           // 1 SB 1.x (DSP 1.05), 2 SB Pro (3.00), 3 SB 2.0 (2.01),
                            // 4 SB Pro 2 (3.02), 6 SB16 (4.05)
};
void SetSoundBlasterSetting(const SoundBlasterSetting& setting);
SoundBlasterSetting CurrentSoundBlasterSetting();

// Power-on: the DSP as after a reset, the mixer at its power-on levels, no transfer; registers
// the card's ports (none when no card is fitted), its alarm and its DMA catch-up.
void PowerOnSoundBlaster();

// One output level of the card's DAC from the moment `at_ns` of machine time until the next:
// 16-bit signed, left and right, after the mixer's volumes.
struct SoundLevel {
    uint64_t at_ns = 0;
    int16_t left = 0;
    int16_t right = 0;
};
// Brings the card up to `now_ns` (the transfers it would have made by then) and appends the
// levels its DAC took since the last call, in time order. Nothing when the card never sounded.
void TakeSoundBlasterLevels(uint64_t now_ns, std::vector<SoundLevel>* levels);

}  // namespace pc
