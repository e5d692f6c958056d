/*
 * Decides whether received media is fetched unasked. An attachment's kind selects a rule, the rule
 * is judged against the current network links, and the size is then weighed against the day's
 * total. The rules sit in process-wide state that load() fills and setRule() changes, while the
 * limit and the total are read from the preferences on each use. The total grows only through
 * noteFetched(), so a verdict by itself reserves nothing.
 */
#include "core/services/chat_auto_download_settings.h"

#include "core/runtime/clock.h"
#include "core/services/services_process_state.h"
#include "core/shared/services/storage/preferences.h"
#include "platform/network_links.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>

namespace {

// The length sizes the rule array, which is indexed by enum value, so a new kind has to be added
// here too. load() reads the kinds in this order.
constexpr std::array<AutoDownloadMedia, 3> kAutoDownloadMedia = {AutoDownloadMedia::photos, AutoDownloadMedia::videos,
                                                     AutoDownloadMedia::files};
constexpr std::array<AutoDownloadRule, 3> kAutoDownloadRules = {AutoDownloadRule::wifi, AutoDownloadRule::always,
                                                    AutoDownloadRule::never};

}  // namespace

struct AutoDownloadRules {
  // Empty until load() or setRule() fills it; ruleFor() then answers with the default.
  std::array<std::optional<AutoDownloadRule>, kAutoDownloadMedia.size()> current;
  bool loaded = false;
  QDate noticeGiven;  // the day the user was told the total was reached
  std::optional<AutoDownloadRule>& of(AutoDownloadMedia media) { return current[static_cast<size_t>(media)]; }
};

namespace {

AutoDownloadRules& autoDownloadRules() { return ServicesProcessState::instance().autoDownloadRules.get(); }

const QString dayLimitKey = QStringLiteral("halvix:chatAutoDownload:dayLimit:v1");
// "<yyyy-MM-dd> <bytes>": the day's total so far.
const QString fetchedKey = QStringLiteral("halvix:chatAutoDownload:fetched:v1");

QDate today() { return Clock::instance().nowUtc().toLocalTime().date(); }

// Wi-Fi or Ethernet; or any link that is neither mobile data nor "none".
bool isUnmetered(const QList<NetworkLink>& links) {
  // Wi-Fi or Ethernet decides even when mobile data is listed beside it: wifi with mobile is
  // unmetered, mobile alone is not, and an empty list is not.
  if (links.contains(NetworkLink::wifi) || links.contains(NetworkLink::ethernet)) return true;
  return !links.contains(NetworkLink::mobile) && !links.isEmpty() && !links.contains(NetworkLink::none);
}

}  // namespace

QString ChatAutoDownloadSettings::mediaName(AutoDownloadMedia media) {
  switch (media) {
    case AutoDownloadMedia::photos: return QStringLiteral("photos");
    case AutoDownloadMedia::videos: return QStringLiteral("videos");
    case AutoDownloadMedia::files: break;
  }
  return QStringLiteral("files");
}

QString ChatAutoDownloadSettings::storedText(AutoDownloadRule rule) {
  switch (rule) {
    case AutoDownloadRule::wifi: return QStringLiteral("wifi");
    case AutoDownloadRule::always: return QStringLiteral("always");
    case AutoDownloadRule::never: break;
  }
  return QStringLiteral("never");
}

std::optional<AutoDownloadRule> ChatAutoDownloadSettings::ruleNamed(const QString& text) {
  for (AutoDownloadRule rule : kAutoDownloadRules)
    if (storedText(rule) == text) return rule;
  // Unknown or empty text names no rule; load() turns that into the kind's default.
  return std::nullopt;
}

AutoDownloadRule ChatAutoDownloadSettings::defaultRule(AutoDownloadMedia media) {
  return media == AutoDownloadMedia::photos ? AutoDownloadRule::wifi : AutoDownloadRule::never;
}

AutoDownloadMedia ChatAutoDownloadSettings::mediaOf(const QString& attachmentKind) {
  if (attachmentKind == u"image") return AutoDownloadMedia::photos;
  if (attachmentKind == u"video") return AutoDownloadMedia::videos;
  return AutoDownloadMedia::files;
}

QString ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia media) {
  return QStringLiteral("halvix:chatAutoDownload:") + mediaName(media) + QStringLiteral(":v1");
}

void ChatAutoDownloadSettings::load() {
  AutoDownloadRules& r = autoDownloadRules();
  if (r.loaded) return;
  // Set before reading, so an early return below is final and the preferences are not read again.
  r.loaded = true;
  for (AutoDownloadMedia media : kAutoDownloadMedia) {
    const QVariant stored = Preferences::instance().value(prefsKey(media));
    // A value that is not text stops here; the kinds after it keep their rules.
    if (stored.isValid() && stored.typeId() != QMetaType::QString) return;
    // A missing preference is an invalid variant, whose empty text names no rule, so the default
    // is stored.
    r.of(media) = ruleNamed(stored.toString()).value_or(defaultRule(media));
  }
}

AutoDownloadRule ChatAutoDownloadSettings::ruleFor(AutoDownloadMedia media) {
  return autoDownloadRules().of(media).value_or(defaultRule(media));
}

void ChatAutoDownloadSettings::setRule(AutoDownloadMedia media, AutoDownloadRule rule) {
  autoDownloadRules().of(media) = rule;
  // From here on load() returns at once and cannot put a stored rule over this choice.
  autoDownloadRules().loaded = true;
  (void)Preferences::instance().setString(prefsKey(media), storedText(rule));
}

qint64 ChatAutoDownloadSettings::dayLimitBytes() {
  const std::optional<qint64> stored = Preferences::instance().getInt(dayLimitKey);
  // Zero is kept, as it means no limit; only a missing or negative value gives way to the default.
  return stored && *stored >= 0 ? *stored : defaultDayLimitBytes;
}

// A negative limit is stored as 0, which switches the limit off.
void ChatAutoDownloadSettings::setDayLimitBytes(qint64 bytes) {
  (void)Preferences::instance().setInt(dayLimitKey, std::max<qint64>(0, bytes));
}

qint64 ChatAutoDownloadSettings::fetchedOn(const QDate& day) {
  const QStringList stored = Preferences::instance().getString(fetchedKey).value_or(QString()).split(u' ');
  // A total stored for another day counts as 0, so the count starts afresh at local midnight
  // without any clean-up.
  if (stored.size() != 2 || QDate::fromString(stored.at(0), Qt::ISODate) != day) return 0;
  // An unreadable number converts to 0, and a negative one is raised to 0.
  return std::max<qint64>(0, stored.at(1).toLongLong());
}

void ChatAutoDownloadSettings::noteFetched(qint64 bytes) {
  if (bytes <= 0) return;
  // Taken once, so that the date written and the date looked up agree across midnight. With 300
  // bytes stored for today, 200 more make 500; if the 300 belong to yesterday, 200 replaces them.
  const QDate day = today();
  (void)Preferences::instance().setString(
      fetchedKey, day.toString(Qt::ISODate) + u' ' + QString::number(fetchedOn(day) + bytes));
}

bool ChatAutoDownloadSettings::takeLimitNotice() {
  AutoDownloadRules& r = autoDownloadRules();
  const QDate day = today();
  // The date starts out null, which equals no real day, so the first call gives true. It is held
  // in memory only, so a restart allows another notice the same day.
  if (r.noticeGiven == day) return false;
  r.noticeGiven = day;
  return true;
}

QCoro::Task<bool> ChatAutoDownloadSettings::shouldAutoDownload(QString attachmentKind, qint64 sizeBytes) {
  const AutoDownloadVerdict verdict = co_await verdictFor(attachmentKind, sizeBytes);
  co_return verdict == AutoDownloadVerdict::fetch;
}

QCoro::Task<AutoDownloadVerdict> ChatAutoDownloadSettings::verdictFor(QString attachmentKind, qint64 sizeBytes) {
  load();
  const AutoDownloadRule rule = ruleFor(mediaOf(attachmentKind));
  // Settled before the links are queried, since no link could change the answer.
  if (rule == AutoDownloadRule::never) co_return AutoDownloadVerdict::notNow;
  QList<NetworkLink> links;
  try {
    links = co_await NetworkLinkService::instance().links();
  } catch (...) {
    // Without the network links nothing is downloaded unasked.
    co_return AutoDownloadVerdict::notNow;
  }
  const bool unmetered = isUnmetered(links);
  // Under `always` mobile data is enough, but an empty list, or one that holds only `none`, still
  // refuses.
  const bool allowed = rule == AutoDownloadRule::wifi ? unmetered : unmetered || links.contains(NetworkLink::mobile);
  if (!allowed) co_return AutoDownloadVerdict::notNow;
  // The day's total: what would pass it waits to be asked for.
  const qint64 limit = dayLimitBytes();
  if (limit > 0) {
    const qint64 used = fetchedOn(today());
    // Reaching the limit exactly is allowed: with a limit of 1000 and 900 used, 100 bytes are
    // fetched and 101 are not. An untold size of 0 adds nothing, so the first test is what stops
    // it once the total is used up.
    if (used >= limit || used + std::max<qint64>(0, sizeBytes) > limit) co_return AutoDownloadVerdict::dayLimitReached;
  }
  co_return AutoDownloadVerdict::fetch;
}
