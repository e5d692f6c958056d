#pragma once

// The people the user has blocked and the unblocks under way: the list is
// none while loading and empty when there is nobody or loading failed;
// several unblocks may run at once, one per person.

#include "core/services/ai_platform/moderation_api.h"

#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;

class BlockedUsersController : public QObject {
  Q_OBJECT
public:
  explicit BlockedUsersController(QObject* parent = nullptr);

  const std::optional<QList<BlockedUser>>& users() const { return m_users; }
  bool loadFailed() const { return m_loadFailed; }
  bool isBusy(const QString& userId) const { return m_busy.contains(userId); }

  QCoro::Task<> load();
  QCoro::Task<> unblock(BlockedUser user);

  // The avatar's letter: the label's first character in upper case, "?" for none.
  static QString initialOf(const BlockedUser& user);
  // The user's label, or words for an account that has neither name nor address.
  static QString shownName(const BlockedUser& user, const AppLocalizations& texts);

Q_SIGNALS:
  void changed();
  void unblocked(const QString& label, bool ok);

private:
  std::optional<QList<BlockedUser>> m_users;
  bool m_loadFailed = false;
  QSet<QString> m_busy;
  quint64 m_generation = 0;
};
