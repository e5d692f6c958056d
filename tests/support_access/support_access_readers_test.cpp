// Reading the support access answers: the consent records' lenient readers,
// the strict rules of the member's pending requests, zone-less times, and
// ids that would change a path.

#include "support_access_world.h"

#include "features/support_consent/data/my_support_access_gateway.h"
#include "features/support_consent/data/tenant_consent_gateway.h"
#include "features/support_consent/data/tenant_consent_models.h"

#include <QJsonDocument>

namespace {

// Feeds small JSON literals to the consent and pending-request readers and compares the resulting
// records field by field, then runs the member's gateway against scripted answers. The reader
// tests need no backend; the gateway tests at the end run on SupportAccessWorld, where a route has
// to be set before the call that reads it. Two manners of reading are pinned side by side: the
// consent records fall back or drop what they can't use, while pending requests throw on a value
// of the wrong type. The literals pass through a helper that yields an empty object for malformed
// JSON, so a typo in one looks like missing fields and not like a parse error.
QJsonObject parsed(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// The camel-case key is read first and the capitalised one only when the first decides nothing.
// "yes" and null decide nothing, so the second key is used; "false" is a decision, so the true
// behind it is ignored. Case doesn't matter, but surrounding spaces do.
TEST(TenantConsentReaders, FlagsDecideOnlyOnExactWords) {
  struct Case {
    const char* json;
    bool expected;
  };
  const std::vector<Case> cases{
      {R"({"excludedByYourObjection": true})", true},
      {R"({"excludedByYourObjection": "TRUE"})", true},
      {R"({"excludedByYourObjection": " true"})", false},  // not trimmed: decides nothing
      {R"({})", false},
      {R"({"excludedByYourObjection": "yes", "ExcludedByYourObjection": "True"})", true},  // the first key goes on
      {R"({"excludedByYourObjection": null, "ExcludedByYourObjection": true})", true},
      {R"({"excludedByYourObjection": "false", "ExcludedByYourObjection": true})", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TenantSupportGrant::fromJson(parsed(c.json)).excludedByYourObjection, c.expected) << c.json;
}

// Ids and permission keys are trimmed, wording is not: the title keeps both of its outer spaces. A
// blank supportEmail counts as absent, so the capitalised key supplies the address.
TEST(TenantConsentReaders, TextsTrimListsAndWordingKeptVerbatim) {
  const TenantSupportGrant g = TenantSupportGrant::fromJson(parsed(R"({
    "Id": " g7 ", "tenantRootId": 42, "supportEmail": "   ", "SupportEmail": "ana@support.test",
    "delegatedPermissions": [" calls.read ", null, "", 7],
    "delegatedAuthorities": [
      {"permission": "calls.read", "title": "  Call history  ", "whatSupportMaySee": "Who you called",
       "whatStaysHidden": "What was said", "limitedBandMayUseIt": false},
      "not an object",
      {"Permission": "agents.read", "title": "   ", "whatSupportMaySee": 5, "limitedBandTask": "  Fix routing "}
    ]})"));
  EXPECT_EQ(g.grantId, "g7");
  // A number is accepted where text is expected and becomes its digits, 42 giving "42".
  EXPECT_EQ(g.tenantRootId, "42");
  EXPECT_EQ(g.supportEmail, std::optional<QString>("ana@support.test"));
  // Of the four entries only the empty string is dropped. JSON null turns into the word "null" and
  // 7 into "7", so an odd entry stays visible in the list.
  EXPECT_EQ(g.delegatedPermissions, (QStringList{"calls.read", "null", "7"}));
  // The plain string between the two objects is skipped, so the third JSON entry lands at index 1.
  // The assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(g.delegatedAuthorities.size(), 2);

  const TenantConsentDisclosure& described = g.delegatedAuthorities[0];
  EXPECT_EQ(described.title, "  Call history  ");
  EXPECT_EQ(described.heading(), "  Call history  ");
  EXPECT_TRUE(described.isDescribed());
  // limitedBandMayUseIt is present but false, and that alone doesn't make the band known. The
  // second entry has no such flag, yet its task text is enough.
  EXPECT_FALSE(described.limitedBandKnown());

  const TenantConsentDisclosure& bare = g.delegatedAuthorities[1];
  EXPECT_EQ(bare.permission, "agents.read");
  EXPECT_EQ(bare.heading(), "agents.read");  // a blank title gives way to the key
  EXPECT_EQ(bare.whatSupportMaySee, "");     // not text
  EXPECT_FALSE(bare.isDescribed());
  EXPECT_EQ(bare.limitedBandTask, std::optional<QString>("  Fix routing "));
  EXPECT_TRUE(bare.limitedBandKnown());

  // Lists granted permissions that lack a described disclosure. "calls.read" has one, "null" and
  // "7" have none. "agents.read" is undescribed too but stays out, because it isn't among the
  // granted permissions.
  EXPECT_EQ(g.undescribedPermissions(), (QStringList{"null", "7"}));
}

// The expected values hold only if the process runs in the Berlin zone. QDateTime compares
// instants, so a reader may return local time or UTC and still match.
TEST(TenantConsentReaders, TimesWithoutZoneAreLocal) {
  // The tests run in Berlin: an hour ahead of UTC in winter, two in summer.
  struct Case {
    const char* text;
    std::optional<QDateTime> expected;
  };
  const std::vector<Case> cases{
      {"2026-01-15T12:00:00", QDateTime(QDate(2026, 1, 15), QTime(11, 0), Qt::UTC)},
      {"2026-07-01T12:00:00", QDateTime(QDate(2026, 7, 1), QTime(10, 0), Qt::UTC)},
      {"2026-07-01T12:00:00Z", QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC)},
      {"2026-07-01T12:00:00.250+02:00", QDateTime(QDate(2026, 7, 1), QTime(10, 0, 0, 250), Qt::UTC)},
      {"next tuesday", std::nullopt},
      {"", std::nullopt},
  };
  // Each text goes through both record types, since the company grant and the member's session
  // must agree on when access ends. Text that can't be read and empty text give no end time.
  for (const Case& c : cases) {
    const TenantSupportGrant g = TenantSupportGrant::fromJson(QJsonObject{{"sessionExpiresUtc", c.text}});
    EXPECT_EQ(g.sessionExpiresUtc, c.expected) << c.text;
    const MySupportAccessSession s = MySupportAccessSession::fromJson(QJsonObject{{"sessionExpiresUtc", c.text}});
    EXPECT_EQ(s.sessionExpiresUtc, c.expected) << c.text;
  }
  const TenantSupportGrant ended = TenantSupportGrant::fromJson(QJsonObject{{"sessionExpiresUtc", "2026-07-01T12:00:00Z"}});
  // The end itself already counts as expired: with an end of 12:00, a clock at 12:00 is past it
  // and one at 11:59 is not.
  EXPECT_TRUE(ended.hasExpired(QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC)));  // not before the end
  EXPECT_FALSE(ended.hasExpired(QDateTime(QDate(2026, 7, 1), QTime(11, 59), Qt::UTC)));
  // A grant without an end time doesn't expire, even when asked about a date in 2099.
  EXPECT_FALSE(TenantSupportGrant().hasExpired(QDateTime(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC)));
}

TEST(TenantConsentReaders, PageDropsGrantsWithoutIdAndUnwrapsData) {
  const QJsonObject page{{"tenantGrants", QJsonArray{QJsonObject{{"GrantId", "g1"}}, QJsonObject{{"tenantRootId", "t1"}}}}};
  // The second grant has a tenantRootId but no id, so one of the two remains.
  EXPECT_EQ(TenantSupportConsentPage::fromJson(page).tenantGrants.size(), 1);
  // An object under "data" is unwrapped, and an object without that wrapper comes back as it is.
  EXPECT_EQ(HttpTenantConsentGateway::objectOf(QJsonObject{{"data", page}}), page);
  EXPECT_EQ(HttpTenantConsentGateway::objectOf(page), page);
  // A "value" key beside "data" marks the object as the answer itself, so it is returned whole and
  // the inner page is not pulled out.
  EXPECT_EQ(HttpTenantConsentGateway::objectOf(QJsonObject{{"value", QJsonArray()}, {"data", page}}),
            (QJsonObject{{"value", QJsonArray()}, {"data", page}}));
  // The entry 3 is not an object and is skipped. A list key that holds an object, as in the next
  // check, throws instead of reading as an empty list.
  EXPECT_EQ(HttpTenantConsentGateway::listOf(QJsonObject{{"items", QJsonArray{QJsonObject{{"a", 1}}, 3}}}).size(), 1);
  EXPECT_THROW(HttpTenantConsentGateway::listOf(QJsonObject{{"value", QJsonObject{{"a", 1}}}}), TenantConsentFailure);
  EXPECT_EQ(TenantConsentFailure("nope", 403, QString("forbidden")).toString(), "TenantConsentFailure(403/forbidden): nope");
  // With neither status nor code the brackets show "null"; with both they are joined by a slash,
  // as in 403/forbidden.
  EXPECT_EQ(TenantConsentFailure("down").toString(), "TenantConsentFailure(null): down");
}

// Pending requests take defaults for what is absent but don't convert types. The code is trimmed,
// a missing codeDelivery means "app", and 125.9 seconds are cut to 125, not rounded to 126.
TEST(MySupportAccessRecords, PendingRequestRules) {
  const MySupportAccessRequest full = MySupportAccessRequest::fromJson(parsed(
      R"({"grantId": "g1", "code": " 123456 ", "requestedBy": "a@b.test", "expiresInSeconds": 125.9})"));
  EXPECT_EQ(full.code, std::optional<QString>("123456"));
  EXPECT_EQ(full.codeDelivery, "app");
  EXPECT_EQ(full.secondsLeft, 125);
  EXPECT_TRUE(full.hasCode());

  const MySupportAccessRequest blank = MySupportAccessRequest::fromJson(parsed(R"({"code": "   ", "codeDelivery": "sms"})"));
  // A code of spaces is no code. Missing seconds become 0 and a missing grantId becomes empty
  // text, so neither absence throws.
  EXPECT_FALSE(blank.hasCode());
  EXPECT_EQ(blank.codeDelivery, "sms");
  EXPECT_EQ(blank.secondsLeft, 0);
  EXPECT_EQ(blank.grantId, "");

  // Unlike the consent reader, which turns 42 into "42", this one refuses a numeric code and a
  // quoted number of seconds.
  EXPECT_THROW(MySupportAccessRequest::fromJson(parsed(R"({"code": 123456})")), MySupportAccessFormatError);
  EXPECT_THROW(MySupportAccessRequest::fromJson(parsed(R"({"expiresInSeconds": "60"})")), MySupportAccessFormatError);
}

using SupportAccessGatewayTest = SupportAccessWorld;

TEST_F(SupportAccessGatewayTest, ReadsFailOnListsOfAnotherTypeAndSkipOtherEntries) {
  const MySupportAccessGateway& gateway = MySupportAccessGateway::instance();
  backend.on("GET", "/support/access/my-pending-code",
             ok(QJsonObject{{"codes", QJsonArray{3, request("g1", "123456", 60), request("g2", QJsonValue(), 30)}}}));
  const auto all = runTask(gateway.pendingRequests());
  ASSERT_TRUE(all);
  // The 3 is skipped and both objects stay, including g2, whose code is sent as JSON null. A null
  // code is therefore readable and is not a wrong type.
  ASSERT_EQ(all->size(), 2);
  EXPECT_EQ((*all)[0].grantId, "g1");
  // The code page takes the first entry, which here is not a request at all.
  bool firstFailed = false;
  try {
    (void)taskResult(gateway.firstPendingRequest());
  } catch (const MySupportAccessFormatError&) {
    // Reached only for the format error. An exception of another type would leave the test body
    // and fail it.
    firstFailed = true;
  }
  EXPECT_TRUE(firstFailed);

  backend.on("GET", "/support/access/my-active", ok(QJsonObject{{"sessions", "nobody"}}));
  bool liveFailed = false;
  try {
    (void)taskResult(gateway.activeSessions());
  } catch (const MySupportAccessFormatError&) {
    liveFailed = true;
  }
  EXPECT_TRUE(liveFailed) << "a list of another type is unreadable, never empty";

  // An answer without the "sessions" key means nobody has access, in contrast to the text "nobody"
  // above, which is an error.
  backend.on("GET", "/support/access/my-active", ok(QJsonObject{}));
  const auto none = runTask(gateway.activeSessions());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isEmpty());
}

TEST_F(SupportAccessGatewayTest, CloseSendsOneSegmentAndRefusesPathNames) {
  // The wildcard route would answer a request for whatever id, so a refusal below can only come
  // from the client.
  backend.on("POST", "/support/access/my-grants/*", ok());
  struct Case {
    QString id;
    QString path;  // empty: refused before sending
  };
  // Reserved characters are escaped so that the id stays one path segment. In "%2e%2e" the percent
  // sign itself becomes %25, so decoding once gives back the id and not "..". Empty, "." and ".."
  // name no segment of their own and are refused.
  const std::vector<Case> cases{
      {"g-1", "/support/access/my-grants/g-1/revoke"},
      {"a/b", "/support/access/my-grants/a%2Fb/revoke"},
      {"a?b", "/support/access/my-grants/a%3Fb/revoke"},
      {"%2e%2e", "/support/access/my-grants/%252e%252e/revoke"},
      {"", ""},
      {".", ""},
      {"..", ""},
  };
  for (const Case& c : cases) {
    // The log is emptied for each case, because the checks below count the requests of this id
    // alone.
    backend.clearLog();
    bool refused = false;
    try {
      taskResult(MySupportAccessGateway::instance().close(c.id));
    } catch (const ApiException&) {
      refused = true;
    }
    if (c.path.isEmpty()) {
      EXPECT_TRUE(refused) << c.id.toStdString();
      // A thrown exception isn't enough; nothing may have been sent before it.
      EXPECT_TRUE(backend.requests().isEmpty()) << c.id.toStdString();
    } else {
      ASSERT_FALSE(refused) << c.id.toStdString();
      ASSERT_EQ(backend.requests().size(), 1) << c.id.toStdString();
      EXPECT_EQ(backend.requests()[0].path, c.path);
      // The POST has no fields to send, but its body is still an empty JSON object and not zero
      // bytes.
      EXPECT_EQ(backend.requests()[0].body, "{}");
    }
  }
}

}  // namespace
