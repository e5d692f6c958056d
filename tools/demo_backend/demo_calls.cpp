/*
 * Runs two automated friends as call managers inside the demo process, on a call hub shared with
 * the app. The constructor sets up the hub, adds the friends and installs a resolver that tells
 * users apart by their bearer token. From then on each friend is driven by its manager's change
 * notifications: onFriendChanged() looks at the state and answers, greets or starts the screen
 * share timer, with flags that stop a step from repeating. Calls are started and ended through two
 * backend routes or a one-time delayed ring. The work runs on the event loop, through timers and
 * fire-and-forget tasks.
 */
#include "demo_calls.h"

#include "demo_hub_pings.h"

#include "core/runtime/async.h"
#include "features/calls/services/call_manager.h"
#include "support/call_test_host.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

const QString CallsDemo::samId = QStringLiteral("demo-friend");
const QString CallsDemo::noorId = QStringLiteral("demo-friend-2");

namespace {

// The id followed by a random 64-bit number in base 36, new on each run. The hub's user resolver
// recognises the friend by it.
QString friendToken(const QString& id) {
  return id + QLatin1Char('-') + QString::number(QRandomGenerator::system()->generate64(), 36);
}

// Flushed after each line, so that a program reading the output through a pipe sees it at once.
void say(const QString& id, const QString& line) {
  std::printf("%s %s\n", qPrintable(id), qPrintable(line));
  std::fflush(stdout);
}

}  // namespace

CallsDemo::CallsDemo(FakeBackend& backend, DemoUsers::UserOf userOf, std::optional<int> ringAfterSeconds)
    : m_hub(std::make_unique<FakeCallHub>(backend)) {
  DemoHubPings::keepAlive(m_hub->hub());
  // Sam must be added first, because ringFromSam() takes the front of the list. The reference
  // outlives the next addFriend(), as the list holds pointers.
  Friend& sam = addFriend(backend, samId, QStringLiteral("Sam"), QStringLiteral("tone-660"), QStringLiteral("blue"));
  sam.sharesScreen = true;
  addFriend(backend, noorId, QStringLiteral("Noor"), QStringLiteral("tone-880"), QStringLiteral("green"));
  // The friends are looked up when a request comes, not when the resolver is installed. Requests
  // without a friend's token go on to the accounts' own resolver.
  m_hub->setUserResolver([this, userOf = std::move(userOf)](const RecordedRequest& r) {
    for (const auto& person : m_friends) {
      if (r.header("Authorization") == "Bearer " + person->token.toUtf8()) return person->id;
    }
    return userOf(r);
  });
  m_hub->serveIceConfig(QJsonObject{{"iceServers", QJsonArray{}}, {"credentialTtlSeconds", 3600}});
  // A refused request, such as a ring while Sam is in a call, is answered with 409.
  const auto answer = [](bool done) {
    return FakeReply::json(QJsonObject{{"success", done}}, done ? 200 : 409);
  };
  backend.on(QStringLiteral("POST"), QStringLiteral("/demo/calls/ring"),
             [this, answer](const RecordedRequest&) { return answer(ringFromSam()); });
  backend.on(QStringLiteral("POST"), QStringLiteral("/demo/calls/hang-up"),
             [this, answer](const RecordedRequest&) { return answer(hangUp()); });
  // Asked for, Sam rings the demo user once, that long after the user's
  // first call-hub connection (the sign-in), so the incoming-call card shows.
  if (!ringAfterSeconds) return;
  // A negative delay counts as 0; 5 becomes 5000 ms.
  const int delayMs = std::max(0, *ringAfterSeconds) * 1000;
  connect(&m_hub->hub(), &FakeHub::handshaken, this, [this, delayMs](int connection) {
    // The friends connect to this hub too, and their handshakes are passed over here. The flag is
    // set before the delay begins, so a reconnect during it does not start a second ring.
    if (m_rang || m_hub->userOf(connection) != DemoUsers::firstId) return;
    m_rang = true;
    QTimer::singleShot(delayMs, this, [this] { ringFromSam(); });
  });
}

// Defined here, where CallManager is complete: the header only declares it, and the friends'
// unique_ptr members need the full type to delete it.
CallsDemo::~CallsDemo() = default;

// True means the call was started, not that it was answered. The call is placed without video.
bool CallsDemo::ringFromSam() {
  CallManager& manager = *m_friends.front()->manager;
  if (manager.phase() != CallPhase::idle) return false;
  say(samId, QStringLiteral("rings ") + DemoUsers::firstId);
  fireAndForget(manager.startCall(DemoUsers::firstId, false), QStringLiteral("demo.friend.ring"));
  return true;
}

// Ends one call at most, that of the first friend who is not idle, with Sam looked at before Noor.
bool CallsDemo::hangUp() {
  for (const auto& person : m_friends) {
    CallManager& manager = *person->manager;
    if (manager.phase() == CallPhase::idle) continue;
    say(person->id, QStringLiteral("hangs up"));
    fireAndForget(manager.endCall(), QStringLiteral("demo.friend.hang_up"));
    return true;
  }
  return false;
}

// Each Friend is allocated on its own, so the references captured by the lambdas below stay valid
// while the list grows.
CallsDemo::Friend& CallsDemo::addFriend(FakeBackend& backend, const QString& id, const QString& firstName,
                                        const QString& tone, const QString& colour) {
  auto person = std::make_unique<Friend>();
  person->id = id;
  person->token = friendToken(id);
  auto host = std::make_unique<CallTestHost>(id, person->token, backend.baseUrl().toString(), tone, colour);
  UserProfile profile;
  profile.id = id;
  profile.firstName = firstName;
  profile.lastName = QStringLiteral("Example");
  host->profileAnswer = profile;
  person->manager = std::make_unique<CallManager>(std::move(host), this);
  Friend& added = *person;
  m_friends.push_back(std::move(person));
  added.share.setSingleShot(true);
  added.share.setInterval(10000);
  connect(&added.share, &QTimer::timeout, this, [&added] {
    CallManager& manager = *added.manager;
    // Ten seconds on, the call may have ended, may not allow sharing or may be sharing already, so
    // the state is checked anew.
    if (manager.phase() != CallPhase::inCall || !CurrentCall::canShareScreen(&manager) || manager.media().isScreenSharing) return;
    say(added.id, QStringLiteral("shares the test screen"));
    fireAndForget(CurrentCall::startScreenShare(&manager), QStringLiteral("demo.friend.share"));
  });
  connect(&added.manager->changes(), &ChangeNotifier::changed, this, [this, &added] { onFriendChanged(added); });
  // The hub's server comes up with the event loop.
  QTimer::singleShot(0, this, [&added] { added.manager->initialize(); });
  return added;
}

// A call or a group invite rings: the friend picks up two seconds later,
// with video when it came with video, and gives a thumbs-up once connected.
// What the friends' calls show is written to the backend's output.
void CallsDemo::onFriendChanged(Friend& person) {
  // Runs on every change of the manager, often several times in one state, so each step below has
  // its own guard against repeating.
  CallManager& manager = *person.manager;
  const QString shown = callPhaseName(manager.phase()) + QStringLiteral(" ") + manager.statusMessage();
  if (shown != person.lastShown) {
    person.lastShown = shown;
    say(person.id, QStringLiteral("call: ") + shown);
  }
  // A one-to-one call is connected once its media flows; a group call once
  // it is joined.
  const bool connected = manager.phase() == CallPhase::inCall &&
                         (CurrentCall::groupTransport(&manager) || manager.statusMessage() == u"Connected");
  // Back at idle the next call gets its own greeting, and a share timer still running from this
  // one must not fire into it.
  if (manager.phase() == CallPhase::idle) {
    person.greeted = false;
    person.share.stop();
  }
  if (connected && !person.greeted) {
    person.greeted = true;
    fireAndForget(manager.reactions().send(QStringLiteral("\U0001F44D")), QStringLiteral("demo.friend.reaction"));
    if (person.sharesScreen) person.share.start();
  }
  // The offer stays pending during the two seconds, and further changes in that time would each
  // start another timer without this flag.
  if (person.answering || !(manager.hasPendingIncomingOffer() || manager.hasPendingGroupInvite())) return;
  person.answering = true;
  QTimer::singleShot(2000, this, [&person] {
    // What is pending is read again here: the caller may have given up meanwhile, and then neither
    // branch runs.
    person.answering = false;
    CallManager& manager = *person.manager;
    if (manager.hasPendingGroupInvite())
      fireAndForget(manager.groups().acceptGroupCall(manager.groupCall()->invite().isVideo()), QStringLiteral("demo.friend.join"));
    else if (manager.hasPendingIncomingOffer())
      fireAndForget(manager.acceptCall(manager.pendingOffer() && manager.pendingOffer()->hasVideo()), QStringLiteral("demo.friend.answer"));
  });
}

std::unique_ptr<CallsDemo> addCallsDemo(FakeBackend& backend, DemoUsers::UserOf userOf,
                                        std::optional<int> ringAfterSeconds) {
  return std::make_unique<CallsDemo>(backend, std::move(userOf), ringAfterSeconds);
}

// Replaces these two settings if they are present and passes the others through unchanged.
QJsonObject withDemoCallSettings(QJsonObject settings) {
  settings.insert("callCapture", "test");
  settings.insert("iceLocalAddresses", "127.0.0.1");
  return settings;
}
