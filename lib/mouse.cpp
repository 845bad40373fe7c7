// Mouse: the resident mouse driver (int 33h) read in virtual-screen pixels, and a sprite slot
// drawn as its cursor.
#include "zentar.h"

namespace {

constexpr uint8_t MouseInterrupt = 0x33;
constexpr uint32_t MouseVectorAddress = 0x33 * 4;  // real-mode vector table entry
constexpr uint16_t MouseReset = 0x0000;
constexpr uint16_t MouseGetPosition = 0x0003;
constexpr uint16_t MouseSetPosition = 0x0004;
constexpr uint16_t MousePressData = 0x0005;
constexpr uint16_t MouseHorizontalRange = 0x0007;
constexpr uint16_t MouseVerticalRange = 0x0008;
constexpr uint16_t DriverPresent = 0xFFFF;

MachineRegisters MouseCall(uint16_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    MachineRegisters regs;
    regs.EAX = function;
    regs.EBX = bx;
    regs.ECX = cx;
    regs.EDX = dx;
    CallInterrupt(MouseInterrupt, &regs);
    return regs;
}

// Driver units per virtual-screen pixel across: the driver counts 640 across mode 13h.
int32_t XScale() { return LibraryState.DisplayKind == DisplayVGA ? 2 : 1; }

uint16_t Word(int32_t v) {
    if (v < -32768) v = -32768;
    if (v > 32767) v = 32767;
    return static_cast<uint16_t>(v);
}

int32_t Signed(uint32_t reg) { return static_cast<int16_t>(static_cast<uint16_t>(reg)); }

}  // namespace

uint8_t InstallMouse() {
    // A program that calls int 33h with no driver loaded would jump through an empty vector:
    // look first, as a driver's own documentation asks.
    const uint8_t* vector = LinearPointer(MouseVectorAddress);
    if ((vector[0] | vector[1] | vector[2] | vector[3]) == 0) return 1;
    MachineRegisters regs = MouseCall(MouseReset);
    if (static_cast<uint16_t>(regs.EAX) != DriverPresent) return 1;
    LibraryState.MouseInstalled = 1;
    int32_t w = LibraryState.ScreenWidth > 0 ? LibraryState.ScreenWidth : 1;
    int32_t h = LibraryState.ScreenHeight > 0 ? LibraryState.ScreenHeight : 1;
    SetMouseRange(0, 0, w - 1, h - 1);
    SetMousePosition(w / 2, h / 2);
    return 0;
}

void RemoveMouse() {
    if (LibraryState.MouseInstalled != 1) return;
    MouseCall(MouseReset);
    LibraryState.MouseInstalled = 0;
}

int32_t ReadMouse(int32_t* x, int32_t* y) {
    if (LibraryState.MouseInstalled != 1) {
        if (x) *x = 0;
        if (y) *y = 0;
        return 0;
    }
    MachineRegisters regs = MouseCall(MouseGetPosition);
    if (x) *x = Signed(regs.ECX) / XScale();
    if (y) *y = Signed(regs.EDX);
    return static_cast<int32_t>(regs.EBX & 7);
}

int32_t MouseClicks(int32_t button) {
    if (LibraryState.MouseInstalled != 1 || button < 0 || button > 2) return 0;
    MachineRegisters regs = MouseCall(MousePressData, static_cast<uint16_t>(button));
    return static_cast<uint16_t>(regs.EBX);
}

void SetMousePosition(int32_t x, int32_t y) {
    if (LibraryState.MouseInstalled != 1) return;
    MouseCall(MouseSetPosition, 0, Word(x * XScale()), Word(y));
}

void SetMouseRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (LibraryState.MouseInstalled != 1) return;
    int32_t scale = XScale();
    // Every driver unit of the last pixel belongs to it: in mode 13h pixel 319 is 638 and 639.
    int32_t left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    MouseCall(MouseHorizontalRange, 0, Word(left * scale), Word(right * scale + scale - 1));
    MouseCall(MouseVerticalRange, 0, Word(y1), Word(y2));
}

void SetMouseCursor(int32_t slot, int32_t hot_x, int32_t hot_y) {
    LibraryState.MouseCursorSet = 1;
    LibraryState.MouseCursorSlot = slot;
    LibraryState.MouseHotX = hot_x;
    LibraryState.MouseHotY = hot_y;
}

uint8_t DrawMouseCursor() {
    if (LibraryState.MouseInstalled != 1 || LibraryState.MouseCursorSet != 1) return 1;
    int32_t slot = LibraryState.MouseCursorSlot;
    if (slot < 0 || slot >= SpriteSlotCount) return 1;
    int32_t x = 0, y = 0;
    ReadMouse(&x, &y);
    x -= LibraryState.MouseHotX;
    y -= LibraryState.MouseHotY;
    if (LibraryState.SpriteRunCoded[slot] == 1) return DrawSPRSprite(slot, x, y);
    return DrawSprite(slot, x, y);
}
