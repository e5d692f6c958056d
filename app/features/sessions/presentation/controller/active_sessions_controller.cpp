/*
 * Keeps the list of sessions behind the sessions page and drives loading it and revoking sessions
 * through SessionApi. load() fills the list; signOut() and signOutAll() first ask through the
 * confirm port, then call the API, report the outcome through showMessage and load again where
 * needed. State changes are announced with changed(), after which a listener reads the getters
 * afresh. The coroutines can outlive the controller, so each holds a QPointer to it and tests that
 * after an await before touching members. The static helpers turn session data into order, text
 * and icon names.
 */
#include "features/sessions/presentation/controller/active_sessions_controller.h"

#include "core/shared/utils/clock_text.h"
#include "l10n/keys/comm.h"

#include <QPointer>

#include <algorithm>
#include <exception>

ActiveSessionsController::ActiveSessionsController(ActiveSessionsPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {
  if (!m_ports.confirm) m_ports.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return false; };
  if (!m_ports.showMessage) m_ports.showMessage = [](const QString&, Millis) {};
}

bool ActiveSessionsController::anyCanSignOut() const {
  return std::any_of(m_sessions.begin(), m_sessions.end(), [](const SessionInfo& s) { return s.canSignOut(); });
}

void ActiveSessionsController::sortSessions(QList<SessionInfo>& sessions) {
  // Stable, so sessions that tie on all three criteria keep the order they arrived in. A session
  // without a last-seen time counts as 0, the epoch, and so falls behind recently seen ones in its
  // group.
  std::stable_sort(sessions.begin(), sessions.end(), [](const SessionInfo& a, const SessionInfo& b) {
    if (a.current != b.current) return a.current;
    const bool aId = !a.sessionId.isEmpty();
    const bool bId = !b.sessionId.isEmpty();
    if (aId != bId) return aId;
    const qint64 aSeen = a.lastSeen ? a.lastSeen->toMSecsSinceEpoch() : 0;
    const qint64 bSeen = b.lastSeen ? b.lastSeen->toMSecsSinceEpoch() : 0;
    return aSeen > bSeen;
  });
}

QString ActiveSessionsController::relative(const std::optional<QDateTime>& lastSeen, const QDateTime& nowUtc,
                                           const AppLocalizations& t) {
  if (!lastSeen) return t.text(tx::commSessionsTimeUnknown);
  // Whole units are cut, not rounded: 7,199 seconds is 119 minutes and reads as 1 hour. A
  // last-seen time ahead of the local clock gives a negative number and reads as "just now". From
  // 30 days on the local calendar date is shown instead.
  const qint64 seconds = lastSeen->toUTC().secsTo(nowUtc.toUTC());
  if (seconds < 60) return t.text(tx::commSessionsTimeJustNow);
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return t.text(tx::commSessionsTimeMinAgo, minutes);
  const qint64 hours = minutes / 60;
  if (hours < 24) return t.text(tx::commSessionsTimeHoursAgo, hours);
  const qint64 days = hours / 24;
  if (days < 30) return t.text(tx::commSessionsTimeDaysAgo, days);
  return ClockText::day(lastSeen->toLocalTime().date());
}

QString ActiveSessionsController::blockedMessage(const std::optional<QDateTime>& unlockAtUtc, const QDateTime& nowUtc,
                                                 const AppLocalizations& t) {
  if (!unlockAtUtc) return t.text(tx::commSessionsNewDeviceTryLater);
  const QString at = ClockText::monthDayTime(*unlockAtUtc, true);
  // An unlock 5,400 seconds away is told as 1 hour, 150 seconds as 2 minutes. Less than a minute,
  // or a moment already past, gets the "shortly" text, so no zero or negative count is shown.
  const qint64 seconds = nowUtc.toUTC().secsTo(unlockAtUtc->toUTC());
  if (seconds >= 3600) return t.text(tx::commSessionsNewDeviceHours, seconds / 3600, at);
  if (seconds < 60) return t.text(tx::commSessionsNewDeviceShortly, at);
  return t.text(tx::commSessionsNewDeviceMinutes, seconds / 60, at);
}

QString ActiveSessionsController::iconFor(const QString& deviceType) {
  const QString t = deviceType.toLower();
  if (t == u"hub" || t == u"hublite") return QStringLiteral("router");
  if (t == u"voicehub") return QStringLiteral("speaker");
  if (t == u"device") return QStringLiteral("memory");
  return QStringLiteral("phone");
}

QString ActiveSessionsController::titleOf(const SessionInfo& session, const AppLocalizations& t) {
  if (!session.deviceName.isEmpty()) return session.deviceName;
  if (session.deviceType.toLower() == u"user") return t.text(tx::commSessionsAppWebSignin);
  return typeOf(session.deviceType, t);
}

QString ActiveSessionsController::typeOf(const QString& deviceType, const AppLocalizations& t) {
  const QString type = deviceType.toLower();
  if (type == u"desktop") return t.text(tx::commSessionsTypeDesktop);
  if (type == u"mobile") return t.text(tx::commSessionsTypeMobile);
  if (type == u"user") return t.text(tx::commSessionsTypeUser);
  if (type == u"hub" || type == u"hublite") return t.text(tx::commSessionsTypeHub);
  if (type == u"voicehub") return t.text(tx::commSessionsTypeVoiceHub);
  if (type == u"device") return t.text(tx::commSessionsTypeDevice);
  // An unknown type goes out with the spelling it came in, not the lowercase copy used for
  // comparing.
  return deviceType;
}

QCoro::Task<> ActiveSessionsController::load() {
  QPointer<ActiveSessionsController> self(this);
  m_loading = true;
  // The old error is cleared before the signal, so listeners see a plain loading state on a retry.
  m_error.reset();
  Q_EMIT changed();
  try {
    QList<SessionInfo> sessions = co_await SessionApi::sessions();
    if (!self) co_return;
    // Sorted before it is stored, so sessions() never exposes an unsorted list.
    sortSessions(sessions);
    m_sessions = std::move(sessions);
  } catch (const std::exception&) {
    // Shown as the page's error with its Retry; the previous list stays, unshown.
    if (!self) co_return;
    m_error = AppLocalizations::of(this).text(tx::commSessionsLoadError);
  }
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> ActiveSessionsController::signOut(SessionInfo session) {
  QPointer<ActiveSessionsController> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // The texts are made before the dialog opens. An unnamed session is called by its type here,
  // while titleOf() has a separate wording for type "user".
  const QString name = session.deviceName.isEmpty() ? typeOf(session.deviceType, t) : session.deviceName;
  const QString title = t.text(tx::commSessionsSignOutTitle);
  const QString body = t.text(tx::commSessionsSignOutBody, name);
  const QString label = t.text(tx::commSessionsSignOut);
  const bool confirmed = co_await m_ports.confirm(title, body, label);
  if (!self || !confirmed) co_return;
  const QString id = session.sessionId;
  // Marked busy after the confirmation, so a declined dialog leaves the row untouched.
  m_busy.insert(id);
  Q_EMIT changed();
  bool reload = false;
  try {
    const RevokeResult result = co_await SessionApi::revokeSession(id);
    if (!self) co_return;
    // A blocked answer is tested first, since it has its own message with the unlock time and a
    // longer display time.
    if (result.blocked) {
      m_ports.showMessage(blockedMessage(result.unlockAtUtc, Clock::instance().nowUtc(), t), blockedMessageTime);
    } else if (result.revoked) {
      m_ports.showMessage(result.pushDelivered ? t.text(tx::commSessionsSignedOutImmediate) : t.text(tx::commSessionsSignedOutSoon),
                          defaultMessageTime);
      reload = true;
    } else {
      m_ports.showMessage(t.text(tx::commSessionsSignOutError), defaultMessageTime);
    }
  } catch (const std::exception&) {
    // Said in the snack bar; the list stays as it was.
    if (!self) co_return;
    m_ports.showMessage(t.text(tx::commSessionsSignOutError), defaultMessageTime);
  }
  // Reached after success, refusal and failure alike; otherwise the row would stay busy. It comes
  // before the reload, so the id is free again when the new list is shown.
  m_busy.remove(id);
  Q_EMIT changed();
  if (reload) co_await load();
}

QCoro::Task<> ActiveSessionsController::signOutAll() {
  if (m_signingOutAll) co_return;
  QPointer<ActiveSessionsController> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString title = t.text(tx::commSessionsLogoutAllTitle);
  const QString body = t.text(tx::commSessionsLogoutAllBody);
  const QString label = t.text(tx::commSessionsLogoutAllConfirm);
  const bool confirmed = co_await m_ports.confirm(title, body, label);
  if (!self || !confirmed) co_return;
  m_signingOutAll = true;
  Q_EMIT changed();
  try {
    const RevokeOthersResult result = co_await SessionApi::revokeOtherSessions();
    if (!self) co_return;
    // Blocked wins over ok. An ok answer with a count of 0 says there were no other sessions
    // instead of "0 signed out".
    if (result.blocked)
      m_ports.showMessage(blockedMessage(result.unlockAtUtc, Clock::instance().nowUtc(), t), blockedMessageTime);
    else if (result.ok)
      m_ports.showMessage(result.revokedCount == 0 ? t.text(tx::commSessionsNoOthers) : t.text(tx::commSessionsLoggedOutN, result.revokedCount),
                          defaultMessageTime);
    else
      m_ports.showMessage(t.text(tx::commSessionsLogoutAllError), defaultMessageTime);
  } catch (const std::exception&) {
    // Said in the snack bar; the list is loaded again below either way.
    if (!self) co_return;
    m_ports.showMessage(t.text(tx::commSessionsLogoutAllError), defaultMessageTime);
  }
  m_signingOutAll = false;
  Q_EMIT changed();
  co_await load();
}
