// Three things a PC does that an emulator may do otherwise, measured the same way on whichever
// machine runs this: the stand-in PC (built on the host), or DOS under an emulator (FACTS.EXE).
// One line each, "name: what this machine does", then "pc" or "departs" for whether that is
// what a PC does:
//   port61  bit 4 of port 61h follows counter 1's refresh requests (a period of about 15 us):
//           over 2000 back-to-back reads it changes far less often than on every read;
//   gate2   counter 2 in mode 0 holds the count it was given (FFFFh) while its gate (port 61h
//           bit 0) is low (8254);
//   refresh 640x480 (VESA mode 101h) has 59.94 retraces a second (25.175 MHz dot clock over
//           800 x 525); counted over 18 BIOS timer ticks (0.989 s): about 59.
#include <stdio.h>

#include "zentar.h"

namespace {

volatile uint8_t* BiosTicks() { return LinearPointer(0x46C); }

uint16_t ReadCounter2() {
    PortOut(0x43, 0x80);  // latch counter 2
    const uint8_t low = PortIn(0x42);
    return (uint16_t)(low | (PortIn(0x42) << 8));
}

}  // namespace

int main() {
    // Port 61h bit 4.
    int changes = 0;
    uint8_t last = PortIn(0x61) & 0x10;
    for (int i = 0; i < 2000; i++) {
        const uint8_t now = PortIn(0x61) & 0x10;
        if (now != last) changes++;
        last = now;
    }
    printf("port61: bit 4 changed %d times in 2000 reads: %s\n", changes,
           changes >= 1990 ? "departs" : "pc");

    // Counter 2 with its gate low.
    const uint8_t speaker = PortIn(0x61);
    PortOut(0x61, (uint8_t)(speaker & 0xFC));  // gate 2 low, speaker off
    PortOut(0x43, 0xB0);                       // counter 2, low then high byte, mode 0
    PortOut(0x42, 0xFF);
    PortOut(0x42, 0xFF);
    const uint16_t first = ReadCounter2();
    for (int i = 0; i < 2000; i++) PortIn(0x61);
    const uint16_t second = ReadCounter2();
    PortOut(0x61, speaker);
    printf("gate2: with the gate low the count went from %u to %u: %s\n", first, second,
           first == second && first >= 0xFFFE ? "pc" : "departs");

    // Retraces of 640x480 over 18 timer ticks.
    if (SetSVGAMode() != 0) {
        printf("refresh: no VESA mode 101h\n");
        return 0;
    }
    uint8_t start = *BiosTicks();
    while (*BiosTicks() == start) PortIn(0x3DA);  // time passes with port reads (the stand-in)
    start = *BiosTicks();
    int retraces = 0;
    bool in_retrace = (PortIn(0x3DA) & 0x08) != 0;
    while ((uint8_t)(*BiosTicks() - start) < 18) {
        const bool now = (PortIn(0x3DA) & 0x08) != 0;
        if (now && !in_retrace) retraces++;
        in_retrace = now;
    }
    SetTextMode();
    printf("refresh: %d retraces in 18 timer ticks: %s\n", retraces,
           retraces >= 57 && retraces <= 61 ? "pc" : "departs");
    return 0;
}
