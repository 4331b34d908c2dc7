// Times the assistant's redaction at a large workspace's size: a roster of 500 students with two
// family members each and 60 staff, and a draft of 5,000 words in 12 sections that names some of
// them. One round = building the redactor over the request's texts, redacting every section and
// restoring an answer as long as the draft. Prints p50 and p99 of 200 rounds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "assist/redaction.hpp"

using velmora::server::assist::RedactionTerms;
using velmora::server::assist::Redactor;

namespace {

const char* kFirst[] = {"Maya", "Liam", "Sofía", "Noah", "Aisha", "Mateo", "Chloé", "Omar", "Yuki", "Zoë",
                        "Elena", "Kwame", "Priya", "Luca", "Amara", "Diego", "Hana", "Ivan", "Leila", "Tomás"};
const char* kLast[] = {"Ruiz", "Nguyen", "O'Brien", "Kowalski", "Haddad", "García-López", "Okafor", "Tanaka",
                       "Müller", "Petrov", "Singh", "Johansson", "Mensah", "Rossi", "Kim", "Silva", "Cohen",
                       "Dubois", "Ali", "Novak", "Fischer", "Moreau", "Hughes", "Bianchi", "Kaur"};

std::string name(int i, int salt) {
    return std::string(kFirst[(i + salt) % 20]) + " " + kLast[(i * 7 + salt) % 25] + "-" + std::to_string(i);
}

}  // namespace

int main() {
    RedactionTerms terms;
    for (int i = 0; i < 500; ++i) {
        terms.names.push_back(name(i, 0));
        terms.names.push_back(std::string(kFirst[i % 20]) + std::to_string(i));  // preferred name
        terms.names.push_back(name(i, 3));  // two family members
        terms.names.push_back(name(i, 11));
    }
    for (int i = 0; i < 60; ++i) terms.names.push_back(name(i, 17));
    terms.grades = {"3", "Grade 3"};

    const std::string sentence =
        "Maya Ruiz-0 reads 42 words correct per minute on grade 3 passages, as measured by weekly probes; "
        "her mother Elena Kowalski-0 (elena@example.org, 555-201-3344) reports progress at home. ";
    std::vector<std::string> sections;
    for (int s = 0; s < 12; ++s) {
        std::string text;
        while (std::count(text.begin(), text.end(), ' ') < 5000 / 12) text += sentence;
        sections.push_back(text);
    }
    std::vector<std::string_view> texts(sections.begin(), sections.end());

    std::vector<double> samples;
    std::size_t kept = 0;
    for (int round = 0; round < 220; ++round) {
        auto started = std::chrono::steady_clock::now();
        Redactor redactor(terms, texts);
        std::string answer;
        for (const auto& section : sections) answer += redactor.redact(section);
        kept += redactor.restore(answer).size();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (round >= 20) samples.push_back(ms);  // the first rounds warm the caches
    }
    std::sort(samples.begin(), samples.end());
    std::printf("| redaction and restoration, 5,000 words, roster of 500 with families | p50 %.2f ms | p99 %.2f ms |\n",
                samples[samples.size() / 2], samples[samples.size() * 99 / 100]);
    return kept == 0;
}
