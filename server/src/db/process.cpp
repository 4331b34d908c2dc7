/*
 * Runs a program to its end and returns its exit code with everything it printed, normal output
 * and errors mixed in one text. The parent drains the pipe before it waits, since a child that
 * filled the pipe would otherwise block while the parent waited for it.
 */
#include "db/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::server {

Result<ProcessOutcome, std::string> run_process(const std::vector<std::string>& argv,
                                                const std::optional<std::string>& as_user) {
    std::vector<std::string> full;
    // Only root can switch users this way; otherwise the program runs as the caller. The "--"
    // keeps runuser from reading the program's options as its own.
    if (as_user && geteuid() == 0) {
        full = {"runuser", "-u", *as_user, "--"};
    }
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    // These pointers refer to the strings in full, which must not change from here on.
    for (auto& arg : full) args.push_back(arg.data());
    args.push_back(nullptr);

    int pipe_fds[2];
    // The flag closes both ends when the new program starts. The copies made by dup2 do not
    // inherit it, so output still reaches the pipe.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return fail(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, STDIN_FILENO);
        execvp(args[0], args.data());
        // Reached only if the program could not be started, so callers see exit code 127 rather
        // than an error. _exit skips the exit handlers and buffered output copied from the parent.
        _exit(127);
    }
    // While the parent held this end open, the read below would never see the end of the output.
    close(pipe_fds[1]);
    ProcessOutcome outcome;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
            // A server started in the background keeps the pipe open; pg_ctl redirects its
            // postmaster to the log file, so reading to the end here is safe.
            outcome.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // An exit with 3 gives 3, and death by signal 9 gives 137, as a shell reports it.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

}  // namespace velmora::server
