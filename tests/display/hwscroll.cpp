// Scrolling by the display start, one pixel a frame: in mode 13h the start address moves by
// whole addresses of four pixels and the pel panning by the pixels between; in the VESA mode
// 101h a logical line of 1024 pixels (4F06h) lets the start (4F07h) move sideways as well.
#include "display_calls.h"
#include "zentar.h"

namespace {

// A checkerboard of 16-pixel squares over a gradient: every pixel of a move shows.
uint8_t Pattern(uint32_t x, uint32_t y) {
    return uint8_t(((x / 16 + y / 16) % 2 ? 32 : 104) + (x + y) % 24);
}

void Mode13Scroll() {
    Int10(0x13);
    uint8_t* screen = LinearPointer(0xA0000);
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
        screen[offset] = Pattern(offset % 320, offset / 320);
    }
    for (uint32_t step = 0; step < 24; ++step) {
        uint32_t first = step * 321;  // down one line and right one pixel a frame
        SetStartAddress(uint16_t(first / 4));
        SetPelPanning(uint8_t(first % 4));
        WaitRetrace();
    }
    SetPelPanning(0);
}

void VesaScroll() {
    if ((Int10(0x4F02, 0x101).EAX & 0xFFFF) != 0x004F) return;
    MachineRegisters line = Int10(0x4F06, 0x00, 1024);
    if ((line.EAX & 0xFFFF) != 0x004F) return;
    const uint32_t stride = line.EBX & 0xFFFF;
    const uint32_t lines = 1024u * 1024u / stride;
    uint32_t bank = 0xFFFF;
    for (uint32_t y = 0; y < lines && y < 600; ++y) {
        for (uint32_t x = 0; x < stride; ++x) PutVesaByte(y * stride + x, Pattern(x, y), &bank);
    }
    for (uint32_t step = 0; step < 24; ++step) {
        Int10(0x4F07, 0x00, step * 7, step * 3);
        WaitRetrace();
    }
}

}  // namespace

int main() {
    Mode13Scroll();
    VesaScroll();
    Int10(0x03);
    return 0;
}
