/*
 * Keeps a chain of programs running and sends it one NUL-terminated request after another, so
 * their start-up cost is paid once. start() links the stages with pipes and puts them all in one
 * process group, request() writes a payload while reading the answer up to its NUL, and the
 * destructor kills and reaps the group. A request that fails midway leaves the pipeline unusable
 * for good, and the owner has to start a new one.
 */
#include "translate/pipeline.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

extern char** environ;

namespace velmora::server::translate {
namespace {

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Returns 0 once less than a full millisecond is left, which callers take as expired. The cap
// keeps the value within int: with 90 s left, poll gets 60000, times out, and the loop in
// request() asks again for the rest.
int milliseconds_left(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

}  // namespace

std::unique_ptr<NullFlushPipeline> NullFlushPipeline::start(const std::vector<std::vector<std::string>>& stages) {
    if (stages.empty()) return nullptr;
    // A pipeline that dies while being written to must not take this process with it.
    static std::once_flag quiet_pipes;
    std::call_once(quiet_pipes, [] { std::signal(SIGPIPE, SIG_IGN); });

    std::unique_ptr<NullFlushPipeline> pipeline(new NullFlushPipeline());
    int first[2];
    if (pipe2(first, O_CLOEXEC) != 0) return nullptr;
    // Owned by the pipeline from here on, so its destructor closes it on the early returns below.
    // stage_input and next stay with this function and need closing by hand.
    pipeline->input_ = first[1];
    int stage_input = first[0];
    for (std::size_t i = 0; i < stages.size(); ++i) {
        int next[2];
        if (stages[i].empty() || pipe2(next, O_CLOEXEC) != 0) {
            close(stage_input);
            return nullptr;  // the destructor stops the stages already started
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, stage_input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, next[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // An ignored signal stays ignored in a spawned program, so SIGPIPE is set back to its
        // default for the stages; a stage whose reader has gone then dies instead of carrying on.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
        // 0 makes the first stage the leader of a new group, and later stages join it. The group's
        // id stays valid even if the leader exits early, because stages are reaped in the
        // destructor and not before.
        posix_spawnattr_setpgroup(&attributes, pipeline->group_ < 0 ? 0 : pipeline->group_);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        std::vector<char*> args;
        for (const auto& arg : stages[i]) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The child has its own copies. Were the parent to keep next[1], the following stage would
        // not see the end of its input when this one exits.
        close(stage_input);
        close(next[1]);
        if (spawned != 0) {
            close(next[0]);
            return nullptr;
        }
        if (pipeline->group_ < 0) pipeline->group_ = pid;
        pipeline->pids_.push_back(pid);
        stage_input = next[0];
    }
    pipeline->output_ = stage_input;
    fcntl(pipeline->input_, F_SETFL, O_NONBLOCK);
    fcntl(pipeline->output_, F_SETFL, O_NONBLOCK);
    return pipeline;
}

NullFlushPipeline::~NullFlushPipeline() {
    close_fd(input_);
    close_fd(output_);
    // The guard matters when no stage was started: kill with an unset group would be aimed at
    // processes that are not ours to stop.
    if (group_ > 0) kill(-group_, SIGKILL);
    for (pid_t pid : pids_) {
        // This blocks only briefly, as SIGKILL cannot be caught, and it leaves no zombies behind.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// The payload must hold no NUL, or the stages would see two requests. Nothing here takes a lock,
// so callers must send one request at a time.
std::optional<std::string> NullFlushPipeline::request(const std::string& payload,
                                                      std::chrono::steady_clock::time_point deadline) {
    if (!usable_) return std::nullopt;
    // Each early return below leaves this false. After a timeout the late answer may still arrive,
    // and it would otherwise be taken for the reply to the next request.
    usable_ = false;  // until the answer is complete
    std::string message = payload;
    message.push_back('\0');
    std::size_t written = 0;
    std::string answer;
    for (;;) {
        const int wait = milliseconds_left(deadline);
        if (wait == 0) return std::nullopt;
        pollfd fds[2] = {{output_, POLLIN, 0}, {input_, POLLOUT, 0}};
        const bool writing = written < message.size();
        // Reading goes on while the message is still being written, since a stage with a full
        // output pipe stops taking input and both sides would wait for each other.
        const int ready = poll(fds, writing ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready <= 0) continue;
        if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(input_, message.data() + written, message.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[8192];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            // End of output before the NUL means that the last stage has gone, so what was read so
            // far is incomplete.
            if (n == 0) return std::nullopt;
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return std::nullopt;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
            const auto end = answer.find('\0');
            if (end != std::string::npos) {
                // Anything after the NUL would belong to no request: the pipeline is out of step.
                if (end + 1 != answer.size() || written < message.size()) return std::nullopt;
                answer.pop_back();
                usable_ = true;
                return answer;
            }
        }
    }
}

}  // namespace velmora::server::translate
