// Standard output typed on the text screen too (see console_output.h).
#include "console_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "bios.h"

namespace pc {
namespace {

bool teeing = false;

ssize_t WriteBoth(void*, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // Only bytes the descriptor took are typed: if writing fails after 10 of 25, the screen gets
    // those 10.
    for (size_t i = 0; i < done; ++i) BiosTeletype(uint8_t(bytes[i]));
    return done == 0 && size > 0 ? -1 : ssize_t(done);
}

}  // namespace

void TeeStandardOutputToTextScreen() {
    if (teeing) return;
    cookie_io_functions_t functions = {};
    functions.write = WriteBoth;
    FILE* tee = fopencookie(nullptr, "w", functions);
    if (!tee) return;
    // Text the old stream still holds must leave first, or it would come out after newer text.
    std::fflush(stdout);
    // The new stream has no descriptor of its own, so the terminal test asks STDOUT_FILENO.
    setvbuf(tee, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    stdout = tee;
    teeing = true;
}

void EchoToTerminal(uint8_t c) {
    std::fflush(stdout);
    char byte = c == 0x0D ? '\r' : char(c);
    // An interrupted write is retried; any other error drops the character.
    while (write(STDOUT_FILENO, &byte, 1) < 0 && errno == EINTR) {}
}

}  // namespace pc
