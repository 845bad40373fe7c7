// The mouse driver: int 33h as a resident driver serves it, in protected mode and through the
// extender's real-mode calls (int 31h 0300h). The mouse itself reports motion in mickeys; the
// driver turns them into a pointer position on its own virtual screen by the mickey ratio
// (000Fh), keeps it inside the ranges (0007h/0008h) and counts presses and releases per button.
//
// The virtual screen is the displayed mode's screen, but 640 wide in mode 13h (x runs 0-639,
// two units a pixel) and in text mode (8 units a column, 25 rows of 8). A mode change puts the
// driver as its reset leaves it for the new mode (ranges, pointer centred, cursor hidden), as a
// driver that watches int 10h does. The driver keeps the cursor's show/hide counter but draws
// no cursor of its own.
#include "int33_mouse.h"

#include <algorithm>
#include <cstdint>

#include "little_endian.h"
#include "processor.h"

namespace pc {
namespace {

// The real-mode vector 33h (0000:00CCh) points into the resident driver, so that a program
// that checks the vector before calling finds it.
constexpr uint32_t MouseVectorAddress = 0x33 * 4;
constexpr uint16_t ResidentSegment = 0x1F00;
constexpr uint16_t ResidentOffset = 0x0010;

constexpr uint16_t DriverVersion = 0x0805;  // BH major, BL minor (BCD)
constexpr uint8_t PS2MouseType = 4;
constexpr int ButtonCount = 3;

struct ButtonRecord {
    uint16_t presses = 0;
    uint16_t releases = 0;
    int16_t press_x = 0;
    int16_t press_y = 0;
    int16_t release_x = 0;
    int16_t release_y = 0;
};

struct Geometry {
    int width = 640;  // the virtual screen
    int height = 200;
    int x_per_pixel = 1;  // virtual units per pixel of the screen
};

Geometry GeometryOf(uint16_t mode) {
    switch (mode) {
        case 0x13:
            return Geometry{640, 200, 2};
        case 0x100:
            return Geometry{640, 400, 1};
        case 0x101:
            return Geometry{640, 480, 1};
        default:
            return Geometry{640, 200, 1};  // text mode: 80 x 25 cells of 8 x 8
    }
}

struct Driver {
    uint16_t mode = 0xFFFF;  // the video mode the geometry and ranges were set for
    int x = 0;
    int y = 0;
    int min_x = 0;
    int max_x = 639;
    int min_y = 0;
    int max_y = 199;
    int hide_count = -1;  // 0: cursor shown; below 0: hidden that many times
    int mickeys_per_8_x = 8;
    int mickeys_per_8_y = 16;
    int remainder_x = 0;  // mickeys x 8 not yet a whole unit of motion
    int remainder_y = 0;
    int32_t motion_x = 0;  // mickeys since the last 000Bh
    int32_t motion_y = 0;
    uint8_t buttons = 0;  // b0 left, b1 right, b2 middle
    ButtonRecord records[ButtonCount];
};
Driver driver;

bool loaded = true;  // ZENTAR_MOUSE
bool in_use = false;

void SetAx(MachineRegisters* r, uint16_t v) { r->EAX = (r->EAX & 0xFFFF0000u) | v; }
void SetBx(MachineRegisters* r, uint16_t v) { r->EBX = (r->EBX & 0xFFFF0000u) | v; }
void SetCx(MachineRegisters* r, uint16_t v) { r->ECX = (r->ECX & 0xFFFF0000u) | v; }
void SetDx(MachineRegisters* r, uint16_t v) { r->EDX = (r->EDX & 0xFFFF0000u) | v; }

void ClampPosition() {
    driver.x = std::clamp(driver.x, driver.min_x, driver.max_x);
    driver.y = std::clamp(driver.y, driver.min_y, driver.max_y);
}

// What 0000h does for the present mode: ranges the whole screen, the pointer in the middle,
// the cursor hidden, counts and motion forgotten, the default ratio. The buttons held stay.
void ResetForMode(uint16_t mode) {
    Geometry g = GeometryOf(mode);
    uint8_t buttons = driver.buttons;
    driver = Driver{};
    driver.mode = mode;
    driver.buttons = buttons;
    driver.max_x = g.width - 1;
    driver.max_y = g.height - 1;
    driver.x = g.width / 2;
    driver.y = g.height / 2;
}

// A mode set since the driver last looked: as its int 10h watch would have reset it.
void FollowVideoMode() {
    if (driver.mode != VideoMode()) {
        uint16_t mode = VideoMode();
        Driver kept = driver;
        ResetForMode(mode);
        // The counts and the motion are the program's to read; a mode set does not lose them.
        std::copy(std::begin(kept.records), std::end(kept.records), driver.records);
        driver.motion_x = kept.motion_x;
        driver.motion_y = kept.motion_y;
        driver.mickeys_per_8_x = kept.mickeys_per_8_x;
        driver.mickeys_per_8_y = kept.mickeys_per_8_y;
    }
}

int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// A signed 16-bit register value.
int Signed16(uint32_t reg) { return int16_t(uint16_t(reg)); }

void SetRange(int a, int b, int* lo, int* hi) {
    *lo = std::min(a, b);  // a driver swaps a range given the wrong way round
    *hi = std::max(a, b);
    ClampPosition();
}

// 0005h / 0006h: AX buttons now, BX the count since the last call (then cleared), CX, DX
// where the last one happened. A button number past the last answers counts of 0.
void ButtonData(MachineRegisters* r, bool presses) {
    unsigned button = uint16_t(r->EBX);
    SetAx(r, driver.buttons);
    if (button >= ButtonCount) {
        SetBx(r, 0);
        SetCx(r, 0);
        SetDx(r, 0);
        return;
    }
    ButtonRecord& rec = driver.records[button];
    SetBx(r, presses ? rec.presses : rec.releases);
    SetCx(r, uint16_t(presses ? rec.press_x : rec.release_x));
    SetDx(r, uint16_t(presses ? rec.press_y : rec.release_y));
    (presses ? rec.presses : rec.releases) = 0;
}

// int 33h
//   0000h  reset: AX FFFFh, BX 3 buttons; the whole screen, centred, cursor hidden
//   0001h  show the cursor (the hide counter up, to at most 0)   0002h  hide (counter down)
//   0003h  BX buttons (b0 left, b1 right, b2 middle), CX x, DX y
//   0004h  CX x, DX y: set the position (kept inside the ranges)
//   0005h  BX button: AX buttons, BX presses since the last call, CX, DX at the last press
//   0006h  the same for releases
//   0007h  CX, DX horizontal range   0008h  vertical range (swapped when min > max)
//   000Bh  CX, DX mickeys moved since the last call (signed)
//   000Fh  CX, DX mickeys per 8 units horizontally, vertically (a 0 leaves that one alone)
//   002Ah  AX the hide counter (0 shown, below 0 hidden), BX, CX the hot spot (0, 0), DX 4 PS/2
//   0024h  BX version 8.05, CH type 4 (PS/2), CL 0 (the PS/2 port's own interrupt)
//   others: every register as it was, as from a driver without that function
void MouseService(MachineRegisters* r) {
    if (!loaded) return;  // no driver: the vector only returns
    FollowVideoMode();
    switch (uint16_t(r->EAX)) {
        case 0x0000:
            ResetForMode(VideoMode());
            in_use = true;
            SetAx(r, 0xFFFF);
            SetBx(r, ButtonCount);
            break;
        case 0x0001:
            if (driver.hide_count < 0) ++driver.hide_count;
            break;
        case 0x0002:
            if (driver.hide_count > -32768) --driver.hide_count;
            break;
        case 0x0003:
            SetBx(r, driver.buttons);
            SetCx(r, uint16_t(driver.x));
            SetDx(r, uint16_t(driver.y));
            break;
        case 0x0004:
            driver.x = Signed16(r->ECX);
            driver.y = Signed16(r->EDX);
            driver.remainder_x = driver.remainder_y = 0;
            ClampPosition();
            break;
        case 0x0005:
            ButtonData(r, true);
            break;
        case 0x0006:
            ButtonData(r, false);
            break;
        case 0x0007:
            SetRange(Signed16(r->ECX), Signed16(r->EDX), &driver.min_x, &driver.max_x);
            break;
        case 0x0008:
            SetRange(Signed16(r->ECX), Signed16(r->EDX), &driver.min_y, &driver.max_y);
            break;
        case 0x000B:
            SetCx(r, uint16_t(Clamp16(driver.motion_x)));
            SetDx(r, uint16_t(Clamp16(driver.motion_y)));
            driver.motion_x = driver.motion_y = 0;
            break;
        case 0x000F:
            if (uint16_t(r->ECX) != 0)
                driver.mickeys_per_8_x = std::min<int>(uint16_t(r->ECX), 0x7FFF);
            if (uint16_t(r->EDX) != 0)
                driver.mickeys_per_8_y = std::min<int>(uint16_t(r->EDX), 0x7FFF);
            driver.remainder_x = driver.remainder_y = 0;  // parts of a unit of the old ratio
            break;
        case 0x002A:
            SetAx(r, uint16_t(int16_t(driver.hide_count)));
            SetBx(r, 0);
            SetCx(r, 0);
            SetDx(r, PS2MouseType);
            break;
        case 0x0024:
            SetBx(r, DriverVersion);
            r->ECX = (r->ECX & 0xFFFF0000u) | uint32_t(PS2MouseType) << 8;
            break;
        default:
            break;
    }
}

// Motion along one axis: mickeys x 8 / ratio whole units, the rest kept for the next report.
int Units(int mickeys, int ratio, int* remainder) {
    int64_t total = int64_t(mickeys) * 8 + *remainder;
    int64_t units = total / ratio;  // toward zero: the remainder keeps the sign of the motion
    *remainder = int(total - units * ratio);
    return int(std::clamp<int64_t>(units, -100000, 100000));
}

// Mickeys added to a count that 000Bh empties, held at the ends of its range.
void AddMotion(int32_t* count, int64_t mickeys) {
    *count = int32_t(std::clamp<int64_t>(*count + mickeys, INT32_MIN, INT32_MAX));
}

}  // namespace

void PowerOnMouseDriver() {
    driver = Driver{};
    in_use = false;
    // The card powers on in mode 03h; asking it here would open the frontend before main (a
    // program that never uses the machine, such as --version, must not), and the driver follows
    // the mode at its first call anyway.
    ResetForMode(0x03);
    RegisterInterruptService(0x33, MouseService);
    RegisterRealModeService(0x33, MouseService);
    if (loaded) {
        Store16(ConventionalMemory + MouseVectorAddress, ResidentOffset);
        Store16(ConventionalMemory + MouseVectorAddress + 2, ResidentSegment);
    }
}

void SetMouseDriverLoaded(bool is_loaded) { loaded = is_loaded; }
bool MouseDriverLoaded() { return loaded; }
bool MouseDriverInUse() { return loaded && in_use; }

void MouseMotion(int dx, int dy) {
    if (!loaded || (dx == 0 && dy == 0)) return;
    FollowVideoMode();
    AddMotion(&driver.motion_x, dx);
    AddMotion(&driver.motion_y, dy);
    driver.x += Units(dx, driver.mickeys_per_8_x, &driver.remainder_x);
    driver.y += Units(dy, driver.mickeys_per_8_y, &driver.remainder_y);
    ClampPosition();
}

void MousePointAt(int x, int y) {
    if (!loaded) return;
    FollowVideoMode();
    Geometry g = GeometryOf(driver.mode);
    int to_x = int(std::clamp<int64_t>(int64_t(x) * g.x_per_pixel, -100000, 100000));
    int to_y = std::clamp(y, -100000, 100000);
    // The motion a mouse would have reported to get there, for 000Bh.
    int from_x = driver.x, from_y = driver.y;
    AddMotion(&driver.motion_x, int64_t(to_x - from_x) * driver.mickeys_per_8_x / 8);
    AddMotion(&driver.motion_y, int64_t(to_y - from_y) * driver.mickeys_per_8_y / 8);
    driver.x = to_x;
    driver.y = to_y;
    driver.remainder_x = driver.remainder_y = 0;
    ClampPosition();
}

void MouseButtonChanged(int button, bool pressed) {
    if (!loaded || button < 0 || button >= ButtonCount) return;
    FollowVideoMode();
    uint8_t bit = uint8_t(1u << button);
    if (bool(driver.buttons & bit) == pressed) return;
    driver.buttons = uint8_t(pressed ? driver.buttons | bit : driver.buttons & ~bit);
    ButtonRecord& rec = driver.records[button];
    if (pressed) {
        if (rec.presses < 0xFFFF) ++rec.presses;
        rec.press_x = int16_t(driver.x);
        rec.press_y = int16_t(driver.y);
    } else {
        if (rec.releases < 0xFFFF) ++rec.releases;
        rec.release_x = int16_t(driver.x);
        rec.release_y = int16_t(driver.y);
    }
}

void MouseScreenPixels(int* width, int* height) {
    Geometry g = GeometryOf(VideoMode());
    *width = g.width / g.x_per_pixel;
    *height = g.height;
}

}  // namespace pc
