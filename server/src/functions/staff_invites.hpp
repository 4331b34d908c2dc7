#pragma once
// The `invite-staff` server function: {orgId, emails, role, schoolId} → {ok, results: [{email,
// status, code, emailed}]}. The database decides who may invite and what each address gets, as the
// caller; after that transaction commits, each invited person is mailed their join link.

#include <string>

#include "functions/function_host.hpp"
#include "mail/mailer.hpp"

namespace velmora::server::functions {

// The text of a staff invitation. Names come from the database and are escaped in the HTML body;
// line breaks never reach the subject.
mail::MailMessage staff_invite_message(const std::string& to, const std::string& link, const std::string& code,
                                       const std::string& workspace, const std::string& inviter);

// `client_url` is the hosted client's address; links lead to <client_url>/join?code=<code>.
void add_invite_staff(FunctionHost& host, mail::Mailer& mailer, std::string client_url);

}  // namespace velmora::server::functions
