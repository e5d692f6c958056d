#pragma once

// The signed-in user's shortcuts, kept in the per-user app cache under
// "shortcuts:<user id>". Changes run one at a time, each on the latest list;
// ids are never handed out twice (the entry keeps the next free number).

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "features/shortcuts/models/user_shortcut.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ShortcutStore : public QObject {
  Q_OBJECT
public:
  using ChangeHook = std::function<QCoro::Task<>(QList<UserShortcut>)>;

  explicit ShortcutStore(AccountSession::Key);
  static ShortcutStore& instance();
  static QString cacheKey(const QString& userId);
  // Where the text of an entry that could not be read is kept.
  static QString unreadKey(const QString& userId);

  // The published list of the loaded user (empty before a load).
  const QList<UserShortcut>& shortcuts() const { return m_shortcuts; }
  // Called after every stored change; its failures are ignored.
  void setOnChanged(ChangeHook hook) { m_onChanged = std::move(hook); }

  // Reads the entry when forced, or when another user (or nobody) was loaded.
  QCoro::Task<QList<UserShortcut>> load(bool force = false);
  QCoro::Task<std::optional<UserShortcut>> byId(QString id);
  // Replaces the shortcut with the same id in place, else appends it.
  QCoro::Task<> upsert(UserShortcut shortcut);
  // Stores the order of `list`; shortcuts changed or removed meanwhile keep
  // their latest state.
  QCoro::Task<> reorder(QList<UserShortcut> list);
  QCoro::Task<> remove(QString id);
  // "sc_" and a number no shortcut of this user had before.
  QString newId() const;

Q_SIGNALS:
  void shortcutsChanged();

private:
  static QCoro::Task<QString> signedInUserId();
  // Under m_changes.
  QCoro::Task<QList<UserShortcut>> loadLocked(QString userId, bool force);
  QCoro::Task<> persist(QString userId, QList<UserShortcut> list);
  static QCoro::Task<> keepUnread(QString userId);
  void publish(std::optional<QString> userId, QList<UserShortcut> list);

  AsyncMutex m_changes;
  QList<UserShortcut> m_shortcuts;
  std::optional<QString> m_loadedUserId;
  int m_nextNumber = 1;  // of the loaded user
  ChangeHook m_onChanged;
};
HALVIX_ACCOUNT_SERVICE(ShortcutStore)
