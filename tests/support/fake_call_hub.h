#pragma once

// The backend's call hub on the fake backend ("/CallHub"), with the ICE
// servers of "/Call/ice-config". Each connection belongs to the user its
// bearer token names: a table the test fills, or the "UserId" claim of a
// JWT-shaped token. "SendX"(target, payload) reaches every connection of the
// target as "ReceiveX"(sender, payload); an answer or a decline tells the
// account's other connections "CallHandledElsewhere". Call rooms keep their
// roster: joins, leaves, invites, removals and declines reach their members.
// Methods can be made to fail or to answer late (on the app clock).

#include "support/fake_hub.h"

#include "core/runtime/clock.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class FakeCallHub : public QObject {
  Q_OBJECT
public:
  explicit FakeCallHub(FakeBackend& backend, QObject* parent = nullptr);

  FakeHub& hub() { return m_hub; }
  void setUserForToken(const QString& token, const QString& userId) { m_tokens.insert(token, userId); }
  // Who a websocket request belongs to, in place of the token table.
  void setUserResolver(std::function<QString(const RecordedRequest&)> resolver) { m_resolver = std::move(resolver); }
  // The user of an open connection (its handshake number); empty when unknown.
  QString userOf(int connection) const;
  // The user whose bearer a request carries, by the same rules.
  QString userOfRequest(const RecordedRequest& request) const;
  QList<int> connectionsOf(const QString& userId) const;

  // The next calls of `method` fail with `error`, after `after` when given
  // (nothing is relayed then).
  void failNext(const QString& method, const QString& error, int times = 1, Millis after = Millis(0));
  // Every call of `method` is answered (and relayed) after `delay`.
  void delay(const QString& method, Millis delay);

  QStringList roster(const QString& roomId) const { return m_rooms.value(roomId); }
  QStringList declines() const { return m_declines; }

  // GET "/Call/ice-config" answers `data` inside the envelope.
  void serveIceConfig(const QJsonObject& data);

  // The JWT-shaped token the demo hands out for `userId`.
  static QString jwtFor(const QString& userId);

private:
  HubAnswer handle(const QString& method, const QJsonArray& args);
  void toUser(const QString& userId, const QString& event, const QJsonArray& args, int except = 0);
  void relay(const QString& method, const QJsonArray& args, int from);

  FakeBackend& m_backend;
  FakeHub m_hub;
  QHash<QString, QString> m_tokens;
  std::function<QString(const RecordedRequest&)> m_resolver;
  struct Failure {
    QString error;
    Millis after{0};
  };
  QHash<QString, QList<Failure>> m_failures;
  QHash<QString, Millis> m_delays;
  QHash<QString, QStringList> m_rooms;
  QStringList m_declines;
  int m_current = 0;  // the connection whose invocation is being answered
  std::vector<ClockTimer> m_late;
};
