/*
 * Checks how ICE server answers are read, judged and kept. load() sends the request to the fake
 * backend and returns the parsed configuration, while other tests hand JSON straight to
 * WebRtcConfiguration::fromMap or iceConfigStatus. The cache tests skip the network and give
 * IceConfigCache loaders made here; the counting ones tell a reuse from a reload. Expiry times are
 * counted from the fixture's clock, so they must be built from it and not from the system time.
 */
#include "calls_fixture.h"

#include "features/calls/services/call_api.h"
#include "features/calls/services/ice_config_cache.h"

#include <QJsonArray>

#include <stdexcept>

namespace {

class IceConfigTest : public CallsFixture {
protected:
  void SetUp() override {
    CallsFixture::SetUp();
    signIn();
  }
  // Runs the request to its end, giving up after 10 s. The checks are EXPECT because ASSERT
  // returns without a value and does not compile in a function that has to return one; a caller
  // therefore tests the optional before reading it.
  std::optional<WebRtcConfiguration> load() {
    BackgroundTask<WebRtcConfiguration> task(CallApi::loadIceConfiguration());
    EXPECT_TRUE(task.wait(10000));
    EXPECT_FALSE(task.failed()) << task.error().toStdString();
    return task.value();
  }
};

// Rebuilds an object with form applied to its keys, going down into objects held in arrays but not
// into an object held directly as a value. Other values stay as they are, so only the spelling of
// keys changes: "iceServers" becomes "IceServers" or "ICESERVERS".
QJsonObject keysIn(const QJsonObject& camel, QString (*form)(const QString&)) {
  QJsonObject out;
  for (auto it = camel.begin(); it != camel.end(); ++it) {
    QJsonValue v = it.value();
    if (v.isArray()) {
      QJsonArray list;
      for (const QJsonValue& e : v.toArray()) list.append(e.isObject() ? QJsonValue(keysIn(e.toObject(), form)) : e);
      v = list;
    }
    out.insert(form(it.key()), v);
  }
  return out;
}

TEST_F(IceConfigTest, PascalAndUpperCaseAnswersWrappedOnceMoreReadLikeCamelCase) {
  // Three servers go in and two must come out: the blank address is taken off the first, and the
  // third goes because its address list is empty, in spite of its user name.
  const QJsonObject camel{
      {"iceServers",
       QJsonArray{QJsonObject{{"urls", QJsonArray{"", "stun:stun.example:3478"}}},
                  QJsonObject{{"urls", QJsonArray{"turn:relay.example:3478?transport=udp"}},
                              {"username", "1700000000:u1"},
                              {"credential", "c/r+e=d"}},
                  QJsonObject{{"urls", QJsonArray{}}, {"username", "dropped"}}}},
      {"credentialTtlSeconds", 3600},
      {"credentialExpiresAt", "2026-01-15T11:00:00+01:00"}};
  // keysIn takes a plain function pointer, so these lambdas must capture nothing; the unary plus
  // where they are passed forces the conversion.
  const auto pascal = [](const QString& k) { return k.left(1).toUpper() + k.mid(1); };
  const auto upper = [](const QString& k) { return k.toUpper(); };
  const QList<std::pair<const char*, QJsonObject>> cases = {
      {"camel, bare", camel},
      {"Pascal under value", QJsonObject{{"value", keysIn(camel, +pascal)}}},
      {"upper case under data", QJsonObject{{"data", keysIn(camel, +upper)}}},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    backend.on("GET", "/Call/ice-config", okData(data));
    const auto config = load();
    ASSERT_TRUE(config);
    ASSERT_EQ(config->iceServers.size(), 2);
    EXPECT_EQ(config->iceServers[0].urls, QStringList{"stun:stun.example:3478"});
    EXPECT_FALSE(config->iceServers[0].username);
    EXPECT_EQ(config->iceServers[1].urls, QStringList{"turn:relay.example:3478?transport=udp"});
    EXPECT_EQ(config->iceServers[1].username, "1700000000:u1");
    EXPECT_EQ(config->iceServers[1].credential, "c/r+e=d");
    EXPECT_EQ(config->credentialTtlSeconds, 3600);
    ASSERT_TRUE(config->credentialExpiresAt);
    // 11:00 at +01:00 is 10:00 UTC. QDateTime's equality compares instants, so the same moment in
    // local time would pass here too; hence the separate check of the time spec.
    EXPECT_EQ(*config->credentialExpiresAt, QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(config->credentialExpiresAt->timeSpec(), Qt::UTC);
  }
  EXPECT_EQ(backend.requestsTo("/Call/ice-config").last().header("Authorization"), "Bearer access-1");
}

// Only stun:, stuns:, turn: and turns: addresses reach the media engine; a
// server left with none is dropped, and each dropped address is noted.
TEST_F(IceConfigTest, OnlyStunAndTurnAddressesAreKept) {
  // Schemes match in upper, lower or mixed case, and a kept address retains its spelling. "turnx:"
  // shows that the whole scheme is compared; "r.example:3478" has no scheme, so the host before
  // its colon is what gets noted.
  const QJsonArray urls{"stun:s.example:3478", "STUNS:s.example:5349", "turn:r.example:3478?transport=udp",
                        "Turns:r.example:443", "http://r.example/turn", "https://r.example", "turnx:r.example",
                        "r.example:3478", "javascript:alert(1)"};
  // The second server gives one string under "url" instead of a list under "urls". Its drop is
  // noted too, which proves that this form is read.
  const QJsonObject data{{"iceServers", QJsonArray{QJsonObject{{"urls", urls}, {"username", "u"}, {"credential", "c"}},
                                                   QJsonObject{{"url", "http://only.example"}}}}};
  const WebRtcConfiguration config = WebRtcConfiguration::fromMap(data);
  ASSERT_EQ(config.iceServers.size(), 1) << "the server with only an http address is gone";
  EXPECT_EQ(config.iceServers[0].urls, (QStringList{"stun:s.example:3478", "STUNS:s.example:5349",
                                                     "turn:r.example:3478?transport=udp", "Turns:r.example:443"}));
  QStringList noted;
  for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs())
    if (b.message == u"ICE server URL dropped") noted << b.data.value("scheme").toString();
  // Five drops from the first server and one from the second, in reading order. The reporter is a
  // shared instance, so a drop left over from earlier would break this exact match.
  EXPECT_EQ(noted, (QStringList{"http", "https", "turnx", "r.example", "javascript", "http"}));
}

TEST_F(IceConfigTest, TheHealthOfAServerList) {
  // The TURNS case has its relay in the second server, in upper case and as a plain string under
  // "url", so a check of the first server, of lower case or of lists alone would call it stunOnly.
  const QList<std::tuple<const char*, QJsonArray, IceConfigStatus>> cases = {
      {"no servers", {}, IceConfigStatus::empty},
      {"servers without URLs", {QJsonObject{{"urls", QJsonArray{}}}}, IceConfigStatus::empty},
      {"STUN only", {QJsonObject{{"urls", QJsonArray{"stun:a", "stun:b"}}}}, IceConfigStatus::stunOnly},
      {"upper-case TURNS behind STUN",
       {QJsonObject{{"urls", "stun:a"}}, QJsonObject{{"url", "TURNS:relay.example:443"}}},
       IceConfigStatus::usable},
      {"turn", {QJsonObject{{"urls", QJsonArray{"turn:relay.example"}}}}, IceConfigStatus::usable},
  };
  for (const auto& [name, servers, status] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(iceConfigStatus(servers), status);
  }
}

// An empty urls list gives a configuration with no server at all, which is how the tests make an
// empty answer.
WebRtcConfiguration configWith(QStringList urls, std::optional<QDateTime> expiry) {
  WebRtcConfiguration config;
  if (!urls.isEmpty()) config.iceServers << WebRtcIceServerConfig{urls, QStringLiteral("u"), QStringLiteral("p")};
  config.credentialExpiresAt = expiry;
  return config;
}

// The coroutine reads make and calls from the lambda object, not from its own frame, so the loader
// has to outlive the task it returns. The calls below keep it alive as a temporary until runTask
// is done.
IceConfigCache::Loader loaderOf(std::function<WebRtcConfiguration()> make, int* calls) {
  return [make, calls]() -> QCoro::Task<WebRtcConfiguration> {
    ++*calls;
    co_return make();
  };
}

TEST_F(IceConfigTest, TheCacheIsStaleFromThreeHundredSecondsBeforeExpiry) {
  const QList<std::tuple<const char*, std::optional<int>, bool>> cases = {
      {"299 s ahead", 299, true}, {"300 s ahead", 300, true}, {"301 s ahead", 301, false}, {"no expiry", std::nullopt, false}};
  for (const auto& [name, ahead, stale] : cases) {
    SCOPED_TRACE(name);
    IceConfigCache cache;
    int calls = 0;
    const std::optional<QDateTime> expiry =
        ahead ? std::optional<QDateTime>(clock.nowUtc().addSecs(*ahead)) : std::nullopt;
    // The first refresh loads in each case, as the cache starts with nothing. Only the second one
    // shows whether the expiry made the list stale.
    auto first = runTask(cache.refreshIfNeeded(loaderOf([&] { return configWith({"turn:a"}, expiry); }, &calls)));
    EXPECT_EQ(first, IceRefreshOutcome::refreshed);
    EXPECT_EQ(cache.isStale(), stale);
    EXPECT_EQ(cache.needsRefresh(), stale);
    auto second = runTask(cache.refreshIfNeeded(loaderOf([&] { return configWith({"turn:a"}, expiry); }, &calls)));
    // With expiry 300 s ahead the list is already stale and the loader runs again, so calls is 2;
    // with 301 s it is reused and calls stays 1. A list without an expiry does not go stale.
    EXPECT_EQ(second, stale ? IceRefreshOutcome::refreshed : IceRefreshOutcome::reusedFresh);
    EXPECT_EQ(calls, stale ? 2 : 1);
  }
}

TEST_F(IceConfigTest, AFailedOrEmptyRefreshKeepsTheListThatWorked) {
  IceConfigCache cache;
  int calls = 0;
  // The co_return is never reached, but it makes the lambda a coroutine: the exception is then
  // stored in the task, as a failed request's would be, instead of leaving the call itself.
  const auto failing = []() -> QCoro::Task<WebRtcConfiguration> {
    throw std::runtime_error("offline");
    co_return WebRtcConfiguration{};
  };
  // Nothing loaded yet: the failure reaches the caller.
  EXPECT_THROW(runTask(cache.refreshIfNeeded(failing)), std::runtime_error);
  EXPECT_FALSE(cache.isLoaded());

  const QDateTime soon = clock.nowUtc().addSecs(60);  // stale at once
  EXPECT_EQ(runTask(cache.refreshIfNeeded(loaderOf([&] { return configWith({"turn:old"}, soon); }, &calls))),
            IceRefreshOutcome::refreshed);
  // The same failure that was thrown above is now swallowed, because an earlier list exists to
  // fall back on.
  EXPECT_EQ(runTask(cache.refreshIfNeeded(failing)), IceRefreshOutcome::reusedStale);
  EXPECT_EQ(runTask(cache.refreshIfNeeded(loaderOf([&] { return configWith({}, std::nullopt); }, &calls))),
            IceRefreshOutcome::reusedStale);
  ASSERT_EQ(cache.iceServers().size(), 1);
  EXPECT_EQ(cache.iceServers()[0].toObject()["urls"].toArray(), QJsonArray{"turn:old"});
  // The empty answer had no expiry. Taking that over would make the old list look fresh for good;
  // with the old expiry kept, the next call tries to load again.
  EXPECT_EQ(cache.expiresAt(), soon);

  cache.reset();
  EXPECT_FALSE(cache.isLoaded());
  EXPECT_TRUE(cache.iceServers().isEmpty());
  EXPECT_TRUE(cache.needsRefresh());
}

}  // namespace
