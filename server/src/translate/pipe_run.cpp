/*
 * Runs one command with the given input and collects its standard output, with a single deadline
 * for both the transfer and the exit. The child is spawned in its own process group; one poll loop
 * then feeds and drains it, after which its exit is awaited and whatever is left of the group is
 * killed. Output gathered before a failure is still returned, so callers must look at `finished`
 * before using it.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "translate/translator.hpp"

extern char** environ;

namespace velmora::server::translate {

PipeOutcome run_with_deadline(const std::vector<std::string>& argv, const std::string& input,
                              std::chrono::milliseconds deadline) {
    PipeOutcome outcome;
    if (argv.empty()) return outcome;
    // A program that exits before reading all its input must not take this process with it.
    static std::once_flag quiet_pipes;
    std::call_once(quiet_pipes, [] { std::signal(SIGPIPE, SIG_IGN); });
    int to_child[2];
    int from_child[2];
    // O_CLOEXEC keeps these ends out of other programs this process starts. The copies made by
    // dup2 in the child do not carry the flag, so its stdin and stdout stay open.
    if (pipe2(to_child, O_CLOEXEC) != 0) return outcome;
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so the whole pipeline the command starts can be killed at once.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop the child's ends: while it held from_child[1] itself, reading would not
    // report the end of output.
    close(to_child[0]);
    close(from_child[1]);
    if (spawned != 0) {
        close(to_child[1]);
        close(from_child[0]);
        return outcome;
    }

    // A blocking write could hang past the deadline while the child, with its own output pipe
    // full, waits for us to read.
    fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    fcntl(from_child[0], F_SETFL, O_NONBLOCK);
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::size_t written = 0;
    int writer = to_child[1];
    // Closing the pipe is how the child learns that its input has ended; with nothing to write,
    // that happens at once.
    if (input.empty()) {
        close(writer);
        writer = -1;
    }
    bool open = true;
    while (open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd fds[2] = {{from_child[0], POLLIN, 0}, {writer, POLLOUT, 0}};
        int ready = poll(fds, writer >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if (writer >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(writer, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // The child has stopped reading, which need not be a failure, so the rest of the input
            // is given up while its output is still collected.
            if (n < 0 && errno != EAGAIN) written = input.size();
            if (written >= input.size()) {
                close(writer);
                writer = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[8192];
            ssize_t n = read(from_child[0], buffer, sizeof buffer);
            if (n > 0) {
                outcome.output.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EAGAIN) {
                open = false;
            }
        }
    }
    if (writer >= 0) close(writer);
    close(from_child[0]);
    int status = 0;
    bool exited = false;
    // End of output is not yet exit, so the status is polled every 2 ms for as long as the
    // deadline allows. If the transfer itself ran out of time, `open` is still true and this wait
    // is skipped.
    while (!open && !exited && std::chrono::steady_clock::now() < until) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exited = true;
        } else {
            usleep(2000);
        }
    }
    if (!exited) {
        // The deadline passed: the whole group goes.
        kill(-pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    kill(-pid, SIGKILL);  // anything of the pipeline still running
    // A child that had to be killed counts as unfinished even if it happened to exit with 0 just
    // before the signal.
    open = open || !exited;
    outcome.finished = !open && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

}  // namespace velmora::server::translate
