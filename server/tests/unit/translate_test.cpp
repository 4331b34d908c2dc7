// Translation's moving parts: a program run with a deadline, the pool of long-lived pipelines, the
// Apertium translator (when its modes are installed), the LibreTranslate language codes, and the JPEG check of photo uploads.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "storage/jpeg_check.hpp"
#include "translate/pipeline_pool.hpp"
#include "translate/translator.hpp"

namespace velmora::server {
namespace {

using namespace std::chrono_literals;

TEST(RunWithDeadline, PassesTextThroughAndKillsAStuckProgram) {
    // The text has brackets, a backslash and a line break but no final newline, so a changed,
    // dropped or added byte fails the comparison.
    auto echoed = translate::run_with_deadline({"cat"}, "a [b] ^c$ {d} <e> \\f\nsecond line", 5s);
    EXPECT_TRUE(echoed.finished);
    EXPECT_EQ(echoed.output, "a [b] ^c$ {d} <e> \\f\nsecond line");

    // The steady clock ignores changes of the system time. The 5 s bound lies far from both the
    // 300 ms deadline and the 30 s sleep, so a slow machine still passes.
    const auto started = std::chrono::steady_clock::now();
    auto stuck = translate::run_with_deadline({"sleep", "30"}, "", 300ms);
    EXPECT_FALSE(stuck.finished);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    // `false` ends at once with status 1, so `finished` needs a successful exit as well as one in
    // time. A program that cannot be started gives the same result without throwing.
    EXPECT_FALSE(translate::run_with_deadline({"false"}, "x", 5s).finished);
    EXPECT_FALSE(translate::run_with_deadline({"/no/such/program"}, "x", 5s).finished);
}

TEST(RunWithDeadline, ParallelRunsNeverMixTheirOutput) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element without a lock and
    // nothing is reallocated.
    std::vector<std::string> outputs(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i, &outputs] {
            outputs[i] = translate::run_with_deadline({"cat"}, std::string(20000, static_cast<char>('a' + i)), 10s).output;
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(outputs[i], std::string(20000, static_cast<char>('a' + i)));
}

// A pool of `cat | cat` pipelines stands for a translator: it answers each request with the
// request itself, so any mixing or loss shows.
translate::PipelinePoolSettings echo_pool(std::size_t size = 2, std::size_t max_waiting = 32) {
    // The default of 32 waiting places exceeds the six requests that can wait when eight threads
    // share two pipelines, so none is refused.
    return {{{"cat"}, {"cat"}}, size, max_waiting};
}

TEST(PipelinePool, EightThreadsEachGetTheirOwnAnswerFromLongLivedPipelines) {
    translate::PipelinePool pool(echo_pool());
    std::vector<std::thread> threads;
    // Elements are `int` because `std::vector<bool>` packs its bits, and threads writing
    // neighbouring flags would race.
    std::vector<int> wrong(8, 0);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i, &pool, &wrong] {
            for (int round = 0; round < 25; ++round) {
                // The letter identifies the thread and the length the round: thread 2 in round 5
                // sends 3005 times "c" before the marks. A late answer from an earlier round
                // therefore differs too.
                const std::string text = std::string(3000 + round, static_cast<char>('a' + i)) + "[x] ^y$ \\ \n";
                // An empty result also compares unequal, so a refused or timed-out request counts
                // as wrong.
                if (pool.run(text, std::chrono::steady_clock::now() + 10s) != text) wrong[i] += 1;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
    EXPECT_EQ(pool.started(), 2u) << "two pipelines served all 200 requests";
}

TEST(PipelinePool, AStuckPipelineIsKilledAtTheDeadlineAndADeadOneReplaced) {
    // `sleep` never answers: the request ends at its deadline and the pipeline is dropped.
    translate::PipelinePool stuck({{{"sleep", "30"}}, 1, 4});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(stuck.run("hello", started + 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    // With a pool of one, this request gets a pipeline only if the failed one gave up its place.
    EXPECT_FALSE(stuck.run("hello", std::chrono::steady_clock::now() + 300ms));
    EXPECT_EQ(stuck.started(), 2u) << "each failed pipeline is replaced by a new one";

    // `head -c 6` answers once ("first" and its NUL) and then ends: the next request finds it
    // dead and is served by a fresh pipeline.
    translate::PipelinePool once({{{"head", "-c", "6"}}, 1, 4});
    EXPECT_EQ(once.run("first", std::chrono::steady_clock::now() + 5s), "first");
    // "again" has five letters like "first", so with its NUL it fills the six bytes exactly. A
    // shorter text would leave `head` waiting for more, and a longer one would lose its NUL.
    EXPECT_EQ(once.run("again", std::chrono::steady_clock::now() + 5s), "again");
    EXPECT_EQ(once.started(), 2u);

    translate::PipelinePool missing({{{"/no/such/program"}}, 1, 4});
    EXPECT_FALSE(missing.run("x", std::chrono::steady_clock::now() + 2s));
}

TEST(PipelinePool, RequestsBeyondTheWaitingLimitAreRefusedAtOnce) {
    translate::PipelinePool pool({{{"sleep", "30"}}, 1, 1});
    auto busy = std::thread([&pool] { (void)pool.run("a", std::chrono::steady_clock::now() + 1500ms); });
    // The pauses fix the order: "a" holds the only pipeline, then "b" takes the only waiting
    // place. Both deadlines outlast the 400 ms that pass before "c" asks.
    std::this_thread::sleep_for(200ms);
    auto waiter = std::thread([&pool] { (void)pool.run("b", std::chrono::steady_clock::now() + 1500ms); });
    std::this_thread::sleep_for(200ms);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.run("c", asked + 1500ms));
    // "a" keeps the pipeline for about another 1100 ms, so an answer within 500 ms cannot come
    // from waiting for a place.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms) << "refused without waiting";
    // Both threads use `pool` by reference and must end before it is destroyed.
    busy.join();
    waiter.join();
}

TEST(Apertium, ModeLinesBecomeNullFlushStagesWithoutAShell) {
    // `$2` disappears, `$1` becomes `-n`, and `-z` goes right after each program name. Quotes are
    // removed, yet `/d/x gen.bin` stays one argument.
    auto stages = translate::apertium_stages(
        "lt-proc '/d/x.automorf.bin' | apertium-tagger -g $2 '/d/x.prob' | lt-proc $1 '/d/x gen.bin'\n");
    ASSERT_TRUE(stages);
    EXPECT_EQ(*stages, (std::vector<std::vector<std::string>>{{"lt-proc", "-z", "/d/x.automorf.bin"},
                                                              {"apertium-tagger", "-z", "-g", "/d/x.prob"},
                                                              {"lt-proc", "-z", "-n", "/d/x gen.bin"}}));
    // A second command, a substitution, a redirection, an open quote, an empty stage and an empty
    // line each refuse the whole line.
    for (const char* line : {"lt-proc x; rm -rf /", "lt-proc $(whoami)", "lt-proc > /tmp/x", "lt-proc 'open", "a || b", ""}) {
        EXPECT_FALSE(translate::apertium_stages(line)) << line;
    }
    // Only the round trip is checked, so the escaped form may change as long as unescaping
    // reverses it, `\r\n` included.
    const std::string text = "a [b] ^c$ {d} <e> \\f @g /h * # + ~ |\nline two\r\n";
    EXPECT_EQ(translate::apertium_unescape(translate::apertium_escape(text)), text);
}

TEST(Apertium, TranslatesEnglishToSpanishKeepingMarksAndLines) {
    if (!std::filesystem::exists("/usr/share/apertium/modes/eng-spa.mode")) GTEST_SKIP() << "apertium-eng-spa is not installed";
    auto translator = translate::make_apertium_translator({});
    EXPECT_FALSE(translator->supports("en", "fr"));
    auto spanish = translator->translate("The class went to the park. [x] {y} <z> ^a$ @b /c/\nBye", "en", "es");
    ASSERT_TRUE(spanish.has_value());
    EXPECT_NE(spanish->find("parque"), std::string::npos) << *spanish;
    for (const char* mark : {"[x]", "{y}", "<z>", "^", "$", "@", "/c/", "\n"}) {
        EXPECT_NE(spanish->find(mark), std::string::npos) << mark << " in " << *spanish;
    }
    // Apertium puts an asterisk before a word it does not know; none may reach the caller.
    EXPECT_EQ(spanish->find('*'), std::string::npos) << *spanish;
    auto english = translator->translate("Hola.\nAdiós.", "es", "en");
    ASSERT_TRUE(english.has_value());
    EXPECT_EQ(*english, "Hello.\nGoodbye.");
    translate::ApertiumSettings missing;
    missing.modes_directory = "/no/such/modes";
    EXPECT_FALSE(translate::make_apertium_translator(missing)->translate("Hi", "en", "es"));
}

TEST(HttpTranslator, ChineseHasSeveralServiceCodes) {
    // `front()` checks just the code listed first, while the comparison for "es" requires a list
    // of exactly one.
    EXPECT_EQ(translate::service_language_codes("zh").front(), "zh");
    EXPECT_EQ(translate::service_language_codes("zh-Hant").front(), "zt");
    EXPECT_EQ(translate::service_language_codes("es"), std::vector<std::string>{"es"});
    // An unreachable service supports nothing and translates nothing, without throwing.
    auto offline = translate::make_http_translator({"http://127.0.0.1:9", "secret", 500ms});
    EXPECT_FALSE(offline->supports("en", "fr"));
}

TEST(JpegCheck, AcceptsPlainJpegRefusesOthersAndMetadata) {
    const std::string soi = "\xFF\xD8";
    // The explicit length keeps the zero bytes, at which a plain C string would end. The segment's
    // own length, 4, counts its two length bytes and two of content.
    const std::string quant = std::string("\xFF\xDB\x00\x04\x00\x00", 6);
    // The literal is split because `\x02` followed by "da" would be read as one longer hex escape.
    const std::string scan = std::string("\xFF\xDA\x00\x02", 4) + "data\xFF\xD9";
    const std::string exif = std::string("\xFF\xE1\x00\x08", 4) + std::string("Exif\0\0", 6);
    const std::string xmp_id = "http://ns.adobe.com/xap/1.0/";
    // The identifier has 28 characters, so the length byte is 30, which fits below the zero high
    // byte.
    const std::string xmp = std::string("\xFF\xE1\x00", 3) + static_cast<char>(2 + xmp_id.size()) + xmp_id;
    const std::string jfif = std::string("\xFF\xE0\x00\x07", 4) + std::string("JFIF\0", 5);
    struct Case {
        std::string bytes;
        storage::JpegCheck expected;
    };
    for (const auto& [bytes, expected] : std::vector<Case>{
             {soi + jfif + quant + scan, storage::JpegCheck::ok},
             {soi + exif + quant + scan, storage::JpegCheck::has_metadata},
             {soi + jfif + xmp + scan, storage::JpegCheck::has_metadata},
             {"\x89PNG\r\n\x1a\n", storage::JpegCheck::not_jpeg},
             {soi + std::string("\xFF\xDB\x00\x40", 4), storage::JpegCheck::not_jpeg},  // cut short
             {soi + quant, storage::JpegCheck::not_jpeg},                                  // no image data
         }) {
        // The bytes are unreadable in a failure message, so their count points to the case: 27 is
        // the plain picture, 28 the one with Exif and 53 the one with XMP.
        EXPECT_EQ(storage::check_jpeg(bytes), expected) << bytes.size();
    }
}

}  // namespace
}  // namespace velmora::server
