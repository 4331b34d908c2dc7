// The live provider's webhook, and which of the payment pages exist in each mode.
#include <iostream>

#include "functions/marketplace.hpp"
#include "functions/payment_pages.hpp"

namespace velmora::server::functions {
namespace {

using pages::json_answer;
using pages::text_or_empty;

// Reads an integer field as database text, so 2000 becomes "2000". A missing key, a string or a
// fraction such as 12.5 gives no value, which a query receives as SQL NULL instead of a misleading
// zero. The contains check has to come first, because operator[] on a const JSON object requires
// the key to exist.
DbValue integer_or_null(const nlohmann::json& object, const char* key) {
    if (object.contains(key) && object[key].is_number_integer()) return std::to_string(object[key].get<long long>());
    return std::nullopt;
}

// Missing and wrongly typed fields both become the empty string, so callers test for emptiness and
// need no exception handling for odd payloads.
std::string string_or_empty(const nlohmann::json& object, const char* key) {
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
}

// The tax the provider added to a checkout; zero when it names none.
std::string tax_of(const nlohmann::json& session) {
    // The amount sits one level down: {"total_details": {"amount_tax": 165}} gives "165". If the
    // outer object or the integer is missing, control falls through to "0", so the grant query
    // gets a number here and never NULL.
    if (session.contains("total_details") && session["total_details"].is_object()) {
        if (auto tax = integer_or_null(session["total_details"], "amount_tax")) return *tax;
    }
    return "0";
}

}  // namespace

// Routes a payment path by mode and turns any exception from the pages below into a plain 500, so
// a failure in one handler stays within its request. The detail goes to the log and not to the
// visitor.
HttpResponse Marketplace::handle_page(const HttpRequest& request) {
    try {
        const std::string& path = request.path;
        // Each mode has its own pages: the webhook in live mode, the test pages in test mode,
        // nothing at all with payments off.
        if (settings_.mode == app::PaymentsMode::Live && path == "/_payments/webhook") {
            if (request.method != "POST") return json_answer(405, {{"error", "POST only"}});
            return webhook(request);
        }
        // Live mode reaches this line too, for every path but the webhook, so the test pages below
        // can only be served in test mode.
        if (settings_.mode != app::PaymentsMode::Test) return pages::not_found_page();
        static const std::string kCheckout = "/_payments/test/checkout/";
        if (path.starts_with(kCheckout)) {
            auto rest = path.substr(kCheckout.size());
            std::string step;
            // Splits what follows the prefix at its first slash: "abc/def" gives the session "abc"
            // and the step "def", while "abc" alone leaves the step empty. A further slash stays
            // inside the step.
            if (auto slash = rest.find('/'); slash != std::string::npos) {
                step = rest.substr(slash + 1);
                rest = rest.substr(0, slash);
            }
            return test_checkout(request, rest, step);
        }
        if (path == "/_payments/test/onboard") return test_onboard(request);
        if (path == "/_payments/test/earnings") return test_earnings(request);
        return pages::not_found_page();
    } catch (const std::exception& error) {
        std::cerr << "velmora-server: payment page failed: " << error.what() << "\n";
        return pages::html_page(500, "Something went wrong", "<h1>Something went wrong</h1><p>Please try again.</p>");
    }
}

// Asks the provider for the refund first and then records how it went. The network call is made
// before the service transaction is opened, so no transaction is held while the provider answers.
// Neither failure is returned to the caller; both are only logged.
void Marketplace::settle_refund(const HttpRequest& request, const std::string& payment_ref) {
    std::optional<std::string> failure;
    if (auto refunded = provider_->refund(payment_ref); !refunded) {
        failure = refunded.error();
        std::cerr << "velmora-server: refunding payment " << payment_ref << " failed; it waits for a moderator: " << *failure << "\n";
    }
    // Runs after success and failure alike. A NULL second parameter means the money was returned;
    // otherwise the provider's message is stored with the payment.
    auto recorded = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
        auto done = tx.exec("SELECT app_private.market_refund_done($1, $2)", {payment_ref, failure ? DbValue(*failure) : DbValue()});
        if (!done) return fail(done.error());
        return {};
    });
    if (!recorded) std::cerr << "velmora-server: recording the refund of " << payment_ref << " failed: " << recorded.error().message << "\n";
}

// Handles one delivery in a fixed order: check the signature over the raw body, parse it, apply
// the event in one transaction, then make any refund. The status code steers the sender: 400 for a
// delivery that cannot be accepted, 500 to have it sent again, 200 once it is dealt with, even if
// nothing changed.
HttpResponse Marketplace::webhook(const HttpRequest& request) {
    // A missing header becomes an empty string, which holds no timestamp or signature and so fails
    // the check below.
    const std::string signature(request.header("stripe-signature").value_or(""));
    // A delivery signed longer ago than the tolerance is refused even with a good signature, so a
    // recorded delivery cannot be replayed later.
    if (!webhook_signature_valid(settings_.webhook_secret, signature, request.body, pages::now_seconds(),
                                 settings_.webhook_tolerance_seconds)) {
        std::cerr << "velmora-server: payment webhook with a bad or stale signature refused\n";
        return json_answer(400, {{"error", "bad signature"}});
    }
    // With exceptions switched off, malformed JSON comes back as a discarded value and is answered
    // with 400; a thrown parse error would end as a 500 and invite pointless retries.
    auto event = nlohmann::json::parse(request.body, nullptr, false);
    // The order of these tests matters: operator[] with a key throws on anything but an object or
    // null, so is_object comes before the lookups. On this non-const value a missing key is
    // inserted as null, which then fails the type test.
    if (event.is_discarded() || !event.is_object() || !event["id"].is_string() || !event["type"].is_string() ||
        !event.contains("data") || !event["data"].is_object() || !event["data"]["object"].is_object()) {
        return json_answer(400, {{"error", "not an event"}});
    }
    const auto id = event["id"].get<std::string>();
    const auto type = event["type"].get<std::string>();
    const auto& object = event["data"]["object"];
    // When the provider made the event: account events apply only over older ones.
    const std::string created = integer_or_null(event, "created").value_or(std::to_string(pages::now_seconds()));
    // These three variables carry the result out of the transaction lambda, which can itself only
    // return success or a database error. An event that no branch handles leaves the outcome at
    // "ignored" and is still answered with 200.
    std::string outcome = "ignored";
    std::string payment_ref;
    bool duplicate = false;
    auto done = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
        // The event is recorded in the same transaction as its effect: a second delivery, even
        // at the same moment, waits for this one and then finds it done.
        auto first = tx.exec("SELECT app_private.market_first_delivery($1, $2)", {id, type});
        if (!first) return fail(first.error());
        // PostgreSQL writes a true boolean as "t". Anything else means the event was recorded
        // earlier, so the lambda returns before any branch can apply it twice.
        if (first->rows.at(0).at(0) != "t") {
            duplicate = true;
            return {};
        }
        // Runs a statement that returns one text value and keeps that text as the outcome. The
        // words "unknown" and "refund" are acted on after the transaction, so the SQL functions
        // and the checks below must agree on them.
        auto answer = [&](const char* sql, const DbParams& params) -> Result<void, DbError> {
            auto row = tx.exec(sql, params);
            if (!row) return fail(row.error());
            outcome = text_or_empty(row->rows.at(0).at(0));
            return {};
        };
        const std::string object_id = string_or_empty(object, "id");
        payment_ref = string_or_empty(object, "payment_intent");
        // A completed session may still be unpaid when the payment method settles later. Such an
        // event grants nothing here; the later async_payment_succeeded event brings the paid
        // status and takes this same branch.
        if ((type == "checkout.session.completed" || type == "checkout.session.async_payment_succeeded") &&
            string_or_empty(object, "payment_status") == "paid") {
            // The listing's price is compared with the subtotal before tax, which is what the
            // checkout fixed; the tax the provider added is recorded apart.
            return answer("SELECT app_private.market_grant($1, $2::integer, $3::integer, $4)",
                          {object_id, integer_or_null(object, "amount_subtotal"), tax_of(object), payment_ref});
        }
        if (type == "checkout.session.expired") {
            auto closed = tx.exec("SELECT app_private.market_expire($1)", {object_id});
            if (!closed) return fail(closed.error());
            outcome = "expired";
            return {};
        }
        if (type == "account.updated") {
            auto applied = tx.exec("SELECT app_private.market_account_updated($1, $2::boolean, to_timestamp($3::bigint))",
                                   {object_id, object.value("charges_enabled", false) ? "true" : "false", created});
            if (!applied) return fail(applied.error());
            // False from the database means a newer account event was already applied. That is a
            // normal result of deliveries arriving out of order, so it is reported as "stale" and
            // not as an error.
            outcome = applied->rows.at(0).at(0) == "t" ? "account" : "stale";
            return {};
        }
        // The branches below find the purchase by its payment reference, so without one there is
        // nothing to reverse. The checks above must stay ahead of this line, since expiry and
        // account events work from the object's own id.
        if (payment_ref.empty()) return {};
        // The refunded flag is true only once the whole charge has been returned. A partial refund
        // therefore falls through and leaves the purchase as it is.
        if (type == "charge.refunded" && object.value("refunded", false)) {
            return answer("SELECT app_private.market_reverse($1, 'refunded')", {payment_ref});
        }
        if (type == "charge.dispute.created") return answer("SELECT app_private.market_reverse($1, 'disputed')", {payment_ref});
        // A lost dispute is passed on as 'refunded', because the buyer has the money back either
        // way. Any other closing status changes nothing.
        if (type == "charge.dispute.closed") {
            const auto status = string_or_empty(object, "status");
            if (status == "won") return answer("SELECT app_private.market_reverse($1, 'won')", {payment_ref});
            if (status == "lost") return answer("SELECT app_private.market_reverse($1, 'refunded')", {payment_ref});
        }
        return {};
    });
    // The 500 makes the provider deliver the event again later.
    if (!done) {
        std::cerr << "velmora-server: payment webhook failed: " << done.error().sqlstate << " " << done.error().message << "\n";
        return json_answer(500, {{"error", "try again"}});
    }
    // Returning here also skips the refund step below, so a repeated delivery does not ask the
    // provider for the same refund again.
    if (duplicate) return json_answer(200, {{"received", true}, {"duplicate", true}});
    if (outcome == "unknown") {
        std::cerr << "velmora-server: payment event " << id << " names no checkout of this server\n";
    } else if (outcome == "refund") {
        std::cerr << "velmora-server: payment event " << id << " paid for a checkout it cannot grant; refunding it\n";
        // The refund waits until the transaction above has finished, because settle_refund makes a
        // network call and opens a transaction of its own.
        if (!payment_ref.empty()) settle_refund(request, payment_ref);
    }
    return json_answer(200, {{"received", true}, {"outcome", outcome}});
}

}  // namespace velmora::server::functions
