// Share grants: the order of their checks, hours past midnight, caps, the
// stored form and its damage, the list operations, and the serve check the
// AI host asks (who counts as the requester, today's sum, the rate).

#include "usage_world.h"

#include "core/shared/services/storage/preferences.h"
#include "features/ai_usage/data/ai_limit_store.h"
#include "features/ai_usage/data/ai_share_store.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/domain/ai_share_grant.h"
#include "features/ai_usage/presentation/controller/grant_editor_controller.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "l10n/app_localizations.h"

#include <QTimeZone>

#include <ctime>
#include <cstdlib>

namespace {

using R = AiShareDenyReason;

// The hour windows are read in local time, so the moment is built in the machine's own zone and
// then turned into UTC for the clock. The cases thus hold wherever the tests run.
QDateTime localAt(int hour, int minute) { return QDateTime(QDate(2026, 1, 15), QTime(hour, minute), Qt::LocalTime).toUTC(); }

// Sets nothing but who the grant is for. The tests count on the defaults refusing nothing: active,
// all models, language allowed, no caps, no hours and no expiry.
AiShareGrant grant(const QString& id = "g1") {
  AiShareGrant g;
  g.id = id;
  g.shareeEmail = "ann@example.com";
  g.shareeName = "Ann";
  g.shareeUserId = "ann";
  return g;
}

class GrantTest : public UsageWorld {
protected:
  AiShareDecision check(const AiShareGrant& g, AiShareUse use = {}) { return g.check(use); }
};

// The start hour is inside the window and the end hour outside it: for 22 to 6, 22:00 and 5:59 are
// served while 21:59 and 6:00 are refused.
TEST_F(GrantTest, HoursRunPastMidnight) {
  AiShareGrant night = grant();
  night.startHour = 22;
  night.endHour = 6;
  AiShareGrant allDay = grant();
  allDay.startHour = 9;
  // Equal hours mean the whole day, not an empty window.
  allDay.endHour = 9;
  AiShareGrant onlyStart = grant();
  // A window with one end set limits nothing, so 5:59 is allowed although it is before 9.
  onlyStart.startHour = 9;
  const struct {
    int hour, minute;
    bool night;
  } cases[] = {{23, 30, true}, {5, 59, true}, {6, 0, false}, {12, 0, false}, {22, 0, true}, {21, 59, false}};
  for (const auto& c : cases) {
    clock.setNowUtc(localAt(c.hour, c.minute));
    EXPECT_EQ(check(night).allowed, c.night) << c.hour << ":" << c.minute;
    EXPECT_EQ(check(night).reason, c.night ? R::none : R::outsideTimeWindow);
    EXPECT_TRUE(check(allDay).allowed);
    EXPECT_TRUE(check(onlyStart).allowed);
  }
}

TEST_F(GrantTest, ChecksStopAtTheFirstRefusal) {
  // Gives each case a fresh grant with one change, so a refusal can come from nothing but that
  // change.
  const auto with = [](auto change) {
    AiShareGrant g = grant();
    change(g);
    return g;
  };
  // One second before now. The "expired now" case adds the second back, so its expiry equals the
  // clock: a grant is over at its expiry time, not just after it.
  const QDateTime past = clock.nowUtc().addSecs(-1);
  AiShareUse use;
  use.modelKey = "ollama::llama3";
  use.estimatedTokens = 100;
  // 900 served plus the estimate of 100 makes 1000, so a cap of 1000 lets the request through and
  // 999 refuses it. The same sum is checked against the daily cap, where the total cap of 1000 is
  // left just wide enough not to answer first.
  use.servedTotal = 900;
  use.servedToday = 900;
  // These two came before the request being checked, so a rate of 2 is used up and a rate of 3 has
  // room for one more.
  use.recentServes = 2;
  const struct {
    const char* name;
    AiShareGrant grant;
    AiShareDenyReason reason;
  } cases[] = {
      {"paused and expired", with([&](AiShareGrant& g) { g.status = AiShareStatus::paused; g.expiresAt = past; }), R::paused},
      {"revoked", with([](AiShareGrant& g) { g.status = AiShareStatus::revoked; }), R::revoked},
      {"expired now", with([&](AiShareGrant& g) { g.expiresAt = past.addSecs(1); }), R::expired},
      {"other model", with([](AiShareGrant& g) { g.modelKeys = {"ollama::qwen"}; }), R::modelNotShared},
      {"no features", with([](AiShareGrant& g) { g.features.clear(); }), R::featureNotAllowed},
      {"cap reached exactly", with([](AiShareGrant& g) { g.tokenCap = 1000; }), R::none},
      {"cap exceeded", with([](AiShareGrant& g) { g.tokenCap = 999; }), R::tokenCapReached},
      {"daily cap exceeded", with([](AiShareGrant& g) { g.tokenCap = 1000; g.dailyTokenCap = 999; }), R::dailyCapReached},
      {"rate", with([](AiShareGrant& g) { g.ratePerMinute = 2; }), R::rateLimited},
      {"rate left", with([](AiShareGrant& g) { g.ratePerMinute = 3; g.modelKeys = {"ollama::llama3"}; }), R::none},
  };
  // The first case breaks two rules at once and must answer paused, which fixes that the status is
  // looked at before the expiry.
  for (const auto& c : cases) EXPECT_EQ(c.grant.check(use).reason, c.reason) << c.name;
  // One token more gives 900 + 101 = 1001, past the cap that 1000 just met.
  use.estimatedTokens = 101;
  EXPECT_EQ(with([](AiShareGrant& g) { g.tokenCap = 1000; }).check(use).reason, R::tokenCapReached);

  const AppLocalizationsEn en;
  EXPECT_EQ(AiShareDenyReasonL10n::localizedMessage(R::noGrant, en), "This AI is not shared with you.");
  EXPECT_EQ(AiShareDenyReasonL10n::localizedMessage(R::none, en), "");
}

TEST_F(GrantTest, StoredFormAndItsDamage) {
  AiShareGrant g = grant();
  g.modelKeys = {"ollama::a", "ollama::b"};
  g.features = {AiFeature::voice, AiFeature::language};
  g.tokenCap = 5000;
  // Zero is a real hour, midnight, and must be written. Fields never set, such as the end hour and
  // the daily cap, are absent from the text below.
  g.startHour = 0;
  g.expiresAt = QDateTime(QDate(2026, 2, 1), QTime(0, 0), QTimeZone::utc());
  EXPECT_EQ(g.toJson(),
            R"({"id":"g1","shareeEmail":"ann@example.com","shareeName":"Ann","shareeUserId":"ann","modelKeys":["ollama::a","ollama::b"],)"
            R"("features":["voice","language"],"tokenCap":5000,"startHour":0,"expiresAt":"2026-02-01T00:00:00.000Z","status":"active"})");
  EXPECT_EQ(AiShareGrant::fromJson(g.toJson()), g);

  // Damage is read towards the stricter side where it can be: an unknown status becomes paused,
  // and an unreadable expiry becomes the epoch, long past. A missing feature list means all three,
  // but an empty one means none. A number too large is held at the largest count and null counts
  // as absent, while a wrong type or an hour of 24 makes the whole grant unreadable.
  const struct {
    const char* json;
    bool readable;
    std::function<bool(const AiShareGrant&)> holds;
  } cases[] = {
      {R"({"id":"x"})", true, [](const AiShareGrant& r) { return r.features.size() == 3 && r.sharesAllModels() && r.status == AiShareStatus::active; }},
      {R"({"id":"x","features":[],"modelKeys":["a","a","b"]})", true, [](const AiShareGrant& r) { return r.features.isEmpty() && r.modelKeys == QStringList{"a", "b"}; }},
      {R"({"id":"x","status":"frozen"})", true, [](const AiShareGrant& r) { return r.status == AiShareStatus::paused; }},
      {R"({"id":"x","expiresAt":"soon"})", true, [](const AiShareGrant& r) { return r.expiresAt && r.expiresAt->toMSecsSinceEpoch() == 0; }},
      {R"({"id":"x","tokenCap":1e300,"ratePerMinute":null})", true, [](const AiShareGrant& r) { return r.tokenCap == std::numeric_limits<qint64>::max() && !r.ratePerMinute; }},
      {R"({"id":"x","tokenCap":"100"})", false, {}},
      {R"({"id":"x","startHour":24})", false, {}},
      {R"({"id":"x","modelKeys":"all"})", false, {}},
  };
  for (const auto& c : cases) {
    const std::optional<AiShareGrant> r = AiShareGrant::fromJson(c.json);
    ASSERT_EQ(r.has_value(), c.readable) << c.json;
    // The unreadable rows carry an empty function, and calling it would throw.
    if (r) {
      EXPECT_TRUE(c.holds(*r)) << c.json;
    }
  }
}

TEST_F(GrantTest, StoreKeepsAnUnreadableGrantAsideAndMovesAnEditLast) {
  AiShareStore store(Preferences::instance(), "u1");
  // The middle entry has a text where a number belongs. It must not take its neighbours with it:
  // "a" and "c" load, and "bad" is kept apart in unreadable.
  const QString damaged = QStringLiteral(R"([{"id":"a","shareeEmail":"a@x"},{"id":"bad","tokenCap":"lots"},{"id":"c"}])");
  ASSERT_TRUE(Preferences::instance().setString(store.storageKey(), damaged));
  AiSharePolicy policy = store.load();
  ASSERT_EQ(policy.grants.size(), 2);
  EXPECT_EQ(policy.unreadable.size(), 1);

  AiShareGrant a = policy.grants[0].withStatus(AiShareStatus::paused);
  policy = store.upsert(a);
  ASSERT_EQ(policy.grants.size(), 2);
  // An edit removes the old entry and appends the new one, so a, c becomes c, a.
  EXPECT_EQ(policy.grants[0].id, "c");
  EXPECT_EQ(policy.grants[1].id, "a");
  EXPECT_EQ(policy.grants[1].status, AiShareStatus::paused);
  const QStringList aside = Preferences::instance().keysWithPrefix(store.storageKey() + ".bad-");
  ASSERT_EQ(aside.size(), 1);
  // The copy is the whole text as it stood before the edit, so the entry that could not be read is
  // still there word for word.
  EXPECT_EQ(Preferences::instance().getString(aside[0]), damaged);

  policy = store.setStatus("a", AiShareStatus::active);
  // A change of status keeps the grant in its place, unlike upsert.
  EXPECT_EQ(policy.grants[1].status, AiShareStatus::active);
  policy = store.remove("c");
  ASSERT_EQ(policy.grants.size(), 1);
  // Still one: setStatus and remove worked on a list already rewritten, so they set nothing more
  // aside.
  EXPECT_EQ(Preferences::instance().keysWithPrefix(store.storageKey() + ".bad-").size(), 1);

  // A text that is no list at all refuses everyone, and is set aside too.
  ASSERT_TRUE(Preferences::instance().setString(store.storageKey(), "{oops"));
  EXPECT_TRUE(store.load().damaged);
  // Moves the time on before the second text is set aside. The count of two below needs both
  // copies to have names of their own.
  clock.advance(Millis(5));
  store.upsert(grant("n"));
  EXPECT_EQ(Preferences::instance().keysWithPrefix(store.storageKey() + ".bad-").size(), 2);
}

class ServeCheckTest : public UsageWorld {
protected:
  // Writes through a store of its own to the same preferences the accountant reads. Sharing a
  // grant with the same id again replaces the first, which lets a test change a cap midway.
  void share(const AiShareGrant& g) { AiShareStore(Preferences::instance(), "u1").upsert(g); }
  AiShareDecision ask(AiShareRequester who, AiFeature feature = AiFeature::language, qint64 estimate = 10,
                      const QString& model = "ollama::llama3") {
    return taskResult(AiUsageAccountant::instance().checkShareGrant(who, feature, model, estimate));
  }
};

TEST_F(ServeCheckTest, OnlyTheAuthenticatedRequesterMatches) {
  // The first grant names a user id and the second an address alone. The table shows the
  // difference: once a grant has an id, an address cannot stand in for it, so "mallory" is refused
  // with Ann's address. A requester without an id is refused as well. Bob's address matches after
  // trimming and without regard to case.
  AiShareGrant byId = grant();
  byId.features = {AiFeature::language};
  share(byId);
  AiShareGrant byMail = grant("g2");
  byMail.shareeUserId.clear();
  byMail.shareeEmail = "bob@example.com";
  share(byMail);

  const struct {
    const char* name;
    AiShareRequester who;
    AiFeature feature;
    AiShareDecision decision;
  } cases[] = {
      {"grantee", {"ann", ""}, AiFeature::language, AiShareDecision::allow()},
      {"another user naming the grantee's address", {"mallory", "ann@example.com"}, AiFeature::language, AiShareDecision::deny(R::noGrant)},
      {"no requester id", {"", "ann@example.com"}, AiFeature::language, AiShareDecision::deny(R::noGrant)},
      {"attested address of an e-mail grant", {"bob-id", "  Bob@Example.COM "}, AiFeature::language, AiShareDecision::allow()},
      {"own device", {"u1", ""}, AiFeature::voice, AiShareDecision::allow()},
      {"speech on a language grant", {"ann", ""}, AiUsageAccountant::featureFor(AiServeKind::speechToText, false), AiShareDecision::deny(R::featureNotAllowed)},
      {"embeddings on a language grant", {"ann", ""}, AiUsageAccountant::featureFor(AiServeKind::embedding, false), AiShareDecision::allow()},
      {"image chat", {"ann", ""}, AiUsageAccountant::featureFor(AiServeKind::chat, true), AiShareDecision::deny(R::featureNotAllowed)},
  };
  // The owner's own device is served voice although no grant here shares it. Embeddings fall under
  // language, whereas speech to text and chat with an image do not, so the language grant refuses
  // those two.
  for (const auto& c : cases) EXPECT_EQ(ask(c.who, c.feature), c.decision) << c.name;

  // The owner's own id cannot be read: nobody is served on a grant.
  AiUsageAccountant unknownOwner(AiUsageStore::instance(), AiLimitStore::instance(),
                                 AiShareStore(Preferences::instance(), "u1"), {},
                                 []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
  // Ann's grant by id is still stored and would match, so the refusal comes from the missing
  // owner.
  EXPECT_EQ(taskResult(unknownOwner.checkShareGrant({"ann", ""}, AiFeature::language, "m", 1)), AiShareDecision::deny(R::noGrant));
}

TEST_F(ServeCheckTest, RateCountsOnlyServesLetThroughInTheLastMinute) {
  AiShareGrant g = grant();
  g.ratePerMinute = 2;
  share(g);
  EXPECT_TRUE(ask({"ann", ""}).allowed);
  clock.advance(Millis(10000));
  EXPECT_TRUE(ask({"ann", ""}).allowed);
  EXPECT_EQ(ask({"ann", ""}).reason, R::rateLimited);
  // The rate belongs to the grant as a whole: asking for another model does not start a new count.
  EXPECT_EQ(ask({"ann", ""}, AiFeature::language, 10, "other").reason, R::rateLimited);
  clock.advance(Millis(51000));  // 61 s after the first
  // The serve at 0 s has left the minute and the one at 10 s is 51 s old, so one counts and there
  // is room. Had the two refusals at 10 s counted, three would stand against a rate of 2.
  EXPECT_TRUE(ask({"ann", ""}).allowed);
  // Now the serves at 10 s and 61 s fill the rate again.
  EXPECT_EQ(ask({"ann", ""}).reason, R::rateLimited);
}

// Today's sum starts at local midnight; a bucket that began before it does
// not count, even for use after midnight (the under-count is kept).
TEST_F(ServeCheckTest, TodayStartsAtLocalMidnightInBuckets) {
  // Null when the variable is not set, which is not the same as set but empty; the end of the test
  // needs the difference to put things back as they were.
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "Europe/Athens");
  // The C library rereads TZ when told to. The zone then holds for the whole process, hence the
  // second call at the end.
  tzset();
  AiUsageAccountant& accountant = AiUsageAccountant::instance();
  const auto at = [this](const char* iso) { clock.setNowUtc(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)); };
  at("2026-01-15T21:00:00Z");  // 23:00 in Athens, bucket 20:00 UTC
  taskResult(accountant.recordServed("ann", "m", 500, 0));
  at("2026-01-15T23:30:00Z");  // 01:30 the next day, same bucket
  taskResult(accountant.recordServed("ann", "m", 300, 0));
  at("2026-01-16T01:30:00Z");  // bucket 01:00 UTC, after midnight
  taskResult(accountant.recordServed("ann", "m", 200, 0));

  AiShareGrant g = grant();
  // Midnight in Athens is 22:00 UTC. The 500 and the 300 share a bucket begun at 20:00, so today's
  // sum is the last 200 alone: 200 + 50 meets the cap of 250 and 200 + 51 passes it.
  g.dailyTokenCap = 250;
  // All 1000 tokens count towards the total. 1000 + 51 still fits in 1051, so the refusal at 51
  // can come from the daily cap alone; with that cap gone, 1000 + 52 is one too many.
  g.tokenCap = 1051;
  share(g);
  EXPECT_TRUE(ask({"ann", ""}, AiFeature::language, 50).allowed);
  EXPECT_EQ(ask({"ann", ""}, AiFeature::language, 51).reason, R::dailyCapReached);
  g.dailyTokenCap.reset();
  share(g);
  EXPECT_EQ(ask({"ann", ""}, AiFeature::language, 52).reason, R::tokenCapReached);
  // A cold ledger: the sums read the stored text.
  AiUsageStore cold(Preferences::instance(), "u1");
  EXPECT_EQ(cold.servedTo("ann", 0).total, 1000);

  // The checks above are EXPECTs, which do not return early. An ASSERT among them could skip this
  // and leave later tests in Athens time.
  if (oldTz.isNull()) {
    qunsetenv("TZ");
  } else {
    qputenv("TZ", oldTz);
  }
  tzset();
}

TEST_F(ServeCheckTest, WithoutGrantsEveryoneIsRefused) {
  EXPECT_EQ(ask({"ann", "ann@example.com"}), AiShareDecision::deny(R::noGrant));
}

}  // namespace

namespace {

// Empty is no cap; anything else must be a whole number from 1 to 10^15.
TEST(GrantEditorCaps, WholeNumbersInRangeOrEmpty) {
  // The result is an optional within an optional: the outer one is empty when the text is refused,
  // the inner one when the text means no cap. The rows include both sides of the upper limit and a
  // number too long for 64 bits, which must be refused and not wrapped round.
  const struct {
    const char* text;
    bool accepted;
    std::optional<qint64> cap;
  } cases[] = {{"", true, std::nullopt},     {"  ", true, std::nullopt}, {" 1500 ", true, 1500},
               {"1000000000000000", true, 1000000000000000LL},           {"1000000000000001", false, std::nullopt},
               {"0", false, std::nullopt},   {"-5", false, std::nullopt}, {"12a", false, std::nullopt},
               {"1.5", false, std::nullopt}, {"10k", false, std::nullopt}, {"99999999999999999999", false, std::nullopt}};
  for (const auto& c : cases) {
    const auto parsed = GrantEditorController::parseCap(QString::fromLatin1(c.text));
    ASSERT_EQ(parsed.has_value(), c.accepted) << c.text;
    if (parsed) {
      EXPECT_EQ(*parsed, c.cap) << c.text;
    }
  }
}

// A cap is typed as the user's language writes numbers.
TEST(GrantEditorCaps, ReadInTheUsersLanguage) {
  // The same text can be a number in one language and refused in another: "1.500" is 1500 in
  // German, where the point groups digits, but not a whole number in English.
  const struct {
    const char* locale;
    const char* text;
    std::optional<qint64> cap;  // none: refused
  } cases[] = {{"de", "1.500", 1500}, {"de", "1,5", std::nullopt}, {"fr", "1 500", 1500},
               {"fa", "۱٬۵۰۰", 1500},  {"en", "1.500", std::nullopt}, {"ar", "1,500", 1500}};
  for (const auto& c : cases) {
    const auto parsed = GrantEditorController::parseCap(QString::fromUtf8(c.text), QString::fromLatin1(c.locale));
    EXPECT_EQ(parsed ? *parsed : std::nullopt, c.cap) << c.locale << " " << c.text;
    // The line above turns a refusal and an empty cap into the same nullopt, so acceptance is
    // checked by itself.
    EXPECT_EQ(parsed.has_value(), c.cap.has_value()) << c.locale << " " << c.text;
  }
}

}  // namespace
