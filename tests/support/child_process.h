// Runs a program as a child process, the way the tests run the built programs and the tools:
// its environment is ours without the machine's settings, plus the ones given; its standard
// output and error are captured; a child that outlives its timeout is killed (with its whole
// process group), so a hung program fails its test instead of holding up the suite.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zentar_test {

struct Command {
    std::vector<std::string> argv;  // argv[0]: a path, or a name looked up on PATH
    std::vector<std::string> env;   // NAME=VALUE, set over the inherited environment
    // Inherited variables dropped when they start with one of these (ZENTAR_* and a preload
    // of ours must not leak into a program's run).
    std::vector<std::string> drop = {"ZENTAR_", "LD_PRELOAD="};
    std::string cwd;                // empty: ours
    std::string input;              // Run: written to standard input, which is then closed
    int stdin_fd = -1;              // >= 0: standard input instead (a file, a terminal)
    bool stderr_to_stdout = false;  // Run: one stream, in the order the program wrote it
    double timeout_seconds = 120;   // Run: then the child is killed
    uint64_t file_size_limit = 0;   // > 0: RLIMIT_FSIZE, and SIGXFSZ ignored (a write fails)
};

struct ChildResult {
    int status = -1;  // exit status, 128 + signal number, or -1: not started or timed out
    bool timed_out = false;
    std::string out;  // standard output (and error, with stderr_to_stdout)
    std::string err;
};

// Runs to the end (or the timeout) with standard input from `input` (or /dev/null when empty)
// and both output streams captured.
ChildResult Run(const Command& command);

// Starts the child and returns at once: standard input from stdin_fd (else /dev/null), output
// to the descriptors given (-1: /dev/null). The child leads a process group of its own.
pid_t Start(const Command& command, int stdout_fd = -1, int stderr_fd = -1);
// The exit status (128 + signal), or -1 when it is still running after `seconds`.
int Wait(pid_t pid, double seconds);
// Kills the child's process group and reaps it.
void Kill(pid_t pid);

}  // namespace zentar_test
