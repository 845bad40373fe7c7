// Steps of the DOS run, each logged to PROBE.TXT as it completes.
#include <stdio.h>
#include <stdlib.h>

#include "../../dos/libc/src/doscall.h"
#include "zentar.h"

// Walks a graphics program's start-up one step at a time and appends a line to PROBE.TXT after
// each, so the last line names the last step that returned. Log opens and closes the file for each
// line, which hands the text to DOS before the next step can hang. Lines of an earlier run stay
// above the new ones. The video mode and the library are set up before anything is loaded, drawn
// or faded, and text mode comes back last.
static void Log(const char* step) {
    FILE* f = fopen("PROBE.TXT", "a");
    if (f == nullptr) return;
    fprintf(f, "%s\n", step);
    fclose(f);
}

int main() {
    Log("start");
    for (int i = 0; i < 5; i++) WaitRetrace();
    Log("5 retraces");
    for (int i = 0; i < 140; i++) WaitRetrace();
    Log("140 retraces");
    SetVGAMode();
    Log("mode 13h");
    if (InitLibrary(320, 200) != 0) Log("no memory");
    Log("init");
    {
        // Real mode with interrupts on for a while: keyboard BIOS wait for 200 ms.
        MachineRegisters regs;
        // CX:DX is the wait in microseconds: 3 * 65536 + 0x0D40 = 200000.
        regs.EAX = 0x8600;
        regs.ECX = 3;
        regs.EDX = 0x0D40;
        CallInterrupt(0x15, &regs);
        Log("bios wait");
        regs = MachineRegisters{};
        // DPMI call 0100h takes a block of DOS memory, with BX in paragraphs: 0x100 * 16 = 4096
        // bytes. If carry is set, AX holds an error code instead of the segment.
        regs.EAX = 0x0100;
        regs.EBX = 0x100;
        CallInterrupt(0x31, &regs);
        char line[96];
        snprintf(line, sizeof line, "block %04x sel %04x cf %u env %p heap %p",
                 (unsigned)(regs.EAX & 0xFFFF), (unsigned)(regs.EDX & 0xFFFF),
                 (unsigned)(regs.Flags & 1), (const void*)DosProgram.environment,
                 (void*)DosProgram.heap_start);
        Log(line);
    }
    {
        uint16_t h = 0;
        Log(DosOpen("backt.pcx", 0, &h) == 0 ? "dosopen" : "dosopen failed");
        static uint8_t data[4096];
        uint32_t done = 0;
        uint16_t e = DosRead(h, data, 16, &done);
        Log(e == 0 ? "dosread 16" : "dosread failed");
        for (uint32_t size = 4000; size <= 4200; size += 40) {
            DosSeek(h, 0, 0, &done);
            e = DosRead(h, data, size, &done);
            char line[64];
            snprintf(line, sizeof line, "dosread %u: %u", (unsigned)size, (unsigned)done);
            Log(line);
        }
        DosClose(h);
    }
    {
        FILE* f = fopen("backt.pcx", "rb");
        Log(f ? "opened" : "open failed");
        char line[80];
        Log(fseek(f, 8, SEEK_SET) == 0 ? "seek" : "seek failed");
        unsigned char b[2];
        // One item of two bytes, so a full read logs 1, not 2.
        size_t n = fread(b, 2, 1, f);
        Log("fread returned");
        snprintf(line, sizeof line, "plain %s", "text");
        Log(line);
        snprintf(line, sizeof line, "int %d", 42);
        Log(line);
        snprintf(line, sizeof line, "read %d: %02x %02x", (int)n, b[0], b[1]);
        Log(line);
        Log(fseek(f, 128, SEEK_SET) == 0 ? "seek" : "seek failed");
        long sum = 0;
        // c is an int so that a byte of 0xFF stays distinct from EOF.
        int c, count = 0;
        while ((c = fgetc(f)) != EOF) sum += c, count++;
        snprintf(line, sizeof line, "bytes %d sum %ld at %ld", count, sum, ftell(f));
        Log(line);
        fclose(f);
        Log("closed");
    }
    Log(LoadPCXPalette("backt.pcx", 0) == 0 ? "backt" : "backt failed");
    Log(LoadSPR("test.spr", 1) == 0 ? "spr" : "spr failed");
    DrawSpriteOpaque(0, 0, 0);
    Log("drawn");
    ShowScreen(0, 0);
    Log("shown");
    FadeIn(8);
    Log("faded");
    SetTextMode();
    Log("text mode");
    return 0;
}
