/*
 * Reads which second factors are on, keeps them as plain flags for the page, and carries out
 * switching them on or off. A request that needs a code or a yes asks through the ports first,
 * then goes through run(), which marks the method busy, awaits the service, shows a toast and on
 * success calls load() so that the flags come from the server again. setUpTotp() goes its own way,
 * because its answer is data to keep and not a yes or no. Callers hold a QPointer to the
 * controller across awaits, since the page may be closed while a request is running; changed()
 * tells the page to read the state anew.
 */
#include "features/settings/presentation/controller/two_factor_controller.h"

#include "core/runtime/async.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/auth/services/two_factor_service.h"
#include "features/settings/data/account_api.h"
#include "l10n/keys/settings.h"

#include <QPointer>

#include <memory>
#include <vector>

TwoFactorController::TwoFactorController(TwoFactorPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {
  if (!m_ports.toast) m_ports.toast = [](const QString&) {};
  if (!m_ports.promptCode)
    m_ports.promptCode = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  if (!m_ports.confirm) m_ports.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return false; };
}

// A missing key, a null, the number 1 or the text "true" all count as off. With totpEnabled false
// and isTotpEnabled true the loop passes the first key and returns true at the second.
bool TwoFactorController::flag(const std::optional<QJsonObject>& status, const char* key, const char* otherKey) {
  if (!status) return false;
  for (const char* k : {key, otherKey}) {
    const QJsonValue v = status->value(QLatin1String(k));
    if (v.isBool() && v.toBool()) return true;
  }
  return false;
}

// Empty until setUpTotp() has stored an answer, and also when that answer has no text under the
// key.
QString TwoFactorController::otpauthUri() const {
  return m_setup ? m_setup->value(QLatin1String("otpauthUri")).toString() : QString();
}

QString TwoFactorController::setupSecret() const {
  return m_setup ? m_setup->value(QLatin1String("secret")).toString() : QString();
}

QCoro::Task<std::optional<QJsonObject>> TwoFactorController::readProfile() {
  const AuthSession session = co_await AuthStorage::read();
  const QString userId = session.userId.value_or(QString());
  // Without a signed-in user there is no profile to ask for, and load() goes on with the status
  // alone.
  if (userId.isEmpty()) co_return std::nullopt;
  // The result lives in a shared holder, not in a local, so the task still has somewhere to write
  // if this method has already returned after the time limit.
  auto profile = std::make_shared<std::optional<QJsonObject>>();
  std::vector<QCoro::Task<>> tasks;
  // The lambda captures nothing and takes its values as parameters: parameters are copied into the
  // coroutine's frame, while captures would be gone with the temporary lambda at its first
  // suspension.
  tasks.push_back([](QString id, std::shared_ptr<std::optional<QJsonObject>> out) -> QCoro::Task<> {
    try {
      *out = co_await AccountApi::profile(id);
    } catch (...) {
      // Without the profile the page relies on the status alone.
      out->reset();
    }
  }(userId, profile));
  const bool inTime = co_await waitAllWithin(std::move(tasks), profileTimeout);
  if (!inTime) co_return std::nullopt;
  // Holds no value when the request failed, so a failure and a timeout look the same to the
  // caller.
  co_return std::optional<QJsonObject>(*profile);
}

// Reads the status, then the profile, and writes the fields together once both are in, so the page
// never sees half of a new state. m_loading is not raised again on a reload: the page keeps
// showing the old flags until the new ones are there.
QCoro::Task<> TwoFactorController::load() {
  QPointer<TwoFactorController> self(this);
  std::optional<QJsonObject> status;
  try {
    status = co_await TwoFactorService::status();
  } catch (...) {
    // A status that cannot be read counts as every method off.
    status.reset();
  }
  if (!self) co_return;
  const std::optional<QJsonObject> profile = co_await readProfile();
  if (!self) co_return;
  // The phone counts as verified if either source says so; a profile that came too late can
  // therefore only leave it to the status.
  m_phoneVerified = TwoFactorService::phoneIsVerified(status) || TwoFactorService::phoneIsVerified(profile);
  m_totp = flag(status, "totpEnabled", "isTotpEnabled");
  m_email = flag(status, "emailEnabled", "isEmailTwoFactorEnabled");
  m_sms = flag(status, "smsEnabled", "isSmsTwoFactorEnabled");
  m_loading = false;
  emit changed();
}

// The shared course of a request. The action ends in one of three ways: true shows successText,
// false shows the code error, and an exception shows the failed-request text. The result is true
// only for the first, and callers must still check their own QPointer, because the controller may
// go during the reload.
QCoro::Task<bool> TwoFactorController::run(QString method, std::function<QCoro::Task<bool>()> action, QString successText) {
  QPointer<TwoFactorController> self(this);
  m_busy = method;
  emit changed();
  bool ok = false;
  bool raised = false;
  try {
    ok = co_await action();
  } catch (...) {
    // The server refused or could not be reached: told as a failed request.
    raised = true;
  }
  if (!self) co_return false;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (raised) m_ports.toast(t.text(tx::settingsTwoFactorRequestFailed));
  else if (!ok) m_ports.toast(t.text(tx::settingsTwoFactorCodeError));
  else m_ports.toast(successText);
  // Another method may have started meanwhile and taken the mark: if "email" began while "totp"
  // was running, the end of "totp" must leave "email" in place.
  if (m_busy == method) m_busy.reset();
  emit changed();
  if (ok && !raised) co_await load();
  co_return ok && !raised;
}

QCoro::Task<> TwoFactorController::disableTotp() {
  QPointer<TwoFactorController> self(this);
  if (isBusy(QStringLiteral("totp"))) co_return;
  const QString prompt = AppLocalizations::of(nullptr).text(tx::settingsTwoFactorDisablePrompt);
  const std::optional<QString> code = co_await m_ports.promptCode(prompt);
  // The prompt can stay open for long, so the controller is checked first; a cancelled prompt and
  // a code of spaces both end here without a request or a toast.
  if (!self || !code || code->trimmed().isEmpty()) co_return;
  const QString typed = code->trimmed();
  const QString method = QStringLiteral("totp");
  // The code is captured by value, as the action is kept and called inside run()'s own coroutine.
  const std::function<QCoro::Task<bool>()> action = [typed] { return TwoFactorService::totpDisable(typed); };
  const QString success = AppLocalizations::of(nullptr).text(tx::settingsTwoFactorAuthenticatorDisabled);
  (void)co_await run(method, action, success);
}

QCoro::Task<> TwoFactorController::setUpTotp() {
  QPointer<TwoFactorController> self(this);
  if (isBusy(QStringLiteral("totp"))) co_return;
  m_busy = QStringLiteral("totp");
  emit changed();
  std::optional<QJsonObject> data;
  try {
    data = co_await TwoFactorService::totpSetup();
  } catch (...) {
    // The card keeps its "Set up" button; the user may try again.
    data.reset();
  }
  if (!self) co_return;
  // A failed request leaves earlier set-up data as it was, so a code already being typed for it
  // still has its key on the page.
  if (data) m_setup = data;
  if (m_busy == u"totp") m_busy.reset();
  emit changed();
}

QCoro::Task<> TwoFactorController::enableTotp(QString code) {
  QPointer<TwoFactorController> self(this);
  if (isBusy(QStringLiteral("totp"))) co_return;
  const QString typed = code.trimmed();
  const QString method = QStringLiteral("totp");
  const std::function<QCoro::Task<bool>()> action = [typed] { return TwoFactorService::totpEnable(typed); };
  const QString success = AppLocalizations::of(nullptr).text(tx::settingsTwoFactorAuthenticatorEnabled);
  const bool ok = co_await run(method, action, success);
  if (!self || !ok) co_return;
  // The key is dropped once the method is on. After a wrong code the method has returned above,
  // and the set-up data stays for another try.
  m_setup.reset();
  emit codeAccepted(QStringLiteral("totp"));
  emit changed();
}

QCoro::Task<> TwoFactorController::disableEmail() {
  QPointer<TwoFactorController> self(this);
  if (isBusy(QStringLiteral("email"))) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString title = t.text(tx::settingsTwoFactorEmailDisableTitle);
  const QString body = t.text(tx::settingsTwoFactorEmailDisableBody);
  const QString label = t.text(tx::settingsDisable);
  const bool yes = co_await m_ports.confirm(title, body, label);
  if (!self || !yes) co_return;
  const QString method = QStringLiteral("email");
  const std::function<QCoro::Task<bool>()> action = [] { return TwoFactorService::emailDisable(); };
  const QString success = AppLocalizations::of(nullptr).text(tx::settingsTwoFactorEmailDisabled);
  (void)co_await run(method, action, success);
}

QCoro::Task<> TwoFactorController::sendEmailCode() {
  QPointer<TwoFactorController> self(this);
  if (isBusy(QStringLiteral("email"))) co_return;
  const QString method = QStringLiteral("email");
  const std::function<QCoro::Task<bool>()> action = [] { return TwoFactorService::emailSend(); };
  const QString success = AppLocalizations::of(nullptr).text(tx::settingsTwoFactorEmailedCode);
  const bool ok = co_await run(method, action, success);
  if (!self || !ok) co_return;
  // Set after run() has reloaded; load() does not touch this flag, so it lasts until enableEmail()
  // succeeds.
  m_emailSent = true;
  emit changed();
}

QCoro::Task<> TwoFactorController::enableEmail(QString code) {
  QPointer<TwoFactorController> self(this);
  if (isBusy(QStringLiteral("email"))) co_return;
  const QString typed = code.trimmed();
  const QString method = QStringLiteral("email");
  const std::function<QCoro::Task<bool>()> action = [typed] { return TwoFactorService::emailEnable(typed); };
  const QString success = AppLocalizations::of(nullptr).text(tx::settingsTwoFactorEmailEnabled);
  const bool ok = co_await run(method, action, success);
  if (!self || !ok) co_return;
  m_emailSent = false;
  emit codeAccepted(QStringLiteral("email"));
  emit changed();
}

QCoro::Task<> TwoFactorController::disableSms() {
  QPointer<TwoFactorController> self(this);
  if (isBusy(QStringLiteral("sms"))) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString title = t.text(tx::settingsTwoFactorSmsDisableTitle);
  const QString body = t.text(tx::settingsTwoFactorSmsDisableBody);
  const QString label = t.text(tx::settingsDisable);
  const bool yes = co_await m_ports.confirm(title, body, label);
  if (!self || !yes) co_return;
  const QString method = QStringLiteral("sms");
  const std::function<QCoro::Task<bool>()> action = [] { return TwoFactorService::smsDisable(); };
  const QString success = AppLocalizations::of(nullptr).text(tx::settingsTwoFactorSmsDisabled);
  (void)co_await run(method, action, success);
}

QCoro::Task<> TwoFactorController::sendSmsCode() {
  QPointer<TwoFactorController> self(this);
  // m_phoneVerified is false until load() has finished, so no text message can be asked for before
  // then.
  if (isBusy(QStringLiteral("sms")) || !m_phoneVerified) co_return;
  const QString method = QStringLiteral("sms");
  const std::function<QCoro::Task<bool>()> action = [] { return TwoFactorService::smsSend(); };
  const QString success = AppLocalizations::of(nullptr).text(tx::settingsTwoFactorTextedCode);
  const bool ok = co_await run(method, action, success);
  if (!self || !ok) co_return;
  m_smsSent = true;
  emit changed();
}

QCoro::Task<> TwoFactorController::enableSms(QString code) {
  QPointer<TwoFactorController> self(this);
  if (isBusy(QStringLiteral("sms"))) co_return;
  const QString typed = code.trimmed();
  const QString method = QStringLiteral("sms");
  const std::function<QCoro::Task<bool>()> action = [typed] { return TwoFactorService::smsEnable(typed); };
  const QString success = AppLocalizations::of(nullptr).text(tx::settingsTwoFactorSmsEnabled);
  const bool ok = co_await run(method, action, success);
  if (!self || !ok) co_return;
  // A refused code leaves the flag true, and the user can type the code again without having a new
  // one sent.
  m_smsSent = false;
  emit codeAccepted(QStringLiteral("sms"));
  emit changed();
}
