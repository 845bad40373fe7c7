// The interrupt lines between the devices and the interrupt controller, and the processor's
// INTR/INTA handshake with it. A device raises its IRQ line when it wants service and lowers
// it when the reason is gone; it never knows who listens. The interrupt controller connects
// itself to the lines at power-on.
#pragma once

namespace pc {

inline constexpr int InterruptLineCount = 8;  // IRQ0-7: the master controller

// Device side. Lines outside 0-7 are ignored.
void RaiseIrq(int line);
void LowerIrq(int line);

// Controller side, at power-on: what to do when a line rises or falls, and how to answer the
// processor's interrupt acknowledge (the vector to deliver now, marked in service, or -1).
struct InterruptControllerPins {
    void (*line_raised)(int line) = nullptr;
    void (*line_lowered)(int line) = nullptr;
    int (*acknowledge)() = nullptr;
};
void ConnectInterruptController(const InterruptControllerPins& pins);
// Power-on: nothing connected until the controller connects again.
void DisconnectInterruptController();

// Processor side: the INTA cycle. -1 when nothing is to be delivered (or no controller).
int AcknowledgeInterrupt();

}  // namespace pc
