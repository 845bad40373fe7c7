// The system services of int 15h, as far as the keyboard needs them: the keyboard intercept that
// the BIOS's interrupt 9 handler calls with every byte, where a resident hook may change or drop
// it (SetKeyboardIntercept, pc.h).
#include <functional>

#include "bios.h"
#include "processor.h"

namespace pc {
namespace {

std::function<void(MachineRegisters*)>& KeyboardIntercept() {
    static std::function<void(MachineRegisters*)> hook;
    return hook;
}

// int 15h, the system services, as far as the keyboard needs them
//   AH=4Fh  keyboard intercept: AL the byte from port 60h, CF set going in. This BIOS keeps
//           every byte (CF stays set, AL unchanged); a resident hook may change or drop it.
//   others  CF set, AH=86h: not supported
void SystemService(MachineRegisters* regs) {
    if (HighByte(regs->EAX) == 0x4F) {
        if (KeyboardIntercept()) KeyboardIntercept()(regs);
        return;
    }
    regs->EAX = WithHighByte(regs->EAX, 0x86);
    regs->Flags |= CarryFlag;
}

}  // namespace

void PowerOnSystemService() {
    KeyboardIntercept() = nullptr;
    RegisterInterruptService(0x15, SystemService);
    RegisterRealModeService(0x15, SystemService);
}

void SetKeyboardIntercept(std::function<void(MachineRegisters*)> hook) {
    EnsurePoweredOn();
    KeyboardIntercept() = std::move(hook);
}

}  // namespace pc
