/*
 * Loads the blocked people and lifts blocks one person at a time, telling the page through
 * changed. Both operations are coroutines: after each wait they check that the controller still
 * exists and the session guard still holds before they store a result. A count of loads lets only
 * the newest one fill the list.
 */
#include "features/privacy/presentation/controller/blocked_users_controller.h"

#include "core/app_root/account_session.h"
#include "core/observability/app_errors.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/comm.h"

#include <QPointer>

BlockedUsersController::BlockedUsersController(QObject* parent) : QObject(parent) {}

QString BlockedUsersController::initialOf(const BlockedUser& user) {
  const QString label = user.label().trimmed();
  if (label.isEmpty()) return QStringLiteral("?");
  // A character outside the basic plane, such as an emoji, takes two UTF-16 units; cutting after
  // one would leave half a character.
  const qsizetype length = label.size() > 1 && label.at(0).isHighSurrogate() && label.at(1).isLowSurrogate() ? 2 : 1;
  return label.left(length).toUpper();
}

QString BlockedUsersController::shownName(const BlockedUser& user, const AppLocalizations& texts) {
  const QString label = user.label();
  return label.isEmpty() ? texts.text(tx::commPrivacyBlockedUnnamed) : label;
}

QCoro::Task<> BlockedUsersController::load() {
  QPointer<BlockedUsersController> self(this);
  const SessionGuard account;
  // Starting another load makes the answers of earlier ones stale.
  const quint64 generation = ++m_generation;
  m_users.reset();
  m_loadFailed = false;
  Q_EMIT changed();
  try {
    const QList<BlockedUser> users = co_await ModerationApi::blocked();
    if (!self || !account || generation != m_generation) co_return;
    m_users = users;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("privacy.blocked_load"));
    if (!self || generation != m_generation) co_return;
    // An empty list ends the loading state; m_loadFailed tells it from having nobody blocked.
    m_users = QList<BlockedUser>();
    m_loadFailed = true;
  }
  Q_EMIT changed();
}

QCoro::Task<> BlockedUsersController::unblock(BlockedUser user) {
  // A second request for the same person is dropped while the first runs.
  if (m_busy.contains(user.userId)) co_return;
  QPointer<BlockedUsersController> self(this);
  const SessionGuard account;
  m_busy.insert(user.userId);
  Q_EMIT changed();
  bool ok = false;
  try {
    ok = co_await ModerationApi::unblock(user.userId);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("privacy.unblock"));
    ok = false;
  }
  if (!self || !account) co_return;
  m_busy.remove(user.userId);
  if (ok && m_users) {
    // Filters the list as it is after the wait, so people removed meanwhile by other unblocks stay
    // removed.
    QList<BlockedUser> left;
    for (const BlockedUser& u : *m_users)
      if (u.userId != user.userId) left.append(u);
    m_users = left;
  }
  Q_EMIT changed();
  Q_EMIT unblocked(shownName(user, AppLocalizations::of(this)), ok);
}
