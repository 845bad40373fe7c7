// The BIOS time of day: the tick count at 0040:006Ch that the timer interrupt advances, and
// int 1Ah that reads and sets it.
#include "bios.h"
#include "bus.h"
#include "little_endian.h"
#include "processor.h"

namespace pc {
namespace {

// BIOS data area
//   046Ch  D  timer ticks since midnight (18.2 a second; 1800B0h make a day)
//   0470h  B  nonzero once the count has passed midnight since it was last read
constexpr uint32_t TickCount = 0x46C;
constexpr uint32_t MidnightFlag = 0x470;
constexpr uint32_t TicksPerDay = 0x1800B0;

// IRQ0: one more tick (a day's worth wraps to 0 and sets the midnight flag), the program's
// int 1Ch, then the EOI. The BIOS's own code here takes no bus time, so a program that leaves
// vector 8 alone sees machine time and its port accesses exactly as without the timer.
void TimerInterrupt() {
    uint32_t ticks = Load32(ConventionalMemory + TickCount) + 1;
    if (ticks >= TicksPerDay) {
        ticks = 0;
        ConventionalMemory[MidnightFlag] = 1;
    }
    Store32(ConventionalMemory + TickCount, ticks);
    if (InterruptRoutine user = RoutineAt(ProtectedModeVector(0x1C))) user();
    BusWrite(0x20, 0x20);  // the EOI: straight to the controller, no bus time, no tap
}

// int 1Ah
//   AH=00h  CX:DX = tick count, AL = midnight flag (cleared by the read)
//   AH=01h  CX:DX = new tick count; clears the midnight flag
//   AH=02h  the real-time clock's time, AH=04h its date, in BCD (bios_date_time.cpp)
//   others  CF set: this machine's clock chip cannot be set
void BiosTimeService(MachineRegisters* regs) {
    switch (HighByte(regs->EAX)) {
        case 0x00: {
            uint32_t ticks = Load32(ConventionalMemory + TickCount);
            regs->ECX = (regs->ECX & 0xFFFF0000u) | (ticks >> 16);
            regs->EDX = (regs->EDX & 0xFFFF0000u) | (ticks & 0xFFFF);
            regs->EAX = WithLowByte(regs->EAX, ConventionalMemory[MidnightFlag]);
            ConventionalMemory[MidnightFlag] = 0;
            SetCarry(regs, false);
            break;
        }
        case 0x01:
            Store32(ConventionalMemory + TickCount,
                    (regs->ECX & 0xFFFF) << 16 | (regs->EDX & 0xFFFF));
            ConventionalMemory[MidnightFlag] = 0;
            SetCarry(regs, false);
            break;
        default:
            SetCarry(regs, !BiosRealTimeClock(regs));
            break;
    }
}

}  // namespace

bool BiosOwnsTimerVectors() {
    FarPointer vector = ProtectedModeVector(8);
    FarPointer bios = HostRoutineAddress(TimerInterrupt);
    FarPointer user = ProtectedModeVector(0x1C);  // the extender's empty default, or nothing
    return vector.Selector == bios.Selector && vector.Offset == bios.Offset &&
           (user.Selector == HostCodeSelector || RoutineAt(user) == nullptr);
}

void PowerOnBiosTimer() {
    RegisterInterruptService(0x1A, BiosTimeService);
    RegisterRealModeService(0x1A, BiosTimeService);
    SetProtectedModeVector(8, HostRoutineAddress(TimerInterrupt));
    PowerOnBiosDateTime();
}

}  // namespace pc
