/*
 * Dispatches marketplace actions and carries out the steps between the database and the payment
 * provider. Each action alternates short service-role transactions with provider calls, so no
 * transaction stays open while the provider is asked. Provider calls need a slot from a counter
 * shared by all requests, and a full counter gives 503. Repeated or simultaneous requests converge
 * through fixed idempotency keys and through statements that return the stored value, which is
 * then used in place of the caller's own.
 */
#include "functions/marketplace.hpp"

#include <iostream>
#include <regex>

#include "functions/payment_pages.hpp"

namespace velmora::server::functions {
namespace {

using pages::text_or_empty;

constexpr const char* kPaymentsOff = "Paid resources aren’t set up on this server.";
constexpr const char* kProviderBusy = "Payments are busy right now. Please try again in a moment.";

// Checked before the database sees the value: a failed ::uuid cast isn't among the user refusals,
// so it would come back as a 500. The static regex is compiled once, on first use.
bool is_uuid(const nlohmann::json& value) {
    static const std::regex kUuid("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return value.is_string() && std::regex_match(value.get<std::string>(), kUuid);
}

// A refusal raised by the database with a message meant for the user.
bool is_user_refusal(const DbError& error) {
    return error.sqlstate == "P0001" || error.sqlstate == "P0002" || error.sqlstate == "42501";
}

// P0002 becomes 404, and P0001 and 42501 become 409, each with the database's message. For
// anything else the detail goes to the log and the user gets a general 500.
FunctionReply refusal_of(const DbError& error, const char* action) {
    if (is_user_refusal(error)) return FunctionReply::refuse(error.sqlstate == "P0002" ? 404 : 409, error.message);
    std::cerr << "velmora-server: marketplace " << action << " failed: " << error.sqlstate << " " << error.message << "\n";
    return FunctionReply::refuse(500, "Something went wrong. Please try again.");
}

}  // namespace

// settings is copied rather than moved here because arguments have no fixed evaluation order: a
// move could empty it before make_payment_provider reads it.
Marketplace::Marketplace(Database& database, PaymentSettings settings)
    : Marketplace(database, settings, make_payment_provider(settings)) {}

// The provider may be null; handle then refuses the payment actions while "status" still works.
Marketplace::Marketplace(Database& database, PaymentSettings settings, std::unique_ptr<PaymentProvider> provider)
    : database_(database), settings_(std::move(settings)), provider_(std::move(provider)) {}

// Lets code outside a function call use the same service-role path. The context has no caller and
// an empty body, which as_service doesn't look at.
Result<void, DbError> Marketplace::as_service(const HttpRequest& request, const Work& work) {
    FunctionContext context(database_, request, std::nullopt, nlohmann::json::object());
    return context.as_service(work);
}

// The count is raised before it is compared, so simultaneous calls can't both take the last place;
// the loser lowers it again and gets an empty slot. A configured maximum of 0 still lets one call
// through. Callers must test the slot before using the provider.
Marketplace::CallSlot Marketplace::provider_slot() {
    if (calls_in_flight_.fetch_add(1) + 1 > std::max<std::size_t>(1, settings_.max_concurrent_calls)) {
        calls_in_flight_.fetch_sub(1);
        return CallSlot(nullptr);
    }
    return CallSlot(&calls_in_flight_);
}

FunctionReply Marketplace::handle(FunctionContext& context) {
    const auto& body = context.body();
    if (!body.is_object() || !body.contains("action") || !body["action"].is_string()) {
        auto user = context.user_id();
        if (!user) return FunctionReply::refuse(401, "Sign in to continue.");
        return FunctionReply::refuse(400, "Say which action to run.");
    }
    const auto action = body["action"].get<std::string>();
    // What the screens need to say about payments on this server; nothing secret.
    if (action == "status") return FunctionReply::ok({{"payments", app::payments_mode_name(settings_.mode)}});
    // The host admits callers by role, and a token may still lack a string "sub", so the user id
    // needs its own check.
    auto user = context.user_id();
    if (!user) return FunctionReply::refuse(401, "Sign in to continue.");
    // Listed by name so that an unknown action gets 400 whether or not payments are set up. A new
    // action that uses provider_ belongs in this list, or it would run with a null provider.
    const bool payment_action = action == "checkout" || action == "onboard" || action == "refresh-seller" || action == "dashboard";
    if (payment_action && !provider_) return FunctionReply::refuse(409, kPaymentsOff);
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
    CheckoutRequest request;
    std::string url;
    // First short transaction: the checkout is recorded (or found) with its fixed amount.
    auto opened = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        // Wait for a simultaneous checkout of the same buyer and listing before the next statement
        // takes its snapshot, so it sees that checkout instead of opening a second one.
        auto locked = tx.exec("SELECT pg_advisory_xact_lock(hashtextextended($1::uuid::text || '/' || $2::uuid::text, 7))", {user, listing});
        if (!locked) return fail(locked.error());
        // The left join matters: a purchase without a stored session has no row in
        // purchase_checkouts, and its null URL reads as empty, which sends the code on to the
        // provider.
        auto found = tx.exec(
            "SELECT c.id, c.amount_cents, c.platform_fee_cents, k.checkout_url, l.title, p.provider_account_id "
            "FROM app_private.market_open_checkout($1::uuid, $2::uuid, $3::integer) c "
            "JOIN public.listings l ON l.id = c.listing_id JOIN public.seller_payouts p ON p.user_id = l.seller_id "
            "LEFT JOIN app_private.purchase_checkouts k ON k.purchase_id = c.id",
            {user, listing, std::to_string(settings_.fee_percent)});
        if (!found) return fail(found.error());
        const auto& row = found->rows.at(0);
        url = text_or_empty(row[3]);
        request.purchase_id = text_or_empty(row[0]);
        // Price and fee are taken from the recorded purchase, not from the request or a fresh
        // calculation, so a repeated checkout asks for the same amounts.
        request.amount_cents = std::stoi(text_or_empty(row[1]));
        request.fee_cents = std::stoi(text_or_empty(row[2]));
        request.title = text_or_empty(row[4]);
        request.seller_account = text_or_empty(row[5]);
        return {};
    });
    if (!opened) return refusal_of(opened.error(), "checkout");
    if (!url.empty()) return FunctionReply::ok({{"url", url}});  // the same checkout, asked again

    // The provider's call, with nothing of the database held.
    auto slot = provider_slot();
    if (!slot) return FunctionReply::refuse(503, kProviderBusy);
    // Built from the purchase alone, so two clicks on one purchase, or a retry after a failure,
    // send the provider the same key.
    request.idempotency_key = "checkout-" + request.purchase_id;
    request.listing_id = listing;
    request.success_url = settings_.return_url + "/market?purchased=" + request.purchase_id;
    request.cancel_url = settings_.return_url + "/listing/" + listing;
    auto session = provider_->create_checkout(request);
    // The purchase from the first transaction stays recorded without a session, so a later attempt
    // can pick it up again.
    if (!session) {
        std::cerr << "velmora-server: marketplace checkout: " << session.error() << "\n";
        return FunctionReply::refuse(502, "Checkout couldn’t be started. Please try again.");
    }
    // Second short transaction: the session is stored; a click that got there first wins.
    auto attached = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        auto stored = tx.exec("SELECT app_private.market_attach_session($1::uuid, $2, $3)",
                              {request.purchase_id, session->id, session->url});
        if (!stored) return fail(stored.error());
        // The URL comes from the database's answer, not from session->url, so a click that lost
        // the race is sent to the session already stored.
        url = text_or_empty(stored->rows.at(0).at(0));
        return {};
    });
    if (!attached) return refusal_of(attached.error(), "checkout");
    return FunctionReply::ok({{"url", url}});
}

// The caller's provider account: empty before payout setup; P0002 without a seller profile.
Result<std::string, DbError> Marketplace::payout_account(FunctionContext& context, const std::string& user) {
    // Two kinds of absence are kept apart: no row leaves this unset and becomes P0002, while a
    // seller without a payout account gives "" through the left join and coalesce.
    std::optional<std::string> account;
    auto read = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        auto found = tx.exec("SELECT coalesce(p.provider_account_id, '') FROM public.seller_accounts s "
                             "LEFT JOIN public.seller_payouts p ON p.user_id = s.user_id WHERE s.user_id = $1::uuid",
                             {user});
        if (!found) return fail(found.error());
        if (!found->rows.empty()) account = text_or_empty(found->rows[0][0]);
        return {};
    });
    if (!read) return fail(read.error());
    // Built here rather than raised by the database, so callers can tell a missing profile from a
    // real failure by the code alone.
    if (!account) return fail(DbError{"P0002", "Create a seller profile first.", {}, {}});
    return *account;
}

FunctionReply Marketplace::onboard(FunctionContext& context, const std::string& user) {
    auto account = payout_account(context, user);
    // Handled before refusal_of, which would turn P0002 into 404; here a missing profile is a step
    // still to be done, so it answers 409.
    if (!account && account.error().sqlstate == "P0002") return FunctionReply::refuse(409, account.error().message);
    if (!account) return refusal_of(account.error(), "onboard");
    auto slot = provider_slot();
    if (!slot) return FunctionReply::refuse(503, kProviderBusy);
    std::string id = *account;
    // An existing account skips creation, and the call only asks for a new link.
    if (id.empty()) {
        // Simultaneous calls ask with one key and so get one account, stored once.
        auto created = provider_->create_account(user, "account-" + user);
        if (!created) {
            std::cerr << "velmora-server: marketplace onboard: " << created.error() << "\n";
            return FunctionReply::refuse(502, "Payout setup couldn’t be started. Please try again.");
        }
        auto saved = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
            // The account stored first stays. If the row holds A and this call brings B, coalesce
            // keeps A and RETURNING gives A; if the row's account is null, B is stored. The link
            // below is made for whichever id comes back.
            auto row = tx.exec("INSERT INTO public.seller_payouts (user_id, provider_account_id) VALUES ($1::uuid, $2) "
                               "ON CONFLICT (user_id) DO UPDATE SET provider_account_id = "
                               "coalesce(public.seller_payouts.provider_account_id, excluded.provider_account_id) "
                               "RETURNING provider_account_id",
                               {user, *created});
            if (!row) return fail(row.error());
            id = text_or_empty(row->rows.at(0).at(0));
            return {};
        });
        if (!saved) return refusal_of(saved.error(), "onboard");
    }
    auto link = provider_->onboarding_link(user, id, settings_.return_url + "/market?seller=payouts");
    if (!link) {
        std::cerr << "velmora-server: marketplace onboard: " << link.error() << "\n";
        return FunctionReply::refuse(502, "Payout setup couldn’t be started. Please try again.");
    }
    return FunctionReply::ok({{"url", *link}});
}

FunctionReply Marketplace::refresh_seller(FunctionContext& context, const std::string& user) {
    auto account = payout_account(context, user);
    // Without a seller profile or an account there is nothing to refresh, so both cases succeed
    // without asking the provider.
    if (!account && account.error().sqlstate == "P0002") return FunctionReply::ok();
    if (!account) return refusal_of(account.error(), "refresh-seller");
    if (account->empty()) return FunctionReply::ok();
    std::optional<bool> enabled;
    {
        auto slot = provider_slot();
        if (!slot) return FunctionReply::refuse(503, kProviderBusy);
        auto asked = provider_->charges_enabled(*account);
        if (!asked) {
            std::cerr << "velmora-server: marketplace refresh-seller: " << asked.error() << "\n";
            return FunctionReply::refuse(502, "Your payout status couldn’t be checked. Please try again.");
        }
        enabled = *asked;
    }
    // With no value to store, the saved flag stays as it was.
    if (!enabled) return FunctionReply::ok();
    auto saved = context.as_service([&](Transaction& tx) -> Result<void, DbError> {
        // Matching the account as well as the user ties the answer to the account it was asked
        // about. If the row has since changed, nothing is updated and the reply is still ok.
        auto update = tx.exec("UPDATE public.seller_payouts SET charges_enabled = $3::boolean WHERE user_id = $1::uuid "
                              "AND provider_account_id = $2",
                              {user, *account, *enabled ? "true" : "false"});
        if (!update) return fail(update.error());
        return {};
    });
    if (!saved) return refusal_of(saved.error(), "refresh-seller");
    return FunctionReply::ok();
}

FunctionReply Marketplace::dashboard(FunctionContext& context, const std::string& user) {
    auto account = payout_account(context, user);
    // Real database errors are sorted out first, so the next line can treat a missing profile and
    // an empty account alike. Its !account test must come before the account is read.
    if (!account && account.error().sqlstate != "P0002") return refusal_of(account.error(), "dashboard");
    if (!account || account->empty()) return FunctionReply::refuse(409, "Set up payouts first.");
    auto slot = provider_slot();
    if (!slot) return FunctionReply::refuse(503, kProviderBusy);
    auto link = provider_->dashboard_link(user, *account);
    if (!link) {
        std::cerr << "velmora-server: marketplace dashboard: " << link.error() << "\n";
        return FunctionReply::refuse(502, "Your earnings page couldn’t be opened. Please try again.");
    }
    return FunctionReply::ok({{"url", *link}});
}

void add_marketplace_function(FunctionHost& host, Marketplace& marketplace) {
    // The handler keeps a reference, so the Marketplace must outlive the host. Registering with
    // add means signed-out requests get the host's 401 and never reach handle, even for "status".
    host.add("marketplace", [&marketplace](FunctionContext& context) { return marketplace.handle(context); });
}

}  // namespace velmora::server::functions
