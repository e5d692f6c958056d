// The console's records without a backend: the answer unwrapping, the
// lenient readers, the failure words, the scopes and the consent rules.

#include "features/support_console/data/support_console_gateway.h"
#include "features/support_console/data/support_console_models.h"
#include "features/support_console/domain/support_consent.h"
#include "features/support_console/domain/support_grant.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Feeds literal JSON to the static readers and record types and compares what they return, with no
// session, event loop or fake in between. Most tests are tables whose rows pair an input with its
// expected reading, and a trace names the row that fails. The text is parsed by a helper that
// yields an empty object for malformed JSON, so a typo in a row looks like an answer without keys.
// The later tests build grants directly and check which consent state wins when several conditions
// hold.
QJsonObject jsonOf(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// An item without a string id adds an empty string instead of being skipped, so an unexpected
// object still makes the comparison fail.
QStringList idsOf(const QList<QJsonObject>& items) {
  QStringList out;
  for (const QJsonObject& o : items) out.append(o.value("id").toString());
  return out;
}

TEST(SupportConsoleRecords, ListOfTakesTheFirstPresentKeyOnly) {
  // The rows fix the lookup rule. A null counts as absent, so "data" is read after a null "value";
  // a key with any other non-list value ends the search with an empty list. Entries that are not
  // objects, such as 3 and "x", are left out. "Items" is accepted in capitals, "Data" is not.
  struct Case {
    const char* data;
    QStringList ids;
  } cases[] = {
      {R"({"value": [{"id": "a"}, 3, "x", {"id": "b"}]})", {"a", "b"}},
      {R"({"value": {"id": "a"}, "data": [{"id": "z"}]})", {}},  // an object under "value" decides
      {R"({"value": null, "data": [{"id": "d"}]})", {"d"}},
      {R"({"items": [{"id": "i"}]})", {"i"}},
      {R"({"Items": [{"id": "I"}]})", {"I"}},
      {R"({"Data": [{"id": "D"}]})", {}},
      {R"({"data": "text", "items": [{"id": "i"}]})", {}},
      {R"({})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(idsOf(HttpSupportConsoleGateway::listOf(jsonOf(c.data))), c.ids);
  }
  EXPECT_TRUE(HttpSupportConsoleGateway::listOf(std::nullopt).isEmpty());
}

TEST(SupportConsoleRecords, ObjOfUnwrapsAnObjectUnderValueOnly) {
  EXPECT_EQ(HttpSupportConsoleGateway::objOf(jsonOf(R"({"value": {"role": "Agent"}})")), jsonOf(R"({"role": "Agent"})"));
  EXPECT_EQ(HttpSupportConsoleGateway::objOf(jsonOf(R"({"role": "Agent"})")), jsonOf(R"({"role": "Agent"})"));
  // A list under "value" is not unwrapped; the outer object comes back unchanged.
  EXPECT_EQ(HttpSupportConsoleGateway::objOf(jsonOf(R"({"value": [1]})")), jsonOf(R"({"value": [1]})"));
  EXPECT_TRUE(HttpSupportConsoleGateway::objOf(std::nullopt).isEmpty());
  // Runs both steps a real answer goes through, unwrapping and then reading. " Lead " is trimmed,
  // and a name of blanks becomes no name at all.
  const SupportMe wrapped = SupportMe::fromJson(HttpSupportConsoleGateway::objOf(jsonOf(R"({"value": {"Role": " Lead ", "name": "  "}})")));
  EXPECT_EQ(wrapped.role, "Lead");
  EXPECT_FALSE(wrapped.name) << "a blank name is no name";
}

TEST(SupportConsoleRecords, ReadersAcceptSignsHexAndTruncatedNumbers) {
  // Fractions are cut, not rounded: 299.9 gives 299. Text may hold blanks, a sign or a hex prefix,
  // so "0x10" gives 16 and " -5 " gives -5 with no clamping. Text with a unit, a boolean or a
  // missing key falls back to 300, while a null moves on to the capitalised key and finds 90.
  struct Case {
    const char* answer;
    int window;
  } windows[] = {
      {R"({"windowSeconds": "600"})", 600},   {R"({"windowSeconds": 299.9})", 299},
      {R"({"windowSeconds": "0x10"})", 16},   {R"({"WindowSeconds": " -5 "})", -5},
      {R"({"windowSeconds": "10 s"})", 300},  {R"({"windowSeconds": null, "WindowSeconds": 90})", 90},
      {R"({"windowSeconds": true})", 300},    {R"({})", 300},
  };
  for (const Case& c : windows) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(HttpSupportConsoleGateway::windowSecondsOf(jsonOf(c.answer)), c.window);
  }
  // "m" and "membersByStatus" both have an "active" entry, 4 and 2, so the result of intMap shows
  // which object was read.
  const QJsonObject o = jsonOf(R"({"a": [" x ", null, 3, ""], "m": {"active": "4", " ": 1, "left": 2.7, "bad": "x"},
                                   "membersByStatus": {"active": "0x2", "invited": 1.9, "gone": "no", " ": 5}})");
  // Blank and null entries vanish, and the number 3 is turned into text.
  EXPECT_EQ(SupportJson::strings(o, {"a"}), (QStringList{"x", "3"}));
  const QMap<QString, qint64> members = SupportJson::intMap(o);
  // "0x2" gives 2 and 1.9 is cut to 1. The entry "gone" has no readable number and the last one
  // has a blank name, so both are dropped.
  EXPECT_EQ(members, (QMap<QString, qint64>{{"active", 2}, {"invited", 1}}));
  // A sign and a hex prefix are each accepted alone, but not together.
  EXPECT_FALSE(SupportJson::parseInteger("-0x10"));
  // Text is stricter than a JSON number: 1.9 above is cut to 1, while the string "1.5" is refused.
  EXPECT_FALSE(SupportJson::parseInteger("1.5"));
  EXPECT_EQ(SupportJson::bn(jsonOf(R"({"x": " FALSE "})"), {"x"}), std::optional<bool>(false));
  // An unknown word gives no value, which callers can tell apart from false.
  EXPECT_FALSE(SupportJson::bn(jsonOf(R"({"x": "yes"})"), {"x"}));
}

TEST(SupportConsoleRecords, TimesWithoutZoneAreUtcWallClock) {
  // A time without a zone is taken as UTC whatever the machine's zone is. An offset is converted,
  // so 05:06:07+02:00 becomes 03:06:07, and digits beyond milliseconds are cut, so .123456 becomes
  // 123 ms.
  struct Case {
    const char* text;
    std::optional<QDateTime> utc;
  } cases[] = {
      {"2026-03-04T05:06:07.123456", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 123), Qt::UTC)},
      {"2026-03-04T05:06:07", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)},
      {"2026-03-04T05:06:07+02:00", QDateTime(QDate(2026, 3, 4), QTime(3, 6, 7), Qt::UTC)},
      {"2026-03-04T05:06:07.5Z", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 500), Qt::UTC)},
      {"  ", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = SupportJson::date(QJsonObject{{"t", c.text}}, {"t"});
    ASSERT_EQ(read.has_value(), c.utc.has_value());
    if (read) {
      EXPECT_EQ(read->toUTC(), *c.utc);
      // Equality of QDateTime compares instants and would accept a local time for the same moment,
      // so the UTC form is checked separately.
      EXPECT_EQ(read->timeSpec(), Qt::UTC);
    }
  }
}

TEST(SupportConsoleRecords, FailureWordsAndTextForm) {
  // A code decides before the status: 403 with support_grant_required needs a grant and is not
  // forbidden. Without a code the trimmed message is compared, case included, so "
  // step_up_required " matches and "Step_Up_Required" at 403 stays forbidden. The text form keeps
  // the message untrimmed and prints null for a missing status.
  struct Case {
    SupportConsoleFailure failure;
    bool grant, stepUp, forbidden;
    const char* text;
  } cases[] = {
      {SupportConsoleFailure("Network error", 0), false, false, false, "SupportConsoleFailure(0): Network error"},
      {SupportConsoleFailure("RateLimitedException(retryAfterSeconds=30, message=Slow down)"), false, false, false,
       "SupportConsoleFailure(null): RateLimitedException(retryAfterSeconds=30, message=Slow down)"},
      {SupportConsoleFailure(" step_up_required ", 401), false, true, false, "SupportConsoleFailure(401):  step_up_required "},
      {SupportConsoleFailure("Forbidden", 403, QString("support_grant_required")), true, false, false,
       "SupportConsoleFailure(403/support_grant_required): Forbidden"},
      {SupportConsoleFailure("Forbidden", 403), false, false, true, "SupportConsoleFailure(403): Forbidden"},
      {SupportConsoleFailure("Step_Up_Required", 403), false, false, true, "SupportConsoleFailure(403): Step_Up_Required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.failure.needsGrant(), c.grant);
    EXPECT_EQ(c.failure.needsStepUp(), c.stepUp);
    EXPECT_EQ(c.failure.isForbidden(), c.forbidden);
    EXPECT_EQ(c.failure.toString(), c.text);
  }
}

TEST(SupportConsoleRecords, ScopesNormalizeAndAllow) {
  for (const char* word : {"ai-models", " AI_MODELS ", "ai", "Ai-Model", "aimodels"})
    EXPECT_EQ(SupportGrantScopes::normalize(QString(word)), "ai-models") << word;
  // Whatever is not a spelling of the AI scope reads as full, the empty and the missing scope
  // included.
  for (const char* word : {"full", "read-only", "", "models"})
    EXPECT_EQ(SupportGrantScopes::normalize(QString(word)), "full") << word;
  EXPECT_EQ(SupportGrantScopes::normalize(std::nullopt), "full");
  EXPECT_TRUE(SupportGrantScopes::allows("ai-models", "ai"));
  EXPECT_FALSE(SupportGrantScopes::allows("ai-models", "account"));
  EXPECT_TRUE(SupportGrantScopes::allows("full", "account"));
  // An unknown scope is normalised to full first, so it allows every capability that full does.
  EXPECT_TRUE(SupportGrantScopes::allows("anything", "ai"));
}

TEST(SupportConsoleRecords, GrantsReadTheirKeysAndEndAtTheirEndTime) {
  const SupportGrant g = SupportGrant::fromJson(jsonOf(
      R"({"GrantId": "g1", "TenantRootId": " t1 ", "Scope": " AI ", "DelegatedPermissions": ["read.restricted", null],
          "SessionExpiresUtc": "2026-01-01T10:00:00", "NoConsent": "true"})"));
  EXPECT_EQ(g.id, "g1");
  EXPECT_TRUE(g.isTenantGrant());
  EXPECT_EQ(g.scope, "ai-models");
  EXPECT_EQ(g.delegatedPermissions, QStringList{"read.restricted"});
  EXPECT_EQ(g.noConsent, std::optional<bool>(true));
  const QDateTime end(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
  // The end time itself already counts as expired; one millisecond earlier the grant still holds.
  EXPECT_TRUE(g.isExpiredAt(end));
  EXPECT_FALSE(g.isExpiredAt(end.addMSecs(-1)));
  EXPECT_EQ(g.remainingAt(end.addSecs(-90)), std::optional<std::chrono::milliseconds>(90000));
  // Time left stops at zero: 30 seconds past the end gives 0, not -30000.
  EXPECT_EQ(g.remainingAt(end.addSecs(30)), std::optional<std::chrono::milliseconds>(0));
  // A grant without an end time never expires and has no remaining time, which is different from
  // zero remaining.
  const SupportGrant open = SupportGrant::fromJson(jsonOf(R"({"id": "g2", "targetUserId": "u"})"));
  EXPECT_FALSE(open.isExpiredAt(end.addYears(50)));
  EXPECT_FALSE(open.remainingAt(end));
  EXPECT_FALSE(open.noConsent);
  // A usable grant needs an id and somebody it is for. The first object lacks the id, the second
  // lacks a target, and the third passes with capitalised keys.
  const auto usable = HttpSupportConsoleGateway::usableGrants(
      {jsonOf(R"({"targetUserId": "u"})"), jsonOf(R"({"id": "x"})"), jsonOf(R"({"Id": "ok", "TargetUserId": "u"})")});
  ASSERT_EQ(usable.size(), 1);
  EXPECT_EQ(usable.first().id, "ok");
}

// Gives a user grant for "u" when no tenant is named, otherwise a company grant with an empty
// target user, so one grant never has both.
SupportGrant grantWith(const QString& scope, const QString& tenant = {}, QStringList delegated = {}) {
  SupportGrant g;
  g.id = "g";
  g.targetUserId = tenant.isEmpty() ? "u" : QString();
  g.tenantRootId = tenant;
  g.scope = scope;
  g.delegatedPermissions = std::move(delegated);
  return g;
}

TEST(SupportConsoleRecords, ResolveByTierLoadedSelectionScopeAndCapability) {
  using S = SupportConsentState;
  const auto full = grantWith("full");
  const auto ai = grantWith("ai-models");
  // The order of the checks matters. The tier comes first, so t0 needs no consent even before the
  // list is loaded. For t2 and t3 an unloaded list gives unknown even with a grant at hand; then a
  // missing grant gives none, and last the scope is compared with the capability.
  struct Case {
    SupportTier tier;
    bool loaded;
    std::optional<SupportGrant> grant;
    const char* capability;
    S state;
  } cases[] = {
      {SupportTier::t0, false, std::nullopt, "account", S::notRequired},
      {SupportTier::t1, true, full, "account", S::notRequired},
      {SupportTier::internal, true, ai, "ai", S::notRequired},
      {SupportTier::t2, false, full, "account", S::unknown},
      {SupportTier::t3, true, std::nullopt, "account", S::none},
      {SupportTier::t2, true, full, "account", S::active},
      {SupportTier::t2, true, ai, "ai", S::active},
      {SupportTier::t2, true, ai, "account", S::scopeInsufficient},
      {SupportTier::t3, true, full, "ai", S::active},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    const SupportConsent consent = SupportConsent::resolve(c.capability, c.grant, c.loaded, c.tier);
    EXPECT_EQ(consent.state, c.state);
    // The grant is handed on only where it was weighed. The t1 row passes a full grant in and
    // still gets none back.
    EXPECT_EQ(consent.grant.has_value(), c.state == S::active || c.state == S::scopeInsufficient);
  }
}

TEST(SupportConsoleRecords, ResolveCompanyByAuthority) {
  using S = SupportConsentState;
  // The ai-models row delegates telephony.view and still fails on its scope, so delegation alone
  // is not enough. Authority names are compared with their case: "Telephony.View" does not cover
  // "telephony.view".
  struct Case {
    bool loaded;
    std::optional<SupportGrant> grant;
    S state;
  } cases[] = {
      {false, grantWith("full", "t", {"telephony.view"}), S::unknown},
      {true, std::nullopt, S::none},
      {true, grantWith("full"), S::none},  // a user grant is no company consent
      {true, grantWith("full", "t", {"telephony.view"}), S::active},
      {true, grantWith("full", "t", {"read.restricted"}), S::authorityNotDelegated},
      {true, grantWith("ai-models", "t", {"telephony.view"}), S::scopeInsufficient},
      {true, grantWith("full", "t", {"Telephony.View"}), S::authorityNotDelegated},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    EXPECT_EQ(SupportConsent::resolveCompany("telephony.view", c.grant, c.loaded).state, c.state);
  }
}

}  // namespace
