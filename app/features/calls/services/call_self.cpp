/*
 * Answers who the local user is from two separate caches, each filled by asking the host. A hub's
 * label is returned without being cached, so the profile's identity is still there when the hub
 * scope ends.
 */
#include "features/calls/services/call_self.h"

#include "features/calls/services/call_manager_host.h"

#include <QPointer>

QCoro::Task<QString> CallSelf::userId() {
  // A copy: the task moves from what it is given.
  if (!m_userId.isEmpty()) co_return QString(m_userId);
  const QPointer<QObject> alive(&m_life);
  QString user;
  try {
    user = co_await m_host.signedInUserId();
  } catch (...) {
    // Sent without a sender id; the hub names the sender anyway.
  }
  // An empty answer is not kept, so the next call asks the host again.
  if (alive && !user.isEmpty()) m_userId = user;
  co_return user;
}

QCoro::Task<CallSelf::Identity> CallSelf::identity() {
  const QPointer<QObject> alive(&m_life);
  const Identity cached = m_identity.value_or(Identity{});
  try {
    const std::optional<IdentityScope> scope = m_host.activeIdentityScope();
    if (scope && scope->kind == IdentityScopeKind::hub && !scope->label.trimmed().isEmpty())
      co_return Identity{QString(), scope->label.trimmed()};
    const QString signedIn = co_await m_host.signedInUserId();
    const QString userId = signedIn.trimmed();
    if (!alive || userId.isEmpty()) co_return cached;
    // The cache counts only for the same user and only if it holds a name or picture; a blank
    // profile is looked up again.
    if (m_identityUserId == userId && m_identity && (!m_identity->name.isEmpty() || !m_identity->avatarUrl.isEmpty()))
      co_return cached;
    const UserProfile profile = co_await m_host.profile(userId);
    if (!alive) co_return cached;
    // A first name "Ada" without a last name gives "Ada " and, trimmed, "Ada"; with neither, the
    // email stands in.
    QString name =
        (profile.firstName.value_or(QString()) + QLatin1Char(' ') + profile.lastName.value_or(QString())).trimmed();
    if (name.isEmpty()) name = profile.email.value_or(QString()).trimmed();
    const Identity identity{profile.pictureUrl.value_or(QString()).trimmed(), name};
    m_identity = identity;
    m_identityUserId = userId;
    co_return identity;
  } catch (...) {
    // The last identity known goes out instead.
  }
  co_return cached;
}
