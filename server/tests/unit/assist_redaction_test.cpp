// The assistant's redaction: what must never reach the model, what must reach it unchanged, and
// that answers come back with exactly the removed text; and reading a chat answer.

#include <gtest/gtest.h>

#include "assist/model_client.hpp"
#include "assist/redaction.hpp"

namespace velmora::server::assist {
namespace {

const RedactionTerms kTerms{{"Maya", "Ruiz-Ortega", "Mae", "José Núñez", "Ana O'Brien"}, {"3"}};

std::string redacted(const std::string& text) {
    Redactor redactor(kTerms, {text});
    return redactor.redact(text);
}

TEST(Redaction, RemovesNamesAndIdentifiers) {
    const struct {
        const char* text;
        const char* gone;
    } cases[] = {
        {"Maya reads well.", "Maya"},
        {"MAYA's reading", "MAYA"},
        {"maya’s mother", "maya"},
        {"Ruiz-Ortega family", "Ruiz"},
        {"Ruiz-Ortega family", "Ortega"},
        {"Mary-Mae wrote", "Mae"},
        {"Jose called", "Jose"},
        {"NUNEZ called", "NUNEZ"},
        {"Núñez called", "Núñez"},
        {"Nu\xCC\x81n\xCC\x83""ez called", "Nu"},
        {"Mr. O'Brien said", "Brien"},
        {"write to ana.obrien+home@mail.example.org today", "ana.obrien+home@mail.example.org"},
        {"call (555) 123-4567 after 3", "123-4567"},
        {"cell +1 555 123 4567.", "555 123 4567"},
        {"or 555-1234", "555-1234"},
        {"DOB: 3/14/2016", "3/14/2016"},
        {"born on March 14, 2016 in", "March 14, 2016"},
        {"birthday 14 March 2016", "14 March 2016"},
        {"in grade 3 now", "grade [GRADE_1]"},  // the grade goes, the word stays
    };
    for (const auto& c : cases) {
        auto out = redacted(c.text);
        if (std::string(c.gone).find('[') != std::string::npos) {
            EXPECT_NE(out.find(c.gone), std::string::npos) << c.text << " -> " << out;
        } else {
            EXPECT_EQ(out.find(c.gone), std::string::npos) << c.text << " -> " << out;
        }
    }
}

TEST(Redaction, KeepsWhatIsNotIdentifying) {
    for (const char* text : {"80% accuracy in 4 of 5 trials", "42 wcpm", "By May 2027", "[STUDENT] will read",
                             "Sept probes: 38, 41, 44", "Annual IEP 2026-2027", "3 of 4 sessions", "Maybe tomorrow"}) {
        EXPECT_EQ(redacted(text), text);
    }
}

TEST(Redaction, RestoresExactlyWhatWasRemovedAndLeavesTypedPlaceholders) {
    std::string notes = "Maya and MAYA; [STUDENT]; [NAME_1] typed by hand; maya@home.example";
    Redactor redactor(kTerms, {notes});
    auto out = redactor.redact(notes);
    EXPECT_EQ(out.find("Maya"), std::string::npos);
    EXPECT_NE(out.find("[STUDENT]"), std::string::npos);
    EXPECT_NE(out.find("[NAME_1] typed"), std::string::npos);  // the user's own text, untouched
    EXPECT_EQ(redactor.restore(out), notes);
    EXPECT_EQ(redactor.counts().at("name"), 2);
    EXPECT_EQ(redactor.counts().at("email"), 1);
}

TEST(ChatAnswer, ReadsTheFirstChoiceOrNothing) {
    EXPECT_EQ(parse_chat_answer(R"({"choices":[{"message":{"role":"assistant","content":"Hi"}}]})"), "Hi");
    for (const char* body : {"", "not json", "{}", R"({"choices":[]})", R"({"choices":[{"message":{"content":7}}]})", "[1]"}) {
        EXPECT_FALSE(parse_chat_answer(body).has_value()) << body;
    }
}

TEST(ChatAnswer, BaseUrlMustBeHttpsUnlessLocal) {
    EXPECT_TRUE(check_base_url("https://api.example.com/v1"));
    EXPECT_TRUE(check_base_url("http://127.0.0.1:8080/v1"));
    EXPECT_TRUE(check_base_url("http://localhost/v1"));
    EXPECT_FALSE(check_base_url("http://api.example.com/v1"));
    EXPECT_FALSE(check_base_url("http://127.0.0.1.evil.example/v1"));
    EXPECT_FALSE(check_base_url("ftp://127.0.0.1/"));
}

}  // namespace
}  // namespace velmora::server::assist
