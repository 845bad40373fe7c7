// Exceptions on a stack that cannot take them. The DOS loader must end the program with the
// exception's message and exit status 255, and give the machine back, whatever the stack
// pointer holds. Each mode first puts ESP beyond the program's memory:
//   BADSTACK PUSH   then a push, then a bad selector load. A 386 raises the stack fault at the
//                   push (beyond the stack segment's limit) and cannot push its frame either:
//                   without a task of its own, a double fault, then a reset. DOSBox 0.74 does
//                   not check segment limits: the push and the frame of the general protection
//                   fault that follows go to memory that is not there, and the loader must see
//                   that the frame is lost.
//   BADSTACK INT8   then INT 8, which enters the double fault's task as the processor does.
//                   DOSBox 0.74 never raises a double fault: a fault while it delivers another
//                   ends DOSBox itself ("Exit to error: INT:Gate Selector points to illegal
//                   descriptor with type 0" for a divide error whose gate has a null selector,
//                   where a 386 raises a double fault). So INT 8 is the way in there.
//   BADSTACK SS     then a load of SS with a segment that is not present: a stack fault the
//                   processor raises, with the selector as its error code, through its task.
// Exit status 0 would mean nothing faulted.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static uint32_t saved_esp;
// Where the processor's saved state must point: after INT 8, at the load of SS.
extern "C" char badstack_after_int8[], badstack_ss_load[];

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    printf("Bad stack: %s\n", mode);
    fflush(stdout);
    if (strcmp(mode, "PUSH") == 0) {
        uint16_t selector = 0xFFF8;
        __asm__ volatile(
            "mov %%esp, %[saved]\n\t"
            "mov $0xFFFFFFF0, %%esp\n\t"
            "push %%eax\n\t"
            "mov %[selector], %%es\n\t"
            "mov %[saved], %%esp"
            : [saved] "=m"(saved_esp)
            : [selector] "r"(selector)
            : "memory");
    } else if (strcmp(mode, "INT8") == 0) {
        printf("Return address %08X\n", (unsigned)(uintptr_t)badstack_after_int8);
        fflush(stdout);
        __asm__ volatile(
            "mov %%esp, %[saved]\n\t"
            "mov $0xFFFFFFF0, %%esp\n\t"
            "int $8\n"
            "badstack_after_int8:\n\t"
            "mov %[saved], %%esp"
            : [saved] "=m"(saved_esp)
            :
            : "memory");
    } else if (strcmp(mode, "SS") == 0) {
        // A data segment from the loader (a paragraph of DOS memory), marked not present in
        // the descriptor table, which the first megabyte's one-to-one addresses reach.
        uint32_t eax = 0x0100, ebx = 1, edx = 0, flags = 0;
        __asm__ volatile("int $0x31\n\tpushfl\n\tpopl %3"
                         : "+a"(eax), "+b"(ebx), "+d"(edx), "=r"(flags)
                         :
                         : "memory");
        if (flags & 1) {
            printf("No DOS memory\n");
            return 1;
        }
        struct {
            uint16_t limit;
            uint32_t base;
        } __attribute__((packed)) gdtr;
        __asm__ volatile("sgdt %0" : "=m"(gdtr));
        volatile uint8_t* access = (volatile uint8_t*)(gdtr.base + (edx & 0xFFF8) + 5);
        *access = *access & 0x7F;
        const uint16_t selector = (uint16_t)edx;
        printf("Selector %04X at %08X\n", selector, (unsigned)(uintptr_t)badstack_ss_load);
        fflush(stdout);
        __asm__ volatile(
            "mov %%esp, %[saved]\n\t"
            "mov $0xFFFFFFF0, %%esp\n"
            "badstack_ss_load:\n\t"
            "mov %[selector], %%ss\n\t"
            "mov %[saved], %%esp"
            : [saved] "=m"(saved_esp)
            : [selector] "r"(selector)
            : "memory");
    } else {
        printf("usage: BADSTACK PUSH|INT8|SS\n");
        return 1;
    }
    printf("Nothing faulted\n");
    return 0;
}
