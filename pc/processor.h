// The processor and the tables it works from, as the BIOS, DOS and the extender see them: the
// power switch, the interrupt flag and hardware interrupt entry, the protected-mode vectors,
// far pointers of routines, the descriptors of selectors, and the software interrupts that the
// host serves itself (int 10h, 21h, 31h; int 10h again in real mode).
#pragma once

#include <cstdint>

#include "pc.h"

namespace pc {

// ---- power --------------------------------------------------------------------------------
// Every use of the machine calls this first: the board is on from before main (settings read
// and checked, then PowerOnReset, by the power switch in machine.cpp); the first use opens the
// frontend the settings chose.
void EnsurePoweredOn();

// ---- interrupts ---------------------------------------------------------------------------
// Delivers pending hardware interrupts if the interrupt flag and the controller allow it.
void DeliverInterrupts();
void SetInterruptFlag(bool enabled);

// ---- routines and vectors ----------------------------------------------------------------------
// Host routines that stand in for code of the BIOS and the extender get far pointers in the
// host code selector; program routines get theirs from HandlerAddress.
FarPointer HostRoutineAddress(InterruptRoutine routine);
InterruptRoutine RoutineAt(FarPointer pointer);  // nullptr when nothing lives there
void SetProtectedModeVector(uint8_t number, FarPointer pointer);

// ---- descriptors ----------------------------------------------------------------------------
// A data descriptor: `limit` bytes from `base`. FlatDataSelector is there from power-on.
void SetDataDescriptor(uint16_t selector, uint32_t base, uint32_t limit);
void ClearDescriptor(uint16_t selector);
// Linear address of selector:offset for an access of `size` bytes; false when the selector
// has no data descriptor or the access leaves its segment.
bool SelectorToLinear(uint16_t selector, uint32_t offset, uint32_t size, uint32_t* linear);

// ---- software interrupts served by the host --------------------------------------------------
// A service registered for a number answers CallInterrupt for it instead of the vector. Real-
// mode services answer CallRealModeInterrupt (the extender's real-mode calls, int 31h 0300h);
// their ES:DI style pointers are real-mode segments.
using InterruptService = void (*)(MachineRegisters* regs);
// A service's answer in the carry flag: set for a failure, clear for success.
inline void SetCarry(MachineRegisters* regs, bool carry) {
    regs->Flags = carry ? (regs->Flags | CarryFlag) : (regs->Flags & ~CarryFlag);
}
void RegisterInterruptService(uint8_t number, InterruptService service);
void RegisterRealModeService(uint8_t number, InterruptService service);
bool HasRealModeService(uint8_t number);
void CallRealModeInterrupt(uint8_t number, MachineRegisters* regs);  // nothing if none
// Routines in the BIOS's ROM that a program may far-call in real mode (int 31h 0301h): the
// host runs the service registered for the address, which any segment:offset of the same
// linear address reaches. False when no routine lives there. Up to 8; cleared at power-on.
void RegisterRealModeProcedure(uint16_t segment, uint16_t offset, InterruptService service);
bool CallRealModeProcedure(uint16_t segment, uint16_t offset, MachineRegisters* regs);

}  // namespace pc
