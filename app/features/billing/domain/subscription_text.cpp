#include "features/billing/domain/subscription_text.h"

#include "core/shared/utils/clock_text.h"
#include "l10n/keys/products.h"

#include <QGuiApplication>

namespace SubscriptionText {

QString kind(const AppLocalizations& t, const QString& subscriptionType) {
  const QString type = subscriptionType.trimmed();
  if (type.isEmpty() || type.compare(u"subscription", Qt::CaseInsensitive) == 0) return t.text(tx::productsFallbackTitle);
  if (type.compare(u"plan", Qt::CaseInsensitive) == 0) return t.text(tx::productsKindPlan);
  return type;
}

QString period(const QString& startDate, const QString& endDate) {
  const QString dash = QStringLiteral("-");
  // Each day isolated, so a right-to-left line keeps the arrow between them;
  // there the arrow points left, from the first day to the last.
  const auto isolated = [](const QString& text) { return QChar(0x2068) + text + QChar(0x2069); };
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  return isolated(ClockText::backendDay(startDate, dash)) + (rtl ? QStringLiteral(" \u2190 ") : QStringLiteral(" \u2192 ")) +
         isolated(ClockText::backendDay(endDate, dash));
}

}  // namespace SubscriptionText
