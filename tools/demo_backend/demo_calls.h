#pragma once

#include "demo_users.h"
#include "support/fake_call_hub.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class CallManager;

// The call hub between the demo accounts and their ICE servers (none: the
// copies of the app find each other on the loopback), with two friends on
// it, each a call manager of its own in this process: Sam Example
// ("demo-friend", a 660 Hz tone and a blue picture) and Noor Example
// ("demo-friend-2", 880 Hz and green). Both answer every call and every
// group invite after 2 s, with video when it came with video, and send a
// thumbs-up once connected; Sam shares the test screen 10 s into a video
// call. When the demo is started with a ring delay, Sam rings the demo user
// once, that many seconds after they sign in. Asked on the backend (POST
// "/demo/calls/ring" and "/demo/calls/hang-up"), Sam rings the demo user at
// once and gives up again, so a script can hold a ringing call as long as
// it likes; Sam does not answer a call he placed himself. The hang-up ends
// Noor's call too when Sam is in none, so a script can end a call it placed
// to either.
class CallsDemo : public QObject {
public:
  CallsDemo(FakeBackend& backend, DemoUsers::UserOf userOf, std::optional<int> ringAfterSeconds);
  ~CallsDemo() override;
  FakeCallHub& hub() { return *m_hub; }
  // False when Sam is already in a call (or, for the hang-up, neither
  // friend is in one).
  bool ringFromSam();
  bool hangUp();

  static const QString samId;
  static const QString noorId;

private:
  struct Friend {
    QString id;
    QString token;
    std::unique_ptr<CallManager> manager;
    bool sharesScreen = false;
    bool answering = false;
    bool greeted = false;  // the thumbs-up of the call in progress
    QString lastShown;
    QTimer share;  // Sam's screen, once a call has run 10 s
  };

  Friend& addFriend(FakeBackend& backend, const QString& id, const QString& firstName, const QString& tone,
                    const QString& colour);
  void onFriendChanged(Friend& person);

  std::unique_ptr<FakeCallHub> m_hub;
  std::vector<std::unique_ptr<Friend>> m_friends;
  bool m_rang = false;
};

std::unique_ptr<CallsDemo> addCallsDemo(FakeBackend& backend, DemoUsers::UserOf userOf,
                                        std::optional<int> ringAfterSeconds);
// The demo's settings with test capture (no sound server or camera needed)
// and the loopback as the only local address of a call.
QJsonObject withDemoCallSettings(QJsonObject settings);
