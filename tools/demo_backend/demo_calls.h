#pragma once

#include "demo_users.h"
#include "support/fake_call_hub.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class CallManager;

// The call hub between the demo accounts and their ICE servers (none: the
// copies of the app find each other on the loopback), with Sam Example
// ("demo-friend") on it: the friend's own call manager in this process, which
// answers every call after 2 s with a 660 Hz tone and a blue picture, and
// sends a thumbs-up once the call is connected, and who rings the demo user
// once, 20 s after they sign in.
class CallsDemo : public QObject {
public:
  CallsDemo(FakeBackend& backend, DemoUsers::UserOf userOf);
  ~CallsDemo() override;
  FakeCallHub& hub() { return *m_hub; }

private:
  void onFriendChanged();

  std::unique_ptr<FakeCallHub> m_hub;
  std::unique_ptr<CallManager> m_friend;
  bool m_answering = false;
  bool m_greeted = false;  // the thumbs-up of the call in progress
  bool m_rang = false;
  QString m_lastShown;
};

std::unique_ptr<CallsDemo> addCallsDemo(FakeBackend& backend, DemoUsers::UserOf userOf);
// The demo's settings with test capture (no sound server or camera needed)
// and the loopback as the only local address of a call.
QJsonObject withDemoCallSettings(QJsonObject settings);
