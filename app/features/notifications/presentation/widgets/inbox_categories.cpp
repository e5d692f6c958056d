/*
 * Turns a category's raw text into the label, description and glyph the inbox shows, and a time
 * into words for its age. The three category functions share one lookup in a fixed table, and each
 * has its own fallback, so a category the table lacks can still be drawn. Nothing is kept between
 * calls: the caller passes the translations, and the age is measured when the function runs.
 */
#include "features/notifications/presentation/widgets/inbox_categories.h"

#include "core/runtime/clock.h"
#include "l10n/keys/hub.h"
#include "l10n/keys/notif.h"

namespace {
struct InboxCategoryLook {
  const char* name;
  tx::Key<> label;
  tx::Key<> description;
  const char* icon;
};

// The match is exact and case-sensitive: "calls" finds its entry, "Calls" gives null and the
// caller's fallback. The table is static, so the returned pointer stays valid.
const InboxCategoryLook* inboxLookOf(const QString& category) {
  static const InboxCategoryLook looks[] = {
      {"devices", tx::notifCategoryDevices, tx::notifCategoryDevicesDesc, "devices"},
      {"calls", tx::notifCategoryCalls, tx::notifCategoryCallsDesc, "phone"},
      {"messages", tx::notifCategoryMessages, tx::notifCategoryMessagesDesc, "chat"},
      {"people", tx::notifCategoryPeople, tx::notifCategoryPeopleDesc, "people"},
      {"tasks", tx::notifCategoryTasks, tx::notifCategoryTasksDesc, "history"},
      {"billing", tx::notifCategoryBilling, tx::notifCategoryBillingDesc, "wallet"},
      {"security", tx::notifCategorySecurity, tx::notifCategorySecurityDesc, "shield"},
      {"system", tx::notifCategorySystem, tx::notifCategorySystemDesc, "bell_outlined"},
  };
  for (const InboxCategoryLook& look : looks)
    if (category == QLatin1String(look.name)) return &look;
  return nullptr;
}
}  // namespace

QString categoryLabel(const AppLocalizations& t, const QString& category) {
  const InboxCategoryLook* look = inboxLookOf(category);
  return look ? t.text(look->label) : category;
}

QString categoryDescription(const AppLocalizations& t, const QString& category) {
  const InboxCategoryLook* look = inboxLookOf(category);
  return look ? t.text(look->description) : QString();
}

QString categoryIcon(const QString& category) {
  const InboxCategoryLook* look = inboxLookOf(category);
  return QString::fromLatin1(look ? look->icon : "bell_outlined");
}

QString relativeTimeLabel(const AppLocalizations& t, const QDateTime& at) {
  // Positive for the past. A time ahead of the clock gives a negative number, which passes the
  // first test and reads as just now.
  const qint64 seconds = at.secsTo(Clock::instance().nowUtc());
  if (seconds < 60) return t.text(tx::hubTimeJustNow);
  // Division drops the remainder: 7199 seconds is 1 hour, while exactly seven days (604800) falls
  // through to the date.
  if (seconds < 3600) return t.text(tx::hubTimeMinutesAgo, int(seconds / 60));
  if (seconds < 24 * 3600) return t.text(tx::hubTimeHoursAgo, int(seconds / 3600));
  if (seconds < 7 * 24 * 3600) return t.text(tx::hubTimeDaysAgo, int(seconds / (24 * 3600)));
  const QDateTime local = at.toLocalTime();
  return QStringLiteral("%1-%2-%3 %4:%5")
      .arg(local.date().year())
      .arg(local.date().month(), 2, 10, QLatin1Char('0'))
      .arg(local.date().day(), 2, 10, QLatin1Char('0'))
      .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
      .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}
