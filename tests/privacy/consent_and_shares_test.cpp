// The consent gates over sound and failing preferences, and the location
// grants against the fake backend: reading the grant lists, the grant and
// revoke requests and moving grants to another precision.

#include "privacy_world.h"

#include "lan/unwritable_store.h"

#include "core/services/location/location_consent_gate.h"
#include "core/services/location/location_share_api.h"
#include "core/shared/services/storage/preferences.h"
#include "features/privacy/services/analytics_consent_gate.h"
#include "features/privacy/services/location_sharing_consent_gate.h"
#include "platform/backend_client.h"

#include <QJsonDocument>

namespace {

// Appends each switch to a list the test holds, because setInstance takes the client itself by
// unique_ptr. The list is borrowed and has to outlive the calls that reach this client.
class RecordingBackendClient final : public BackendClient {
public:
  explicit RecordingBackendClient(QList<bool>* calls) : m_calls(calls) {}
  void setAnalyticsCollectionEnabled(bool enabled) override {
    m_calls->append(enabled);
    // The base call keeps analyticsCollectionEnabled() meaningful; the list records the order of
    // switches but cannot answer that question for the tests.
    BackendClient::setAnalyticsCollectionEnabled(enabled);
  }

private:
  QList<bool>* m_calls;
};

// Gives three consent gates with different static interfaces one shape, so a single loop can put
// them through the same steps. A gate's state lives behind its static methods, not in this struct.
struct Gate {
  // Serves twice: as the trace label, and as the preference key under which
  // AStoredYesIsNotSeenBeforeTheGateLoads writes its yes.
  const char* key;
  std::function<QCoro::Task<bool>()> load;
  // Answers at once and does not load, so before load() has run it can differ from what is stored.
  std::function<bool()> value;
  std::function<QCoro::Task<>()> turnOn;
};

// Builds a new list on each call from lambdas without captures, so loops share no state through
// it. The analytics loader is a coroutine of its own because ensureLoaded() there yields an object
// whose value() must be read, while the other two yield the bool directly. For the sharing gate,
// turning on means markSeen().
std::vector<Gate> gates() {
  return {
      {"analytics_consent_enabled",
       []() -> QCoro::Task<bool> { co_return (co_await AnalyticsConsentGate::ensureLoaded())->value(); },
       [] { return AnalyticsConsentGate::notifier().value(); }, [] { return AnalyticsConsentGate::setEnabled(true); }},
      {"location_tracking_consent", [] { return LocationConsentGate::ensureLoaded(); }, [] { return LocationConsentGate::isOn(); },
       [] { return LocationConsentGate::setEnabled(true); }},
      {"location_sharing_consent_seen", [] { return LocationSharingConsentGate::ensureLoaded(); },
       [] { return LocationSharingConsentGate::hasSeen(); }, [] { return LocationSharingConsentGate::markSeen(); }},
  };
}

using ConsentGatesTest = PrivacyWorld;

TEST_F(ConsentGatesTest, AFreshInstallAnswersFalseEverywhere) {
  for (const Gate& gate : gates()) {
    SCOPED_TRACE(gate.key);
    // Compared with an optional holding false, so an empty result from runTask fails here instead
    // of passing as a no.
    EXPECT_EQ(runTask(gate.load()), std::optional<bool>(false));
  }
}

TEST_F(ConsentGatesTest, AStoredYesIsNotSeenBeforeTheGateLoads) {
  // Writes past the gates, straight into the preferences, so that after the restart the yes exists
  // in the store and nowhere in the gates' memory.
  for (const Gate& gate : gates()) ASSERT_TRUE(Preferences::instance().setBool(gate.key, true));
  restartApp();
  for (const Gate& gate : gates()) {
    SCOPED_TRACE(gate.key);
    // Has to come before load(): once the gate has loaded, value() is true and the unloaded answer
    // can no longer be observed.
    EXPECT_FALSE(gate.value()) << "not loaded yet";
    EXPECT_EQ(runTask(gate.load()), std::optional<bool>(true));
    EXPECT_TRUE(gate.value());
  }
}

TEST_F(ConsentGatesTest, AFailingStoreReadsFalseAndAYesStillHoldsForTheRun) {
  // Must be in place before the first load, since a gate that has loaded does not go back to the
  // store.
  ASSERT_TRUE(UnwritableStore::install(dir.path()));
  QList<bool> collection;
  BackendClient::setInstance(std::make_unique<RecordingBackendClient>(&collection));
  for (const Gate& gate : gates()) {
    SCOPED_TRACE(gate.key);
    EXPECT_EQ(runTask(gate.load()), std::optional<bool>(false));
    // The task has to finish although the store cannot keep the yes; the next two checks then find
    // it in memory, first through value(), then through a second load().
    ASSERT_TRUE(runTask(gate.turnOn()));
    EXPECT_TRUE(gate.value()) << "kept for this run";
    EXPECT_EQ(runTask(gate.load()), std::optional<bool>(true)) << "not read again";
  }
  // The list spans the whole loop, so one single true also shows that loading did not call the
  // client and that the other two gates do not touch it.
  EXPECT_EQ(collection, QList<bool>{true}) << "the analytics client was switched on";
  EXPECT_TRUE(BackendClient::instance().analyticsCollectionEnabled());

  // The restart drops the yes held in memory, so load() has to turn to the store again.
  restartApp();
  ASSERT_TRUE(UnwritableStore::install(dir.path()));
  for (const Gate& gate : gates()) {
    SCOPED_TRACE(gate.key);
    EXPECT_EQ(runTask(gate.load()), std::optional<bool>(false)) << "nothing was stored";
  }
}

TEST_F(ConsentGatesTest, SwitchingAnalyticsOnAndOffReachesTheClient) {
  QList<bool> collection;
  BackendClient::setInstance(std::make_unique<RecordingBackendClient>(&collection));
  ASSERT_TRUE(runTask(AnalyticsConsentGate::setEnabled(true)));
  ASSERT_TRUE(runTask(AnalyticsConsentGate::setEnabled(false)));
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(collection, (QList<bool>{true, false}));
  EXPECT_FALSE(BackendClient::instance().analyticsCollectionEnabled());
}

// The grants.

using LocationSharesTest = PrivacyWorld;

TEST_F(LocationSharesTest, GrantListsAreReadUnderEveryNameAndShape) {
  // Seven entries go in and four come out: g3 belongs to a device, g5 names no user and the bare
  // text is not an object. g4 has no consumerKind but is accepted through its userId.
  const QJsonArray mixed{
      grant("g1", "alice", hoursFromNow(2), "CITY", "Alice"),
      QJsonObject{{"Id", "g2"}, {"ConsumerKind", "User"}, {"ConsumerId", "bob"}, {"DisplayName", "Bob"},
                  {"Precision", "exact"}, {"ExpiresAtUtc", "not a date"}},
      QJsonObject{{"id", "g3"}, {"consumerKind", "device"}, {"consumerId", "hub-1"}},
      QJsonObject{{"grantId", "g4"}, {"userId", "carol"}, {"userName", "Carol"}, {"precision", "street"}},
      QJsonObject{{"id", "g5"}, {"consumerKind", "user"}},
      QJsonValue("just text"),
      grant("g6", "dave", expiredAMinuteAgo(), "approximate"),
  };
  backend.on("GET", "/UserLocation/share", grants(mixed));
  const LocationSharingState state = taskResult(LocationShareApi::getState());
  QStringList ids;
  // Joins the three fields so one comparison covers identity, grant and name in order; dave has no
  // name, hence the trailing slash in "dave/g6/".
  for (const LocationShareConsumer& c : state.consumers) ids << c.consumerId + "/" + c.grantId + "/" + c.displayName;
  EXPECT_EQ(ids, (QStringList{"alice/g1/Alice", "bob/g2/Bob", "carol/g4/Carol", "dave/g6/"}));
  EXPECT_EQ(state.consumers[0].precision, LocationSharingPrecision::approximate) << "city is approximate";
  EXPECT_EQ(state.consumers[2].precision, LocationSharingPrecision::exact) << "an unknown word is exact";
  EXPECT_FALSE(state.consumers[1].expiresAt) << "an unreadable end is none";
  EXPECT_TRUE(state.sharingEnabled);
  // One approximate grant is enough to make the whole state approximate, although bob's and
  // carol's are exact.
  EXPECT_EQ(state.precision, LocationSharingPrecision::approximate);
  // Four consumers less dave leaves three, so bob's unreadable end counts as an open grant and not
  // as an ended one.
  EXPECT_EQ(state.activeConsumers().size(), 3) << "dave's grant has ended";

  struct Case {
    const char* name;
    QJsonObject data;
    int count;
  };
  // Has no end, so wherever it is read it is also active; that is why sharingEnabled can be
  // compared with count > 0 below.
  const QJsonArray one{grant("g1", "alice", std::nullopt)};
  // The list above came as the data itself; here it sits inside an object, and an unknown key or a
  // value that is no list reads as empty without an error.
  const std::vector<Case> cases{
      {"grants", QJsonObject{{"grants", one}}, 1},
      {"shares", QJsonObject{{"shares", one}}, 1},
      {"none of them", QJsonObject{{"other", one}}, 0},
      {"not a list", QJsonObject{{"grants", "x"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/UserLocation/share", ok(c.data));
    const LocationSharingState read = taskResult(LocationShareApi::getState());
    EXPECT_EQ(read.consumers.size(), c.count);
    EXPECT_EQ(read.sharingEnabled, c.count > 0);
  }

  // An ended grant stays in consumers, so it can still be listed, but it drops out of
  // activeConsumers() and does not switch sharing on.
  backend.on("GET", "/UserLocation/share", grants(QJsonArray{grant("g6", "dave", expiredAMinuteAgo(), "approximate")}));
  const LocationSharingState ended = taskResult(LocationShareApi::getState());
  EXPECT_EQ(ended.consumers.size(), 1);
  EXPECT_TRUE(ended.activeConsumers().isEmpty());
  EXPECT_FALSE(ended.sharingEnabled);
  EXPECT_EQ(ended.precision, LocationSharingPrecision::approximate) << "an ended approximate grant still counts";
}

TEST_F(LocationSharesTest, AGrantSendsItsFieldsInOrderAndReplacesTheUsersEntry) {
  // Echoes the request with an id added, so the returned grant carries what was really sent and
  // "alice" comes back as "new-alice".
  backend.on("POST", "/UserLocation/share/grant", [this](const RecordedRequest& r) {
    QJsonObject answer = r.json();
    answer.insert("id", "new-" + r.json().value("consumerId").toString());
    return ok(answer);
  });
  const LocationShareConsumer granted =
      taskResult(LocationShareApi::grant("alice", LocationSharingPrecision::approximate, std::optional<int>(24)));
  EXPECT_EQ(granted.grantId, "new-alice");
  const RecordedRequest sent = backend.requestsTo("/UserLocation/share/grant").last();
  // Compared as raw bytes because QJsonObject sorts its keys: a parsed body would lose the order,
  // in which consumerKind stands before consumerId. The end is 24 * 3600 = 86400 seconds after the
  // fake clock's time, which must not move between the call and this line.
  const QByteArray expected = "{\"consumerKind\":\"user\",\"consumerId\":\"alice\",\"precision\":\"approximate\",\"expiresAtUtc\":\"" +
                              clock.nowUtc().addSecs(24 * 3600).toString(Qt::ISODateWithMs).toUtf8() + "\"}";
  EXPECT_EQ(sent.body, expected);
  EXPECT_TRUE(QString::fromUtf8(sent.body).contains("Z\"")) << "UTC with a trailing Z";

  // Zero hours and no hours both leave expiresAtUtc out altogether; zero does not mean a grant
  // that ends at once.
  for (const std::optional<int> hours : {std::optional<int>(0), std::optional<int>()}) {
    (void)taskResult(LocationShareApi::grant(" bob ", LocationSharingPrecision::exact, hours));
    EXPECT_EQ(backend.requestsTo("/UserLocation/share/grant").last().body,
              QByteArray("{\"consumerKind\":\"user\",\"consumerId\":\" bob \",\"precision\":\"exact\"}"))
        << "no end, the id as given";
  }
  (void)taskResult(LocationShareApi::grant("alice", LocationSharingPrecision::exact, std::optional<int>(1)));
  QStringList known;
  for (const LocationShareConsumer& c : UserLocationService::instance().lastKnownShares()) known << c.consumerId;
  // The grants ran alice, bob, bob, alice. Each repeat takes the old entry out and appends the new
  // one, so bob appears once and alice moves behind him.
  EXPECT_EQ(known, (QStringList{" bob ", "alice"})) << "alice's entry replaced, not added";
}

TEST_F(LocationSharesTest, ARevokeSendsTheGrantIdAsOneSegmentAndAnUnknownUserSendsNothing) {
  // The id holds a slash and a question mark, which would split the path or start a query if they
  // were sent unescaped.
  backend.on("GET", "/UserLocation/share", grants(QJsonArray{grant("a/b?c", "alice", std::nullopt)}));
  backend.on("DELETE", "/UserLocation/share/*", ok());
  // The DELETE path needs the grant id while the caller has just the user id, so revoke reads the
  // list first when it does not know the user.
  ASSERT_TRUE(runTask(LocationShareApi::revoke("alice"))) << "the grant id is not known yet";
  EXPECT_EQ(backend.requestsTo("/UserLocation/share").size(), 1) << "read first";
  QStringList deletes;
  for (const RecordedRequest& r : backend.requests())
    if (r.method == "DELETE") deletes << r.path;
  EXPECT_EQ(deletes, QStringList{"/UserLocation/share/a%2Fb%3Fc"});

  // Empties the log so that the count of one below belongs to the second revoke alone.
  backend.clearLog();
  backend.on("GET", "/UserLocation/share", grants(QJsonArray{}));
  ASSERT_TRUE(runTask(LocationShareApi::revoke("nobody")));
  EXPECT_EQ(backend.requestsTo("/UserLocation/share").size(), 1) << "read again";
  for (const RecordedRequest& r : backend.requests()) EXPECT_NE(r.method, "DELETE");
}

TEST_F(LocationSharesTest, APrecisionChangeMovesOnlyRunningGrantsAndKeepsTheirEnds) {
  // Kept in a variable because the same end is compared with the request further down.
  const QString thirty = minutesFromNow(30);
  backend.on("GET", "/UserLocation/share",
             grants(QJsonArray{grant("g1", "ended", expiredAMinuteAgo()), grant("g2", "soon", thirty),
                               grant("g3", "open", std::nullopt)}));
  backend.on("POST", "/UserLocation/share/grant", [](const RecordedRequest& r) { return ok(r.json()); });
  (void)taskResult(LocationShareApi::getState());
  ASSERT_TRUE(runTask(LocationShareApi::setSharingEnabled(true, LocationSharingPrecision::approximate)));
  const QList<RecordedRequest> sent = backend.requestsTo("/UserLocation/share/grant");
  ASSERT_EQ(sent.size(), 2) << "the ended grant stays ended";
  EXPECT_EQ(sent[0].json().value("consumerId").toString(), "soon");
  // Both ends are parsed before comparing, so the moment counts and not its spelling.
  EXPECT_EQ(QDateTime::fromString(sent[0].json().value("expiresAtUtc").toString(), Qt::ISODateWithMs),
            QDateTime::fromString(thirty, Qt::ISODateWithMs))
      << "its own end, not an open grant";
  EXPECT_EQ(sent[1].json().value("consumerId").toString(), "open");
  // A grant without an end is sent again without one; moving it to another precision must not give
  // it an expiry.
  EXPECT_FALSE(sent[1].json().contains("expiresAtUtc"));
  for (const RecordedRequest& r : sent) EXPECT_EQ(r.json().value("precision").toString(), "approximate");

  backend.clearLog();
  ASSERT_TRUE(runTask(LocationShareApi::setSharingEnabled(true)));
  EXPECT_TRUE(backend.requests().isEmpty()) << "on without a precision sends nothing";
}

TEST_F(LocationSharesTest, AFailingGrantEndsTheLoopAndAnOffRevokesEveryKnownGrant) {
  backend.on("GET", "/UserLocation/share",
             grants(QJsonArray{grant("g1", "a", std::nullopt), grant("g2", "b", std::nullopt),
                               grant("g3", "c", expiredAMinuteAgo())}));
  // Queued replies are used in order: the renewal of a succeeds, then the one for b fails. The
  // ended grant c is not renewed.
  backend.enqueue("POST", "/UserLocation/share/grant", ok(grant("g1", "a", std::nullopt)));
  backend.enqueue("POST", "/UserLocation/share/grant", failure());
  (void)taskResult(LocationShareApi::getState());
  EXPECT_THROW(taskResult(LocationShareApi::setSharingEnabled(true, LocationSharingPrecision::exact)), ApiException);
  EXPECT_EQ(backend.requestsTo("/UserLocation/share/grant").size(), 2) << "stopped at the failing one";

  backend.clearLog();
  backend.on("DELETE", "/UserLocation/share/*", ok());
  ASSERT_TRUE(runTask(LocationShareApi::setSharingEnabled(false)));
  QStringList deletes;
  for (const RecordedRequest& r : backend.requests())
    if (r.method == "DELETE") deletes << r.path.section('/', -1);
  // The known order starts as g1, g2, g3. Renewing a moves g1 to the end, and b's failed renewal
  // leaves g2 in its place, which gives g2, g3, g1.
  EXPECT_EQ(deletes, (QStringList{"g2", "g3", "g1"})) << "ended grants too, in the order last known (a renewed one last)";
  EXPECT_TRUE(UserLocationService::instance().lastKnownShares().isEmpty());
}

}  // namespace
