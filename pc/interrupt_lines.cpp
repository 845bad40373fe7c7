// The interrupt lines (see interrupt_lines.h).
#include "interrupt_lines.h"

#include "clock.h"

namespace pc {
namespace {

InterruptControllerPins controller;  // constant-initialised: empty until power-on

bool ValidLine(int line) { return line >= 0 && line < InterruptLineCount; }

}  // namespace

void RaiseIrq(int line) {
    EndPollRun();  // the program may notice the interrupt at once
    if (ValidLine(line) && controller.line_raised) controller.line_raised(line);
}

void LowerIrq(int line) {
    if (ValidLine(line) && controller.line_lowered) controller.line_lowered(line);
}

void ConnectInterruptController(const InterruptControllerPins& pins) { controller = pins; }

void DisconnectInterruptController() { controller = InterruptControllerPins{}; }

int AcknowledgeInterrupt() { return controller.acknowledge ? controller.acknowledge() : -1; }

}  // namespace pc
