// Pictures of the account and security pages in the light and dark looks
// and in Arabic: the profile with a verified phone, the password tab, the
// authenticator's set-up with its QR code, the passkeys page on a computer
// without a platform authenticator and the deletion's code step.

#include "account_world.h"

#include "support/look_shots.h"

#include "features/privacy/presentation/controller/delete_account_controller.h"
#include "features/privacy/presentation/screens/delete_account_screen.h"
#include "features/settings/presentation/controller/account_controller.h"
#include "features/settings/presentation/controller/passkey_controller.h"
#include "features/settings/presentation/controller/two_factor_controller.h"
#include "features/settings/presentation/screens/account_screen.h"
#include "features/settings/presentation/screens/passkey_screen.h"
#include "features/settings/presentation/screens/two_factor_screen.h"

namespace {

// The subclass is empty: it gives the pictures a suite name of their own, while the signed-in
// user, the backend and the clock come from the base fixture.
class AccountShotsTest : public AccountWorld {};

TEST_F(AccountShotsTest, AccountAndSecurityPages) {
  // The replies are set before any page is built, since the builders below wait for loading to end
  // and the pictures are to show this data.
  backend.on("GET", "/user/get",
             ok(QJsonObject{{"firstName", "Ann"}, {"lastName", "Lee"}, {"email", "ann@example.test"},
                            {"accountName", "annlee"}, {"phone", "+447911123456"}, {"phoneNumberConfirmed", true},
                            {"hasPassword", true}}));
  backend.on("GET", "/twofactor/status", ok(QJsonObject{{"emailEnabled", true}, {"phoneNumberConfirmed", true}}));
  backend.on("POST", "/twofactor/totp/setup",
             ok(QJsonObject{{"otpauthUri", "otpauth://totp/Halvix:ann?secret=JBFHX9CSUMMI2IFV&issuer=Halvix"},
                            {"secret", "JBFHX9CSUMMI2IFV"}}));
  backend.on("GET", "/Passkey/list",
             ok(QJsonObject{{"items", QJsonArray{QJsonObject{{"credentialId", "k1"}, {"deviceName", "Work laptop"},
                                                             {"createdAt", "2026-03-05T10:00:00Z"}}}}}));
  backend.on("POST", "/Account/delete/request-code", ok(QJsonObject{{"codeRequired", true}, {"sentTo", "a***@example.test"}}));
  LookShots shots(clock);
  const QSize size(720, 960);
  // Makes a new screen on each call, so no picture inherits the state of an earlier one. The tab
  // is chosen after loading has ended, which keeps a half-loaded page out of the picture.
  const auto account = [this](int tab) {
    auto* page = new AccountScreen;
    (void)drive([&] { return !page->controller()->isLoading(); });
    page->selectTab(tab);
    return page;
  };
  shots.take("account", "profile", [&] { return account(0); }, size,
             {.parts = {"account-tabs", "account-header", "account-avatar", "account-name", "account-first-name",
                        "account-last-name", "account-handle", "account-save-profile"}});
  shots.take("account", "password", [&] { return account(1); }, size);
  shots.take("account", "two_step", [&]() -> QWidget* {
    auto* page = new TwoFactorScreen;
    (void)drive([&] { return !page->controller()->isLoading(); });
    // The QR code and the key exist only once the set-up answer has arrived, so the task is run to
    // its end before the page is handed over.
    runTask(page->controller()->setUpTotp());
    return page;
  }, size);
  // No ports are passed, so the page goes by what this machine can do, beside the one passkey from
  // the list answer.
  shots.take("account", "passkeys", [&]() -> QWidget* {
    auto* page = new PasskeyScreen;
    (void)drive([&] { return !page->controller()->isLoading(); });
    return page;
  }, size);
  shots.take("account", "deletion_code", [&]() -> QWidget* {
    auto* page = new DeleteAccountScreen;
    // The word has to be in place before the step is left. The answer above has codeRequired true,
    // so the page then asks for a code and not for the password.
    page->controller()->setConfirmation("DELETE");
    runTask(page->controller()->continueToReauth());
    return page;
  }, size);
}

}  // namespace
