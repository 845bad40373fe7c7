// What the program writes to standard output, as DOS would show it: on the text screen too.
#pragma once

#include <cstdint>

namespace pc {

// From now on every byte the program writes through stdout still goes to standard output as
// before, and is also typed on the text screen at B8000h (the BIOS teletype), so a frontend
// that shows the picture shows the program's text in text mode. Done once, when such a
// frontend is opened; stdout keeps its buffering (by lines on a terminal, else in blocks).
void TeeStandardOutputToTextScreen();

// When standard output is a terminal: at exit, a program whose last output did not end its
// line gets a line end, so that the shell's prompt starts a line of its own, as the prompt of
// DOS's command interpreter does after a program. The program's bytes are not changed; output
// to a file or a pipe is left exactly as written. Done once, at power-on.
void EndTerminalLineAtExit();

// A character the BIOS teletype has already put on the text screen, to the terminal only
// (after what stdout holds, so the order stays), never typed on the screen a second time.
void EchoToTerminal(uint8_t c);

}  // namespace pc
