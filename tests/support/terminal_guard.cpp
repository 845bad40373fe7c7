// Built into every test program. ctest hands a test its own standard input, which is the
// developer's terminal when the suite is run from one; the stand-in PC would put that terminal
// in raw mode and read its keys into the machine, and test programs running side by side would
// fight over its settings. A test program's machine reads /dev/null instead, as it does when
// the suite runs without a terminal; tests that want a terminal name their own (a pty).
#include <fcntl.h>
#include <unistd.h>

#include "pc/pc.h"

namespace {

const bool console_off_the_terminal = [] {
    if (isatty(STDIN_FILENO)) pc::SetConsoleInput(open("/dev/null", O_RDONLY | O_CLOEXEC));
    return true;
}();

}  // namespace
