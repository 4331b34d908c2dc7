// The local test provider's pages (test mode only): checkout, payout setup and earnings, each
// under the test mode banner, and the pieces the payment pages share.
#include <iostream>

#include "auth/url_text.hpp"
#include "functions/marketplace.hpp"
#include "functions/payment_pages.hpp"

namespace velmora::server::functions {
namespace pages {

// Whole dollars drop the decimals, and a single-digit remainder is padded: 1200 gives "$12", 1250
// gives "$12.50" and 1205 gives "$12.05". Amounts must be zero or more, since the padding counts
// the remainder's characters and a minus sign would be one of them.
std::string money(long long cents) {
    std::string text = "$" + std::to_string(cents / 100);
    if (cents % 100 != 0) {
        auto rest = std::to_string(cents % 100);
        text += "." + std::string(2 - rest.size(), '0') + rest;
    }
    return text;
}

// `title` is escaped here but `body` is inserted as it is, because callers pass markup. Text from
// the database or the request must go through html_escape before it is put into `body`.
HttpResponse html_page(unsigned status, const std::string& title, const std::string& body) {
    HttpResponse response;
    response.status = status;
    response.set_header("Content-Type", "text/html; charset=utf-8");
    response.set_header("Cache-Control", "no-store");
    // No scripts or outside resources load, the inline style block is allowed, and forms may post
    // only to this server. A page that needs anything more has to widen this policy.
    response.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    // Keeps other sites from framing a page whose buttons change state, such as Pay.
    response.set_header("X-Frame-Options", "DENY");
    response.body = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                    "content=\"width=device-width\"><title>" + html_escape(title) + "</title><style>"
                    "body{font-family:sans-serif;max-width:560px;margin:40px auto;padding:0 16px;color:#1d1d1f}"
                    ".test{background:#fff3cd;border:2px solid #8a6100;color:#4d3600;padding:12px;border-radius:8px;font-weight:bold}"
                    "button{font-size:16px;padding:12px 20px;margin:8px 8px 0 0;min-height:44px;border-radius:8px;border:1px solid #333}"
                    ".pay{background:#0b57d0;color:#fff;border-color:#0b57d0}table{border-collapse:collapse;width:100%}"
                    "td,th{text-align:left;padding:6px;border-bottom:1px solid #ccc}</style></head><body><main>"
                    "<p class=\"test\" role=\"note\">Test mode: no money moves. This page stands in for the payment "
                    "provider on a server run with --payments test; nobody is charged and no seller is paid.</p>" + body + "</main></body></html>";
    return response;
}

HttpResponse redirect_to(const std::string& url) {
    HttpResponse response;
    // 303 makes the browser fetch the target with GET even after a POST, so reloading the page it
    // lands on does not submit the form again.
    response.status = 303;
    response.set_header("Location", url);
    response.set_header("Cache-Control", "no-store");
    return response;
}

HttpResponse json_answer(unsigned status, const nlohmann::json& body) {
    HttpResponse response;
    response.status = status;
    response.set_header("Content-Type", "application/json");
    response.body = body.dump();
    return response;
}

// Plain, without the test banner: it answers in every mode.
HttpResponse not_found_page() {
    HttpResponse response;
    response.status = 404;
    response.set_header("Content-Type", "text/plain; charset=utf-8");
    response.set_header("Cache-Control", "no-store");
    response.body = "Not found\n";
    return response;
}

}  // namespace pages

using namespace pages;

// Looks the session up first, whatever the step, then shows the page for an empty step or acts on
// "pay" or "cancel". Unknown sessions, steps and methods all get the same 404. Database errors are
// thrown, so the caller must catch them.
HttpResponse Marketplace::test_checkout(const HttpRequest& request, const std::string& session, const std::string& step) {
    // Sessions without the test prefix are turned away before any query, so these pages act only
    // on checkouts the test provider named.
    if (session.empty() || !session.starts_with("test_cs_")) return not_found_page();
    std::optional<DbRow> found;
    auto read = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
        // The LEFT JOIN and coalesce keep a purchase reachable when its listing row is missing;
        // the title is then empty.
        auto row = tx.exec("SELECT p.id, p.listing_id, p.amount_cents, p.status, coalesce(l.title, '') "
                           "FROM app_private.purchase_checkouts k JOIN public.purchases p ON p.id = k.purchase_id "
                           "LEFT JOIN public.listings l ON l.id = p.listing_id WHERE k.checkout_session = $1",
                           {session});
        if (!row) return fail(row.error());
        if (!row->rows.empty()) found = row->rows[0];
        return {};
    });
    if (!read) throw std::runtime_error(read.error().message);
    if (!found) return not_found_page();
    const auto purchase = text_or_empty((*found)[0]);
    const auto listing = text_or_empty((*found)[1]);
    const auto amount = text_or_empty((*found)[2]);
    const auto status = text_or_empty((*found)[3]);
    const auto success = settings_.return_url + "/market?purchased=" + purchase;
    const auto cancel = settings_.return_url + "/listing/" + listing;

    // Only an empty step is served to GET. Opening the address ending in "/pay" with GET falls
    // through to the method check and gets a 404, so following a link cannot grant a purchase.
    if (step.empty() && (request.method == "GET" || request.method == "HEAD")) {
        // Reopening a checkout that is already paid leads to the purchase instead of offering Pay
        // again. Any status other than "paid" or "open" shows the closed page.
        if (status == "paid") return redirect_to(success);
        if (status != "open") {
            return html_page(410, "Checkout closed", "<h1>This checkout is closed</h1><p><a href=\"" + html_escape(cancel) +
                                                         "\">Back to the resource</a></p>");
        }
        const auto base = "/_payments/test/checkout/" + session;
        // The forms carry no amount. The price shown and the price granted both come from the
        // purchase row, so an edited form cannot change what is recorded; 1250 cents reads
        // "$12.50" in both places.
        return html_page(200, "Test checkout",
                         "<h1>Test checkout</h1><p>" + html_escape(text_or_empty((*found)[4])) + "</p><p><strong>" +
                             money(std::stoll(amount)) + "</strong></p>"
                             "<form method=\"post\" action=\"" + base + "/pay\"><button class=\"pay\" type=\"submit\">Pay " +
                             money(std::stoll(amount)) + " (test)</button></form>"
                             "<form method=\"post\" action=\"" + base + "/cancel\"><button type=\"submit\">Cancel</button></form>");
    }
    if (request.method != "POST") return not_found_page();
    if (step == "pay") {
        std::string outcome;
        // Derived from the session alone, so pressing Pay twice presents the same payment
        // reference both times.
        const std::string payment_ref = "test_pay_" + session;
        auto granted = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
            // The very grant a verified completion runs, at the amount fixed at checkout.
            auto row = tx.exec("SELECT app_private.market_grant($1, $2::integer, 0, $3)", {session, amount, payment_ref});
            if (!row) return fail(row.error());
            // at() throws if the function returned no row, so a missing outcome is not taken for
            // success.
            outcome = text_or_empty(row->rows.at(0).at(0));
            return {};
        });
        if (!granted) throw std::runtime_error(granted.error().message);
        // The refund starts after the grant's transaction has ended, and the buyer returns to the
        // listing. Any outcome other than "refund" goes to the success address; the status read
        // earlier is not consulted, so market_grant has the last word.
        if (outcome == "refund") {
            settle_refund(request, payment_ref);
            return redirect_to(cancel);
        }
        return redirect_to(success);
    }
    if (step == "cancel") {
        // The purchase is closed through market_expire and not by updating it here. The buyer is
        // sent back to the listing once the transaction succeeds.
        auto closed = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
            auto row = tx.exec("SELECT app_private.market_expire($1)", {session});
            if (!row) return fail(row.error());
            return {};
        });
        if (!closed) throw std::runtime_error(closed.error().message);
        return redirect_to(cancel);
    }
    return not_found_page();
}

// The seller is identified by the signed token alone, not by a login. The same token is checked
// when the form is shown and again when it is posted, so a link that expires in between is refused
// with a 403.
HttpResponse Marketplace::test_onboard(const HttpRequest& request) {
    std::string token;
    if (request.method == "POST") {
        // The form sends the token as a hidden field in its body, while the first visit has it in
        // the address. A missing token becomes an empty string and goes through the same check.
        token = auth::query_parameter(request.body, "token").value_or("");
    } else {
        token = auth::query_parameter(request.query, "token").value_or("");
    }
    auto user = seller_of_page_token(settings_.token_secret, token, now_seconds());
    if (!user) return html_page(403, "Link expired", "<h1>This link has expired</h1><p>Start payout setup again from the Sell tab.</p>");
    // Showing the form writes nothing; only the POST connects the account, so merely loading the
    // link has no effect.
    if (request.method != "POST") {
        return html_page(200, "Test payout setup",
                         "<h1>Test payout setup</h1><p>Completing this connects a test payout account, so this "
                         "seller can list paid resources on this server.</p>"
                         "<form method=\"post\" action=\"/_payments/test/onboard\"><input type=\"hidden\" name=\"token\" value=\"" +
                             html_escape(token) + "\"><button class=\"pay\" type=\"submit\">Complete test payout setup</button></form>");
    }
    auto saved = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
        // Only a row that already has a provider account is switched on, so this step relies on
        // onboarding having created one earlier. Running it again leaves the same state.
        auto row = tx.exec("UPDATE public.seller_payouts SET charges_enabled = true "
                           "WHERE user_id = $1::uuid AND provider_account_id IS NOT NULL",
                           {*user});
        if (!row) return fail(row.error());
        return {};
    });
    if (!saved) throw std::runtime_error(saved.error().message);
    return redirect_to(settings_.return_url + "/market?seller=payouts");
}

// Read-only, with the seller again taken from the token, so the query is limited to that seller's
// own listings. Rows and total are built in one pass over the same result and therefore agree with
// each other.
HttpResponse Marketplace::test_earnings(const HttpRequest& request) {
    auto user = seller_of_page_token(settings_.token_secret, auth::query_parameter(request.query, "token").value_or(""), now_seconds());
    if (!user) return html_page(403, "Link expired", "<h1>This link has expired</h1><p>Open it again from the Sell tab.</p>");
    std::string rows;
    long long total = 0;
    auto read = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
        // Free items and purchases in any status but 'paid' are left out, so they affect neither
        // the table nor the total. The plain JOIN also requires the listing to exist, since that
        // is where the seller is recorded.
        auto found = tx.exec("SELECT l.title, p.amount_cents, p.platform_fee_cents, to_char(p.created_at, 'YYYY-MM-DD') "
                             "FROM public.purchases p JOIN public.listings l ON l.id = p.listing_id "
                             "WHERE l.seller_id = $1::uuid AND p.status = 'paid' AND p.amount_cents > 0 ORDER BY p.created_at DESC",
                             {*user});
        if (!found) return fail(found.error());
        for (const auto& row : found->rows) {
            const long long amount = std::stoll(text_or_empty(row[1]));
            const long long fee = std::stoll(text_or_empty(row[2]));
            // The total is what remains after fees, while each row shows the gross amount and the
            // fee. A sale of 1000 cents with a fee of 150 adds 850 and is listed as "$10" and
            // "$1.50".
            total += amount - fee;
            rows += "<tr><td>" + html_escape(text_or_empty(row[3])) + "</td><td>" + html_escape(text_or_empty(row[0])) +
                    "</td><td>" + money(amount) + "</td><td>" + money(fee) + "</td></tr>";
        }
        return {};
    });
    if (!read) throw std::runtime_error(read.error().message);
    // "No sales yet" depends on there being no rows, not on a zero total, so a sale whose fee
    // equals its price is still listed.
    return html_page(200, "Test earnings",
                     "<h1>Test earnings</h1><p>After Velmora’s fee: <strong>" + money(total) + "</strong></p>" +
                         (rows.empty() ? std::string("<p>No sales yet.</p>")
                                       : "<table><thead><tr><th>Date</th><th>Resource</th><th>Amount</th><th>Fee</th></tr></thead><tbody>" +
                                             rows + "</tbody></table>"));
}

}  // namespace velmora::server::functions
