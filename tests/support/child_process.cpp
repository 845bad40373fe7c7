/*
 * Runs another program as a child process, feeds its input, collects its output and bounds its
 * time. Run opens pipes, hands the child's ends to Spawn, polls its own ends until they close or
 * the deadline passes, then reaps the child through Wait or, when time is up, Kill. Start goes
 * straight to Spawn without pipes, so its caller must follow with Wait or Kill to reap the child.
 * SIGPIPE stays ignored in the calling process after Run.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace zentar_test {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The name is compared with its equals sign: a given PATH=/x has eq 4, so five characters must
// match and an inherited PATHS=/y stays. Given entries are appended last and are not subject to
// the drop prefixes.
std::vector<std::string> ChildEnvironment(const Command& command) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        for (const std::string& prefix : command.drop) dropped |= entry.rfind(prefix, 0) == 0;
        // A variable given replaces the inherited one.
        for (const std::string& given : command.env) {
            const size_t eq = given.find('=');
            dropped |= eq != std::string::npos && entry.compare(0, eq + 1, given, 0, eq + 1) == 0;
        }
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), command.env.begin(), command.env.end());
    return env;
}

// A child killed by SIGKILL (9) gives 137, as in a shell.
int StatusOf(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

// Everything the child needs is prepared before fork: after it only async-signal-safe calls.
pid_t Spawn(const Command& command, int in_fd, int out_fd, int err_fd) {
    // The pointers in envp lead into these strings, so env has to live until the exec.
    const std::vector<std::string> env = ChildEnvironment(command);
    std::vector<char*> args, envp;
    for (const std::string& a : command.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (command.argv.empty()) return -1;

    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Leading its own group lets Kill reach the child's descendants as well, without hitting the
    // caller's group.
    setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec
    const int null_fd = open("/dev/null", O_RDWR);
    // The pipe ends are close-on-exec, but their dup2 copies on 0, 1 and 2 are not, so just these
    // copies reach the new program.
    dup2(in_fd >= 0 ? in_fd : null_fd, 0);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    dup2(err_fd >= 0 ? err_fd : null_fd, 2);
    if (!command.cwd.empty() && chdir(command.cwd.c_str()) != 0) _exit(126);
    if (command.file_size_limit > 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{command.file_size_limit, command.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    execvpe(args[0], args.data(), envp.data());
    // _exit skips the atexit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
}

}  // namespace

pid_t Start(const Command& command, int stdout_fd, int stderr_fd) {
    return Spawn(command, command.stdin_fd, stdout_fd, stderr_fd);
}

int Wait(pid_t pid, double seconds) {
    // To waitpid, 0 or -1 would mean other children, not a failed start.
    if (pid <= 0) return -1;
    const auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int wstatus = 0;
        const pid_t r = waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) return StatusOf(wstatus);
        if (r < 0 || SteadyClock::now() > until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Kill(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    // Covers a child that has not reached setpgid yet, when no group with its number exists.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

ChildResult Run(const Command& command) {
    ChildResult result;
    signal(SIGPIPE, SIG_IGN);  // a child that ends without reading its input: EPIPE, not death
    int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    if (!command.stderr_to_stdout && pipe2(err, O_CLOEXEC) != 0) return result;
    const bool feed = command.stdin_fd < 0 && !command.input.empty();
    if (feed && pipe2(in, O_CLOEXEC) != 0) return result;

    const pid_t pid = Spawn(command, feed ? in[0] : command.stdin_fd, out[1],
                            command.stderr_to_stdout ? out[1] : err[1]);
    // While the parent held a write end, read would never report end of file.
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    if (in[0] >= 0) close(in[0]);
    if (pid < 0) {
        for (int fd : {out[0], err[0], in[1]})
            if (fd >= 0) close(fd);
        return result;
    }
    // A blocking write of a large input could stall here while the child waits for its own output
    // to be read.
    if (in[1] >= 0) fcntl(in[1], F_SETFL, O_NONBLOCK);

    // Output is read while the child runs, so that a full pipe never stops it.
    size_t written = 0;
    const auto until = SteadyClock::now() + std::chrono::duration<double>(command.timeout_seconds);
    // A closed descriptor becomes -1, which poll skips. A descendant that keeps an output pipe
    // open holds the loop until the deadline.
    while (out[0] >= 0 || err[0] >= 0 || in[1] >= 0) {
        struct pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        if (poll(fds, 3, int(std::min<long long>(left.count(), 1000))) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                (i == 0 ? out[0] : err[0]) = -1;
            }
        }
        if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n =
                write(in[1], command.input.data() + written, command.input.size() - written);
            if (n > 0) written += size_t(n);
            if (n < 0 || written == command.input.size()) {
                // Closing gives the child its end of input; after EPIPE the unsent rest is
                // dropped.
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    for (int fd : {out[0], err[0], in[1]})
        if (fd >= 0) close(fd);
    if (result.timed_out) {
        Kill(pid);
        return result;
    }
    // Its output closed, the child may still linger: it gets what is left of its time.
    const double left = std::chrono::duration<double>(until - SteadyClock::now()).count();
    // At least 0.1 seconds, so a child that closed its output just before the deadline can still
    // exit normally.
    result.status = Wait(pid, left > 0.1 ? left : 0.1);
    if (result.status < 0) {
        result.timed_out = true;
        Kill(pid);
    }
    return result;
}

}  // namespace zentar_test
