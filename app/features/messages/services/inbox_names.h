#pragma once

// The names the inbox shows for its peers. A peer's name comes from the
// user's connections first, then from the best name seen before (kept per
// user in the preferences as "dm_name_" + user id + "_" + peer id), then
// from the server; a text that only looks like a user id never replaces a
// real name. Belongs to one messages screen and lives as long as it.

#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class InboxNames {
public:
  explicit InboxNames(QString userId) : m_userId(std::move(userId)) {}

  static QString prefKey(const QString& userId, const QString& peerId);

  // The stored names of this user's peers; names learned already win.
  void load();
  // The people the user knows (connections, personas): by "userId".
  void setPeople(const QVariantList& people);
  // Offers each person's name to the remembered names.
  void seedFromPeople(const QVariantList& people);

  // The name to show for a conversation with `peerId`; remembers it.
  // `unknown` is shown for a conversation without a peer.
  QString resolve(const QString& peerId, const QString& serverName, const QString& unknown = QString());
  // Keeps `name` when it is a better name than the one remembered.
  void remember(const QString& peerId, const QString& name);

  QString remembered(const QString& peerId) const { return m_names.value(peerId); }
  int size() const { return int(m_names.size()); }

private:
  QString m_userId;
  QHash<QString, QString> m_names;
  QHash<QString, QVariantMap> m_people;
};
