#include "mail/mailer.hpp"

namespace velmora::server::mail {
namespace {
class DiscardingMailer : public Mailer {
public:
    void send(MailMessage) override {}
};
}  // namespace

std::unique_ptr<Mailer> make_mailer(const MailSettings&) { return std::make_unique<DiscardingMailer>(); }

}  // namespace velmora::server::mail
