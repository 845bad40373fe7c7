// A program that goes through a bad far pointer (a selector the descriptor table does not
// have): the DOS loader must end it with a message and give the machine back. Exit status 0
// would mean the load went through.
#include <stdint.h>
#include <stdio.h>

int main() {
    printf("Loading a bad selector\n");
    fflush(stdout);
    uint16_t selector = 0xFFF8;
    __asm__ volatile("push %%es\n\tmov %0, %%es\n\tpop %%es" : : "r"(selector));
    printf("The load did not fault\n");
    return 0;
}
