// The DPMI services a program finds, on whichever machine runs it: the stand-in PC (built on
// the host) or the DOS loader (DPMI.EXE). It asks each function of a list of candidates with
// arguments under which it changes nothing, and prints those answered, anything but carry with
// 8001h ("unsupported function"); both machines must print the same line. Then it checks that
// 0204h and 0205h read and set the same vectors as INT 21h 35h and 25h, and that a handler set
// through 0205h runs on its interrupt. Exit status 0 when they do, 1 when not.
#include <stdio.h>
#include <string.h>

#include "zentar.h"

namespace {

constexpr uint8_t ProbeVector = 0x60;  // a user vector that nothing else uses
volatile int calls = 0;

void CountCall() { calls = calls + 1; }

MachineRegisters Dpmi(uint32_t function, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    MachineRegisters regs{};
    regs.EAX = function;
    regs.EBX = ebx;
    regs.ECX = ecx;
    regs.EDX = edx;
    CallInterrupt(0x31, &regs);
    return regs;
}

bool Answered(const MachineRegisters& regs) {
    return !(regs.Flags & CarryFlag) || (regs.EAX & 0xFFFF) != 0x8001;
}

FarPointer DosVector(uint8_t number) {
    MachineRegisters regs{};
    regs.EAX = 0x3500u | number;
    CallInterrupt(0x21, &regs);
    return FarPointer{regs.EBX, (uint16_t)regs.ES};
}

}  // namespace

int main() {
    // Each candidate with registers that leave the machine as it was: a refused size, a selector
    // that is no block's, a read, or a vector set to what it already holds.
    char line[200] = "DPMI services:";
    const MachineRegisters vector = Dpmi(0x0204, ProbeVector);
    const bool have_0204 = Answered(vector);
    struct Candidate {
        uint16_t function;
        uint32_t ebx, ecx, edx;
    };
    const Candidate candidates[] = {
        {0x0000, 0, 0, 0},       // allocate no descriptors
        {0x0006, 0, 0, 0},       // base of the null selector
        {0x0100, 0xFFFF, 0, 0},  // a DOS block of 1 MB: refused
        {0x0101, 0, 0, 0},       // free the null selector: refused
        {0x0200, ProbeVector, 0, 0},
        {0x0204, ProbeVector, 0, 0},
        {0x0205, ProbeVector, have_0204 ? vector.ECX & 0xFFFF : 0, have_0204 ? vector.EDX : 0},
        {0x0400, 0, 0, 0},  // version
        {0x0501, 0, 0, 0},  // a memory block of 0 bytes
        {0x0600, 0, 0, 0},  // lock 0 bytes
        {0x0800, 0, 0, 0},  // map 0 bytes of physical memory
        {0x0E00, 0, 0, 0},  // coprocessor status
    };
    for (const Candidate& c : candidates) {
        if (Answered(Dpmi(c.function, c.ebx, c.ecx, c.edx))) {
            snprintf(line + strlen(line), sizeof line - strlen(line), " %04X", c.function);
        }
    }
    // 0300h: a BIOS call that reads only (INT 10h AH=0Fh, the video mode).
    {
        MachineRegisters block = Dpmi(0x0100, 4);
        if (!(block.Flags & CarryFlag)) {
            uint8_t* call = LinearPointer((uint32_t)(block.EAX & 0xFFFF) * 16);
            memset(call, 0, 50);
            call[0x1D] = 0x0F;  // AH
            MachineRegisters regs{};
            regs.EAX = 0x0300;
            regs.EBX = 0x10;
            regs.ES = (uint16_t)(block.EDX & 0xFFFF);
            regs.EDI = 0;
            CallInterrupt(0x31, &regs);
            if (Answered(regs)) snprintf(line + strlen(line), sizeof line - strlen(line), " 0300");
            Dpmi(0x0101, 0, 0, block.EDX & 0xFFFF);
        }
    }
    puts(line);

    // 0204h/0205h against INT 21h 35h/25h, and a handler set through 0205h.
    int failures = 0;
    const FarPointer keyboard = DosVector(0x09);
    const MachineRegisters got = Dpmi(0x0204, 0x09);
    if (!Answered(got) || (got.ECX & 0xFFFF) != keyboard.Selector || got.EDX != keyboard.Offset) {
        puts("0204h does not give the vector INT 21h 35h gives");
        failures++;
    }
    const FarPointer mine = HandlerAddress(CountCall);
    const MachineRegisters set = Dpmi(0x0205, ProbeVector, mine.Selector, mine.Offset);
    const FarPointer now = DosVector(ProbeVector);
    if ((set.Flags & CarryFlag) || now.Selector != mine.Selector || now.Offset != mine.Offset) {
        puts("0205h does not set the vector INT 21h 35h reads");
        failures++;
    }
    MachineRegisters regs{};
    CallInterrupt(ProbeVector, &regs);
    if (calls != 1) {
        printf("the handler set through 0205h ran %d times for one interrupt\n", calls);
        failures++;
    }
    if (have_0204) Dpmi(0x0205, ProbeVector, vector.ECX & 0xFFFF, vector.EDX);
    if (failures == 0) puts("0204h and 0205h: the vectors of INT 21h 35h and 25h");
    return failures == 0 ? 0 : 1;
}
