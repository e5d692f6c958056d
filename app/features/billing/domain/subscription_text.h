#pragma once

// A subscription's lines as a reader meets them: its kind in the reader's
// words and its period as two days of the reader's calendar, whatever form
// the service wrote them in.

#include <QString>

class AppLocalizations;

namespace SubscriptionText {

// "Subscription" (the kind every active entitlement is listed as) and
// "plan" in the reader's words; another kind as the service named it.
QString kind(const AppLocalizations& t, const QString& subscriptionType);
// "Jan 1, 2027 → Jan 31, 2027" (the arrow turned in a right-to-left
// window); a missing or unreadable day is "-".
QString period(const QString& startDate, const QString& endDate);

}  // namespace SubscriptionText
