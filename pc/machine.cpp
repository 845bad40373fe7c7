// The machine as a whole: memory, the bus that routes port accesses to the devices, the
// processor's interrupt flag and interrupt entry, software interrupts, far pointers of
// routines, the protected-mode vector table and the power-on reset.
#include <cstring>
#include <vector>

#include "devices.h"

uint8_t ConventionalMemory[ConventionalMemorySize];

namespace pc {
namespace {

struct Processor {
    bool interrupt_flag = true;
    int delivery_depth = 0;
};
Processor cpu;

bool powered_on = false;

FarPointer vectors[256];

// Offsets of registered routines: far enough from 0 that a zero pointer never matches.
constexpr uint32_t RoutineOffsetBase = 0x1000;
constexpr uint32_t RoutineOffsetStep = 0x10;

std::vector<InterruptRoutine>& ProgramRoutines() {
    static std::vector<InterruptRoutine> routines;
    return routines;
}
std::vector<InterruptRoutine>& HostRoutines() {
    static std::vector<InterruptRoutine> routines;
    return routines;
}
Tap& TheTap() {
    static Tap tap;
    return tap;
}

FarPointer Register(std::vector<InterruptRoutine>& table, uint16_t selector,
                    InterruptRoutine routine) {
    size_t index = 0;
    while (index < table.size() && table[index] != routine) ++index;
    if (index == table.size()) table.push_back(routine);
    FarPointer pointer;
    pointer.Selector = selector;
    pointer.Offset = RoutineOffsetBase + uint32_t(index) * RoutineOffsetStep;
    return pointer;
}

// Vectors nobody claimed point here: the extender's default handler returns at once.
void DefaultInterrupt() {}

// Interrupts a program may reasonably hook get the extender's default; 8 is the BIOS timer, 9
// the BIOS keyboard.
void ResetVectors() {
    FarPointer fallback = HostRoutineAddress(DefaultInterrupt);
    for (FarPointer& vector : vectors) vector = fallback;
    vectors[8] = HostRoutineAddress(BiosTimerInterrupt);
    vectors[9] = HostRoutineAddress(BiosKeyboardInterrupt);
}

// The devices' ports. Ports nobody answers read as an open bus (FFh).
uint8_t BusRead(uint16_t port) {
    switch (port) {
        case 0x20:
        case 0x21:
            return InterruptControllerPortIn(port);
        case 0x60:
        case 0x64:
            return KeyboardControllerPortIn(port);
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
        case 0x61:
            return TimerPortIn(port);
        case 0x201:
            return GamePortIn();
        default:
            break;
    }
    if ((port >= 0x3C0 && port <= 0x3CF) || port == 0x3DA || (port >= 0x3D4 && port <= 0x3D5)) {
        return VgaPortIn(port);
    }
    return 0xFF;
}

void BusWrite(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x20:
        case 0x21:
            InterruptControllerPortOut(port, value);
            return;
        case 0x60:
        case 0x64:
            KeyboardControllerPortOut(port, value);
            return;
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43:
        case 0x61:
            TimerPortOut(port, value);
            return;
        case 0x201:
            GamePortOut(value);
            return;
        default:
            break;
    }
    if ((port >= 0x3C0 && port <= 0x3CF) || port == 0x3DA || (port >= 0x3D4 && port <= 0x3D5)) {
        VgaPortOut(port, value);
    }
}

void ReportPort(TapEvent::Kind kind, uint16_t port, uint8_t value) {
    Tap& tap = TheTap();
    if (!tap) return;
    TapEvent event;
    event.kind = kind;
    event.time_us = MachineTimeUs();
    event.port = port;
    event.value = value;
    tap(event);
}

// Power comes on before main: the first use of the machine from a static initialiser of
// another file is covered by EnsurePoweredOn.
struct PowerSwitch {
    PowerSwitch() { EnsurePoweredOn(); }
};
PowerSwitch power_switch;

}  // namespace

void EnsurePoweredOn() {
    if (powered_on) return;
    powered_on = true;
    ApplySettingsFromEnvironment();
    PowerOnReset();
}

void PowerOnReset() {
    powered_on = true;
    std::memset(ConventionalMemory, 0, sizeof ConventionalMemory);
    cpu = Processor{};
    TheTap() = Tap{};
    ResetClock();
    ResetTimer();
    ResetInterruptController();
    ResetKeyboardController();
    ResetGamePort();
    ResetDpmi();
    ResetDos();
    ResetBios();
    ResetVga();
    ResetVectors();
    ResetScriptProgress();
}

FarPointer HostRoutineAddress(InterruptRoutine routine) {
    return Register(HostRoutines(), HostCodeSelector, routine);
}

InterruptRoutine RoutineAt(FarPointer pointer) {
    std::vector<InterruptRoutine>* table = nullptr;
    if (pointer.Selector == ProgramCodeSelector) table = &ProgramRoutines();
    if (pointer.Selector == HostCodeSelector) table = &HostRoutines();
    if (!table || pointer.Offset < RoutineOffsetBase) return nullptr;
    uint32_t delta = pointer.Offset - RoutineOffsetBase;
    if (delta % RoutineOffsetStep != 0) return nullptr;
    size_t index = delta / RoutineOffsetStep;
    return index < table->size() ? (*table)[index] : nullptr;
}

void SetProtectedModeVector(uint8_t number, FarPointer pointer) { vectors[number] = pointer; }

FarPointer ProtectedModeVector(uint8_t number) {
    EnsurePoweredOn();
    return vectors[number];
}

bool BiosOwnsKeyboardVector() {
    FarPointer bios = HostRoutineAddress(BiosKeyboardInterrupt);
    return vectors[9].Selector == bios.Selector && vectors[9].Offset == bios.Offset;
}

bool InterruptsEnabled() { return cpu.interrupt_flag; }

void SetInterruptFlag(bool enabled) { cpu.interrupt_flag = enabled; }

// Interrupt entry: IF is cleared for the handler and restored by its IRET. A handler that sets
// IF again and acknowledges may be entered again, as on the real processor; the depth bound
// only keeps a faulty program from exhausting the host stack.
void DeliverInterrupts() {
    KeyboardControllerTick();  // a byte waiting at the keyboard raises its IRQ1 first
    while (cpu.interrupt_flag && cpu.delivery_depth < 16) {
        int vector = InterruptControllerAcknowledge();
        if (vector < 0) return;
        InterruptRoutine routine = RoutineAt(vectors[vector]);
        bool saved = cpu.interrupt_flag;
        cpu.interrupt_flag = false;
        ++cpu.delivery_depth;
        if (routine) routine();
        --cpu.delivery_depth;
        cpu.interrupt_flag = saved;
    }
}

void SetTap(Tap tap) {
    EnsurePoweredOn();
    TheTap() = std::move(tap);
}

}  // namespace pc

using namespace pc;

uint8_t PortIn(uint16_t port) {
    EnsurePoweredOn();
    ClockBusAccess();
    KeyboardControllerTick();
    uint8_t value = BusRead(port);
    ReportPort(TapEvent::Kind::port_in, port, value);
    DeliverInterrupts();
    return value;
}

void PortOut(uint16_t port, uint8_t value) {
    EnsurePoweredOn();
    ClockBusAccess();
    KeyboardControllerTick();
    BusWrite(port, value);
    ReportPort(TapEvent::Kind::port_out, port, value);
    DeliverInterrupts();
}

void DisableInterrupts() {
    EnsurePoweredOn();
    SetInterruptFlag(false);
}

void EnableInterrupts() {
    EnsurePoweredOn();
    SetInterruptFlag(true);
    DeliverInterrupts();
}

void CallInterrupt(uint8_t number, MachineRegisters* regs) {
    EnsurePoweredOn();
    MachineRegisters before = *regs;
    switch (number) {
        case 0x10:
            BiosVideoService(regs, AddressMode::protected_mode);
            break;
        case 0x16:
            BiosKeyboardService(regs);
            break;
        case 0x1A:
            BiosTimeService(regs);
            break;
        case 0x21:
            DosService(regs);
            break;
        case 0x31:
            DpmiService(regs);
            break;
        default: {
            // Any other software interrupt runs whatever its vector holds.
            InterruptRoutine routine = RoutineAt(vectors[number]);
            if (routine) routine();
            break;
        }
    }
    Tap& tap = TheTap();
    if (tap) {
        TapEvent event;
        event.kind = TapEvent::Kind::interrupt;
        event.time_us = MachineTimeUs();
        event.number = number;
        event.before = before;
        event.after = *regs;
        tap(event);
    }
    DeliverInterrupts();
}

FarPointer HandlerAddress(InterruptRoutine routine) {
    return Register(ProgramRoutines(), ProgramCodeSelector, routine);
}
