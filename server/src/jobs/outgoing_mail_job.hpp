#pragma once
// The job that sends the mail the database queues in app_private.outgoing_mail (reminders,
// announcements). Each batch locks its due rows (rows another server holds are skipped), sends
// each through the mailer and records the outcome in the same transaction, so a message counts
// as sent exactly when its batch commits. A message the mailer does not accept is tried again
// later with a growing wait, and the rest of the batch waits for the next run, since the mail
// server is likely down.

#include <chrono>
#include <string>

#include "jobs/job_runner.hpp"
#include "mail/mailer.hpp"

namespace velmora::server::jobs {

// `link_base` is the client's address: a queued "/signups" becomes <link_base>/signups.
// The mailer must outlive the job runner.
Job outgoing_mail_job(mail::Mailer& mailer, std::string link_base,
                      std::chrono::seconds interval = std::chrono::seconds(15), int batch_size = 50);

}  // namespace velmora::server::jobs
