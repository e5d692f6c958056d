#include "features/notifications/presentation/widgets/inbox_categories.h"

#include "core/runtime/clock.h"
#include "l10n/app_localizations.h"

namespace {
struct InboxCategoryLook {
  const char* name;
  QString (AppLocalizations::*label)() const;
  QString (AppLocalizations::*description)() const;
  const char* icon;
};

const InboxCategoryLook* inboxLookOf(const QString& category) {
  static const InboxCategoryLook looks[] = {
      {"devices", &AppLocalizations::notifCategoryDevices, &AppLocalizations::notifCategoryDevicesDesc, "devices"},
      {"calls", &AppLocalizations::notifCategoryCalls, &AppLocalizations::notifCategoryCallsDesc, "phone"},
      {"messages", &AppLocalizations::notifCategoryMessages, &AppLocalizations::notifCategoryMessagesDesc, "chat"},
      {"people", &AppLocalizations::notifCategoryPeople, &AppLocalizations::notifCategoryPeopleDesc, "people"},
      {"tasks", &AppLocalizations::notifCategoryTasks, &AppLocalizations::notifCategoryTasksDesc, "history"},
      {"billing", &AppLocalizations::notifCategoryBilling, &AppLocalizations::notifCategoryBillingDesc, "wallet"},
      {"security", &AppLocalizations::notifCategorySecurity, &AppLocalizations::notifCategorySecurityDesc, "shield"},
      {"system", &AppLocalizations::notifCategorySystem, &AppLocalizations::notifCategorySystemDesc, "bell_outlined"},
  };
  for (const InboxCategoryLook& look : looks)
    if (category == QLatin1String(look.name)) return &look;
  return nullptr;
}
}  // namespace

QString categoryLabel(const AppLocalizations& t, const QString& category) {
  const InboxCategoryLook* look = inboxLookOf(category);
  return look ? (t.*(look->label))() : category;
}

QString categoryDescription(const AppLocalizations& t, const QString& category) {
  const InboxCategoryLook* look = inboxLookOf(category);
  return look ? (t.*(look->description))() : QString();
}

QString categoryIcon(const QString& category) {
  const InboxCategoryLook* look = inboxLookOf(category);
  return QString::fromLatin1(look ? look->icon : "bell_outlined");
}

QString relativeTimeLabel(const AppLocalizations& t, const QDateTime& at) {
  const qint64 seconds = at.secsTo(Clock::instance().nowUtc());
  if (seconds < 60) return t.hubTimeJustNow();
  if (seconds < 3600) return t.hubTimeMinutesAgo(int(seconds / 60));
  if (seconds < 24 * 3600) return t.hubTimeHoursAgo(int(seconds / 3600));
  if (seconds < 7 * 24 * 3600) return t.hubTimeDaysAgo(int(seconds / (24 * 3600)));
  const QDateTime local = at.toLocalTime();
  return QStringLiteral("%1-%2-%3 %4:%5")
      .arg(local.date().year())
      .arg(local.date().month(), 2, 10, QLatin1Char('0'))
      .arg(local.date().day(), 2, 10, QLatin1Char('0'))
      .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
      .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}
