#pragma once

// Who this side is in its calls: the signed-in user's id (asked once, kept),
// and the name and picture its offers carry: a hub's name while a hub's
// identity scope is active, else the profile's, kept while the user stays
// the same; the last one known when a lookup fails.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CallManagerHost;

class CallSelf {
public:
  struct Identity {
    QString avatarUrl;
    QString name;
  };

  explicit CallSelf(CallManagerHost& host) : m_host(host) {}

  // Empty when it cannot be read.
  QCoro::Task<QString> userId();
  // Empty until `userId` found it.
  const QString& knownUserId() const { return m_userId; }
  QCoro::Task<Identity> identity();

private:
  CallManagerHost& m_host;
  QString m_userId;
  std::optional<Identity> m_identity;
  QString m_identityUserId;
  // Gone with this: a lookup that ends later keeps nothing.
  QObject m_life;
};
