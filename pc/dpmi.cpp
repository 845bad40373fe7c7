// The DPMI host (int 31h): DOS memory blocks with their selectors, protected-mode vectors and
// real-mode interrupts simulated for the program.
#include "dpmi.h"

#include <cstring>

#include "bus.h"
#include "little_endian.h"
#include "processor.h"

namespace pc {
namespace {

struct DosBlock {
    bool in_use = false;
    uint16_t segment = 0;
    uint16_t paragraphs = 0;
};

// A physical range of device memory mapped into the program's linear address space (0800h).
struct PhysicalMapping {
    uint32_t physical = 0;
    uint32_t bytes = 0;
    uint32_t linear = 0;
    uint8_t* memory = nullptr;
};
constexpr int MappingCount = 4;
// Mappings go from 40000000h up, well away from the first megabyte, each on a 4 MB boundary.
constexpr uint32_t FirstMappingLinear = 0x40000000;
constexpr uint32_t MappingSpacing = 0x00400000;

struct DpmiState {
    DosBlock blocks[DosBlockSelectorCount] = {};
    PhysicalMapping mappings[MappingCount] = {};
    bool fail_next_allocation = false;
    bool fail_next_real_mode_call = false;
};
DpmiState dpmi;

void SetAx(MachineRegisters* regs, uint16_t ax) { regs->EAX = (regs->EAX & 0xFFFF0000u) | ax; }

// First fit over the arena; returns the segment or 0. `largest` gets the biggest free run.
uint16_t FindFree(uint32_t paragraphs, uint32_t* largest) {
    *largest = 0;
    uint16_t found = 0;
    uint32_t cursor = DosArenaFirstSegment;
    for (;;) {
        // The block in use that starts lowest at or above the cursor.
        const DosBlock* next = nullptr;
        for (const DosBlock& b : dpmi.blocks) {
            if (b.in_use && b.segment >= cursor && (!next || b.segment < next->segment)) next = &b;
        }
        uint32_t end = next ? next->segment : DosArenaEndSegment;
        uint32_t run = end - cursor;
        if (run > *largest) *largest = run;
        if (!found && paragraphs > 0 && run >= paragraphs) found = uint16_t(cursor);
        if (!next) break;
        cursor = uint32_t(next->segment) + next->paragraphs;
    }
    return found;
}

DosBlock* BlockOf(uint16_t selector) {
    if (selector < DosBlockSelector(0) || (selector - DosBlockSelector(0)) % 8 != 0) return nullptr;
    int index = (selector - DosBlockSelector(0)) / 8;
    if (index >= DosBlockSelectorCount || !dpmi.blocks[index].in_use) return nullptr;
    return &dpmi.blocks[index];
}

// Real-mode call structure (50 bytes at ES:EDI)
//   00h EDI  04h ESI  08h EBP  0Ch reserved  10h EBX  14h EDX  18h ECX  1Ch EAX
//   20h FLAGS (16)  22h ES  24h DS  26h FS  28h GS  2Ah IP  2Ch CS  2Eh SP  30h SS
// Segment fields are real-mode segments. CS:IP is the procedure 0301h calls (0300h uses the
// real-mode vector instead); SS:SP of 0 asks for the host's stack, which this host always
// provides. Words to copy to the real-mode stack (CX) are not supported: there is no real-mode
// stack for a host routine to read them from.

// 0300h (`far_call` false): BL the interrupt; 0301h (true): a far call to CS:IP of the
// structure, ending in a far return. Only the host's own real-mode routines can run: the video
// BIOS's interrupt and the routines of its ROM.
void SimulateRealModeCall(MachineRegisters* regs, bool far_call) {
    uint8_t number = LowByte(regs->EBX);
    uint32_t linear = 0;
    if (!SelectorToLinear(regs->ES, regs->EDI, 50, &linear) ||
        (far_call && (regs->ECX & 0xFFFF) != 0)) {
        SetAx(regs, 0x8021);  // invalid value
        SetCarry(regs, true);
        return;
    }
    if (dpmi.fail_next_real_mode_call) {
        dpmi.fail_next_real_mode_call = false;
        SetAx(regs, 0x8012);  // linear memory unavailable
        SetCarry(regs, true);
        return;
    }
    uint8_t* s = ConventionalMemory + linear;
    if (!far_call && !HasRealModeService(number)) {  // real mode has the video BIOS only
        SetAx(regs, 0x8021);
        SetCarry(regs, true);
        return;
    }
    MachineRegisters real;
    real.EDI = Load32(s + 0x00);
    real.ESI = Load32(s + 0x04);
    real.EBP = Load32(s + 0x08);
    real.EBX = Load32(s + 0x10);
    real.EDX = Load32(s + 0x14);
    real.ECX = Load32(s + 0x18);
    real.EAX = Load32(s + 0x1C);
    real.Flags = Load16(s + 0x20);
    real.ES = Load16(s + 0x22);
    real.DS = Load16(s + 0x24);
    if (far_call) {
        if (!CallRealModeProcedure(Load16(s + 0x2C), Load16(s + 0x2A), &real)) {
            SetAx(regs, 0x8021);  // nothing this host can run lives there
            SetCarry(regs, true);
            return;
        }
    } else {
        CallRealModeInterrupt(number, &real);
    }
    Store32(s + 0x00, real.EDI);
    Store32(s + 0x04, real.ESI);
    Store32(s + 0x08, real.EBP);
    Store32(s + 0x10, real.EBX);
    Store32(s + 0x14, real.EDX);
    Store32(s + 0x18, real.ECX);
    Store32(s + 0x1C, real.EAX);
    Store16(s + 0x20, uint16_t(real.Flags));
    Store16(s + 0x22, real.ES);
    Store16(s + 0x24, real.DS);
    SetCarry(regs, false);
}

// 0800h: BX:CX physical address, SI:DI bytes; the linear address in BX:CX. Only device memory
// on the bus can be mapped (the first megabyte is addressed one to one already); mapping the
// same range again gives the same linear address.
void MapPhysicalAddress(MachineRegisters* regs) {
    uint32_t physical = ((regs->EBX & 0xFFFF) << 16) | (regs->ECX & 0xFFFF);
    uint32_t bytes = ((regs->ESI & 0xFFFF) << 16) | (regs->EDI & 0xFFFF);
    uint8_t* memory = bytes == 0 || bytes > MappingSpacing ? nullptr : BusMemory(physical, bytes);
    const PhysicalMapping* mapping = nullptr;
    for (int i = 0; memory && !mapping && i < MappingCount; ++i) {
        const PhysicalMapping& m = dpmi.mappings[i];
        if (m.bytes != 0 && m.physical == physical && m.bytes >= bytes) mapping = &m;
    }
    for (int i = 0; memory && !mapping && i < MappingCount; ++i) {
        PhysicalMapping& m = dpmi.mappings[i];
        if (m.bytes != 0) continue;
        m = PhysicalMapping{physical, bytes, FirstMappingLinear + uint32_t(i) * MappingSpacing,
                            memory};
        mapping = &m;
    }
    if (!mapping) {
        SetAx(regs, 0x8021);  // invalid value: nothing there, too big, or no mapping left
        SetCarry(regs, true);
        return;
    }
    regs->EBX = (regs->EBX & 0xFFFF0000u) | (mapping->linear >> 16);
    regs->ECX = (regs->ECX & 0xFFFF0000u) | (mapping->linear & 0xFFFF);
    SetCarry(regs, false);
}

// int 31h
//   0100h  BX paragraphs: AX segment, DX selector; CF with AX=0008h, BX=largest free if refused
//   0101h  DX selector: frees the block; CF with AX=0009h if DX is no block's selector
//   0204h  BL interrupt: CX:EDX the protected-mode vector
//   0205h  BL interrupt, CX:EDX handler: sets it; CF with AX=8022h if it is no routine's address
//   0300h  BL interrupt (10h), BH 0, CX 0, ES:EDI real-mode call structure
//   0301h  BH 0, CX 0, ES:EDI real-mode call structure: far call to its CS:IP
//   0800h  BX:CX physical address, SI:DI size: BX:CX linear address; CF with AX=8021h
void DpmiService(MachineRegisters* regs) {
    switch (uint16_t(regs->EAX)) {
        case 0x0100: {
            uint32_t paragraphs = regs->EBX & 0xFFFF, largest = 0;
            uint16_t segment = FindFree(paragraphs, &largest);
            int slot = 0;
            while (slot < DosBlockSelectorCount && dpmi.blocks[slot].in_use) ++slot;
            if (dpmi.fail_next_allocation || segment == 0 || slot == DosBlockSelectorCount) {
                dpmi.fail_next_allocation = false;
                SetAx(regs, 0x0008);
                regs->EBX = (regs->EBX & 0xFFFF0000u) | uint16_t(largest);
                SetCarry(regs, true);
                return;
            }
            dpmi.blocks[slot] = DosBlock{true, segment, uint16_t(paragraphs)};
            SetDataDescriptor(DosBlockSelector(slot), uint32_t(segment) * 16, paragraphs * 16);
            SetAx(regs, segment);
            regs->EDX = (regs->EDX & 0xFFFF0000u) | DosBlockSelector(slot);
            SetCarry(regs, false);
            return;
        }
        case 0x0101: {
            DosBlock* block = BlockOf(uint16_t(regs->EDX));
            if (!block) {
                SetAx(regs, 0x0009);
                SetCarry(regs, true);
                return;
            }
            *block = DosBlock{};
            ClearDescriptor(uint16_t(regs->EDX));
            SetCarry(regs, false);
            return;
        }
        case 0x0204: {
            FarPointer pointer = ProtectedModeVector(LowByte(regs->EBX));
            regs->ECX = (regs->ECX & 0xFFFF0000u) | pointer.Selector;
            regs->EDX = pointer.Offset;
            SetCarry(regs, false);
            return;
        }
        case 0x0205: {
            FarPointer pointer;
            pointer.Selector = uint16_t(regs->ECX);
            pointer.Offset = regs->EDX;
            if (!RoutineAt(pointer)) {
                SetAx(regs, 0x8022);
                SetCarry(regs, true);
                return;
            }
            SetProtectedModeVector(LowByte(regs->EBX), pointer);
            SetCarry(regs, false);
            return;
        }
        case 0x0300:
            SimulateRealModeCall(regs, false);
            return;
        case 0x0301:
            SimulateRealModeCall(regs, true);
            return;
        case 0x0800:
            MapPhysicalAddress(regs);
            return;
        default:
            SetAx(regs, 0x8001);  // unsupported function
            SetCarry(regs, true);
            return;
    }
}

}  // namespace

void PowerOnDpmi() {
    dpmi = DpmiState{};
    RegisterInterruptService(0x31, DpmiService);
}

int DosBlocksInUse() {
    EnsurePoweredOn();
    int n = 0;
    for (const DosBlock& b : dpmi.blocks) n += b.in_use;
    return n;
}

uint8_t* DpmiMappedMemory(uint32_t linear) {
    for (const PhysicalMapping& m : dpmi.mappings) {
        if (m.bytes != 0 && linear >= m.linear && linear - m.linear < m.bytes)
            return m.memory + (linear - m.linear);
    }
    return nullptr;
}

void DpmiRefuseNextAllocation() { dpmi.fail_next_allocation = true; }

void DpmiRefuseNextRealModeCall() { dpmi.fail_next_real_mode_call = true; }

}  // namespace pc
