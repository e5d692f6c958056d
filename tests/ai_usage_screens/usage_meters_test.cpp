// Allowances, meters, the formatters, the managed plan's windows and
// credits, and the current session card, on the fake clock.

#include "usage_world.h"

#include "core/design_system/widgets/halvix_motion.h"
#include "core/i18n/locale_controller.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "core/shared/utils/usage_format.h"
#include "features/ai_usage/domain/current_session.h"
#include "features/ai_usage/domain/usage_allowance.h"
#include "features/ai_usage/presentation/widgets/current_session_card.h"
#include "features/ai_usage/presentation/widgets/usage_meter.h"
#include "l10n/keys/ai.h"
#include "support/run_task.h"

#include <QJsonArray>

#include <limits>
#include <memory>

namespace {

using UsageMetersTest = UsagePageWorld;

// With no limit and unlimited left false, the allowance is neither capped nor unlimited, a state
// of its own that the meter answers by drawing nothing.
UsageAllowance capped(qint64 used, std::optional<qint64> limit, bool unlimited = false) {
  UsageAllowance a;
  a.key = "week";
  a.used = used;
  a.limit = limit;
  a.unlimited = unlimited;
  return a;
}

std::unique_ptr<UsageMeter> meterOf(const UsageAllowance& a) {
  UsageMeterOptions o;
  o.title = "Weekly";
  o.allowance = a;
  o.unit = "tokens";
  return std::make_unique<UsageMeter>(o);
}

// Each row runs through the allowance's state and the meter's three texts. The state follows the
// exact share and the text the rounded one: 7,999 of 10,000 is 79.99%, which reads "80%" but is
// still normal, while 8,000 is exactly 80% and already a warning. A cap of 0 must not divide by
// zero; it counts as fully used.
TEST_F(UsageMetersTest, StatesAndTextsFollowTheShareOfTheCap) {
  const struct {
    qint64 used;
    std::optional<qint64> limit;
    bool unlimited;
    UsageMeterState state;
    const char* value;
    const char* detail;
    const char* status;
  } cases[] = {
      {7999, 10000, false, UsageMeterState::normal, "80%", "2,001 tokens left", "Within limit"},
      {8000, 10000, false, UsageMeterState::warning, "80%", "2,000 tokens left", "Approaching limit"},
      {10000, 10000, false, UsageMeterState::over, "100%", "0 tokens left", "Limit reached"},
      {150, 100, false, UsageMeterState::over, "150%", "50 tokens over", "Limit reached"},
      {0, 0, false, UsageMeterState::over, "100%", "No allowance on this plan", "Limit reached"},
      {50, std::nullopt, true, UsageMeterState::unlimited, "Unlimited", "", "Unmetered"},
  };
  for (const auto& c : cases) {
    const UsageAllowance a = capped(c.used, c.limit, c.unlimited);
    EXPECT_EQ(a.stateAt(), c.state) << c.used;
    auto meter = meterOf(a);
    EXPECT_EQ(meter->valueText(), c.value) << c.used;
    EXPECT_EQ(meter->detailText(), c.detail) << c.used;
    EXPECT_EQ(meter->statusText(), c.status) << c.used;
  }
  // Used past the cap, the remaining amount stops at 0 and the excess goes to overBy: 150 - 100 =
  // 50. The bar stops at full width although the text says 150%.
  const UsageAllowance over = capped(150, 100);
  EXPECT_EQ(over.remaining(), 0);
  EXPECT_EQ(over.overBy(), 50);
  EXPECT_EQ(over.barFraction(), 1.0);

  // Unlimited: no bar, and the amounts are what is spoken.
  auto unlimited = meterOf(capped(50, std::nullopt, true));
  unlimited->show();
  clock.advance(Millis(700));
  EXPECT_EQ(unlimited->drawnFill(), 0.0);
  EXPECT_EQ(unlimited->spokenLabel(), "Weekly: Unlimited, 50 tokens used");
  // Neither capped nor unlimited draws nothing.
  EXPECT_EQ(capped(5, std::nullopt).stateAt(), UsageMeterState::unknown);
  // This is the case for a plan whose cap is not known: showing 5 tokens against nothing would
  // read as a statement about the plan.
  EXPECT_TRUE(meterOf(capped(5, std::nullopt))->drawsNothing());
}

// The first half needs motion on: just after showing, the fill is still short of its target of 50
// / 100. qWaitFor waits in real time, because the growth does not run on the fake clock. Comparing
// doubles with == works here because 0.5 and 0.25 have exact binary forms.
TEST_F(UsageMetersTest, TheBarGrowsUnlessMotionIsReduced) {
  auto meter = meterOf(capped(50, 100));
  EXPECT_EQ(meter->spokenLabel(), "Weekly: 50% used, 50 tokens left");
  meter->resize(300, meter->sizeHint().height());
  meter->show();
  QCoreApplication::processEvents();
  EXPECT_LT(meter->drawnFill(), 0.5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return meter->drawnFill() == 0.5; }, 2000));

  // The switch is static and outlives this test, so it is put back at the end. The checks between
  // are EXPECTs, which do not return early and skip that.
  HalvixMotion::setReduced(true);
  auto still = meterOf(capped(25, 100));
  still->show();
  EXPECT_EQ(still->drawnFill(), 0.25);
  HalvixMotion::setReduced(false);
}

// Month resets must carry into the next year, and a week ends at Monday 00:00 UTC, here one hour
// after the given Sunday 23:00. The five-hour window has no calendar boundary, so no reset can be
// worked out from the time alone.
TEST_F(UsageMetersTest, ResetsFallOnTheNextMonthAndMonday) {
  EXPECT_EQ(UsageAllowance::resetForWindow(UsageWindow::month, utc("2025-12-15T12:00:00Z")), utc("2026-01-01T00:00:00Z"));
  // Sunday 18 January.
  EXPECT_EQ(UsageAllowance::resetForWindow(UsageWindow::week, utc("2026-01-18T23:00:00Z")), utc("2026-01-19T00:00:00Z"));
  EXPECT_FALSE(UsageAllowance::resetForWindow(UsageWindow::fiveHour, utc("2026-01-18T23:00:00Z")));

  AiTokenLimit weeklyOnly;
  weeklyOnly.weeklyTokenLimit = 200000;
  // The three numbers are the usage of the three windows, and a window without a limit gives no
  // allowance. Just the week is capped, so the list has one entry, and it must carry the middle
  // number, 2.
  const QList<UsageAllowance> list = UsageAllowance::forTokenLimit(weeklyOnly, 1, 2, 3);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].key, "week");
  EXPECT_EQ(list[0].used, 2);

  // A total of -1 stands for unlimited and still keeps the 50 used, since the meter speaks that
  // amount. Negative usage is raised to 0.
  const UsageAllowance credits = UsageAllowance::creditsAllowance(-1, 50);
  EXPECT_TRUE(credits.unlimited);
  EXPECT_EQ(credits.used, 50);
  EXPECT_EQ(UsageAllowance::creditsAllowance(100, -5).used, 0);

  // A reset already passed reads as "under a minute".
  UsageAllowance passed = capped(1, 10);
  passed.resetsAt = clock.nowUtc().addSecs(-30);
  UsageMeterOptions o;
  o.title = "Weekly";
  o.allowance = passed;
  o.unit = "tokens";
  o.showReset = true;
  EXPECT_EQ(UsageMeter(o).trailingText(), "Resets in under a minute");
}

// Anything below 60 seconds is caught before rounding, otherwise 59 would become "1 min". From
// there half a minute rounds up: 89 s gives 1 and 90 s gives 2. Rounding comes before the split
// into hours and days, so 3,570 s is 59.5 minutes, then 60, and reads "1 hr" and not "60 min". The
// reset form drops the minutes once it shows days.
TEST_F(UsageMetersTest, DurationsRoundToTheNearestMinute) {
  const AppLocalizations& t = AppLocalizationsEn();
  const struct {
    qint64 seconds;
    const char* session;
    const char* reset;
  } cases[] = {
      {59, "less than a minute", "under a minute"},
      {89, "1 min", "1m"},
      {90, "2 min", "2m"},
      {3569, "59 min", "59m"},
      {3570, "1 hr", "1h 0m"},
      {5400, "1 hr 30 min", "1h 30m"},
      {7199, "2 hr", "2h 0m"},
      {86370, "24 hr", "1d 0h"},
      {2 * 86400 + 5 * 3600 + 59 * 60, "53 hr 59 min", "2d 5h"},
      {-5, "less than a minute", "under a minute"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatSessionCountdown(t, c.seconds), c.session) << c.seconds;
    EXPECT_EQ(formatUsageResetIn(t, c.seconds), c.reset) << c.seconds;
  }
}

TEST_F(UsageMetersTest, CountsFollowTheLanguage) {
  EXPECT_EQ(groupDigits(0), "0");
  EXPECT_EQ(groupDigits(1234567), "1,234,567");
  EXPECT_EQ(groupDigits(-1234), "-1,234");
  // The lowest qint64 has no positive counterpart in its type, so grouping cannot simply negate
  // the number and add a sign.
  EXPECT_EQ(groupDigits(std::numeric_limits<qint64>::min()), "-9,223,372,036,854,775,808");
  // Compact form starts at 10,000 in size, whatever the sign; 9,999 is still written in full. The
  // negative Persian and Arabic texts open with a left-to-right mark, which keeps the sign on the
  // left of its digits.
  const struct {
    const char* locale;
    qint64 count;
    const char* text;
  } cases[] = {
      {"en", 9999, "9,999"},
      {"en", 10000, "10K"},
      {"en", -12000, "-12K"},
      {"fa", 9999, "۹٬۹۹۹"},
      {"fa", 10000, "۱۰\u00a0هزار"},
      {"fa", -12000, "\u200e\u2212۱۲\u00a0هزار"},
      // Arabic writes Western digits, as its catalogue does.
      {"ar", 9999, "9,999"},
      {"ar", 10000, "10\u00a0ألف"},
      {"ar", -12000, "\u200e-12\u00a0ألف"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatCreditsCompact(QString::fromLatin1(c.locale), c.count), QString::fromUtf8(c.text))
        << c.locale << " " << c.count;
}

TEST_F(UsageMetersTest, WindowsReadCamelThenPascalKeysAndFindTheSpentOne) {
  const QDateTime fetched = clock.nowUtc();
  const AiUsageWindows empty = AiUsageWindows::fromJson(QJsonObject{}, fetched);
  EXPECT_TRUE(empty.windows.isEmpty());
  EXPECT_EQ(empty.balance.totalAvailable, 0);

  // "junk" is not an object and is skipped, so four entries give three windows. A number sent as
  // the text "12" is read. In the second entry the camel key is present but 12.5 is no whole
  // number: the result is 0, without falling back to the Pascal key's 7. The third has no camel
  // key, so its 7 counts, and its empty start gives way to sinceUtc.
  const AiUsageWindows w = AiUsageWindows::fromJson(
      QJsonObject{{"windows", QJsonArray{"junk",
                                         QJsonObject{{"window", "5h"}, {"credits", "12"}, {"allowanceCredits", 12}},
                                         QJsonObject{{"Window", "7d"}, {"credits", 12.5}, {"Credits", 7},
                                                     {"AllowanceCredits", 100}},
                                         QJsonObject{{"window", "30d"}, {"Credits", 7}, {"startUtc", ""},
                                                     {"sinceUtc", "2026-01-01T00:00:00Z"}}}}},
      fetched);
  ASSERT_EQ(w.windows.size(), 3);
  EXPECT_EQ(w.windows[0].credits, 12);
  EXPECT_EQ(w.windows[1].credits, 0);
  EXPECT_EQ(w.windows[2].credits, 7);
  EXPECT_EQ(w.windows[2].startUtc, utc("2026-01-01T00:00:00Z"));
  EXPECT_EQ(w.forWindow("7d")->allowanceCredits, 100);
  // 12 credits of 12 is already spent; the limit itself counts as reached.
  EXPECT_EQ(w.firstExhausted()->window, "5h");

  AiUsageWindows later = w;
  later.windows[0].allowanceCredits = 0;  // uncapped session
  later.windows[1].credits = 200;
  // With the session uncapped the search moves on to the week, where 200 is over 100.
  EXPECT_EQ(later.firstExhausted()->window, "7d");
  later.windows[1].allowanceCredits = -1;  // unlimited never runs out
  EXPECT_FALSE(later.firstExhausted());
}

TEST_F(UsageMetersTest, AnUnlimitedLegacyBalanceHasNothingAvailable) {
  AiCredits legacy;
  legacy.monthlyTotal = -1;
  legacy.totalRemaining = 500;
  const AiPlatformCredits c = AiPlatformCredits::fromLegacy(legacy);
  // The 500 left over in the old answer is not passed on: next to an unlimited allowance it would
  // look like a real remainder.
  EXPECT_EQ(c.totalAvailable, 0);
  EXPECT_EQ(c.allowanceCredits, -1);
  EXPECT_TRUE(c.isUnlimited());

  AiPlatformCredits plan;
  plan.allowanceCredits = 1000;
  plan.allowanceUsed = 100;
  plan.allowanceRemaining = 700;
  // Usage is derived from what remains, 1,000 - 700 = 300, and the reported 100 is set aside, so
  // used and remaining add up to the allowance.
  EXPECT_EQ(planAllowanceOf(plan, std::nullopt).used, 300);
  plan.allowanceCredits = 0;
  const UsageAllowance none = planAllowanceOf(plan, std::nullopt);
  // An allowance of 0 here means no plan allowance, unlike a cap of 0 in UsageAllowance, which
  // reads as limit reached.
  EXPECT_FALSE(none.limit);
  EXPECT_FALSE(none.unlimited);

  const AppLocalizations& t = AppLocalizationsEn();
  const auto fmt = [](qint64 n) { return groupDigits(n); };
  AiPlatformCredits nothing;
  // A negative remainder counts as nothing left, and without purchased credits there is no part to
  // list.
  EXPECT_EQ(creditsBreakdownText(t, nothing, -5, fmt), t.text(tx::aiCreditsNoneLeft));
  nothing.purchasedCredits = 1200;
  EXPECT_EQ(creditsBreakdownText(t, nothing, 40, fmt), "40 left from this month's allowance · 1,200 purchased");
}

TEST_F(UsageMetersTest, TheSessionFollowsItsWindowAndTheCardItsClock) {
  AiUsageWindow w;
  w.window = "5h";
  w.requests = 3;
  w.credits = 125;
  w.allowanceCredits = 500;
  w.secondsRemaining = 3600;
  w.endUtc = clock.nowUtc().addSecs(9000);  // the seconds left win
  w.fetchedAt = clock.nowUtc().addSecs(-100);
  // The seconds left count from the fetch, not from now: 3,600 - 100 = 3,500 s, or 58.3 minutes,
  // shown as 58. Counting from endUtc would give 150 minutes.
  const CurrentSession s = CurrentSession::from(w);
  EXPECT_EQ(s.allowance.percent(), 25);

  auto card = std::make_unique<CurrentSessionCard>(s);
  card->show();
  EXPECT_EQ(card->statusText(), "Resets in 58 min");
  ASSERT_TRUE(card->meter());
  EXPECT_EQ(card->meter()->valueText(), "25% used");
  EXPECT_TRUE(card->timerRunning());
  clock.advance(Millis(30000));
  // One tick has passed. 3,470 s are left, 57.8 minutes, so the text rounds to the same 58
  // although the card has repainted.
  EXPECT_EQ(card->repaints(), 1);
  EXPECT_EQ(card->statusText(), "Resets in 58 min");
  clock.advance(Millis(3500 * 1000));
  EXPECT_EQ(card->statusText(), "This session has reset");
  // The card's timer sits in the clock's queue. Destroying the card must take out exactly that
  // entry, or it would later fire for a card that is gone.
  const int pending = clock.pendingCount();
  card.reset();
  EXPECT_EQ(clock.pendingCount(), pending - 1);

  // No requests yet means the window has not started, so the seconds and the end are ignored. An
  // allowance of 0 removes the meter and leaves the countdown; -1 keeps a meter that reads
  // "Unlimited".
  const struct {
    qint64 requests;
    qint64 allowance;
    qint64 seconds;
    bool hasEnd;
    const char* status;
    bool meter;
  } cases[] = {
      {0, 500, 3600, true, "Starts with your next request", true},
      {2, 0, 3600, true, "Resets in 1 hr", false},
      {2, -1, 0, false, "Reset time not available", true},
  };
  for (const auto& c : cases) {
    AiUsageWindow v = w;
    // The clock has moved almost an hour since w was fetched, so a fresh fetch time is needed for
    // 3,600 s to read as a full hour.
    v.fetchedAt = clock.nowUtc();
    v.requests = c.requests;
    v.allowanceCredits = c.allowance;
    v.secondsRemaining = c.seconds;
    if (!c.hasEnd) v.endUtc.reset();
    const CurrentSession session = CurrentSession::from(v);
    EXPECT_EQ(session.resetsAt.has_value(), c.requests > 0 && c.hasEnd);
    CurrentSessionCard shown(session);
    EXPECT_EQ(shown.statusText(), c.status) << c.requests << " " << c.allowance;
    EXPECT_EQ(shown.meter() != nullptr, c.meter) << c.allowance;
    if (c.allowance < 0) {
      EXPECT_EQ(shown.meter()->valueText(), "Unlimited");
    }
  }
  AiUsageWindow negative = w;
  negative.credits = -4;
  EXPECT_EQ(CurrentSession::from(negative).allowance.used, 0);
  // A session without a window takes no room in the layout.
  EXPECT_EQ(CurrentSessionCard(CurrentSession{}).size(), QSize(0, 0));
}

}  // namespace
