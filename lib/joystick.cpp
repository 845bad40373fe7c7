// Joystick: up to two analogue sticks on the game port at 201h. Writing the port fires four
// one-shots, one per axis; an axis bit reads 1 until its timer runs out, after a time that grows
// with the stick's deflection. The number of reads that see the bit at 1 is the axis count.
// Everything here is polled; nothing runs at interrupt time.
#include <stdio.h>

#include "zentar.h"

namespace {

constexpr uint16_t GamePort = 0x201;
constexpr uint8_t TimerBits = 0x0F;       // bits 0-3: the four one-shots
constexpr int32_t AxisCountLimit = 2000;  // a stick that is not there never ends its count
constexpr int32_t CalibrationPolls = 800000;
constexpr uint8_t EscKey = 27;

constexpr uint8_t DosInterrupt = 0x21;
constexpr uint8_t DosKeyWaiting = 0x0B;
constexpr uint8_t DosReadKey = 0x08;

// The port bit of an axis timer: axis + 2 for joystick 2, the axis itself for any other
// number. A bit outside the port's eight tests nothing (the mask reads 0, so the count ends at
// once) instead of shifting by an undefined amount.
uint8_t AxisMask(int32_t joystick, int32_t axis) {
    if (axis < 0 || axis > 7) {
        return 0;
    }
    int32_t bit = joystick == 2 ? axis + 2 : axis;
    if (bit > 7) {
        return 0;
    }
    return static_cast<uint8_t>(1u << bit);
}

// Table entry of a joystick: 2 is the second, any other number the first, as the port bits
// are chosen, so no number reaches outside the two-entry tables.
int32_t TableIndex(int32_t joystick) { return joystick == 2 ? 1 : 0; }

// Reads while the bit stays 1, at most limit reads; the number of reads that saw it at 1.
int32_t CountWhileSet(uint8_t mask, int32_t limit) {
    int32_t count = 0;
    while (count < limit) {
        if ((PortIn(GamePort) & mask) == 0) {
            break;
        }
        count += 1;
    }
    return count;
}

// The next reading starts clean only once every timer has run out; a missing stick's timers
// never do, hence the bound.
void WaitForTimers(int32_t limit) {
    for (int32_t reads = 0; reads < limit; ++reads) {
        if ((PortIn(GamePort) & TimerBits) == 0) {
            return;
        }
    }
}

// X or Y position from a count and that axis's calibration.
int32_t ScalePosition(int32_t count, int32_t min, int32_t centre, int32_t max) {
    // 64-bit intermediates: a large limit and an odd calibration must not overflow.
    int64_t c = count;
    if (c > centre) {
        int64_t d = int64_t(max) - centre;
        if (d == 0) {
            d = 1;
        }
        int64_t r = (c - centre) * 10 / d;
        return r > 10 ? 10 : static_cast<int32_t>(r);
    }
    if (c == centre) {
        return 0;
    }
    int64_t d = int64_t(centre) - min;
    if (d == 0) {
        d = 1;
    }
    int64_t r = (int64_t(centre) - c) * 10 / d;
    return r > 10 ? -10 : static_cast<int32_t>(-r);
}

// One position reading: interrupts are off only for the count itself.
int32_t ReadPosition(int32_t joystick, int32_t axis, int32_t limit, const int32_t* min,
                     const int32_t* centre, const int32_t* max) {
    if (limit <= 0) {
        return 0;
    }
    uint8_t mask = AxisMask(joystick, axis);
    DisableInterrupts();
    PortOut(GamePort, 0);
    int32_t count = CountWhileSet(mask, limit);
    EnableInterrupts();
    if (count == limit) {
        return 0;
    }
    WaitForTimers(limit);
    int32_t index = TableIndex(joystick);
    return ScalePosition(count, min[index], centre[index], max[index]);
}

bool DosKeyIsWaiting() {
    MachineRegisters regs;
    regs.EAX = uint32_t(DosKeyWaiting) << 8;
    CallInterrupt(DosInterrupt, &regs);
    return LowByte(regs.EAX) != 0;
}

uint8_t DosReadKeyNoEcho() {
    MachineRegisters regs;
    regs.EAX = uint32_t(DosReadKey) << 8;
    CallInterrupt(DosInterrupt, &regs);
    return LowByte(regs.EAX);
}

// Waits for the buttons of joystick 1 to read exactly `buttons`, for Esc, or for the poll
// counter to run out, whichever comes first.
void WaitForButtons(int32_t buttons) {
    uint8_t last_key = 0;
    int32_t polls = 0;
    for (;;) {
        if (DosKeyIsWaiting()) {
            last_key = DosReadKeyNoEcho();
        }
        polls += 1;
        if (JoystickButton(1) == buttons) {
            return;
        }
        if (polls >= CalibrationPolls) {
            return;
        }
        if (last_key == EscKey) {
            return;
        }
    }
}

}  // namespace

int32_t JoystickButton(int32_t joystick) {
    uint8_t port = PortIn(GamePort);
    int32_t first = 0;
    if (joystick == 1) {
        first = 4;
    } else if (joystick == 2) {
        first = 6;
    } else {
        return 0;
    }
    int32_t result = 0;
    if ((port & (1u << first)) == 0) {
        result += 1;
    }
    if ((port & (1u << (first + 1))) == 0) {
        result += 2;
    }
    return result;
}

int32_t ReadJoystickAxis(int32_t joystick, int32_t axis) {
    uint8_t mask = AxisMask(joystick, axis);
    DisableInterrupts();
    PortOut(GamePort, 0);
    int32_t count = CountWhileSet(mask, AxisCountLimit);
    if (count == AxisCountLimit) {
        EnableInterrupts();
        return 0;
    }
    WaitForTimers(AxisCountLimit);
    EnableInterrupts();
    return count;
}

int32_t JoystickX(int32_t joystick, int32_t limit) {
    const JoystickCalibrationTables& t = LibraryState.JoystickCalibration;
    return ReadPosition(joystick, 0, limit, t.JoyXMin, t.JoyXCentre, t.JoyXMax);
}

int32_t JoystickY(int32_t joystick, int32_t limit) {
    const JoystickCalibrationTables& t = LibraryState.JoystickCalibration;
    return ReadPosition(joystick, 1, limit, t.JoyYMin, t.JoyYCentre, t.JoyYMax);
}

void CalibrateJoystick(int32_t joystick) {
    // A number other than 1 or 2 calibrates joystick 1: its port bits are the ones measured.
    if (joystick != 2) {
        joystick = 1;
    }
    int32_t index = TableIndex(joystick);
    JoystickCalibrationTables& t = LibraryState.JoystickCalibration;

    while (DosKeyIsWaiting()) {
        DosReadKeyNoEcho();
    }
    printf("\nJoystick %i Calibration\n\n", static_cast<int>(joystick));

    struct Step {
        const char* prompt;
        int32_t buttons;
        int32_t* y;
        int32_t* x;
    };
    const Step steps[3] = {
        {"Push joystick to upper left and press button 1\n\n", 1, t.JoyYMin, t.JoyXMin},
        {"Push joystick to lower right and press button 2\n\n", 2, t.JoyYMax, t.JoyXMax},
        {"Center joystick and press button 1\n\n", 1, t.JoyYCentre, t.JoyXCentre},
    };
    for (const Step& step : steps) {
        printf("%s", step.prompt);
        fflush(stdout);  // the prompt must be seen before the wait starts
        // The buttons are joystick 1's whichever stick is measured: a second stick's user
        // answers with the first stick's buttons.
        WaitForButtons(step.buttons);
        step.y[index] = ReadJoystickAxis(joystick, 1);
        step.x[index] = ReadJoystickAxis(joystick, 0);
    }
}
