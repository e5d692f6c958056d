#include "demo_calls.h"

#include "core/runtime/async.h"
#include "core/services/calls/call_manager.h"
#include "support/call_test_host.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

namespace {

const QString kFriend = QStringLiteral("demo-friend");

QString friendToken() {
  return QStringLiteral("demo-friend-") + QString::number(QRandomGenerator::system()->generate64(), 36);
}

}  // namespace

CallsDemo::CallsDemo(FakeBackend& backend, DemoUsers::UserOf userOf) : m_hub(std::make_unique<FakeCallHub>(backend)) {
  const QString token = friendToken();
  m_hub->setUserResolver([userOf = std::move(userOf), token](const RecordedRequest& r) {
    if (r.header("Authorization") == "Bearer " + token.toUtf8()) return kFriend;
    return userOf(r);
  });
  m_hub->serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}, {"credentialTtlSeconds", 3600}});
  auto host = std::make_unique<CallTestHost>(kFriend, token, backend.baseUrl().toString(),
                                             QStringLiteral("tone-660"), QStringLiteral("blue"));
  UserProfile sam;
  sam.id = kFriend;
  sam.firstName = QStringLiteral("Sam");
  sam.lastName = QStringLiteral("Example");
  host->profileAnswer = sam;
  m_friend = std::make_unique<CallManager>(std::move(host), this);
  connect(&m_friend->changes(), &ChangeNotifier::changed, this, [this] { onFriendChanged(); });
  // Sam rings the demo user once, 20 s after the user's first call-hub
  // connection (the sign-in), so the incoming-call card shows.
  connect(&m_hub->hub(), &FakeHub::handshaken, this, [this](int connection) {
    if (m_rang || m_hub->userOf(connection) != DemoUsers::firstId) return;
    m_rang = true;
    QTimer::singleShot(20000, this, [this] {
      if (m_friend->phase() != CallPhase::idle) return;
      std::printf("demo-friend rings %s\n", qPrintable(DemoUsers::firstId));
      std::fflush(stdout);
      fireAndForget(m_friend->startCall(DemoUsers::firstId, false), QStringLiteral("demo.friend.ring"));
    });
  });
  // The hub's server comes up with the event loop.
  QTimer::singleShot(0, this, [this] { m_friend->initialize(); });
}

CallsDemo::~CallsDemo() = default;

// A call rings: Sam picks up two seconds later, with video when it came with
// video, and gives a thumbs-up once connected. What Sam's calls show is
// written to the backend's output.
void CallsDemo::onFriendChanged() {
  const QString shown = callPhaseName(m_friend->phase()) + QStringLiteral(" ") + m_friend->statusMessage();
  if (shown != m_lastShown) {
    m_lastShown = shown;
    std::printf("demo-friend call: %s\n", qPrintable(shown));
    std::fflush(stdout);
  }
  const bool connected = m_friend->phase() == CallPhase::inCall && m_friend->statusMessage() == u"Connected";
  if (m_friend->phase() == CallPhase::idle) m_greeted = false;
  if (connected && !m_greeted) {
    m_greeted = true;
    fireAndForget(m_friend->sendReaction(QStringLiteral("\U0001F44D")), QStringLiteral("demo.friend.reaction"));
  }
  if (m_answering || !m_friend->hasPendingIncomingOffer()) return;
  m_answering = true;
  QTimer::singleShot(2000, this, [this] {
    m_answering = false;
    if (!m_friend->hasPendingIncomingOffer()) return;
    fireAndForget(m_friend->acceptCall(m_friend->incomingOfferHasVideo()), QStringLiteral("demo.friend.answer"));
  });
}

std::unique_ptr<CallsDemo> addCallsDemo(FakeBackend& backend, DemoUsers::UserOf userOf) {
  return std::make_unique<CallsDemo>(backend, std::move(userOf));
}

QJsonObject withDemoCallSettings(QJsonObject settings) {
  settings.insert("callCapture", "test");
  settings.insert("iceLocalAddresses", "127.0.0.1");
  return settings;
}
