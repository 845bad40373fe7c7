// The machine as a whole: memory, the processor (its interrupt flag and interrupt entry, port
// instructions, software interrupts, far pointers of routines, the protected-mode vectors and
// the descriptors), the board that says which devices are fitted, and the power-on reset.
#include <cstring>
#include <vector>

#include "audio.h"
#include "bios.h"
#include "bus.h"
#include "clock.h"
#include "display.h"
#include "dma.h"
#include "dma_lines.h"
#include "dos.h"
#include "dpmi.h"
#include "gameport.h"
#include "input.h"
#include "int33_mouse.h"
#include "interrupt_controller.h"
#include "interrupt_lines.h"
#include "keyboard_controller.h"
#include "pit.h"
#include "processor.h"
#include "script.h"
#include "settings.h"
#include "sound_blaster.h"
#include "vga.h"

// Page-aligned, as on the real machine (the window at A0000h, DOS blocks on paragraphs).
alignas(4096) uint8_t ConventionalMemory[ConventionalMemorySize];

namespace pc {
namespace {

struct Processor {
    bool interrupt_flag = true;
    int delivery_depth = 0;
};
Processor cpu;

bool powered_on = false;       // the board is on and the settings were read and checked
bool frontend_opened = false;  // the settings' frontend was opened, at the first use

FarPointer vectors[256];

// Descriptors by selector index (selector / 8); only data descriptors are kept.
struct Descriptor {
    bool present = false;
    uint32_t base = 0;
    uint32_t limit = 0;  // bytes
};
Descriptor descriptors[8192];

InterruptService services[256];
InterruptService real_mode_services[256];

// Real-mode procedures of the BIOS's ROM that the host runs when a program far-calls them.
struct RealModeProcedure {
    uint16_t segment = 0;
    uint16_t offset = 0;
    InterruptService service = nullptr;
};
constexpr int RealModeProcedureCount = 8;
RealModeProcedure real_mode_procedures[RealModeProcedureCount];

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

void ResetProcessorTables() {
    FarPointer fallback = HostRoutineAddress(DefaultInterrupt);
    for (FarPointer& vector : vectors) vector = fallback;
    for (Descriptor& d : descriptors) d = Descriptor{};
    SetDataDescriptor(FlatDataSelector, 0, ConventionalMemorySize);
    for (InterruptService& service : services) service = nullptr;
    for (InterruptService& service : real_mode_services) service = nullptr;
    for (RealModeProcedure& procedure : real_mode_procedures) procedure = RealModeProcedure{};
}

// What is fitted, in power-on order. The clock comes first (the others subscribe to it), the
// interrupt controller before the devices that raise its lines, the monitor before the input
// script so that a frame is shown before the events stamped with its number are applied, and
// the terminal's keys after the script's.
using PowerOn = void (*)();
constexpr PowerOn Board[] = {
    PowerOnClock,        PowerOnInterruptController,
    PowerOnTimer,        PowerOnKeyboardController,
    PowerOnGamePort,     PowerOnDma,
    PowerOnSoundBlaster, PowerOnDpmi,
    PowerOnDos,          PowerOnBios,
    PowerOnVga,          PowerOnMouseDriver,
    PowerOnDisplay,      PowerOnAudio,
    PowerOnScript,       PowerOnInput,
};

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

// The power switch. The machine is on before main runs: this static initialiser reads and
// checks the settings (a bad one ends the program before main) and powers the board on, so that
// memory, the BIOS data area and the devices are there from the program's first instruction. It
// opens no frontend: a window opens only at the first use of the machine (any call of
// machine.h, or of pc.h that observes it), through EnsurePoweredOn, never before main unless a
// program's own static initialiser uses the machine. A use from another file's static
// initialiser before this one ran powers on there instead.
void PowerOnBoard() {
    if (powered_on) return;
    powered_on = true;
    ReadSettingsFromEnvironment();
    PowerOnReset();
}

struct PowerSwitch {
    PowerSwitch() { PowerOnBoard(); }
};
PowerSwitch power_switch;

}  // namespace

void EnsurePoweredOn() {
    if (frontend_opened) return;
    PowerOnBoard();
    frontend_opened = true;
    OpenChosenFrontend();
}

void PowerOnReset() {
    powered_on = true;
    std::memset(ConventionalMemory, 0, sizeof ConventionalMemory);
    cpu = Processor{};
    TheTap() = Tap{};
    ClearPortTable();
    DisconnectInterruptController();
    DisconnectDmaController();
    ResetProcessorTables();
    for (PowerOn power_on : Board) power_on();
    OnIdleWake(DeliverInterrupts);  // halted in an idle wait, the processor takes interrupts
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

void SetDataDescriptor(uint16_t selector, uint32_t base, uint32_t limit) {
    descriptors[selector >> 3] = Descriptor{true, base, limit};
}

void ClearDescriptor(uint16_t selector) { descriptors[selector >> 3] = Descriptor{}; }

bool SelectorToLinear(uint16_t selector, uint32_t offset, uint32_t size, uint32_t* linear) {
    if ((selector & 7) != 0) return false;  // only the descriptors this host hands out
    const Descriptor& d = descriptors[selector >> 3];
    if (!d.present || offset > d.limit || size > d.limit - offset) return false;
    *linear = d.base + offset;
    return true;
}

void RegisterInterruptService(uint8_t number, InterruptService service) {
    services[number] = service;
}

void RegisterRealModeService(uint8_t number, InterruptService service) {
    real_mode_services[number] = service;
}

bool HasRealModeService(uint8_t number) { return real_mode_services[number] != nullptr; }

void CallRealModeInterrupt(uint8_t number, MachineRegisters* regs) {
    if (real_mode_services[number]) real_mode_services[number](regs);
}

void RegisterRealModeProcedure(uint16_t segment, uint16_t offset, InterruptService service) {
    for (RealModeProcedure& procedure : real_mode_procedures) {
        if (procedure.service == nullptr ||
            (procedure.segment == segment && procedure.offset == offset)) {
            procedure = RealModeProcedure{segment, offset, service};
            return;
        }
    }
}

bool CallRealModeProcedure(uint16_t segment, uint16_t offset, MachineRegisters* regs) {
    uint32_t linear = uint32_t(segment) * 16 + offset;
    for (const RealModeProcedure& procedure : real_mode_procedures) {
        if (procedure.service != nullptr &&
            uint32_t(procedure.segment) * 16 + procedure.offset == linear) {
            procedure.service(regs);
            return true;
        }
    }
    return false;
}

bool InterruptsEnabled() { return cpu.interrupt_flag; }

void SetInterruptFlag(bool enabled) { cpu.interrupt_flag = enabled; }

// Interrupt entry: IF is cleared for the handler and restored by its IRET. A handler that sets
// IF again and acknowledges may be entered again, as on the real processor; the depth bound
// only keeps a faulty program from exhausting the host stack.
void DeliverInterrupts() {
    while (cpu.interrupt_flag && cpu.delivery_depth < 16) {
        int vector = AcknowledgeInterrupt();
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

void IdleToNextRetrace() {
    EnsurePoweredOn();
    ClockIdleToNextRetrace();
    DeliverInterrupts();
}

void SetTap(Tap tap) {
    EnsurePoweredOn();
    TheTap() = std::move(tap);
}

}  // namespace pc

using namespace pc;

uint8_t* LinearPointer(uint32_t address) {
    if (address < ConventionalMemorySize) return ConventionalMemory + address;
    EnsurePoweredOn();
    return pc::DpmiMappedMemory(address);
}

uint8_t PortIn(uint16_t port) {
    EnsurePoweredOn();
    ClockBusAccess();
    uint8_t value = BusRead(port);
    ReportPort(TapEvent::Kind::port_in, port, value);
    DeliverInterrupts();
    return value;
}

void PortOut(uint16_t port, uint8_t value) {
    EnsurePoweredOn();
    ClockBusAccess();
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
    if (services[number]) {
        services[number](regs);
    } else {
        // Any other software interrupt runs whatever its vector holds.
        InterruptRoutine routine = RoutineAt(vectors[number]);
        if (routine) routine();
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
