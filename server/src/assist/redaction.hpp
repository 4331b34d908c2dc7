#pragma once
// Removes identifying text before a draft leaves the server, and puts it back into the answer.
// Names and the grade are matched as whole words, ignoring case and accents, so possessives
// ("Maya's") and hyphenated parts ("Mary-Jane") are caught; e-mail addresses, phone numbers and
// dates written near "DOB", "born" or "birthday" are found by their shape. Each distinct text
// removed gets its own placeholder ("[NAME_1]"), and restoring puts back exactly what was removed
// in that request. Placeholders are chosen so that none already occurs in the request's text, so
// bracketed text the user typed ("[STUDENT]") comes back as typed. Removing a word too many is
// acceptable; leaving a name in is not.

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velmora::server::assist {

struct RedactionTerms {
    std::vector<std::string> names;   // people's names, whole or in parts
    std::vector<std::string> grades;  // the student's grade as written ("3", "Grade 3", "K")
};

class Redactor {
public:
    // `texts` are all the texts of one request, so placeholders can be chosen that none contains.
    Redactor(const RedactionTerms& terms, const std::vector<std::string_view>& texts);

    std::string redact(std::string_view text);
    std::string restore(std::string_view answer) const;
    // How many texts were removed, by kind ("name", "email", "phone", "birth_date", "grade").
    std::map<std::string, int> counts() const;

private:
    std::string placeholder_for(const std::string& kind, std::string_view original);

    std::unordered_set<std::string> names_;
    std::vector<std::vector<std::string>> grades_;
    std::string tag_;
    std::map<std::string, std::string> by_original_;  // kind + '\0' + original -> placeholder
    std::vector<std::pair<std::string, std::string>> issued_;  // placeholder, original
    std::map<std::string, int> counts_;
};

// Lower case without accents, for matching (exposed for tests).
std::string fold(std::string_view text);

}  // namespace velmora::server::assist
