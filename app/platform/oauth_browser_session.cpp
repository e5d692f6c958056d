/*
 * Runs one browser sign-in at a time and hands the returning link to the coroutine that waits for
 * it. authorize checks the address, opens the browser, records the pending sign-in and suspends. A
 * matching link, a cancel, the timeout or a newer sign-in then ends it through finish, which
 * completes or fails the wait.
 */
#include "platform/oauth_browser_session.h"

#include "core/runtime/service_owner.h"
#include "platform/url_launcher.h"

#include <QCoreApplication>

#include <exception>
#include <utility>

OAuthBrowserSession::~OAuthBrowserSession() = default;

bool OAuthBrowserSession::isCallbackLink(const QUrl& link, const QString& scheme) {
  // Without the empty check, an empty scheme would match a link that has none.
  return !scheme.isEmpty() && link.scheme().compare(scheme, Qt::CaseInsensitive) == 0 &&
         link.host().compare(QLatin1String(callbackHost), Qt::CaseInsensitive) == 0;
}

QCoro::Task<QUrl> OAuthBrowserSession::authorize(QUrl url, QString callbackScheme) {
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
    throw OAuthSessionError("the sign-in address is not a secure web address");
  if (callbackScheme.isEmpty()) throw OAuthSessionError("no return scheme");
  // A newer sign-in replaces one still waiting.
  if (m_pending) finish(m_pending->id, std::nullopt, "cancelled: replaced by a newer sign-in");
  // Opened before anything is recorded, so a refusal leaves no timer or waiting UI behind.
  if (!UrlLauncher::instance().openExternal(url)) throw OAuthSessionError("the browser could not be opened");

  // The timer and UI callbacks carry this id; one left over from an earlier sign-in no longer
  // matches in finish and does nothing.
  const quint64 id = ++m_next;
  Pending pending;
  pending.id = id;
  pending.scheme = callbackScheme;
  // A second handle on the same completer, because `pending` is moved away below and finish clears
  // `m_pending`.
  Completer<QUrl> done = pending.done;
  pending.expiry = Clock::instance().startTimer(timeout, false, QCoreApplication::instance(),
                                                [this, id] { finish(id, std::nullopt, "cancelled: timed out"); });
  m_pending = std::move(pending);
  if (m_ui) m_ui->show([this, id] { finish(id, std::nullopt, "cancelled"); });
  const QUrl link = co_await done.future();
  co_return link;
}

bool OAuthBrowserSession::deliverCallback(const QUrl& link) {
  if (!m_pending || !isCallbackLink(link, m_pending->scheme)) return false;
  const QString path = link.path();
  // A link with a further path is left unhandled, and the sign-in keeps waiting.
  if (!path.isEmpty() && path != u"/") return false;
  finish(m_pending->id, link, nullptr);
  return true;
}

void OAuthBrowserSession::cancel() {
  if (m_pending) finish(m_pending->id, std::nullopt, "cancelled");
}

// `reason` must be set whenever `link` is empty, as it becomes the exception's text.
void OAuthBrowserSession::finish(quint64 id, std::optional<QUrl> link, const char* reason) {
  if (!m_pending || m_pending->id != id) return;
  Pending ended = std::move(*m_pending);
  // Cleared before the completer is touched, so code resumed by it finds no sign-in pending and
  // can start another.
  m_pending.reset();
  ended.expiry.cancel();
  if (m_ui) m_ui->close();
  if (link)
    ended.done.complete(*link);
  else
    ended.done.fail(std::make_exception_ptr(OAuthSessionError(reason)));
}

void OAuthBrowserSession::setWaitingUi(std::unique_ptr<OAuthWaitingUi> ui) { m_ui = std::move(ui); }

OAuthBrowserSession& OAuthBrowserSession::instance() {
  return AppRoot::current().port<OAuthBrowserSession, OAuthBrowserSession>();
}

void OAuthBrowserSession::setInstance(std::unique_ptr<OAuthBrowserSession> session) {
  AppRoot::current().setPort(std::move(session));
}
