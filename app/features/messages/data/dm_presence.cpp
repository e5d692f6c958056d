/*
 * Reads one user's presence out of a key-value map and turns it into a short header text. Parsing
 * gives nothing without a user id, while an unreadable time only leaves the last-seen field empty.
 * The label then works from the gap between that time and the caller's `now`.
 */
#include "features/messages/data/dm_presence.h"

#include "core/shared/utils/util.h"
#include "features/messages/data/dm_row_values.h"
#include "l10n/keys/msg.h"

#include <QMetaType>


std::optional<DmPresence> dmParsePresence(const QVariantMap& map) {
  DmPresence presence;
  presence.userId = Util::trimUnicode(DmRow::text(DmRow::firstPresent(map, {"userId", "UserId"})));
  if (presence.userId.isEmpty()) return std::nullopt;
  const QVariant online = DmRow::firstPresent(map, {"online", "Online"});
  // As text only a lower-case "true" counts; other text reads as offline.
  presence.online = online.typeId() == QMetaType::Bool ? online.toBool() : DmRow::text(online) == QLatin1String("true");
  const QString lastSeen = DmRow::text(DmRow::firstPresent(map, {"lastSeenIso", "LastSeenIso"}));
  if (!lastSeen.isEmpty()) presence.lastSeen = DmRow::parseIso(lastSeen);
  return presence;
}

QString dmPresenceLabel(const std::optional<DmPresence>& presence, const QDateTime& now, const AppLocalizations& t) {
  if (!presence) return {};
  if (presence->online) return t.text(tx::msgPresenceOnline);
  if (!presence->lastSeen) return {};
  const qint64 seconds = presence->lastSeen->toUTC().secsTo(now.toUTC());
  // A last-seen time ahead of `now` gives a negative gap and also lands here.
  if (seconds < 60) return t.text(tx::msgPresenceJustNow);
  const int minutes = int(seconds / 60), hours = int(seconds / 3600), days = int(seconds / 86400);
  QString when;
  if (hours < 1) {
    when = t.text(tx::msgPresenceMinutes, minutes);
  } else if (days < 1) {
    when = t.text(tx::msgPresenceHours, hours);
  } else if (days < 7) {
    when = t.text(tx::msgPresenceDays, days);
    // 30 hours is 1 day with 30 - 24 = 6 hours left, so both parts show; 24 hours shows the day
    // alone.
    if (hours - 24 * days >= 1) when = t.text(tx::msgPresenceTwoParts, when, t.text(tx::msgPresenceHours, hours - 24 * days));
  } else if (days < 30) {
    when = t.text(tx::msgPresenceWeeks, days / 7);
  } else if (days < 365) {
    when = t.text(tx::msgPresenceMonths, days / 30);
  } else {
    when = t.text(tx::msgPresenceYears, days / 365);
    // 400 days is 1 year with 35 days left, and 35 / 30 adds 1 month.
    if ((days % 365) / 30 >= 1) when = t.text(tx::msgPresenceTwoParts, when, t.text(tx::msgPresenceMonths, (days % 365) / 30));
  }
  return t.text(tx::msgPresenceLastSeen, when);
}
