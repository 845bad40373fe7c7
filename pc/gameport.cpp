// The game port at 201h.
//
//   write (any value)  fires the four one-shots: bits 0-3 go to 1
//   read  bit 0 A-X, 1 A-Y, 2 B-X, 3 B-Y   1 while that one-shot runs
//         bit 4 A-1, 5 A-2, 6 B-1, 7 B-2   buttons, 0 while pressed
//
// A one-shot runs for 24.2 us + 0.011 us per ohm of its stick's potentiometer (0-100 kohm for
// a full sweep), counted in bus time so that a program counting reads gets the same numbers in
// both clocks. A stick that is not plugged in charges nothing: its axis bits stay 1 and its
// buttons read released, so with no stick at all every read gives FFh.
#include "gameport.h"

#include "bus.h"
#include "clock.h"

namespace pc {
namespace {

constexpr double BaseUs = 24.2;         // 1.1 x 2.2 kohm series resistor x 10 nF
constexpr double UsPerOhm = 0.011;      // 1.1 x 10 nF
constexpr uint32_t MaxOhms = 10000000;  // a broken pot reads open long before this

struct GamePortState {
    bool attached[2] = {false, false};
    uint32_t ohms[2][2] = {{50000, 50000}, {50000, 50000}};  // centred
    bool button[2][2] = {};
    bool fired = false;
    uint64_t fired_at_us = 0;
};
GamePortState port;
bool hidden = false;  // ZENTAR_JOYSTICK=none: kept across resets, like every setting

bool ValidStick(int stick) { return stick == 0 || stick == 1; }

// 201h  R  axis one-shots and buttons (see above)
uint8_t ReadPort201(uint16_t) {
    if (hidden) return 0xFF;
    uint8_t value = 0;
    uint64_t elapsed_us = BusTimeUs() - port.fired_at_us;
    for (int stick = 0; stick < 2; ++stick) {
        for (int axis = 0; axis < 2; ++axis) {
            double pulse_us = BaseUs + UsPerOhm * port.ohms[stick][axis];
            bool running = port.fired && double(elapsed_us) < pulse_us;
            if (!port.attached[stick] || running) value |= uint8_t(1 << (stick * 2 + axis));
        }
        for (int b = 0; b < 2; ++b) {
            bool pressed = port.attached[stick] && port.button[stick][b];
            if (!pressed) value |= uint8_t(0x10 << (stick * 2 + b));
        }
    }
    return value;
}

// 201h  W  any value fires the one-shots
void WritePort201(uint16_t, uint8_t) {
    port.fired = true;
    port.fired_at_us = BusTimeUs();
}

}  // namespace

void PowerOnGamePort() {
    port = GamePortState{};
    RegisterPort(0x201, ReadPort201, WritePort201);
}

void SetJoysticksHidden(bool joysticks_hidden) { hidden = joysticks_hidden; }

bool JoysticksHidden() { return hidden; }

void PlugStick(int stick, bool attached) {
    if (ValidStick(stick)) port.attached[stick] = attached;
}

void SetStickResistance(int stick, int axis, uint32_t ohms) {
    if (!ValidStick(stick) || axis < 0 || axis > 1) return;
    port.ohms[stick][axis] = ohms > MaxOhms ? MaxOhms : ohms;
}

void SetStickButton(int stick, int button, bool pressed) {
    if (!ValidStick(stick) || button < 0 || button > 1) return;
    port.button[stick][button] = pressed;
}

}  // namespace pc
