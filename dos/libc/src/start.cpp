// The program's start: the loader's boot record gives the heap; the PSP gives the command
// line and the environment; then the constructors run, main runs, and exit ends the program.
#include "../include/stdlib.h"
#include "../include/string.h"
#include "doscall.h"
#include "stream.h"

#include <stdint.h>

DosProgramInfo DosProgram;

struct BootRecord {
    uint32_t magic;
    uint32_t image_base;
    uint32_t heap_start;
    uint32_t heap_end;
    uint16_t psp;
    uint16_t environment;
};

extern "C" void (*__init_array_start[])();
extern "C" void (*__init_array_end[])();
int main(int argc, char** argv);

namespace {

const int MaxArguments = 32;
char command_line[128];
char* arguments[MaxArguments + 1];

// The command tail split at blanks; double quotes keep blanks inside an argument.
int SplitArguments(char* text, char** out, int room) {
    int n = 0;
    char* p = text;
    while (n < room) {
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '\0') break;
        out[n++] = p;
        char* w = p;
        bool quoted = false;
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '"') quoted = !quoted;
            else *w++ = *p;
            p++;
        }
        if (*p != '\0') p++;
        *w = '\0';
    }
    return n;
}

}  // namespace

extern "C" [[noreturn]] void ZentarStart(const BootRecord* boot) {
    ZentarHeapInit((void*)(uintptr_t)boot->heap_start, (void*)(uintptr_t)boot->heap_end);
    DosProgram.heap_start = (uint8_t*)(uintptr_t)boot->heap_start;
    DosProgram.heap_end = (uint8_t*)(uintptr_t)boot->heap_end;
    const uint8_t* psp = (const uint8_t*)(uintptr_t)((uint32_t)boot->psp * 16);
    const char* env = (const char*)(uintptr_t)((uint32_t)boot->environment * 16);
    DosProgram.environment = env;
    // The program's path follows the environment's last string and a word count.
    const char* e = env;
    while (*e != '\0') e += strlen(e) + 1;
    DosProgram.program_path = e + 3;

    uint8_t length = psp[0x80];
    if (length > 126) length = 126;
    memcpy(command_line, psp + 0x81, length);
    command_line[length] = '\0';
    char* cr = strchr(command_line, '\r');
    if (cr != nullptr) *cr = '\0';
    DosProgram.command_tail = command_line;

    ZentarStdioInit();

    static char program[80];
    strncpy(program, DosProgram.program_path, sizeof program - 1);
    arguments[0] = program;
    static char tail[128];
    strcpy(tail, command_line);
    int argc = 1 + SplitArguments(tail, arguments + 1, MaxArguments - 1);
    arguments[argc] = nullptr;

    for (void (**c)() = __init_array_start; c != __init_array_end; c++) (*c)();
    exit(main(argc, arguments));
}
