#pragma once
// A long-lived pipeline of programs (stage 1 | stage 2 | …) in null-flush mode: each request is
// written to the first stage followed by a NUL character, and its answer is what the last stage
// writes up to the next NUL. The stages are started from argument vectors (never through a
// shell) in one process group of their own, so the whole pipeline can be killed at once.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::server::translate {

class NullFlushPipeline {
public:
    // Starts the stages; null when one of them cannot be started.
    static std::unique_ptr<NullFlushPipeline> start(const std::vector<std::vector<std::string>>& stages);
    ~NullFlushPipeline();
    NullFlushPipeline(const NullFlushPipeline&) = delete;
    NullFlushPipeline& operator=(const NullFlushPipeline&) = delete;

    // One request at a time. The answer without its NUL, or nullopt when the pipeline did not
    // answer by the deadline or ended; after a nullopt the pipeline is unusable (its output may
    // be out of step with its input) and must be thrown away.
    std::optional<std::string> request(const std::string& payload, std::chrono::steady_clock::time_point deadline);
    bool usable() const { return usable_; }

private:
    NullFlushPipeline() = default;

    pid_t group_ = -1;
    std::vector<pid_t> pids_;
    int input_ = -1;   // the first stage's standard input
    int output_ = -1;  // the last stage's standard output
    bool usable_ = true;
};

}  // namespace velmora::server::translate
