// Times what the bundle scheme does for one request, on the compiled-in table: resolve the path,
// decompress the asset and, for the entry page, complete the policy. Reported for the largest
// script chunk (the goal is 2 ms per request) and for the entry page.
//
// Usage: velmora_bench_serving [iterations]

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/app_config.hpp"
#include "lib/asset_resolver.hpp"
#include "lib/asset_table.hpp"
#include "lib/csp.hpp"
#include "lib/shell_scripts.hpp"

namespace {

double now_us(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Wall time is what the page waits; the thread's CPU time is the same work without the time
// spent waiting for a core, which on this shared machine is the steadier figure.
struct Timing {
    double wall_median_us;
    double wall_p95_us;
    double cpu_median_us;
};

double median(std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

template <typename Work>
Timing time_requests(int iterations, Work work) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < iterations; ++i) {
        const double wall_start = now_us(CLOCK_MONOTONIC);
        const double cpu_start = now_us(CLOCK_THREAD_CPUTIME_ID);
        work();
        cpu.push_back(now_us(CLOCK_THREAD_CPUTIME_ID) - cpu_start);
        wall.push_back(now_us(CLOCK_MONOTONIC) - wall_start);
    }
    Timing t{};
    t.wall_median_us = median(wall);
    t.wall_p95_us = wall[wall.size() * 95 / 100];
    t.cpu_median_us = median(cpu);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 200;
    const auto& table = velmora::assets::compiled_table();
    const velmora::assets::Asset* largest = nullptr;
    for (const auto& asset : table.assets()) {
        if (asset.path.ends_with(".js") && (!largest || asset.size > largest->size))
            largest = &asset;
    }
    if (!largest) {
        std::fprintf(stderr, "the compiled-in bundle has no script chunk\n");
        return 1;
    }
    auto config = velmora::config::materialise();
    if (!config) return 1;
    velmora::shell_scripts().register_script("bridge");
    const std::vector<std::string> hashes(table.script_hashes().begin(),
                                          table.script_hashes().end());

    std::size_t sink = 0;
    const std::string chunk_path(largest->path);
    const Timing chunk = time_requests(iterations, [&] {
        auto resolution = velmora::assets::resolve(table, chunk_path);
        auto bytes = velmora::assets::decompress(*resolution.asset);
        sink += bytes ? bytes->size() : 0;
    });
    const Timing entry = time_requests(iterations, [&] {
        auto resolution = velmora::assets::resolve(table, "/students/42");
        auto bytes = velmora::assets::decompress(*resolution.asset);
        const std::string policy = velmora::csp::complete_for_page(
            velmora::csp::base_policy("http://127.0.0.1:54321", "ws://127.0.0.1:54321").to_string(), hashes, velmora::shell_scripts().issue_page_nonces(),
            config->csp_exempt_directives);
        sink += (bytes ? bytes->size() : 0) + policy.size();
    });

    std::printf(
        "| request | uncompressed | compressed | wall median | wall p95 | CPU median | goal |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::printf("| largest chunk %s | %zu B | %zu B | %.0f us | %.0f us | %.0f us | <= 2000 us |\n",
                chunk_path.c_str(), largest->size, largest->compressed.size(), chunk.wall_median_us,
                chunk.wall_p95_us, chunk.cpu_median_us);
    const auto* index = table.find("/index.html");
    std::printf(
        "| client route (entry page + policy, %zu hashes) | %zu B | %zu B | %.0f us | %.0f us | "
        "%.0f us | |\n",
        hashes.size(), index->size, index->compressed.size(), entry.wall_median_us,
        entry.wall_p95_us, entry.cpu_median_us);
    return sink == 0 ? 1 : 0;
}
