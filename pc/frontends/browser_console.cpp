// Standard output in the browser build, in place of pc/console_output.cpp: the page shows what
// the program prints in its own text panel, so nothing is typed on the text screen here, and
// the BIOS teletype's echo is plain output.
#include <cstdio>

#include "../console_output.h"

namespace pc {

void TeeStandardOutputToTextScreen() {}

void EndTerminalLineAtExit() {}

void EchoToTerminal(uint8_t c) {
    std::fputc(c == 0x0D ? '\r' : c, stdout);
    if (c == 0x0A) std::fflush(stdout);
}

}  // namespace pc
