/*
 * Lists, registers and removes passkeys through replaceable ports. load() asks for availability
 * and the list side by side; addPasskey() gets options from the server, has the authenticator
 * create a credential and sends the result back; deletePasskey() asks first, then removes. A
 * successful registration and a confirmed removal both end in load(), so the list is read afresh
 * and not patched here.
 */
#include "features/settings/presentation/controller/passkey_controller.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/api_exceptions.h"
#include "features/auth/services/passkey_platform.h"
#include "features/auth/services/passkey_service.h"
#include "l10n/keys/settings.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Gives nullopt for a value that is missing, not a string or not an ISO date, so the caller leaves
// that part out. The day is the local one: 23:30 UTC on the 1st shows as the 2nd two hours east of
// UTC.
std::optional<QString> passkeyDate(const QJsonObject& passkey, const char* key, const QLocale& locale) {
  const QJsonValue v = passkey.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  QDateTime at = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(v.toString(), Qt::ISODate);
  if (!at.isValid()) return std::nullopt;
  return locale.toString(at.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

}  // namespace

// Ports left empty get a default, so the methods below call them without checking. The default
// confirm answers no, so deletePasskey() then stops before removing anything.
PasskeyController::PasskeyController(PasskeyPorts ports, QObject* parent) : QObject(parent), m_ports(std::move(ports)) {
  if (!m_ports.isAvailable) m_ports.isAvailable = [] { return PasskeyPlatform::isAvailable(); };
  if (!m_ports.list) m_ports.list = [] { return PasskeyService::list(); };
  if (!m_ports.registerBegin) m_ports.registerBegin = [] { return PasskeyService::registerBegin(); };
  // Maps whatever the platform call throws to the one type that addPasskey() tells apart from
  // server errors.
  if (!m_ports.createCredential)
    m_ports.createCredential = [](QJsonObject options) -> QCoro::Task<QJsonObject> {
      QJsonObject attestation;
      bool refused = false;
      try {
        attestation = co_await PasskeyPlatform::registerPasskey(std::move(options));
      } catch (...) {
        // Whatever the authenticator says, the page tells the user it did not happen.
        refused = true;
      }
      if (refused) throw PasskeyCeremonyRefused();
      co_return attestation;
    };
  if (!m_ports.registerComplete)
    m_ports.registerComplete = [](QJsonObject attestation, QString name) {
      return PasskeyService::registerComplete(std::move(attestation), std::move(name));
    };
  if (!m_ports.remove) m_ports.remove = [](QString id) { return PasskeyService::deletePasskey(std::move(id)); };
  if (!m_ports.confirm) m_ports.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return false; };
  if (!m_ports.showMessage) m_ports.showMessage = [](const QString&) {};
}

// A name that is missing, not a string or empty falls back to the unknown-device text.
QString PasskeyController::title(const QJsonObject& passkey, const AppLocalizations& t) {
  const QJsonValue name = passkey.value(QLatin1String("deviceName"));
  return name.isString() && !name.toString().isEmpty() ? name.toString() : t.text(tx::settingsPasskeyUnknownDevice);
}

// A date that cannot be read drops its part along with the separator; with neither date the line
// is empty.
QString PasskeyController::subtitle(const QJsonObject& passkey, const AppLocalizations& t, const QLocale& locale) {
  QStringList parts;
  if (const auto added = passkeyDate(passkey, "createdAt", locale)) parts << t.text(tx::settingsPasskeyAdded, *added);
  if (const auto used = passkeyDate(passkey, "lastUsedAt", locale)) parts << t.text(tx::settingsPasskeyLastUsed, *used);
  return parts.join(QStringLiteral(" · "));
}

QCoro::Task<> PasskeyController::load() {
  QPointer<PasskeyController> self(this);
  m_loading = true;
  m_loadError.reset();
  emit changed();
  // The optionals tell no answer from the answer false: a computer without an authenticator still
  // loads its list, and only canAdd() says no.
  struct Both {
    std::optional<bool> available;
    std::optional<QList<QJsonObject>> list;
  };
  auto both = std::make_shared<Both>();
  std::vector<QCoro::Task<>> tasks;
  // Ports and result are passed as parameters, which the coroutine keeps in its own frame.
  // Captures would die with the temporary lambda at the end of this statement while the task may
  // still run.
  tasks.push_back([](PasskeyPorts ports, std::shared_ptr<Both> out) -> QCoro::Task<> {
    try {
      out->available = co_await ports.isAvailable();
    } catch (...) {
      // A missing answer makes the load fail below.
      out->available.reset();
    }
  }(m_ports, both));
  tasks.push_back([](PasskeyPorts ports, std::shared_ptr<Both> out) -> QCoro::Task<> {
    try {
      out->list = co_await ports.list();
    } catch (...) {
      // A missing answer makes the load fail below.
      out->list.reset();
    }
  }(m_ports, both));
  co_await waitAll(std::move(tasks));
  if (!self) co_return;
  // Both answers are needed; otherwise the previous list and availability stay and the error is
  // set.
  if (both->available && both->list) {
    m_available = *both->available;
    m_passkeys = *both->list;
  } else {
    m_loadError = AppLocalizations::of(nullptr).text(tx::settingsPasskeyLoadError);
  }
  m_loading = false;
  emit changed();
}

QCoro::Task<> PasskeyController::addPasskey() {
  QPointer<PasskeyController> self(this);
  if (!canAdd()) co_return;
  // Set before the first wait, so canAdd() turns a second call away while this one runs.
  m_adding = true;
  m_addError.reset();
  emit changed();
  std::optional<QString> error;
  bool added = false;
  try {
    const std::optional<QJsonObject> options = co_await m_ports.registerBegin();
    // No options means the first server step failed. Throwing skips the later steps and lands in
    // the std::exception handler below, which shows this text.
    if (!options) throw std::runtime_error(AppLocalizations::of(nullptr).text(tx::settingsPasskeyRegisterBeginFailed).toStdString());
    const QJsonObject attestation = co_await m_ports.createCredential(*options);
    const QString deviceName = PasskeyService::defaultDeviceName();
    const std::optional<QJsonObject> done = co_await m_ports.registerComplete(attestation, deviceName);
    if (!done)
      throw std::runtime_error(AppLocalizations::of(nullptr).text(tx::settingsPasskeyRegisterCompleteFailed).toStdString());
    added = true;
  } catch (const PasskeyCeremonyRefused&) {
    // This type is itself a std::exception, so its handler has to stand before the general one.
    error = AppLocalizations::of(nullptr).text(tx::settingsPasskeyEnrollFailed);
  } catch (const ApiException& e) {
    error = e.toString();
  } catch (const std::exception& e) {
    QString text = QString::fromUtf8(e.what());
    // Cuts the 11 characters of the prefix: "Exception: no network" shows as "no network".
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0) text.remove(at, 11);
    error = text;
  }
  if (!self) co_return;
  m_addError = error;
  // Reloaded while m_adding is still set, so adding stays off until the reload has ended.
  if (added) co_await load();
  // load() waits too, so the controller may have gone since the last check.
  if (!self) co_return;
  m_adding = false;
  emit changed();
}

QCoro::Task<> PasskeyController::deletePasskey(QString credentialId, QString deviceName) {
  QPointer<PasskeyController> self(this);
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString title = t.text(tx::settingsPasskeyRemoveTitle);
  const QString body = t.text(tx::settingsPasskeyRemoveConfirm, deviceName);
  const QString label = t.text(tx::settingsRemove);
  const bool yes = co_await m_ports.confirm(title, body, label);
  if (!self || !yes) co_return;
  // Set only after the confirmation, so a declined prompt marks no row and causes no reload.
  m_deleting = credentialId;
  emit changed();
  bool removed = false;
  try {
    removed = co_await m_ports.remove(credentialId);
  } catch (...) {
    // Told to the user below; the list is read again either way.
    removed = false;
  }
  if (!self) co_return;
  if (!removed) m_ports.showMessage(AppLocalizations::of(nullptr).text(tx::settingsPasskeyRemoveFailed));
  m_deleting.reset();
  emit changed();
  co_await load();
}
