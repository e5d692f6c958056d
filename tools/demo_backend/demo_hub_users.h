#pragma once

// Who speaks on one of the demo's hubs: each connection belongs to the
// account whose bearer its websocket request carried, so an invocation can
// be answered for its sender and an event sent to one account's windows
// only, as the real server does when two people are signed in.

#include "demo_users.h"

#include <QJsonArray>
#include <QObject>
#include <QString>

class FakeHub;

class DemoHubUsers : public QObject {
public:
  DemoHubUsers(FakeHub& hub, DemoUsers::UserOf userOf, QObject* parent = nullptr);

  // The account of the invocation being answered; the first demo account
  // when its bearer is unknown (the demo's older scripts sign in none).
  QString caller() const;
  // The account an open connection belongs to, by the same rule.
  QString userOf(int connection) const;
  // To every open connection of `userId`.
  void sendTo(const QString& userId, const QString& event, const QJsonArray& arguments);

private:
  FakeHub& m_hub;
  DemoUsers::UserOf m_userOf;
  int m_current = 0;
};
