#include "functions/marketplace.hpp"

#include <chrono>
#include <iostream>
#include <regex>

#include "auth/url_text.hpp"

namespace velmora::server::functions {
namespace {

long long now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool is_uuid(const nlohmann::json& value) {
    static const std::regex kUuid("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return value.is_string() && std::regex_match(value.get<std::string>(), kUuid);
}

// A refusal raised by the database with a message meant for the user.
bool is_user_refusal(const DbError& error) {
    return error.sqlstate == "P0001" || error.sqlstate == "P0002" || error.sqlstate == "42501";
}

FunctionReply refusal_of(const DbError& error, const char* action) {
    if (is_user_refusal(error)) return FunctionReply::refuse(error.sqlstate == "P0002" ? 404 : 409, error.message);
    std::cerr << "velmora-server: marketplace " << action << " failed: " << error.sqlstate << " " << error.message << "\n";
    return FunctionReply::refuse(500, "Something went wrong. Please try again.");
}

std::string html_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string money(long long cents) {
    std::string text = "$" + std::to_string(cents / 100);
    if (cents % 100 != 0) {
        auto rest = std::to_string(cents % 100);
        text += "." + std::string(2 - rest.size(), '0') + rest;
    }
    return text;
}

HttpResponse html_page(unsigned status, const std::string& title, const std::string& body) {
    HttpResponse response;
    response.status = status;
    response.set_header("Content-Type", "text/html; charset=utf-8");
    response.set_header("Cache-Control", "no-store");
    response.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    response.set_header("X-Frame-Options", "DENY");
    response.body = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                    "content=\"width=device-width\"><title>" + html_escape(title) + "</title><style>"
                    "body{font-family:sans-serif;max-width:560px;margin:40px auto;padding:0 16px;color:#1d1d1f}"
                    ".test{background:#fff3cd;border:2px solid #8a6100;color:#4d3600;padding:12px;border-radius:8px;font-weight:bold}"
                    "button{font-size:16px;padding:12px 20px;margin:8px 8px 0 0;min-height:44px;border-radius:8px;border:1px solid #333}"
                    ".pay{background:#0b57d0;color:#fff;border-color:#0b57d0}table{border-collapse:collapse;width:100%}"
                    "td,th{text-align:left;padding:6px;border-bottom:1px solid #ccc}</style></head><body><main>"
                    "<p class=\"test\" role=\"note\">TEST MODE: no real payment is taken. This page stands in for the "
                    "payment provider on a server without one.</p>" + body + "</main></body></html>";
    return response;
}

HttpResponse redirect_to(const std::string& url) {
    HttpResponse response;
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

HttpResponse not_found_page() { return html_page(404, "Not found", "<h1>Not found</h1><p>This page doesn’t exist or has expired.</p>"); }

std::string text_or_empty(const DbValue& value) { return value.value_or(""); }

}  // namespace

Marketplace::Marketplace(Database& database, PaymentSettings settings)
    : Marketplace(database, settings, make_payment_provider(settings)) {}

Marketplace::Marketplace(Database& database, PaymentSettings settings, std::unique_ptr<PaymentProvider> provider)
    : database_(database), settings_(std::move(settings)), provider_(std::move(provider)) {}

Result<void, DbError> Marketplace::as_service(const HttpRequest& request, const Work& work) {
    FunctionContext context(database_, request, std::nullopt, nlohmann::json::object());
    return context.as_service(work);
}

FunctionReply Marketplace::handle(FunctionContext& context) {
    auto user = context.user_id();
    if (!user) return FunctionReply::refuse(401, "Sign in to continue.");
    const auto& body = context.body();
    if (!body.is_object() || !body.contains("action") || !body["action"].is_string()) {
        return FunctionReply::refuse(400, "Say which action to run.");
    }
    const auto action = body["action"].get<std::string>();
    if (action == "checkout") return checkout(context, *user);
    if (action == "onboard") return onboard(context, *user);
    if (action == "refresh-seller") return refresh_seller(context, *user);
    if (action == "dashboard") return dashboard(context, *user);
    return FunctionReply::refuse(400, "Unknown action.");
}

FunctionReply Marketplace::checkout(FunctionContext& context, const std::string& user) {
    const auto& body = context.body();
    if (!body.contains("listingId") || !is_uuid(body["listingId"])) return FunctionReply::refuse(400, "Say which listing to buy.");
    const auto listing = body["listingId"].get<std::string>();
    std::string url;
    std::string provider_error;
    auto done = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        // Wait for a simultaneous checkout of the same buyer and listing before the next statement
        // takes its snapshot, so it sees that checkout's page instead of opening a second one.
        auto locked = tx.exec("SELECT pg_advisory_xact_lock(hashtextextended($1::uuid::text || '/' || $2::uuid::text, 7))", {user, listing});
        if (!locked) return fail(locked.error());
        auto opened = tx.exec(
            "SELECT c.id, c.amount_cents, c.platform_fee_cents, k.checkout_url, l.title, s.stripe_account_id "
            "FROM app_private.market_open_checkout($1::uuid, $2::uuid, $3::integer) c "
            "JOIN public.listings l ON l.id = c.listing_id JOIN public.seller_accounts s ON s.user_id = l.seller_id "
            "LEFT JOIN app_private.purchase_checkouts k ON k.purchase_id = c.id",
            {user, listing, std::to_string(settings_.fee_percent)});
        if (!opened) return fail(opened.error());
        const auto& row = opened->rows.at(0);
        if (row[3]) {
            url = *row[3];  // the same checkout, asked again (a double click)
            return {};
        }
        CheckoutRequest request;
        request.purchase_id = text_or_empty(row[0]);
        request.listing_id = listing;
        request.amount_cents = std::stoi(text_or_empty(row[1]));
        request.fee_cents = std::stoi(text_or_empty(row[2]));
        request.title = text_or_empty(row[4]);
        request.seller_account = text_or_empty(row[5]);
        request.success_url = settings_.return_url + "/market?purchased=" + request.purchase_id;
        request.cancel_url = settings_.return_url + "/listing/" + listing;
        auto session = provider_->create_checkout(request);
        if (!session) {
            provider_error = session.error();
            return fail(DbError{"VPAY0", "provider", {}, {}});
        }
        auto attached = tx.exec("SELECT app_private.market_attach_session($1::uuid, $2, $3)",
                                {request.purchase_id, session->id, session->url});
        if (!attached) return fail(attached.error());
        url = session->url;
        return {};
    });
    if (!done && done.error().sqlstate == "VPAY0") {
        std::cerr << "velmora-server: marketplace checkout: " << provider_error << "\n";
        return FunctionReply::refuse(502, "Checkout couldn’t be started. Please try again.");
    }
    if (!done) return refusal_of(done.error(), "checkout");
    return FunctionReply::ok({{"url", url}});
}

FunctionReply Marketplace::onboard(FunctionContext& context, const std::string& user) {
    std::string url;
    std::string provider_error;
    bool no_account = false;
    auto done = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        // The row lock makes simultaneous calls create one connected account.
        auto found = tx.exec("SELECT stripe_account_id FROM public.seller_accounts WHERE user_id = $1::uuid FOR UPDATE", {user});
        if (!found) return fail(found.error());
        if (found->rows.empty()) {
            no_account = true;
            return {};
        }
        std::string account = text_or_empty(found->rows[0][0]);
        if (account.empty()) {
            auto created = provider_->create_account(user);
            if (!created) {
                provider_error = created.error();
                return fail(DbError{"VPAY0", "provider", {}, {}});
            }
            account = *created;
            auto saved = tx.exec("UPDATE public.seller_accounts SET stripe_account_id = $2 WHERE user_id = $1::uuid", {user, account});
            if (!saved) return fail(saved.error());
        }
        auto link = provider_->onboarding_link(user, account, settings_.return_url + "/market?seller=payouts");
        if (!link) {
            provider_error = link.error();
            return fail(DbError{"VPAY0", "provider", {}, {}});
        }
        url = *link;
        return {};
    });
    if (!done && done.error().sqlstate == "VPAY0") {
        std::cerr << "velmora-server: marketplace onboard: " << provider_error << "\n";
        return FunctionReply::refuse(502, "Payout setup couldn’t be started. Please try again.");
    }
    if (!done) return refusal_of(done.error(), "onboard");
    if (no_account) return FunctionReply::refuse(409, "Create a seller profile first.");
    return FunctionReply::ok({{"url", url}});
}

FunctionReply Marketplace::refresh_seller(FunctionContext& context, const std::string& user) {
    std::string account;
    auto read = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        auto found = tx.exec("SELECT stripe_account_id FROM public.seller_accounts WHERE user_id = $1::uuid", {user});
        if (!found) return fail(found.error());
        if (!found->rows.empty()) account = text_or_empty(found->rows[0][0]);
        return {};
    });
    if (!read) return refusal_of(read.error(), "refresh-seller");
    if (account.empty()) return FunctionReply::ok();
    auto enabled = provider_->charges_enabled(account);
    if (!enabled) {
        std::cerr << "velmora-server: marketplace refresh-seller: " << enabled.error() << "\n";
        return FunctionReply::refuse(502, "Your payout status couldn’t be checked. Please try again.");
    }
    if (!enabled->has_value()) return FunctionReply::ok();
    auto saved = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        auto update = tx.exec("UPDATE public.seller_accounts SET charges_enabled = $3::boolean WHERE user_id = $1::uuid "
                              "AND stripe_account_id = $2",
                              {user, account, **enabled ? "true" : "false"});
        if (!update) return fail(update.error());
        return {};
    });
    if (!saved) return refusal_of(saved.error(), "refresh-seller");
    return FunctionReply::ok();
}

FunctionReply Marketplace::dashboard(FunctionContext& context, const std::string& user) {
    std::string account;
    auto read = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        auto found = tx.exec("SELECT stripe_account_id FROM public.seller_accounts WHERE user_id = $1::uuid", {user});
        if (!found) return fail(found.error());
        if (!found->rows.empty()) account = text_or_empty(found->rows[0][0]);
        return {};
    });
    if (!read) return refusal_of(read.error(), "dashboard");
    if (account.empty()) return FunctionReply::refuse(409, "Set up payouts first.");
    auto link = provider_->dashboard_link(user, account);
    if (!link) {
        std::cerr << "velmora-server: marketplace dashboard: " << link.error() << "\n";
        return FunctionReply::refuse(502, "Your earnings page couldn’t be opened. Please try again.");
    }
    return FunctionReply::ok({{"url", *link}});
}

HttpResponse Marketplace::handle_page(const HttpRequest& request) {
    try {
        const std::string& path = request.path;
        if (path == "/_payments/webhook") {
            if (request.method != "POST") return json_answer(405, {{"error", "POST only"}});
            return webhook(request);
        }
        // With a real provider the test pages do not exist.
        if (settings_.provider_configured()) return not_found_page();
        static const std::string kCheckout = "/_payments/test/checkout/";
        if (path.starts_with(kCheckout)) {
            auto rest = path.substr(kCheckout.size());
            std::string step;
            if (auto slash = rest.find('/'); slash != std::string::npos) {
                step = rest.substr(slash + 1);
                rest = rest.substr(0, slash);
            }
            return test_checkout(request, rest, step);
        }
        if (path == "/_payments/test/onboard") return test_onboard(request);
        if (path == "/_payments/test/earnings") return test_earnings(request);
        return not_found_page();
    } catch (const std::exception& error) {
        std::cerr << "velmora-server: payment page failed: " << error.what() << "\n";
        return html_page(500, "Something went wrong", "<h1>Something went wrong</h1><p>Please try again.</p>");
    }
}

HttpResponse Marketplace::webhook(const HttpRequest& request) {
    if (!settings_.provider_configured() || settings_.webhook_secret.empty()) {
        return json_answer(400, {{"error", "webhooks are not accepted by this server"}});
    }
    const std::string signature(request.header("stripe-signature").value_or(""));
    if (!webhook_signature_valid(settings_.webhook_secret, signature, request.body, now_seconds())) {
        std::cerr << "velmora-server: payment webhook with a bad or stale signature refused\n";
        return json_answer(400, {{"error", "bad signature"}});
    }
    auto event = nlohmann::json::parse(request.body, nullptr, false);
    if (event.is_discarded() || !event.is_object() || !event["id"].is_string() || !event["type"].is_string() ||
        !event.contains("data") || !event["data"].is_object() || !event["data"]["object"].is_object()) {
        return json_answer(400, {{"error", "not an event"}});
    }
    const auto id = event["id"].get<std::string>();
    const auto type = event["type"].get<std::string>();
    const auto& object = event["data"]["object"];
    std::string outcome = "ignored";
    std::string payment_ref;
    bool duplicate = false;
    auto done = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
        // The event is recorded in the same transaction as its effect: a second delivery, even
        // at the same moment, waits for this one and then finds it done.
        auto first = tx.exec("SELECT app_private.market_first_delivery($1, $2)", {id, type});
        if (!first) return fail(first.error());
        if (first->rows.at(0).at(0) != "t") {
            duplicate = true;
            return {};
        }
        const std::string session = object.value("id", "");
        if ((type == "checkout.session.completed" || type == "checkout.session.async_payment_succeeded") &&
            object.value("payment_status", "") == "paid") {
            payment_ref = object.contains("payment_intent") && object["payment_intent"].is_string()
                              ? object["payment_intent"].get<std::string>()
                              : "";
            const DbValue amount = object.contains("amount_total") && object["amount_total"].is_number_integer()
                                       ? DbValue(std::to_string(object["amount_total"].get<long long>()))
                                       : DbValue();
            auto granted = tx.exec("SELECT app_private.market_grant($1, $2::integer, $3)", {session, amount, payment_ref});
            if (!granted) return fail(granted.error());
            outcome = text_or_empty(granted->rows.at(0).at(0));
        } else if (type == "checkout.session.expired") {
            auto closed = tx.exec("SELECT app_private.market_expire($1)", {session});
            if (!closed) return fail(closed.error());
            outcome = "expired";
        } else if (type == "account.updated") {
            auto updated = tx.exec("UPDATE public.seller_accounts SET charges_enabled = $2::boolean WHERE stripe_account_id = $1",
                                   {session, object.value("charges_enabled", false) ? "true" : "false"});
            if (!updated) return fail(updated.error());
            outcome = "account";
        }
        return {};
    });
    if (!done) {
        std::cerr << "velmora-server: payment webhook failed: " << done.error().sqlstate << " " << done.error().message << "\n";
        return json_answer(500, {{"error", "try again"}});
    }
    if (duplicate) return json_answer(200, {{"received", true}, {"duplicate", true}});
    if (outcome == "mismatch") {
        std::cerr << "velmora-server: payment event " << id << " paid another amount than its checkout; nothing granted\n";
    } else if (outcome == "unknown") {
        std::cerr << "velmora-server: payment event " << id << " names no checkout of this server\n";
    } else if (outcome == "refund" && !payment_ref.empty()) {
        if (auto refunded = provider_->refund(payment_ref); !refunded) {
            std::cerr << "velmora-server: refunding a second payment failed: " << refunded.error() << "\n";
        }
    }
    return json_answer(200, {{"received", true}, {"outcome", outcome}});
}

HttpResponse Marketplace::test_checkout(const HttpRequest& request, const std::string& session, const std::string& step) {
    if (session.empty() || !session.starts_with("test_cs_")) return not_found_page();
    std::optional<DbRow> found;
    auto read = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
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

    if (step.empty() && (request.method == "GET" || request.method == "HEAD")) {
        if (status == "paid") return redirect_to(success);
        if (status != "open") {
            return html_page(410, "Checkout closed", "<h1>This checkout is closed</h1><p><a href=\"" + html_escape(cancel) +
                                                         "\">Back to the resource</a></p>");
        }
        const auto base = "/_payments/test/checkout/" + session;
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
        auto granted = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
            // The very grant a verified completion runs, at the amount fixed at checkout.
            auto row = tx.exec("SELECT app_private.market_grant($1, $2::integer, $3)", {session, amount, "test_pay_" + session});
            if (!row) return fail(row.error());
            outcome = text_or_empty(row->rows.at(0).at(0));
            return {};
        });
        if (!granted) throw std::runtime_error(granted.error().message);
        if (outcome == "refund") return redirect_to(cancel);
        return redirect_to(success);
    }
    if (step == "cancel") {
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

HttpResponse Marketplace::test_onboard(const HttpRequest& request) {
    std::string token;
    if (request.method == "POST") {
        token = auth::query_parameter(request.body, "token").value_or("");
    } else {
        token = auth::query_parameter(request.query, "token").value_or("");
    }
    auto user = seller_of_page_token(settings_.token_secret, token, now_seconds());
    if (!user) return html_page(403, "Link expired", "<h1>This link has expired</h1><p>Start payout setup again from the Sell tab.</p>");
    if (request.method != "POST") {
        return html_page(200, "Test payout setup",
                         "<h1>Test payout setup</h1><p>Completing this connects a test payout account, so this "
                         "seller can list paid resources on this server.</p>"
                         "<form method=\"post\" action=\"/_payments/test/onboard\"><input type=\"hidden\" name=\"token\" value=\"" +
                             html_escape(token) + "\"><button class=\"pay\" type=\"submit\">Complete test payout setup</button></form>");
    }
    auto saved = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
        auto row = tx.exec("UPDATE public.seller_accounts SET charges_enabled = true "
                           "WHERE user_id = $1::uuid AND stripe_account_id IS NOT NULL",
                           {*user});
        if (!row) return fail(row.error());
        return {};
    });
    if (!saved) throw std::runtime_error(saved.error().message);
    return redirect_to(settings_.return_url + "/market?seller=payouts");
}

HttpResponse Marketplace::test_earnings(const HttpRequest& request) {
    auto user = seller_of_page_token(settings_.token_secret, auth::query_parameter(request.query, "token").value_or(""), now_seconds());
    if (!user) return html_page(403, "Link expired", "<h1>This link has expired</h1><p>Open it again from the Sell tab.</p>");
    std::string rows;
    long long total = 0;
    auto read = as_service(request, [&](Transaction& tx) -> Result<void, DbError> {
        auto found = tx.exec("SELECT l.title, p.amount_cents, p.platform_fee_cents, to_char(p.created_at, 'YYYY-MM-DD') "
                             "FROM public.purchases p JOIN public.listings l ON l.id = p.listing_id "
                             "WHERE l.seller_id = $1::uuid AND p.status = 'paid' AND p.amount_cents > 0 ORDER BY p.created_at DESC",
                             {*user});
        if (!found) return fail(found.error());
        for (const auto& row : found->rows) {
            const long long amount = std::stoll(text_or_empty(row[1]));
            const long long fee = std::stoll(text_or_empty(row[2]));
            total += amount - fee;
            rows += "<tr><td>" + html_escape(text_or_empty(row[3])) + "</td><td>" + html_escape(text_or_empty(row[0])) +
                    "</td><td>" + money(amount) + "</td><td>" + money(fee) + "</td></tr>";
        }
        return {};
    });
    if (!read) throw std::runtime_error(read.error().message);
    return html_page(200, "Test earnings",
                     "<h1>Test earnings</h1><p>After Velmora’s fee: <strong>" + money(total) + "</strong></p>" +
                         (rows.empty() ? std::string("<p>No sales yet.</p>")
                                       : "<table><thead><tr><th>Date</th><th>Resource</th><th>Amount</th><th>Fee</th></tr></thead><tbody>" +
                                             rows + "</tbody></table>"));
}

void add_marketplace_function(FunctionHost& host, Marketplace& marketplace) {
    host.add("marketplace", [&marketplace](FunctionContext& context) { return marketplace.handle(context); });
}

}  // namespace velmora::server::functions
