// Page flipping by moving the display start: in mode 13h between two starts in its 64 KB (the
// second half a screen down, wrapping at the end of memory), then in the VESA mode 100h among
// three whole pages of 640x400 with 4F07h. Each new start is written during the display and
// taken by the card at the next vertical retrace. The VESA pages are drawn through the window
// function that 4F01h points at, far-called through DPMI 0301h: without one the program ends
// with status 1 and shows no VESA pages.
#include "display_calls.h"
#include "zentar.h"

namespace {

void Mode13Pages() {
    Int10(0x13);
    uint8_t* screen = LinearPointer(0xA0000);
    // Bands 8 lines high of colours 32.., with a dark frame column every 64 bytes.
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
        uint32_t line = offset / 320, column = offset % 320;
        screen[offset] = column % 64 == 0 ? 0 : uint8_t(32 + (line / 8) % 72);
    }
    const uint16_t starts[] = {0, 8000, 0, 8000, 12000, 0};
    for (uint16_t start : starts) {
        SetStartAddress(start);
        for (int frame = 0; frame < 4; ++frame) WaitRetrace();
    }
}

bool VesaPages() {
    if ((Int10(0x4F02, 0x100).EAX & 0xFFFF) != 0x004F) return false;
    WindowFunction wf;
    if (!FindWindowFunction(0x100, &wf)) return false;
    uint32_t bank = 0xFFFF;
    uint8_t* window = LinearPointer(0xA0000);
    for (uint32_t page = 0; page < 3; ++page) {
        for (uint32_t y = 0; y < 400; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                uint8_t colour = uint8_t(page == 0   ? 40 + (x / 40) % 16
                                         : page == 1 ? 80 + (y / 25) % 16
                                                     : 120 + ((x + y) / 32) % 16);
                const uint32_t offset = (page * 400 + y) * 640 + x;
                if (offset >> 16 != bank) {
                    bank = offset >> 16;
                    if (!CallWindowFunction(wf, bank)) return false;
                }
                window[offset & 0xFFFF] = colour;
            }
        }
    }
    MachineRegisters free_block;
    free_block.EAX = 0x0101;
    free_block.EDX = wf.selector;
    CallInterrupt(0x31, &free_block);
    const uint16_t lines[] = {400, 0, 800, 400, 0};
    for (uint16_t line : lines) {
        Int10(0x4F07, 0x00, 0, line);
        for (int frame = 0; frame < 4; ++frame) WaitRetrace();
    }
    return true;
}

}  // namespace

int main() {
    Mode13Pages();
    const bool shown = VesaPages();
    Int10(0x03);
    return shown ? 0 : 1;
}
