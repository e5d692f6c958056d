/*
 * Puts usage durations and counts into the app's language. Both durations treat negative input as
 * 0 and test for under a minute on the raw seconds, before rounding, then split the rounded
 * minutes into units.
 */
#include "core/shared/utils/usage_format.h"

#include "core/i18n/message_format.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "l10n/keys/ai.h"

namespace {

// Whole minutes nearest to `seconds` (halves up); negative counts as 0.
qint64 roundedMinutes(qint64 seconds) { return (seconds + 30) / 60; }

// A count inside a sentence, in the sentence's digits.
QString usageNumber(const AppLocalizations& t, qint64 value) { return MessageFormat::formatInteger(t.localeName(), value); }

}  // namespace

QString formatUsageResetIn(const AppLocalizations& t, qint64 seconds) {
  const qint64 s = seconds < 0 ? 0 : seconds;
  if (s < 60) return t.text(tx::aiUsageDurationImminent);
  const qint64 m = roundedMinutes(s);
  // 183600 seconds are 3060 minutes: 2 days and 180 minutes over, shown as 3 hours. Minutes short
  // of a full hour are dropped.
  if (m >= 1440) return t.text(tx::aiUsageDurationDayHour, usageNumber(t, m / 1440), usageNumber(t, (m % 1440) / 60));
  if (m >= 60) return t.text(tx::aiUsageDurationHourMinute, usageNumber(t, m / 60), usageNumber(t, m % 60));
  return t.text(tx::aiUsageDurationMinutes, usageNumber(t, m));
}

QString formatSessionCountdown(const AppLocalizations& t, qint64 seconds) {
  const qint64 s = seconds < 0 ? 0 : seconds;
  if (s < 60) return t.text(tx::aiUsageSessionDurationUnderMinute);
  // Rounding comes before the split, so 3599 seconds become 60 minutes and read as one hour, not
  // as 60 minutes.
  const qint64 m = roundedMinutes(s);
  const qint64 hours = m / 60;
  const qint64 minutes = m % 60;
  if (hours == 0) return t.text(tx::aiUsageSessionDurationMin, usageNumber(t, minutes));
  if (minutes == 0) return t.text(tx::aiUsageSessionDurationHour, usageNumber(t, hours));
  return t.text(tx::aiUsageSessionDurationHourMin, usageNumber(t, hours), usageNumber(t, minutes));
}

// Passing the locale's name selects the overload for a string, so this does not call itself.
QString formatUsageCount(const AppLocalizations& t, qint64 count) { return formatUsageCount(t.localeName(), count); }

QString formatCreditsCompact(const AppLocalizations& t, qint64 count) {
  return formatCreditsCompact(t.localeName(), count);
}
