#pragma once

// The backend's sharing side on a FakeBackend: the signed-in user's devices
// by family, what they share with whom, what is shared with them, the
// plan's share figures and the confirmation codes of shares by e-mail. Like
// the backend it decides: a share, level or window naming a device the user
// does not own, a share with a new person past the plan's limit and a wrong
// or used code are refused with 403 and a message.

#include "support/fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class FakeSharingBackend {
public:
  explicit FakeSharingBackend(FakeBackend& backend, QString me = QStringLiteral("u1"));

  // `list` goes out under the family's own key ("extensions", "Hubs", ...).
  void setFamily(const QString& path, const QString& key, const QJsonArray& list) { m_families[path] = {key, list}; }
  void own(const QStringList& ids) {
    for (const QString& id : ids) m_owned.insert(id);
  }
  void shareWithMe(const QString& id, const QString& owner, const QString& ownerEmail);
  void addPerson(const QString& userId, const QString& email, const QStringList& ids, const QString& group = {});
  void setSockets(const QString& stripId, const QJsonArray& sockets) { m_sockets[stripId] = sockets; }
  void setUsage(int used, int limit) { m_used = used, m_limit = limit; }
  void setConnections(const QJsonArray& list) { m_connections = list; }
  // Every read answers this much later on the test's clock.
  void setDelay(Millis delay) { m_delay = delay; }

  QString lastCode() const { return m_lastCode; }
  QStringList personIds(const QString& userId) const { return m_people.value(userId).ids; }
  bool hasPerson(const QString& userId) const { return m_people.contains(userId); }
  const QList<QStringList>& aiShares() const { return m_aiShares; }

  static FakeReply ok(const QJsonValue& data);
  static FakeReply refused(const QString& message, int status = 403);

private:
  struct Person {
    QString email;
    QStringList ids;
    QString group;
  };
  struct Pending {
    QString email, group, code;
    QStringList ids;
    bool used = false;
  };
  FakeReply answer(const QJsonValue& data) const;
  QString notOwned(const QJsonArray& ids) const;
  QJsonArray shares() const;

  FakeBackend& m_backend;
  QString m_me;
  QMap<QString, QPair<QString, QJsonArray>> m_families;
  QSet<QString> m_owned;
  QMap<QString, QPair<QString, QString>> m_sharedWithMe;  // device to owner and e-mail
  QMap<QString, Person> m_people;
  QMap<QString, QJsonArray> m_sockets;
  QMap<QString, Pending> m_pending;
  QString m_lastCode;
  int m_used = 0, m_limit = -1;
  int m_codes = 0;
  QJsonArray m_connections;
  Millis m_delay{0};
  QList<QStringList> m_aiShares;
};
