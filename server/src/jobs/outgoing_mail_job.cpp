/*
 * Builds the job that takes due messages from the database queue, hands each to the mailer and
 * records the outcome row by row. The whole batch shares the job runner's transaction, so the
 * outcomes become permanent only when the batch function returns a value and the commit succeeds.
 */
#include "jobs/outgoing_mail_job.hpp"

#include <iostream>

#include "mail/messages.hpp"

namespace velmora::server::jobs {
namespace {

// Queued links start with a slash, so one left on the base would be doubled.
std::string without_trailing_slash(std::string url) {
    while (url.ends_with('/')) url.pop_back();
    return url;
}

}  // namespace

Job outgoing_mail_job(mail::Mailer& mailer, std::string link_base, std::chrono::seconds interval, int batch_size) {
    Job job;
    job.name = "send_outgoing_mail";
    job.interval = interval;
    job.batch_size = batch_size;
    // The mailer is held by reference, the link base by value.
    job.batch = [&mailer, base = without_trailing_slash(std::move(link_base))](
                    Transaction& tx, int batch) -> Result<long long, DbError> {
        auto due = tx.exec(
            "select id, email, kind, subject, body, link from app_private.take_outgoing_mail($1::integer)",
            {std::to_string(batch)});
        if (!due) return fail(due.error());
        long long done = 0;
        for (const auto& row : due->rows) {
            const std::string id = row[0].value_or("");
            const std::string email = row[1].value_or("");
            bool sent = false;
            if (email.empty()) {
                std::cerr << "velmora-server: a queued \"" << row[2].value_or("") << "\" message has no address yet\n";
            } else {
                // A null link stays empty instead of becoming the bare base, and notice_message
                // then leaves out the link paragraph.
                const std::string link = row[5] ? base + *row[5] : std::string();
                sent = mailer.send_now(mail::notice_message(row[2].value_or(""), email, row[3].value_or(""),
                                                            row[4].value_or(""), link));
                if (!sent) std::cerr << "velmora-server: a \"" << row[2].value_or("") << "\" message was not accepted; it is tried again later\n";
            }
            // A message without an address is recorded as not sent, yet the loop goes on, since
            // that says nothing about the mail server.
            auto finished = tx.exec("select app_private.finish_outgoing_mail($1::uuid, $2::boolean)",
                                    {id, sent ? "true" : "false"});
            if (!finished) return fail(finished.error());
            // Answering 0 rather than an error keeps the outcomes: an error would roll back the
            // marks of messages already sent. If the third of 50 is refused, two are recorded as
            // sent and one as not, and 0, being less than a full batch, ends the run.
            done += 1;
            // The mail server is likely down: the rest waits for the next run instead of each
            // message waiting out its own timeout now.
            if (!sent && !email.empty()) return 0LL;
        }
        return done;
    };
    return job;
}

}  // namespace velmora::server::jobs
