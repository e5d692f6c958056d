/*
 * Approves a sign-in waiting on another screen, identified by m_sid. approveWithThisApp() asks for
 * confirmation, sends the approval and moves the phase from choosing through working to result.
 * The two sign-in paths instead store the sid through QrLoginService as a pending approval before
 * they leave for the browser or the login route. openInBrowser() hands the sid to the web page and
 * stores nothing.
 */
#include "features/auth/presentation/controller/qr_approve_login_controller.h"

#include "core/config/app_env.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/auth/services/qr_login_service.h"
#include "l10n/keys/comm.h"

#include <QPointer>
#include <QUrlQuery>

QrApproveLoginController::QrApproveLoginController(QString sid, QrApproveLoginPorts ports, QObject* parent)
    : QObject(parent), m_sid(sid.trimmed()), m_ports(std::move(ports)) {}

// Announces its result in two steps: signed in as soon as a stored user id is found, then the name
// once it arrives. If the name request throws, m_signedIn stays true and m_displayName stays
// empty.
QCoro::Task<> QrApproveLoginController::loadIdentity() {
  QPointer<QrApproveLoginController> self(this);
  try {
    const auto stored = co_await AuthStorage::getUserId();
    const QString userId = stored.value_or(QString()).trimmed();
    if (userId.isEmpty() || !self || !shown()) co_return;
    m_signedIn = true;
    Q_EMIT changed();
    const auto name = co_await QrLoginService::accountDisplayName(userId);
    if (!self || !shown()) co_return;
    m_displayName = name;
    Q_EMIT changed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("qr.identity"));
  }
}

QCoro::Task<> QrApproveLoginController::approveWithThisApp() {
  // Without a confirm port nothing is approved, since the user's yes is a precondition. Once the
  // phase has left choosing, further calls do nothing.
  if (m_busy || m_phase != Phase::choosing || !m_ports.confirm) co_return;
  QPointer<QrApproveLoginController> self(this);
  const bool yes = co_await m_ports.confirm(m_displayName);
  if (!self || !yes || !shown()) co_return;
  m_phase = Phase::working;
  Q_EMIT changed();
  Result result = Result::signedIn;
  try {
    co_await QrLoginService::approve(m_sid);
    QrLoginService::clearPendingApproval();
  } catch (const ApiException& e) {
    // Status 409 means the code was already used and 404 that it has expired; another status, such
    // as 500, becomes a plain failure.
    result = e.status() == 409 ? Result::alreadyUsed : e.status() == 404 ? Result::expired : Result::failed;
  } catch (...) {
    // Any other failure is shown as a failed approval.
    result = Result::failed;
  }
  if (self) showResult(result);
}

void QrApproveLoginController::showResult(Result result) {
  if (!shown()) return;
  m_phase = Phase::result;
  m_result = result;
  Q_EMIT changed();
}

QCoro::Task<> QrApproveLoginController::signInThenApprove(QString provider) {
  if (m_busy || !m_ports.startBrowserSignIn) co_return;
  QPointer<QrApproveLoginController> self(this);
  // Stored before the browser starts, so the request is already in place whenever the sign-in
  // comes back.
  QrLoginService::savePendingApproval(m_sid);
  if (!shown()) co_return;
  // The port may keep this callback and call it late, so it holds a QPointer and does nothing once
  // the controller is gone.
  const std::function<void(bool)> busy = [self](bool on) {
    if (!self) return;
    self->m_busy = on;
    Q_EMIT self->changed();
  };
  bool started = false;
  try {
    auto start = m_ports.startBrowserSignIn(provider, busy);
    started = co_await std::move(start);
  } catch (...) {
    // A start that failed shows its own message; the pending request is dropped below.
  }
  // The sign-in completes later through the browser; the request stays
  // pending until then or until its five minutes are up. Only a sign-in
  // that never started gives it up.
  if (!started) QrLoginService::clearPendingApproval();
}

void QrApproveLoginController::emailThenApprove() {
  if (m_busy) return;
  // Stored before the route is replaced, because the login screen takes over and this controller
  // may not outlive the change.
  QrLoginService::savePendingApproval(m_sid);
  if (shown() && m_ports.replaceRoute) m_ports.replaceRoute(QStringLiteral("/login"));
}

void QrApproveLoginController::openInBrowser() {
  if (!m_ports.openUrl) return;
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  // Only the host of the configured address is used. Scheme and path are set here, and a port or
  // path in the setting is dropped.
  url.setHost(QUrl(AppEnv::webBaseUrl()).host());
  url.setPath(QStringLiteral("/qr-login"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("sid"), m_sid);
  url.setQuery(query);
  try {
    m_ports.openUrl(url);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("qr.open_web"));
  }
}

void QrApproveLoginController::close() {
  if (m_ports.close) m_ports.close();
}

// None and failed share the general failure text after the switch, which also gives every path a
// return value.
QString QrApproveLoginController::resultMessage(const AppLocalizations& texts, Result result) {
  switch (result) {
    case Result::signedIn: return texts.text(tx::commAuthQrOtherScreenSignedIn);
    case Result::alreadyUsed: return texts.text(tx::commAuthQrCodeAlreadyUsed);
    case Result::expired: return texts.text(tx::commAuthQrCodeExpired);
    case Result::failed:
    case Result::none: break;
  }
  return texts.text(tx::commAuthQrCouldNotSignInScreen);
}
