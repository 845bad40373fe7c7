// A program that writes through a pointer beyond its memory: the DOS loader must end it with
// a message and give the machine back. Exit status 0 would mean the write went through.
#include <stdint.h>
#include <stdio.h>

int main() {
    printf("Writing through a bad pointer\n");
    fflush(stdout);
    volatile uint32_t* bad = (volatile uint32_t*)(uintptr_t)0xFFFFFFF0u;
    *bad = 1;
    printf("The write did not fault\n");
    return 0;
}
