// Standard output typed on the text screen too (see console_output.h).
#include "console_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "bios.h"

namespace pc {
namespace {

bool through_cookie = false;  // stdout is our stream, writing to the descriptor
bool teeing = false;          // and typing on the text screen too
bool wrote_any = false;
char last_written = '\n';

ssize_t WriteBoth(void*, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    if (done > 0) {
        wrote_any = true;
        last_written = bytes[done - 1];
    }
    if (teeing)
        for (size_t i = 0; i < done; ++i) BiosTeletype(uint8_t(bytes[i]));
    return done == 0 && size > 0 ? -1 : ssize_t(done);
}

void WriteThroughCookie() {
    if (through_cookie) return;
    cookie_io_functions_t functions = {};
    functions.write = WriteBoth;
    FILE* stream = fopencookie(nullptr, "w", functions);
    if (!stream) return;
    std::fflush(stdout);
    setvbuf(stream, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    stdout = stream;
    through_cookie = true;
}

// At exit: the terminal's prompt on a line of its own.
void EndTheLine() {
    std::fflush(stdout);
    if (!wrote_any || last_written == '\n') return;
    const char end[] = "\r\n";
    while (write(STDOUT_FILENO, end, 2) < 0 && errno == EINTR) {}
    last_written = '\n';
}

}  // namespace

void TeeStandardOutputToTextScreen() {
    WriteThroughCookie();
    teeing = through_cookie;
}

void EndTerminalLineAtExit() {
    static bool registered = false;
    if (registered || isatty(STDOUT_FILENO) != 1) return;
    WriteThroughCookie();
    if (!through_cookie) return;
    registered = true;
    std::atexit(EndTheLine);
}

void EchoToTerminal(uint8_t c) {
    std::fflush(stdout);
    char byte = c == 0x0D ? '\r' : char(c);
    while (write(STDOUT_FILENO, &byte, 1) < 0 && errno == EINTR) {}
    wrote_any = true;
    last_written = byte;
}

}  // namespace pc
