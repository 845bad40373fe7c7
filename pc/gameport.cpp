// The game port at 201h. A write fires the four one-shots (bits 0-3 go to 1); each stays 1 for
// 24.2 us + 0.011 us per ohm of its stick's 0-100 kohm potentiometer, counted in bus time so
// that a program counting reads gets the same numbers in both clocks. Bits 4-7 are the buttons,
// 0 while pressed. With no joystick attached nothing charges: every read gives FFh.
#include "devices.h"

namespace pc {
namespace {

struct GamePortState {
    bool attached = false;
    int axis[2][2] = {{500, 500}, {500, 500}};  // 0..1000 per stick and axis
    bool button[2][2] = {};
    bool fired = false;
    uint64_t fired_at_us = 0;
};
GamePortState port;

}  // namespace

void ResetGamePort() { port = GamePortState{}; }

uint8_t GamePortIn() {
    if (!port.attached) return 0xFF;
    uint8_t value = 0;
    uint64_t elapsed_us = BusTimeUs() - port.fired_at_us;
    for (int stick = 0; stick < 2; ++stick) {
        for (int axis = 0; axis < 2; ++axis) {
            double pulse_us = 24.2 + 0.011 * (port.axis[stick][axis] * 100.0);  // 100 ohm a step
            if (port.fired && double(elapsed_us) < pulse_us) value |= uint8_t(1 << (stick * 2 + axis));
        }
        for (int b = 0; b < 2; ++b) {
            if (!port.button[stick][b]) value |= uint8_t(0x10 << (stick * 2 + b));
        }
    }
    return value;
}

void GamePortOut(uint8_t) {
    port.fired = true;
    port.fired_at_us = BusTimeUs();
}

void SetJoystickAttached(bool attached) {
    EnsurePoweredOn();
    port.attached = attached;
}

void SetJoystickAxis(int stick, int axis, int position) {
    EnsurePoweredOn();
    if (stick < 0 || stick > 1 || axis < 0 || axis > 1) return;
    port.axis[stick][axis] = position < 0 ? 0 : position > 1000 ? 1000 : position;
}

void SetJoystickButton(int stick, int button, bool pressed) {
    EnsurePoweredOn();
    if (stick < 0 || stick > 1 || button < 0 || button > 1) return;
    port.button[stick][button] = pressed;
}

}  // namespace pc
