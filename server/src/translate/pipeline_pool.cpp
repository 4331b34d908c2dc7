#include "translate/pipeline_pool.hpp"

#include <iostream>

namespace velmora::server::translate {

PipelinePool::PipelinePool(PipelinePoolSettings settings) : settings_(std::move(settings)) {
    if (settings_.size == 0) settings_.size = 1;
}

PipelinePool::~PipelinePool() = default;

std::size_t PipelinePool::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void PipelinePool::warm_up(std::size_t count, const std::string& payload, std::chrono::milliseconds deadline) {
    std::vector<std::unique_ptr<NullFlushPipeline>> taken;
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (std::size_t i = 0; i < std::min(count, settings_.size); ++i) {
        bool fresh = false;
        auto pipeline = acquire(until, fresh);
        if (!pipeline) break;
        (void)pipeline->request(payload, until);
        taken.push_back(std::move(pipeline));
    }
    for (auto& pipeline : taken) release(std::move(pipeline));
}

std::optional<std::string> PipelinePool::run(const std::string& payload, std::chrono::steady_clock::time_point deadline) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool fresh = false;
        auto pipeline = acquire(deadline, fresh);
        if (!pipeline) return std::nullopt;
        auto answer = pipeline->request(payload, deadline);
        release(std::move(pipeline));
        if (answer) return answer;
        // An idle pipeline may have died since its last request; a fresh one gets one more try.
        if (fresh || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    }
    return std::nullopt;
}

std::unique_ptr<NullFlushPipeline> PipelinePool::acquire(std::chrono::steady_clock::time_point deadline, bool& fresh) {
    std::unique_lock lock(mutex_);
    if (idle_.empty() && running_ >= settings_.size && waiting_ >= settings_.max_waiting) return nullptr;
    ++waiting_;
    for (;;) {
        if (!idle_.empty()) {
            auto pipeline = std::move(idle_.back());
            idle_.pop_back();
            --waiting_;
            fresh = false;
            return pipeline;
        }
        if (running_ < settings_.size) {
            ++running_;
            ++started_;
            --waiting_;
            lock.unlock();
            auto pipeline = NullFlushPipeline::start(settings_.stages);
            if (!pipeline) {
                std::cerr << "velmora-server: a translation pipeline could not be started\n";
                std::lock_guard relock(mutex_);
                --running_;
                freed_.notify_one();
            }
            fresh = true;
            return pipeline;
        }
        if (freed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            --waiting_;
            return nullptr;
        }
    }
}

void PipelinePool::release(std::unique_ptr<NullFlushPipeline> pipeline) {
    {
        std::lock_guard lock(mutex_);
        if (pipeline && pipeline->usable()) {
            idle_.push_back(std::move(pipeline));
        } else {
            --running_;
        }
    }
    pipeline.reset();  // a broken pipeline is killed outside the lock
    freed_.notify_one();
}

}  // namespace velmora::server::translate
