/*
 * Invites people to a workspace by email on behalf of a signed-in user. A request is checked field
 * by field, then one database call creates the invitations and returns a result for each address,
 * and only after that are the mails sent. Database errors are mapped to answers the user may see,
 * while a failed mail is logged and leaves its invitation valid. The message builder makes plain
 * text and HTML versions from the same values.
 */
#include "functions/staff_invites.hpp"

#include <iostream>
#include <regex>

#include "auth/url_text.hpp"
#include "mail/messages.hpp"

namespace velmora::server::functions {
namespace {

// The refusal text in invite repeats this number in words, so the two must be changed together.
constexpr std::size_t kMaxAddresses = 200;
constexpr const char* kFailed = "Couldn’t send the invites. Please try again.";
const std::regex kUuid("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");

// Checks the shape before the value reaches a ::uuid cast, so a malformed id gets a clear message
// from this code and not a cast error from the database. Values that are not strings simply fail.
bool is_uuid(const nlohmann::json& value) {
    return value.is_string() && std::regex_match(value.get<std::string>(), kUuid);
}

// One line of text, for a mail header: control characters become spaces.
std::string one_line(std::string text) {
    // The cast matters where char is signed: bytes of UTF-8 letters would otherwise be negative,
    // count as below 0x20 and be blanked. A line break is replaced byte by byte, so "A\r\nB"
    // becomes "A", two spaces and "B".
    for (auto& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return text;
}

// Lets the caller append "/join" without doubling the slash, even if the setting ends in several.
std::string without_trailing_slash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Sorts errors by SQLSTATE. 42501 is missing privilege and becomes 403; 22023, P0001 and P0002 are
// an invalid parameter, a raised exception and no data found, whose messages are shown to the user
// with 400. So text raised under these codes in SQL must be fit for users. All others are logged
// and answered with a general message.
FunctionReply refusal_of(const DbError& error) {
    if (error.sqlstate == "42501") return FunctionReply::refuse(403, error.message);
    if (error.sqlstate == "22023" || error.sqlstate == "P0001" || error.sqlstate == "P0002") {
        return FunctionReply::refuse(400, error.message);
    }
    std::cerr << "velmora-server: invite-staff failed: " << error.sqlstate << " " << error.message << "\n";
    return FunctionReply::refuse(500, kFailed);
}

FunctionReply invite(FunctionContext& context, mail::Mailer& mailer, const std::string& client_url) {
    if (!context.user_id()) return FunctionReply::refuse(401, "Sign in to invite staff.");
    const auto& body = context.body();
    // The object test must come first, because value() throws on any other JSON type. A missing
    // orgId turns into null, which fails the id check.
    if (!body.is_object() || !is_uuid(body.value("orgId", nlohmann::json()))) {
        return FunctionReply::refuse(400, "Say which workspace to invite to.");
    }
    const auto emails = body.value("emails", nlohmann::json());
    if (!emails.is_array() || emails.empty()) return FunctionReply::refuse(400, "Add at least one email address.");
    if (emails.size() > kMaxAddresses) return FunctionReply::refuse(400, "Invite at most 200 people at a time.");
    // Only the type is checked here, not the form of the address. Without this check the SQL below
    // would quietly turn a number into text.
    for (const auto& email : emails) {
        if (!email.is_string()) return FunctionReply::refuse(400, "Each email address must be text.");
    }
    const auto role = body.value("role", nlohmann::json());
    if (!role.is_string()) return FunctionReply::refuse(400, "Choose a staff role.");
    // A missing school and an explicit null mean the same: the invitation is not tied to a school,
    // and the query receives SQL NULL.
    const auto school = body.value("schoolId", nlohmann::json());
    if (!school.is_null() && !is_uuid(school)) return FunctionReply::refuse(400, "Choose a school of this workspace.");

    nlohmann::json answer;
    auto done = context.as_caller([&](Transaction& tx) -> Result<void, DbError> {
        // The addresses travel as a single JSON parameter that the query unpacks into an array, so
        // no address needs quoting by hand. The result is cast to text and parsed again below.
        auto rows = tx.exec(
            "select app_private.invite_staff($1::uuid, array(select jsonb_array_elements_text($2::jsonb)), $3, "
            "$4::uuid)::text",
            {body["orgId"].get<std::string>(), emails.dump(), role.get<std::string>(),
             school.is_null() ? DbValue() : DbValue(school.get<std::string>())});
        if (!rows) return fail(rows.error());
        answer = nlohmann::json::parse(rows->rows.at(0).at(0).value_or("{}"));
        return {};
    });
    if (!done) return refusal_of(done.error());

    // The codes are committed: each mail is handed to the mailer now, and a code works whether or
    // not its mail could be taken.
    auto results = answer.value("results", nlohmann::json::array());
    const auto workspace = answer.value("workspace", nlohmann::json("")).is_string()
                               ? answer["workspace"].get<std::string>() : std::string();
    const auto inviter = answer.value("inviter", nlohmann::json("")).is_string()
                             ? answer["inviter"].get<std::string>() : std::string();
    for (auto& result : results) {
        // Entries with another status, or without a code, get no mail but stay in the answer, so
        // the caller can see what became of each address.
        if (result.value("status", "") != "invited" || !result["code"].is_string()) continue;
        const auto code = result["code"].get<std::string>();
        const auto link = without_trailing_slash(client_url) + "/join?code=" + auth::percent_encode(code);
        // The try block is inside the loop, so one failing address does not keep the rest from
        // being mailed. Only entries the mailer accepted gain "emailed"; its absence on an invited
        // entry tells the caller to pass on the code some other way.
        try {
            mailer.send(staff_invite_message(result["email"].get<std::string>(), link, code, workspace, inviter));
            result["emailed"] = true;
        } catch (const std::exception& error) {
            std::cerr << "velmora-server: an invitation could not be mailed: " << error.what() << "\n";
        }
    }
    return FunctionReply::ok({{"results", results}});
}

}  // namespace

// Workspace and inviter names are free text, so they are reduced to one line before use: the place
// goes into the subject, where a line break could start a new header.
mail::MailMessage staff_invite_message(const std::string& to, const std::string& link, const std::string& code,
                                       const std::string& workspace, const std::string& inviter) {
    const auto place = one_line(workspace.empty() ? std::string("Velmora") : workspace);
    const auto who = one_line(inviter);
    mail::MailMessage message;
    message.to = to;
    message.kind = "staff_invite";
    message.link = link;
    message.subject = "You’re invited to join " + place + " on Velmora";
    const auto opening = (who.empty() ? std::string("You’ve") : who + " has") + " invited you to join " + place +
                         " on Velmora.";
    // The 14 days are only wording in both versions of the message; changing them here does not
    // change how long a code lasts.
    message.text = opening + "\n\nJoin with this link (it works only with this email address and expires in 14 days):\n" +
                   link + "\n\nOr enter the code " + code + " under More › Join with a code.\n";
    // Every inserted value is escaped, the link included since it stands inside a quoted
    // attribute. The plain text version above uses the raw values, where escapes would show up as
    // literal characters.
    message.html = "<p>" + mail::html_escape(opening) + "</p><p><a href=\"" + mail::html_escape(link) +
                   "\">Join " + mail::html_escape(place) + "</a></p><p>The link works only with this email address "
                   "and expires in 14 days. You can also enter the code <strong>" + mail::html_escape(code) +
                   "</strong> under More › Join with a code.</p>";
    return message;
}

// The handler keeps its own copy of the address but only a reference to the mailer, so the mailer
// must outlive the host's use of this function.
void add_invite_staff(FunctionHost& host, mail::Mailer& mailer, std::string client_url) {
    host.add("invite-staff", [&mailer, url = std::move(client_url)](FunctionContext& context) {
        return invite(context, mailer, url);
    });
}

}  // namespace velmora::server::functions
