// Who a caller is: the caller index built from the cached connection lists
// or the backend's connected people and from the personas, its 30 s
// rebuild, the name and picture chosen for a person, and the caller names
// kept from one run to the next.

#include "call_overlay_world.h"

#include "features/calls/services/caller_identity_resolver.h"
#include "features/calls/services/caller_name_cache.h"
#include "features/calls/services/person_display_name.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/storage/preferences.h"
#include "core/services/ai_platform/persona_api.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Every key is written even when its argument is left out, so an omitted name, picture or email
// reaches the code under test as an empty string, not as an absent key.
QJsonObject person(const QString& id, const QString& first, const QString& last = {}, const QString& picture = {},
                   const QString& email = {}) {
  return QJsonObject{{"userId", id}, {"firstName", first}, {"lastName", last}, {"pictureUrl", picture}, {"email", email}};
}

// The resolver is reached through its singleton, and both cache helpers use the key of user "me",
// so the lists written here are found only while that user is signed in.
class CallerIdentityTest : public CallOverlayWorld {
protected:
  CallerIdentityResolver& resolver() { return CallerIdentityResolver::instance(); }
  // Builds the index if it is due, then answers from it. The id and the result pointer are passed
  // as parameters because a coroutine frame copies its parameters, while captures stay in the
  // lambda object. If the drive fails, the test records that and goes on with an empty caller.
  ResolvedCaller resolve(const QString& id) {
    std::optional<ResolvedCaller> out;
    EXPECT_TRUE(drive([](QString id, std::optional<ResolvedCaller>* out) -> QCoro::Task<> {
      *out = co_await CallerIdentityResolver::instance().resolve(id);
    }(id, &out)));
    return out.value_or(ResolvedCaller{});
  }
  // ASSERT_TRUE in a void helper leaves only the helper, so after a failed write the calling test
  // still runs on and its later expectations fail too.
  void cache(const QJsonObject& lists) {
    ASSERT_TRUE(runTask(AppDataCache::instance().writeJson(CallerIdentityResolver::cacheKeyFor("me"), lists)));
  }
  std::optional<QJsonObject> cached() {
    // Two optionals are folded into one here: an empty result from runTask and an empty one from
    // readJson both come back as no cached lists.
    return runTask(AppDataCache::instance().readJson(CallerIdentityResolver::cacheKeyFor("me"))).value_or(std::nullopt);
  }
  // Sets the reply for the listings that follow. Calling it again in the same test changes what
  // the next rebuild gets, but not an index that is already built.
  void serveConnected(const QJsonArray& items) { backend.on("GET", "/connections/list", ok(QJsonObject{{"data", items}})); }
  int listings() const { return int(backend.requestsTo("/connections/list").size()); }
};

TEST_F(CallerIdentityTest, TheIndexFromTheCachedBuckets) {
  // The entries mix the accepted shapes: a person under "user", one under "User" with capitalised
  // keys, and one standing directly in the list. The plain string and the person with an empty id
  // must be skipped without stopping the rest.
  cache(QJsonObject{
      {"connected", QJsonArray{QJsonObject{{"user", person("Ana", "Ana", "Lima")}},
                               QJsonObject{{"User", QJsonObject{{"UserId", "bo"}, {"Email", "bo@example.com"}}}},
                               person("nameless", "", "", "", ""), QJsonValue("not an object"),
                               QJsonObject{{"user", person("", "Nobody")}}}},
      {"incoming", QJsonArray{QJsonObject{{"user", person("ana", "", "", " https://x/ana.png ")}}}},
      {"outgoing", QJsonArray{QJsonObject{{"user", person("cy", "Cy", "", "https://x/cy.png")}}}}});
  // The lookup trims the id and ignores case, so "Ana", "ana" and "  ANA " are one person. This
  // call has to come first because it builds the index that the resolveCached calls below read.
  EXPECT_EQ(resolve("  ANA "), (ResolvedCaller{"Ana Lima", "https://x/ana.png"}))
      << "the name from connected, the picture from incoming";
  // Without a first or last name the email serves as the name, and a missing picture is reported
  // as no value, not as an empty string.
  EXPECT_EQ(resolver().resolveCached("BO"), (ResolvedCaller{"bo@example.com", std::nullopt}));
  EXPECT_EQ(resolver().resolveCached("cy"), (ResolvedCaller{"Cy", "https://x/cy.png"}));
  EXPECT_EQ(resolver().resolveCached("nameless"), ResolvedCaller{});
  // The four are ana (merged from two buckets), bo, nameless and cy.
  EXPECT_EQ(resolver().connectionCount(), 4) << "a person without a name is indexed all the same";
  EXPECT_EQ(listings(), 0) << "a filled cache needs no backend";
}

TEST_F(CallerIdentityTest, AnEmptyCacheIsPrimedFromTheBackendAndRebuiltAfter30Seconds) {
  serveConnected({});
  // A build that finds nobody still counts as a build, so the 30 seconds start here and the
  // unknown id is not looked up again at once.
  EXPECT_EQ(resolve("ana"), ResolvedCaller{});
  EXPECT_EQ(listings(), 1);
  EXPECT_FALSE(cached().has_value()) << "an empty list writes nothing";

  serveConnected(QJsonArray{QJsonObject{{"connectionId", "k1"}, {"status", "connected"}, {"user", person("ana", "Ana")}}});
  EXPECT_EQ(resolve("ana"), ResolvedCaller{}) << "within 30 s the index stays";
  EXPECT_EQ(listings(), 1);
  // Advancing by exactly 30,000 ms is enough: the next resolve rebuilds, finds the cache still
  // empty and asks the backend a second time.
  clock.advance(Millis(30'000));
  EXPECT_EQ(resolve("ana").name, "Ana");
  EXPECT_EQ(listings(), 2);
  const std::optional<QJsonObject> written = cached();
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->value("connected").toArray().first().toObject().value("user").toObject().value("firstName").toString(),
            "Ana");
  // Priming fills only the bucket it has data for. It does not add empty "incoming" or "outgoing"
  // lists.
  EXPECT_EQ(written->keys(), QStringList{"connected"});

  // The next rebuild reads the cache the priming wrote.
  clock.advance(Millis(30'000));
  EXPECT_EQ(resolve("ana").name, "Ana");
  EXPECT_EQ(listings(), 2);
}

TEST_F(CallerIdentityTest, PersonasAndAnotherUser) {
  serveConnected({});
  // The three personas cover a name and picture that need trimming, a blank name that falls back
  // to the id, and a blank id that cannot be looked up and is dropped despite its name.
  PersonaItem named{"Lamp-1", " Desk lamp ", "device", QString(" https://x/l.png "), true};
  PersonaItem unnamed{"cam-2", "  ", "camera", std::nullopt, true};
  PersonaItem blank{"  ", "Nobody", "device", std::nullopt, true};
  // Personas are primed before any index exists, and resolveCached must find them without a
  // resolve having run.
  resolver().primePersonas({named, unnamed, blank});
  EXPECT_EQ(resolver().resolveCached("lamp-1"), (ResolvedCaller{"Desk lamp", "https://x/l.png"}));
  EXPECT_EQ(resolver().resolveCached("cam-2"), (ResolvedCaller{"cam-2", std::nullopt}));
  EXPECT_EQ(resolver().personaCount(), 2);
  (void)resolve("x");
  // The personas were added before this build, so a build that started from an empty table would
  // lose them.
  EXPECT_EQ(resolver().personaCount(), 2) << "the first build for the same user keeps them";

  // Another user's session starts with nothing of this one's.
  signIn("you");
  // No resolve runs after the sign-in, so the counts and lookups must already show the empty state
  // without waiting for a rebuild.
  EXPECT_EQ(resolver().personaCount(), 0);
  EXPECT_EQ(resolver().resolveCached("lamp-1"), ResolvedCaller{});
  // The index belongs to nobody until a build has run for the new user.
  EXPECT_FALSE(resolver().indexedUserId().has_value());
}

// People met in a group, not among the connections: found after the
// connections, through every rebuild; a blank name adds nobody.
TEST_F(CallerIdentityTest, PeopleKnownFromAGroupAnswerAfterTheConnections) {
  cache(QJsonObject{{"connected", QJsonArray{QJsonObject{{"user", person("ana", "Ana", "Lima")}}}}});
  // One person is known only from the group, one is also a connection, and one has a blank name.
  // The group is primed before the first build, which must keep it.
  resolver().primePeople({{"demo-riley", ResolvedCaller{" Riley Park ", QString("https://x/r.png")}},
                          {"ana", ResolvedCaller{"Ana from the group", std::nullopt}},
                          {"demo-kit", ResolvedCaller{"  ", std::nullopt}}});
  EXPECT_EQ(resolve("DEMO-RILEY"), (ResolvedCaller{"Riley Park", "https://x/r.png"}));
  EXPECT_EQ(resolver().resolveCached("ana").name, QString("Ana Lima")) << "the connection's name comes first";
  EXPECT_EQ(resolver().resolveCached("demo-kit"), ResolvedCaller{});
  // One millisecond past the interval makes the next resolve rebuild from the cached lists. These
  // do not contain demo-riley, so the group's people have to be held apart from them.
  clock.advance(CallerIdentityResolver::rebuildEvery + Millis(1));
  (void)resolve("ana");
  EXPECT_EQ(resolver().resolveCached("demo-riley").name, QString("Riley Park")) << "kept over a rebuild";
  // Again without a picture: the one known stays.
  resolver().primePeople({{"demo-riley", ResolvedCaller{"Riley P.", std::nullopt}}});
  // Priming merges field by field: the new name replaces the old one, while a missing picture does
  // not erase the known one.
  EXPECT_EQ(resolver().resolveCached("demo-riley"), (ResolvedCaller{"Riley P.", "https://x/r.png"}));

  signIn("you");
  EXPECT_EQ(resolver().resolveCached("demo-riley"), ResolvedCaller{});
}

TEST_F(CallerIdentityTest, TheNameAndPictureShownForAPerson) {
  cache(QJsonObject{{"connected", QJsonArray{QJsonObject{{"user", person("ana", "Ana", "Lima", "https://x/ana.png")}}}}});
  (void)resolve("ana");
  // With no name from any source, the first eight of the id's twelve characters and an ellipsis
  // are shown in preference to the fallback "Guest".
  EXPECT_EQ(resolvePersonDisplayName("Guest", "abcdef123456"), "abcdef12…");
  // A blank id leaves nothing to shorten, which is when the fallback is used.
  EXPECT_EQ(resolvePersonDisplayName("Guest", "  "), "Guest");
  // The fourth argument wins over the indexed name, the candidate and the offer label. The cases
  // below take sources away one at a time to show the order of the rest.
  EXPECT_EQ(resolvePersonDisplayName("Guest", "ana", QString("Candidate"), QString("Ana from contacts"), std::nullopt,
                                     QString("Offer label")),
            "Ana from contacts");
  EXPECT_EQ(resolvePersonDisplayName("Guest", "ana", QString("Candidate"), std::nullopt, std::nullopt, QString("Offer")),
            "Ana Lima");
  // "bo" is not in the index, so the offer label is next in line and ranks above the candidate.
  EXPECT_EQ(resolvePersonDisplayName("Guest", "bo", QString("Candidate"), std::nullopt, std::nullopt, QString("Offer")),
            "Offer");
  EXPECT_EQ(resolvePersonDisplayName("Guest", "bo", QString("Candidate"), std::nullopt, std::nullopt,
                                     QString("0123456789abcdef01234567")),
            "Candidate")
      << "an offer label shaped like an id gives way to the candidate";
  // The email comes before the shortened id and is trimmed.
  EXPECT_EQ(resolvePersonDisplayName("Guest", "bo", std::nullopt, std::nullopt, QString(" bo@example.com ")),
            "bo@example.com");

  EXPECT_EQ(resolvePersonAvatarUrl(QString(" https://x/given.png "), "ana"), "https://x/given.png");
  // A blank given picture counts as none. The indexed picture then goes before the one from the
  // offer.
  EXPECT_EQ(resolvePersonAvatarUrl(QString("  "), "ana", QString("https://x/offer.png")), "https://x/ana.png");
  EXPECT_EQ(resolvePersonAvatarUrl(std::nullopt, "bo", QString(" https://x/offer.png")), "https://x/offer.png");
  EXPECT_EQ(resolvePersonAvatarUrl(std::nullopt, "bo"), std::nullopt);
}

TEST_F(CallerIdentityTest, CallerNamesAreKeptFromOneRunToTheNext) {
  const QString key = CallerNameCache::keyPrefix + "me";
  // Of the four stored entries only "old" is usable: the others have a number for a name, an empty
  // id or an empty name, and must be ignored without losing the good one.
  Preferences::instance().setString(key, R"({"old":"Old Friend","bad":7,"":"x","empty":""})");
  // The second person has a blank id, so the listing adds only ana.
  serveConnected(QJsonArray{QJsonObject{{"user", person("ana", "Ana", "Lima")}}, QJsonObject{{"user", person(" ", "X")}}});
  ASSERT_TRUE(drive(CallerNameCache::instance().warmUp()));
  EXPECT_EQ(CallerNameCache::instance().nameFor("old"), "Old Friend");
  EXPECT_EQ(CallerNameCache::instance().nameFor("ana"), "Ana Lima");
  EXPECT_EQ(CallerNameCache::instance().size(), 2);
  EXPECT_TRUE(CallerNameCache::instance().isWarm());
  const QJsonObject stored = QJsonDocument::fromJson(Preferences::instance().getString(key)->toUtf8()).object();
  // Warming up writes the merged result back: the stored name stays, the listed one joins it, and
  // the unusable entries are gone from the store as well.
  EXPECT_EQ(stored, (QJsonObject{{"old", "Old Friend"}, {"ana", "Ana Lima"}}));

  CallerNameCache::instance().clear();
  EXPECT_EQ(CallerNameCache::instance().size(), 0);
  EXPECT_TRUE(Preferences::instance().contains(key)) << "clearing leaves the stored names";
  backend.on("GET", "/connections/list", FakeReply::json(QJsonObject{{"success", false}}, 500));
  ASSERT_TRUE(drive(CallerNameCache::instance().warmUp()));
  // Both names come from the store written by the first warm-up, since memory was cleared and this
  // listing fails.
  EXPECT_EQ(CallerNameCache::instance().size(), 2) << "a failed listing keeps what was stored";
}

}  // namespace
