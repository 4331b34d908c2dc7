// Translation's moving parts: a program run with a deadline, the Apertium translator (when the
// command is installed), the LibreTranslate language codes, and the JPEG check of photo uploads.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "storage/jpeg_check.hpp"
#include "translate/translator.hpp"

namespace velmora::server {
namespace {

using namespace std::chrono_literals;

TEST(RunWithDeadline, PassesTextThroughAndKillsAStuckProgram) {
    auto echoed = translate::run_with_deadline({"cat"}, "a [b] ^c$ {d} <e> \\f\nsecond line", 5s);
    EXPECT_TRUE(echoed.finished);
    EXPECT_EQ(echoed.output, "a [b] ^c$ {d} <e> \\f\nsecond line");

    const auto started = std::chrono::steady_clock::now();
    auto stuck = translate::run_with_deadline({"sleep", "30"}, "", 300ms);
    EXPECT_FALSE(stuck.finished);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    EXPECT_FALSE(translate::run_with_deadline({"false"}, "x", 5s).finished);
    EXPECT_FALSE(translate::run_with_deadline({"/no/such/program"}, "x", 5s).finished);
}

TEST(RunWithDeadline, ParallelRunsNeverMixTheirOutput) {
    std::vector<std::thread> threads;
    std::vector<std::string> outputs(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i, &outputs] {
            outputs[i] = translate::run_with_deadline({"cat"}, std::string(20000, static_cast<char>('a' + i)), 10s).output;
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(outputs[i], std::string(20000, static_cast<char>('a' + i)));
}

TEST(Apertium, TranslatesEnglishToSpanishKeepingMarksAndLines) {
    if (!std::filesystem::exists("/usr/bin/apertium")) GTEST_SKIP() << "apertium is not installed";
    auto translator = translate::make_apertium_translator({"apertium", 60s});
    EXPECT_FALSE(translator->supports("en", "fr"));
    auto spanish = translator->translate("The class went to the park. [x] {y} <z> ^a$ @b /c/\nBye", "en", "es");
    ASSERT_TRUE(spanish.has_value());
    EXPECT_NE(spanish->find("parque"), std::string::npos) << *spanish;
    for (const char* mark : {"[x]", "{y}", "<z>", "^", "$", "@", "/c/", "\n"}) {
        EXPECT_NE(spanish->find(mark), std::string::npos) << mark << " in " << *spanish;
    }
    EXPECT_EQ(spanish->find('*'), std::string::npos) << *spanish;
    EXPECT_FALSE(translate::make_apertium_translator({"/no/such/apertium", 5s})->translate("Hi", "en", "es"));
}

TEST(HttpTranslator, ChineseHasSeveralServiceCodes) {
    EXPECT_EQ(translate::service_language_codes("zh").front(), "zh");
    EXPECT_EQ(translate::service_language_codes("zh-Hant").front(), "zt");
    EXPECT_EQ(translate::service_language_codes("es"), std::vector<std::string>{"es"});
    // An unreachable service supports nothing and translates nothing, without throwing.
    auto offline = translate::make_http_translator({"http://127.0.0.1:9", "secret", 500ms});
    EXPECT_FALSE(offline->supports("en", "fr"));
}

TEST(JpegCheck, AcceptsPlainJpegRefusesOthersAndMetadata) {
    const std::string soi = "\xFF\xD8";
    const std::string quant = std::string("\xFF\xDB\x00\x04\x00\x00", 6);
    const std::string scan = std::string("\xFF\xDA\x00\x02", 4) + "data\xFF\xD9";
    const std::string exif = std::string("\xFF\xE1\x00\x08", 4) + std::string("Exif\0\0", 6);
    const std::string xmp_id = "http://ns.adobe.com/xap/1.0/";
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
        EXPECT_EQ(storage::check_jpeg(bytes), expected) << bytes.size();
    }
}

}  // namespace
}  // namespace velmora::server
