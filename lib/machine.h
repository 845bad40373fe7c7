// Machine services: the library's only door to DOS, the DOS extender, the video BIOS and the
// PC hardware. Everything the library does to the machine goes through these few calls, with
// the port numbers and register values of the real machine.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Memory. The first megabyte (and the 64 KB above it) is addressed one to one: linear address
// a is ConventionalMemory[a]. VGA memory is at A0000h, a DOS block at segment x 16.
inline constexpr uint32_t ConventionalMemorySize = 0x110000;
extern uint8_t ConventionalMemory[ConventionalMemorySize];

// The program's pointer to linear address `address`: in the first megabyte, or in a range the
// DPMI host mapped (int 31h 0800h, a card's linear frame buffer); nullptr where there is none.
uint8_t* LinearPointer(uint32_t address);

// ---------------------------------------------------------------------------------------------
// I/O ports. Every access takes one microsecond of bus time; a pending hardware interrupt is
// delivered between two accesses while interrupts are enabled.
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// The processor's interrupt flag (CLI / STI).
void DisableInterrupts();
void EnableInterrupts();

// ---------------------------------------------------------------------------------------------
// Software interrupts. The register block holds the 32-bit general registers, the data segment
// registers (selectors in protected mode) and the flags; a service reports failure in the carry
// flag. Registers the caller does not set should be zero.
struct MachineRegisters {
    uint32_t EAX = 0;
    uint32_t EBX = 0;
    uint32_t ECX = 0;
    uint32_t EDX = 0;
    uint32_t ESI = 0;
    uint32_t EDI = 0;
    uint32_t EBP = 0;
    uint16_t DS = 0;
    uint16_t ES = 0;
    uint32_t Flags = 0;
};

inline constexpr uint32_t CarryFlag = 0x0001;

// Issue INT number with the registers; the service updates them as the real one would.
// 10h video BIOS, 21h DOS (as the extender serves it), 31h DPMI.
void CallInterrupt(uint8_t number, MachineRegisters* regs);

// 8-bit halves of the 16-bit registers, as the services read and write them.
inline uint8_t HighByte(uint32_t reg) { return static_cast<uint8_t>(reg >> 8); }
inline uint8_t LowByte(uint32_t reg) { return static_cast<uint8_t>(reg); }
inline uint32_t WithHighByte(uint32_t reg, uint8_t value) {
    return (reg & ~0xFF00u) | (uint32_t(value) << 8);
}
inline uint32_t WithLowByte(uint32_t reg, uint8_t value) { return (reg & ~0x00FFu) | value; }

// ---------------------------------------------------------------------------------------------
// Protected-mode far pointers to interrupt handlers (48 bits: selector and 32-bit offset).
// A handler is a routine without arguments; returning from it is the IRET. It runs with
// interrupts disabled, on the program's own thread.
typedef void (*InterruptRoutine)();

struct FarPointer {
    uint32_t Offset = 0;
    uint16_t Selector = 0;
};

// The far pointer of one of the program's own routines, to hand to the set-vector service
// (INT 21h AH=25h takes it in DS:EDX; AH=35h returns a vector in ES:EBX).
FarPointer HandlerAddress(InterruptRoutine routine);
