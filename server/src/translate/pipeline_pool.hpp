#pragma once
// A small pool of identical long-lived null-flush pipelines (translate/pipeline.hpp). Each
// request takes one idle pipeline for itself, so answers never mix; a pipeline that fails,
// ends or misses the deadline is killed and a fresh one is started when next needed. Requests
// wait for a free pipeline until their deadline; beyond `max_waiting` waiting requests, a request
// is refused at once instead of queueing without bound.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "translate/pipeline.hpp"

namespace velmora::server::translate {

struct PipelinePoolSettings {
    std::vector<std::vector<std::string>> stages;
    std::size_t size = 2;
    std::size_t max_waiting = 32;
};

class PipelinePool {
public:
    explicit PipelinePool(PipelinePoolSettings settings);
    ~PipelinePool();
    PipelinePool(const PipelinePool&) = delete;
    PipelinePool& operator=(const PipelinePool&) = delete;

    // Starts `count` pipelines and sends each `payload` once (to load what the programs load on
    // their first request), so that the first real requests do not wait for it. The others
    // start when the load first needs them.
    void warm_up(std::size_t count, const std::string& payload, std::chrono::milliseconds deadline);

    // The pipeline's answer to `payload`, or nullopt when no pipeline answered in time (a
    // pipeline that fails at once is replaced and the request tried once more).
    std::optional<std::string> run(const std::string& payload, std::chrono::steady_clock::time_point deadline);

    // How many pipelines have been started so far, for tests of restarts.
    std::size_t started() const;

private:
    std::unique_ptr<NullFlushPipeline> acquire(std::chrono::steady_clock::time_point deadline, bool& fresh);
    void release(std::unique_ptr<NullFlushPipeline> pipeline);

    PipelinePoolSettings settings_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<NullFlushPipeline>> idle_;
    std::size_t running_ = 0;  // idle and in use
    std::size_t waiting_ = 0;
    std::size_t started_ = 0;
};

}  // namespace velmora::server::translate
