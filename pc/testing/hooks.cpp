// The tests' hooks into the stand-in PC (hooks.h): each powers the machine on if it is not yet,
// then arms the device's own switch.
#include "hooks.h"

#include "../clock.h"
#include "../dpmi.h"
#include "../processor.h"
#include "../vga.h"

namespace pc {

void FailNextDosAllocation() {
    EnsurePoweredOn();
    DpmiRefuseNextAllocation();
}

void FailNextRealModeCall() {
    EnsurePoweredOn();
    DpmiRefuseNextRealModeCall();
}

void SetWindowGranularityKB(uint16_t kb) {
    EnsurePoweredOn();
    VgaSetGranularityKB(kb);
}

void SetLinearFrameBufferFitted(bool fitted) { VgaSetCardOffersLinearFrameBuffer(fitted); }

void SetPollSkip(bool enabled) { SetClockPollSkip(enabled); }

}  // namespace pc
