#include "features/messages/data/dm_presence.h"

#include "core/shared/utils/util.h"
#include "features/messages/data/dm_row_values.h"

#include <QMetaType>


std::optional<DmPresence> dmParsePresence(const QVariantMap& map) {
  DmPresence presence;
  presence.userId = Util::trimUnicode(DmRow::text(DmRow::firstPresent(map, {"userId", "UserId"})));
  if (presence.userId.isEmpty()) return std::nullopt;
  const QVariant online = DmRow::firstPresent(map, {"online", "Online"});
  presence.online = online.typeId() == QMetaType::Bool ? online.toBool() : DmRow::text(online) == QLatin1String("true");
  const QString lastSeen = DmRow::text(DmRow::firstPresent(map, {"lastSeenIso", "LastSeenIso"}));
  if (!lastSeen.isEmpty()) presence.lastSeen = DmRow::parseIso(lastSeen);
  return presence;
}

QString dmPresenceLabel(const std::optional<DmPresence>& presence, const QDateTime& now, const AppLocalizations& t) {
  if (!presence) return {};
  if (presence->online) return t.msgPresenceOnline();
  if (!presence->lastSeen) return {};
  const qint64 seconds = presence->lastSeen->toUTC().secsTo(now.toUTC());
  if (seconds < 60) return t.msgPresenceJustNow();
  const int minutes = int(seconds / 60), hours = int(seconds / 3600), days = int(seconds / 86400);
  QString when;
  if (hours < 1) {
    when = t.msgPresenceMinutes(minutes);
  } else if (days < 1) {
    when = t.msgPresenceHours(hours);
  } else if (days < 7) {
    when = t.msgPresenceDays(days);
    if (hours - 24 * days >= 1) when = t.msgPresenceTwoParts(when, t.msgPresenceHours(hours - 24 * days));
  } else if (days < 30) {
    when = t.msgPresenceWeeks(days / 7);
  } else if (days < 365) {
    when = t.msgPresenceMonths(days / 30);
  } else {
    when = t.msgPresenceYears(days / 365);
    if ((days % 365) / 30 >= 1) when = t.msgPresenceTwoParts(when, t.msgPresenceMonths((days % 365) / 30));
  }
  return t.msgPresenceLastSeen(when);
}
