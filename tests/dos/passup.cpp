// Timer interrupts reach a protected-mode handler both while the program runs in protected
// mode and while it waits in a real-mode BIOS call (the loader passes those up). The handler
// counts and chains to the previous handler, which gives the tick to the BIOS.
#include <stdio.h>

#include "zentar.h"

static volatile int ticks = 0;
static FarPointer previous;

static void TimerHandler() {
    ticks = ticks + 1;
    struct {
        uint32_t offset;
        uint16_t selector;
    } __attribute__((packed)) target = {previous.Offset, previous.Selector};
    __asm__ volatile("pushfl\n\tlcall *(%0)" : : "r"(&target) : "memory");
}

int main() {
    MachineRegisters regs;
    regs.EAX = 0x3508;
    CallInterrupt(0x21, &regs);
    previous = FarPointer{regs.EBX, (uint16_t)regs.ES};
    const FarPointer mine = HandlerAddress(TimerHandler);
    regs = MachineRegisters{};
    regs.EAX = 0x2508;
    regs.DS = mine.Selector;
    regs.EDX = mine.Offset;
    CallInterrupt(0x21, &regs);

    regs = MachineRegisters{};
    regs.EAX = 0x8600;  // BIOS wait, CX:DX = 1 000 000 microseconds
    regs.ECX = 0x000F;
    regs.EDX = 0x4240;
    CallInterrupt(0x15, &regs);
    const int in_real_mode = ticks;
    for (int i = 0; i < 70; i++) WaitRetrace();
    const int in_protected_mode = ticks - in_real_mode;

    regs = MachineRegisters{};
    regs.EAX = 0x2508;
    regs.DS = previous.Selector;
    regs.EDX = previous.Offset;
    CallInterrupt(0x21, &regs);
    printf("ticks in a real-mode wait %d, in protected mode %d\n", in_real_mode, in_protected_mode);
    return in_real_mode > 5 && in_protected_mode > 5 ? 0 : 1;
}
