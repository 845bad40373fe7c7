// The machine services on the real machine: ports and the interrupt flag are the processor's
// own instructions, software interrupts go through the loader's protected-mode interrupt
// table, and a handler's far pointer leads to a small entry routine that saves the registers,
// loads the program's data segment, calls the handler and returns with IRETD.
#include "machine.h"

#include "record.h"

extern "C" void ZentarInterrupt(uint32_t number, MachineRegisters* regs);

namespace {

// A keyboard handler of the program's own takes the keys from the BIOS, and with them the
// BIOS's Ctrl-Break. Its reads of the keyboard's data port are watched for the bytes Ctrl+Pause
// sends (E0h 46h), and the BIOS's Ctrl-Break interrupt (1Bh) is raised for them as the BIOS
// would: the loader ends the program at the next timer tick. DOSBox 0.74 sends Pause's own
// bytes (E1h 1Dh 45h) with Ctrl held instead, which a keyboard never does: taken as Ctrl-Break
// too.
uint8_t previous_byte = 0;
int pause_left = 0;  // bytes of an E1h sequence still to come: they are no Ctrl key
bool pause_pressed = false;
bool ctrl_held = false;

void WatchKeyboardByte(uint8_t value) {
    bool stop = previous_byte == 0xE0 && value == 0x46;
    if (value == 0xE1) {
        pause_left = 2;
        pause_pressed = true;
    } else if (pause_left > 0) {
        pause_pressed = pause_pressed && value == (pause_left == 2 ? 0x1D : 0x45);
        if (--pause_left == 0 && pause_pressed && ctrl_held) stop = true;
    } else if ((value & 0x7F) == 0x1D) {
        ctrl_held = (value & 0x80) == 0;  // either Ctrl
    }
    previous_byte = value;
    if (stop) {
        MachineRegisters regs{};
        ZentarInterrupt(0x1B, &regs);
    }
}

}  // namespace

uint8_t PortIn(uint16_t port) {
    uint8_t value;
    __asm__ volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    if (RecorderActive) value = RecorderPortIn(port, value);
    if (port == 0x60) WatchKeyboardByte(value);
    return value;
}

void PortOut(uint16_t port, uint8_t value) {
    if (RecorderActive && !RecorderPortOut(port, value)) return;
    __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

// Flat segments of base 0 without paging: every linear address is the program's own.
uint8_t* LinearPointer(uint32_t address) { return ConventionalMemory + address; }

void DisableInterrupts() { __asm__ volatile("cli" ::: "memory"); }
void EnableInterrupts() { __asm__ volatile("sti" ::: "memory"); }

void CallInterrupt(uint8_t number, MachineRegisters* regs) {
    const MachineRegisters before = *regs;
    ZentarInterrupt(number, regs);
    if (RecorderActive) RecorderInterruptDone(number, before, *regs);
}

namespace {

const int EntryCount = 16;
const int EntryBytes = 32;

struct HandlerEntry {
    InterruptRoutine routine;
    uint8_t code[EntryBytes];
};
HandlerEntry entries[EntryCount];

void Put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

}  // namespace

FarPointer HandlerAddress(InterruptRoutine routine) {
    uint16_t code_selector, data_selector;
    __asm__("mov %%cs, %0" : "=r"(code_selector));
    __asm__("mov %%ds, %0" : "=r"(data_selector));
    HandlerEntry* entry = nullptr;
    for (HandlerEntry& e : entries) {
        if (e.routine == routine) return FarPointer{(uint32_t)(uintptr_t)e.code, code_selector};
        if (e.routine == nullptr && entry == nullptr) entry = &e;
    }
    if (entry == nullptr) return FarPointer{};
    uint8_t* c = entry->code;
    int n = 0;
    c[n++] = 0x60;  // pushad
    c[n++] = 0x1E;  // push ds
    c[n++] = 0x06;  // push es
    c[n++] = 0x66;  // mov ax, data selector
    c[n++] = 0xB8;
    c[n++] = (uint8_t)data_selector;
    c[n++] = (uint8_t)(data_selector >> 8);
    c[n++] = 0x8E;  // mov ds, ax
    c[n++] = 0xD8;
    c[n++] = 0x8E;  // mov es, ax
    c[n++] = 0xC0;
    c[n++] = 0xFC;  // cld
    c[n++] = 0xE8;  // call routine
    Put32(c + n, (uint32_t)(uintptr_t)routine - (uint32_t)(uintptr_t)(c + n + 4));
    n += 4;
    c[n++] = 0x07;  // pop es
    c[n++] = 0x1F;  // pop ds
    c[n++] = 0x61;  // popad
    c[n++] = 0xCF;  // iretd
    entry->routine = routine;
    return FarPointer{(uint32_t)(uintptr_t)entry->code, code_selector};
}
