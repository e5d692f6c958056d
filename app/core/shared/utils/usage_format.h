#pragma once

// Durations of the usage pages as short texts in the app's language. Counts
// go through `formatUsageCount` and `formatCreditsCompact` of the platform
// credits client, in the locale of `AppLocalizations::localeName`.

#include <QString>
#include <QtGlobal>

class AppLocalizations;

// "under a minute", "12m", "1h 0m", "2d 5h" (minutes rounded, halves up).
QString formatUsageResetIn(const AppLocalizations& t, qint64 seconds);
// "less than a minute", "58 min", "1 hr", "1 hr 30 min".
QString formatSessionCountdown(const AppLocalizations& t, qint64 seconds);
// Counts in the conventions of the texts' language.
QString formatUsageCount(const AppLocalizations& t, qint64 count);
QString formatCreditsCompact(const AppLocalizations& t, qint64 count);
