// Translation of a 400-character class update, English to Spanish: through the pool of
// long-lived Apertium pipelines (one client, then four at once on the default two pipelines),
// beside one `apertium` process per text. Prints one markdown table row per way.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "translate/translator.hpp"

using namespace std::chrono;
using namespace velmora::server;

namespace {

// 400 characters of a typical update; `variant` changes a word so no two texts are equal.
std::string post(int variant) {
    std::string text =
        "Good morning, families! This week our class read a story about a lighthouse keeper and then "
        "built small boats from paper and clay. On Friday we will visit the science museum, so please "
        "send a packed lunch and a water bottle. Children who need medicine during the day should bring "
        "it in a labelled bag. Thank you for reading with your child every evening, it really shows. "
        "Remember the book fair next week " + std::to_string(variant) + ".";
    text.resize(400, '.');
    return text;
}

// Only calls that succeed leave a time in ms. Failures are just counted, so the percentiles and
// the texts per second describe successful translations alone.
struct Row {
    std::vector<double> ms;
    int failed = 0;
};

// Takes the values by copy because it sorts them, which leaves the caller's row in measured order.
// The index is rounded to the nearest rank: for 60 samples and p = 0.95 it is 0.95 * 59 + 0.5 =
// 56.55, cut to 56, the 57th smallest. An empty row gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The rate divides successes by the elapsed wall time given in seconds, not by the sum of the
// latencies, so overlapping clients raise it.
void print(const char* way, int clients, const Row& row, double seconds) {
    std::printf("| %s | %d | %zu | %d | %.0f | %.0f | %.1f |\n", way, clients, row.ms.size(), row.failed,
                percentile(row.ms, 0.5), percentile(row.ms, 0.95), static_cast<double>(row.ms.size()) / seconds);
}

// Runs the calls one after another and passes each its index. The callable must return true on
// success; the time of a failed call is dropped.
template <typename F>
Row timed(int count, F&& call) {
    Row row;
    for (int i = 0; i < count; ++i) {
        const auto start = steady_clock::now();
        const bool ok = call(i);
        const double ms = duration<double, std::milli>(steady_clock::now() - start).count();
        if (ok) {
            row.ms.push_back(ms);
        } else {
            row.failed += 1;
        }
    }
    return row;
}

}  // namespace

int main() {
    const int requests = std::getenv("VELMORA_BENCH_REQUESTS") ? std::atoi(std::getenv("VELMORA_BENCH_REQUESTS")) : 60;
    const int processes = std::getenv("VELMORA_BENCH_PROCESSES") ? std::atoi(std::getenv("VELMORA_BENCH_PROCESSES")) : 6;

    // The clock starts before the pool is made, so the figure printed below covers both its
    // construction and the first translation.
    const auto made = steady_clock::now();
    auto pool = translate::make_apertium_translator({});
    // The first request waits for the background loading, which is part of starting the server.
    if (!pool->translate(post(-1), "en", "es")) {
        std::fprintf(stderr, "the Apertium pool gives no translation: is apertium-eng-spa installed?\n");
        return 1;
    }
    std::printf("pool ready (pipelines loaded) %.0f ms after the server made it\n\n",
                duration<double, std::milli>(steady_clock::now() - made).count());
    std::printf("| way | clients | texts | failed | p50 ms | p95 ms | texts/s |\n|---|---:|---:|---:|---:|---:|---:|\n");

    // Each way restarts this clock, so its rate covers that way alone.
    auto start = steady_clock::now();
    auto single = timed(requests, [&](int i) { return pool->translate(post(i), "en", "es").has_value(); });
    print("pool of 2 pipelines", 1, single, duration<double>(steady_clock::now() - start).count());

    start = steady_clock::now();
    // Sized before the threads start: each client writes only its own element and nothing
    // reallocates, so no lock is needed.
    std::vector<Row> rows(4);
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        // The client number is captured by value because the loop goes on changing it while the
        // threads run.
        clients.emplace_back([&, c] {
            // The requests are split evenly and a remainder is dropped: 60 gives 15 per client,
            // and so does 62.
            rows[c] = timed(requests / 4, [&](int i) { return pool->translate(post(1000 * c + i), "en", "es").has_value(); });
        });
    }
    // The rows may be read only after every client has been joined.
    for (auto& t : clients) t.join();
    Row together;
    for (const auto& r : rows) {
        together.ms.insert(together.ms.end(), r.ms.begin(), r.ms.end());
        together.failed += r.failed;
    }
    print("pool of 2 pipelines", 4, together, duration<double>(steady_clock::now() - start).count());

    start = steady_clock::now();
    auto per_call = timed(processes, [&](int i) {
        // Each text pays for a fresh process, start-up included, within a limit of 60 seconds. The
        // finished flag alone decides whether the run counts as a success.
        return translate::run_with_deadline({"apertium", "-u", "-f", "txt", "eng-spa"}, post(i), seconds(60)).finished;
    });
    print("one apertium process per text", 1, per_call, duration<double>(steady_clock::now() - start).count());
    return 0;
}
