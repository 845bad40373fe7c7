// The C library's DOS calls on DOS: INT 21h in real mode through the DPMI real-mode call, with
// names and data passed through a transfer buffer in conventional memory.
#include <stdint.h>
#include <string.h>

#include "../libc/src/doscall.h"
#include "machine.h"

namespace {

struct RealModeCall {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
} __attribute__((packed));
static_assert(sizeof(RealModeCall) == 50, "the DPMI real-mode call structure");

const uint32_t DataBytes = 0x8000;  // data moved per call
const uint32_t NameBytes = 256;     // two names after the data
uint16_t buffer_segment = 0;
uint8_t* buffer = nullptr;

uint16_t DataSelector() {
    uint16_t selector;
    __asm__("mov %%ds, %0" : "=r"(selector));
    return selector;
}

bool HaveBuffer() {
    if (buffer != nullptr) return true;
    MachineRegisters regs;
    regs.EAX = 0x0100;
    regs.EBX = (DataBytes + 2 * NameBytes) / 16;
    CallInterrupt(0x31, &regs);
    if (regs.Flags & CarryFlag) return false;
    buffer_segment = (uint16_t)regs.EAX;
    buffer = LinearPointer((uint32_t)buffer_segment * 16);
    return true;
}

// INT 21h in real mode; 0 or the DOS error code (carry set).
uint16_t Dos(RealModeCall* call) {
    MachineRegisters regs;
    regs.EAX = 0x0300;
    regs.EBX = 0x21;
    regs.ECX = 0;
    regs.ES = DataSelector();
    regs.EDI = (uint32_t)(uintptr_t)call;
    CallInterrupt(0x31, &regs);
    if (regs.Flags & CarryFlag) return 0xFFFF;
    return (call->flags & 1) ? (uint16_t)call->eax : 0;
}

// Copies a name to the transfer buffer (slot 0 or 1); false when it does not fit.
bool PutName(const char* name, int slot, uint16_t* offset) {
    size_t n = strlen(name);
    if (n >= NameBytes) return false;
    *offset = (uint16_t)(DataBytes + slot * NameBytes);
    memcpy(buffer + *offset, name, n + 1);
    return true;
}

RealModeCall Call(uint16_t ax) {
    RealModeCall call;
    memset(&call, 0, sizeof call);
    call.eax = ax;
    call.ds = call.es = buffer_segment;
    return call;
}

uint16_t NameCall(uint16_t ax, const char* name, uint32_t cx, uint16_t* result) {
    if (!HaveBuffer()) return 8;
    RealModeCall call = Call(ax);
    uint16_t offset;
    if (!PutName(name, 0, &offset)) return DosPathNotFound;
    call.edx = offset;
    call.ecx = cx;
    uint16_t error = Dos(&call);
    if (error == 0 && result != nullptr) *result = (uint16_t)call.eax;
    return error;
}

}  // namespace

uint16_t DosOpen(const char* name, uint8_t mode, uint16_t* handle) {
    return NameCall((uint16_t)(0x3D00 | mode), name, 0, handle);
}

uint16_t DosCreate(const char* name, bool must_be_new, uint16_t* handle) {
    return NameCall(must_be_new ? 0x5B00 : 0x3C00, name, 0, handle);
}

uint16_t DosClose(uint16_t handle) {
    if (!HaveBuffer()) return 8;
    RealModeCall call = Call(0x3E00);
    call.ebx = handle;
    return Dos(&call);
}

uint16_t DosRead(uint16_t handle, void* out, uint32_t count, uint32_t* done) {
    *done = 0;
    if (!HaveBuffer()) return 8;
    while (*done < count) {
        uint32_t n = count - *done < DataBytes ? count - *done : DataBytes;
        RealModeCall call = Call(0x3F00);
        call.ebx = handle;
        call.ecx = n;
        call.edx = 0;
        uint16_t error = Dos(&call);
        if (error != 0) return error;
        uint32_t got = (uint16_t)call.eax;
        memcpy((uint8_t*)out + *done, buffer, got);
        *done += got;
        if (got < n) break;
    }
    return 0;
}

uint16_t DosWrite(uint16_t handle, const void* in, uint32_t count, uint32_t* done) {
    *done = 0;
    if (!HaveBuffer()) return 8;
    while (*done < count) {
        uint32_t n = count - *done < DataBytes ? count - *done : DataBytes;
        memcpy(buffer, (const uint8_t*)in + *done, n);
        RealModeCall call = Call(0x4000);
        call.ebx = handle;
        call.ecx = n;
        call.edx = 0;
        uint16_t error = Dos(&call);
        if (error != 0) return error;
        uint32_t put = (uint16_t)call.eax;
        *done += put;
        if (put < n) break;  // the disk is full
    }
    return 0;
}

uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position) {
    if (!HaveBuffer()) return 8;
    RealModeCall call = Call((uint16_t)(0x4200 | origin));
    call.ebx = handle;
    call.ecx = (uint16_t)((uint32_t)offset >> 16);
    call.edx = (uint16_t)offset;
    uint16_t error = Dos(&call);
    if (error == 0) *position = ((call.edx & 0xFFFF) << 16) | (call.eax & 0xFFFF);
    return error;
}

uint16_t DosCommit(uint16_t handle) {
    if (!HaveBuffer()) return 8;
    RealModeCall call = Call(0x6800);
    call.ebx = handle;
    uint16_t error = Dos(&call);
    return error == 1 ? 0 : error;  // 1: no such function
}

uint16_t DosDelete(const char* name) { return NameCall(0x4100, name, 0, nullptr); }

uint16_t DosRename(const char* from, const char* to) {
    if (!HaveBuffer()) return 8;
    RealModeCall call = Call(0x5600);
    uint16_t a, b;
    if (!PutName(from, 0, &a) || !PutName(to, 1, &b)) return DosPathNotFound;
    call.edx = a;
    call.edi = b;
    return Dos(&call);
}

uint16_t DosGetAttributes(const char* name, uint16_t* attributes) {
    if (!HaveBuffer()) return 8;
    RealModeCall call = Call(0x4300);
    uint16_t offset;
    if (!PutName(name, 0, &offset)) return DosPathNotFound;
    call.edx = offset;
    uint16_t error = Dos(&call);
    if (error == 0) *attributes = (uint16_t)call.ecx;
    return error;
}

bool DosIsDevice(uint16_t handle) {
    if (!HaveBuffer()) return false;
    RealModeCall call = Call(0x4400);
    call.ebx = handle;
    if (Dos(&call) != 0) return false;
    return (call.edx & 0x80) != 0;
}

void DosExit(uint8_t status) {
    MachineRegisters regs;
    regs.EAX = 0x4C00u | status;
    CallInterrupt(0x21, &regs);
    for (;;) {}
}
