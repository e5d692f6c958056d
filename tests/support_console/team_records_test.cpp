// The team and tenant records read from lenient JSON: counts given as text
// or fractions, missing objects, times with and without an offset, and the
// plan catalogue's merged list.

#include "features/support_console/data/support_team_records.h"
#include "features/support_console/presentation/widgets/support_company_config_card.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Feeds small JSON texts to the record readers and checks what lenient input becomes: wrong types,
// odd casing and missing keys end in a default or in no value, not in an error. Records are built
// through fromJson from the object this helper parses. Text that is not a JSON object gives an
// empty one, so a typo in a case would be read as {}.
QJsonObject teamJson(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(SupportTeamRecords, SeatsReadAsIntegerOrNone) {
  // A fraction is cut, not rounded: 12.9 gives 12. Text is trimmed, so " 7 " gives 7, and the key
  // is also found as Seats.
  const struct {
    const char* json;
    std::optional<qint64> seats;
  } cases[] = {
      {R"({"seats":"12"})", 12}, {R"({"seats":12})", 12},   {R"({"seats":12.9})", 12},
      {R"({"seats":"abc"})", std::nullopt}, {R"({"Seats":" 7 "})", 7}, {R"({})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SupportTenantCommercials::fromJson(teamJson(c.json)).seats, c.seats) << c.json;
}

TEST(SupportTeamRecords, MembersByStatusKeepsCountsThatRead) {
  const auto detail = SupportTenantDetail::fromJson(
      teamJson(R"({"membersByStatus":{"active":"3","invited":2,"weird":"x","":4,"left":1.7}})"));
  // "x" is no number and the count of 4 has an empty status name, so both entries drop out; 1.7 is
  // cut to 1.
  const QMap<QString, qint64> expected{{"active", 3}, {"invited", 2}, {"left", 1}};
  EXPECT_EQ(detail.membersByStatus, expected);
}

TEST(SupportTeamRecords, CreatedAtWithoutOffsetIsUtc) {
  const auto plain = SupportTenantSummary::fromJson(teamJson(R"({"createdAt":"2026-05-01T10:00:00"})"));
  const auto offset = SupportTenantSummary::fromJson(teamJson(R"({"createdAt":"2026-05-01T10:00:00+02:00"})"));
  ASSERT_TRUE(plain.createdAt && offset.createdAt);
  // Both are turned to UTC first, so the machine's time zone plays no part: 10:00 without an
  // offset stays 10, and 10:00 at +02:00 is 8.
  EXPECT_EQ(plain.createdAt->toUTC().time().hour(), 10);
  EXPECT_EQ(offset.createdAt->toUTC().time().hour(), 8);
  EXPECT_FALSE(SupportTenantSummary::fromJson(teamJson(R"({"createdAt":"soon"})")).createdAt);
}

TEST(SupportTeamRecords, ADetailWithoutTenantOrCommercialsIsSuspendedAndUnlinked) {
  const auto bare = SupportTenantDetail::fromJson(teamJson(R"({"roleCount":"2"})"));
  EXPECT_TRUE(bare.tenant.tenantRootId.isEmpty());
  EXPECT_FALSE(bare.tenant.isActive) << "a missing tenant reads as suspended";
  EXPECT_EQ(bare.commercials.source, "unlinked");
  EXPECT_FALSE(bare.commercials.isTrustworthy());
  EXPECT_FALSE(bare.commercials.governsEnforcement);
  EXPECT_EQ(bare.roleCount, 2);
  // A listed summary without the flag is active.
  EXPECT_TRUE(SupportTenantSummary::fromJson(teamJson(R"({"tenantRootId":"t"})")).isActive);

  for (const char* source : {"converted", "legacy-only", "space-only"})
    EXPECT_TRUE(SupportTenantCommercials::fromJson(QJsonObject{{"source", source}}).isTrustworthy()) << source;
  for (const char* source : {"Converted", "mismatched", ""})
    EXPECT_FALSE(SupportTenantCommercials::fromJson(QJsonObject{{"source", source}}).isTrustworthy()) << source;
}

TEST(SupportTeamRecords, PlanCatalogueMergesTiersFirst) {
  const auto plans = SupportCompanyPlans::fromJson(
      teamJson(R"({"tiers":"no list","Tiers":["pro"," ","team","pro"],"subscriptionPlanKeys":["team","solo ",3,"solo "]})"));
  // tiers holds a text, not a list, so Tiers is read instead. The blank entry goes, the second pro
  // stays.
  EXPECT_EQ(plans.tiers, QStringList({"pro", "team", "pro"}));
  // Plan keys already among the tiers are skipped, here team, and the number 3 is dropped. The
  // rest are neither trimmed nor compared with each other, so "solo " appears twice.
  EXPECT_EQ(plans.all(), QStringList({"pro", "team", "pro", "solo ", "solo "}));
  EXPECT_TRUE(SupportCompanyPlans::fromJson({}).all().isEmpty());
}

TEST(SupportTeamRecords, MembersLabelsAndStates) {
  // The label is the first that is not blank of the trimmed name, the email, agentEmail and the
  // id. The status ignores case but has to match whole: suspendedish does not count.
  const struct {
    const char* json;
    const char* label;
    bool suspended;
  } staff[] = {
      {R"({"id":"s1","firstName":" Ada ","lastName":"Quill","email":"a@x"})", "Ada Quill", false},
      {R"({"id":"s2","firstName":" ","email":" ","agentEmail":"agent@x","staffStatus":"SUSPENDED"})", "agent@x", true},
      {R"({"id":"s3","staffStatus":"suspendedish"})", "s3", false},
  };
  for (const auto& c : staff) {
    const auto m = SupportStaffMember::fromJson(teamJson(c.json));
    EXPECT_EQ(m.label(), c.label);
    EXPECT_EQ(m.isSuspended(), c.suspended) << c.json;
  }
  const auto plain = SupportStaffMember::fromJson(teamJson(R"({"Id":"s4"})"));
  EXPECT_EQ(plain.role, "Support");
  EXPECT_EQ(plain.staffStatus, "Active");
  EXPECT_FALSE(plain.canModify);

  // A blank status counts as active and a missing isEffective as false, so the first two rows are
  // ineffective. An invited member is not active, so it is not flagged.
  const struct {
    const char* json;
    bool ineffective;
  } memberships[] = {
      {R"({"userId":"u","status":"","isEffective":false})", true},
      {R"({"userId":"u","status":"Active"})", true},
      {R"({"userId":"u","status":"active","isEffective":true})", false},
      {R"({"userId":"u","status":"invited","isEffective":false})", false},
  };
  for (const auto& c : memberships)
    EXPECT_EQ(SupportSpaceMember::fromJson(teamJson(c.json)).isActiveButIneffective(), c.ineffective) << c.json;
}

TEST(SupportTeamRecords, ConfigCardIdentityWritesNullForAbsentFigures) {
  SupportTenantSummary tenant;
  tenant.tenantRootId = "root-1";
  tenant.isActive = false;
  EXPECT_EQ(SupportCompanyConfigCard::identityKey(tenant, SupportTenantCommercials{}), "root-1/unlinked/null/null/false");
  // Zero seats is a figure and is written as 0; only an absent one becomes null.
  const auto c = SupportTenantCommercials::fromJson(teamJson(R"({"source":"converted","planKey":"pro","seats":0})"));
  tenant.isActive = true;
  EXPECT_EQ(SupportCompanyConfigCard::identityKey(tenant, c), "root-1/converted/pro/0/true");
}

}  // namespace
