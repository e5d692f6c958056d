#include "features/messages/data/dm_presence.h"

#include "core/shared/utils/util.h"
#include "features/messages/data/dm_row_values.h"

#include <QMetaType>
#include <QStringList>

namespace {

QString amount(qint64 n, const char* unit) {
  return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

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

QString dmPresenceLabel(const std::optional<DmPresence>& presence, const QDateTime& now) {
  if (!presence) return {};
  if (presence->online) return QStringLiteral("Online");
  if (!presence->lastSeen) return {};
  const qint64 seconds = presence->lastSeen->toUTC().secsTo(now.toUTC());
  if (seconds < 60) return QStringLiteral("Last seen just now");
  const qint64 minutes = seconds / 60, hours = seconds / 3600, days = seconds / 86400;
  QStringList parts;
  if (hours < 1) {
    parts << amount(minutes, "min");
  } else if (days < 1) {
    parts << amount(hours, "hour");
  } else if (days < 7) {
    parts << amount(days, "day");
    if (hours - 24 * days >= 1) parts << amount(hours - 24 * days, "hour");
  } else if (days < 30) {
    parts << amount(days / 7, "week");
  } else if (days < 365) {
    parts << amount(days / 30, "month");
  } else {
    parts << amount(days / 365, "year");
    if ((days % 365) / 30 >= 1) parts << amount((days % 365) / 30, "month");
  }
  return QStringLiteral("Last seen ") + parts.join(u' ') + QStringLiteral(" ago");
}
