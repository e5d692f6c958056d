#include "features/messages/data/disappearing_messages.h"

#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/util.h"
#include "features/messages/data/dm_row_values.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>

#include <array>

namespace {

constexpr std::array<DisappearingTimer, 6> allTimers{DisappearingTimer::off,      DisappearingTimer::oneHour,
                                                 DisappearingTimer::oneDay,   DisappearingTimer::oneWeek,
                                                 DisappearingTimer::fourWeeks, DisappearingTimer::ninetyDays};

struct TimerState {
  QHash<QString, DisappearingTimer> byChat;
  DisappearingTimer defaultTimer = DisappearingTimer::off;
  QString userId;
  bool loaded = false;
  ValueNotifier<int> revision{0};
};

TimerState& timerState() { return AppRoot::current().value<struct DisappearingMessagesTag, TimerState>(); }

QString chatsKey(const QString& userId) { return QStringLiteral("halvix:disappearing:v1:") + userId; }
QString defaultKey(const QString& userId) { return QStringLiteral("halvix:disappearingDefault:v1:") + userId; }

void persistTimers() {
  TimerState& s = timerState();
  s.revision.setValue(s.revision.value() + 1);
  if (!s.loaded || s.userId.isEmpty()) return;
  QJsonObject chats;
  for (auto it = s.byChat.begin(); it != s.byChat.end(); ++it) chats.insert(it.key(), disappearingTimerId(it.value()));
  const bool ok = Preferences::instance().setString(defaultKey(s.userId), disappearingTimerId(s.defaultTimer)) &&
                  Preferences::instance().setString(
                      chatsKey(s.userId), QString::fromUtf8(QJsonDocument(chats).toJson(QJsonDocument::Compact)));
  if (!ok) qDebug().noquote() << "[DisappearingMessages] could not write the allTimers of" << s.userId;
}

// Epoch milliseconds of a row's time value; none when unreadable.
std::optional<qint64> rowTimeMs(const QVariant& value) {
  if (DmRow::isInteger(value)) return value.toLongLong();
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().toMSecsSinceEpoch();
  if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
    const QString text = value.toString();
    if (const auto time = DmRow::parseIso(text)) return time->toMSecsSinceEpoch();
    return DmRow::parseDecimal(Util::trimUnicode(text));
  }
  return std::nullopt;
}

}  // namespace

QString disappearingTimerId(DisappearingTimer timer) {
  switch (timer) {
    case DisappearingTimer::off:
      return QStringLiteral("off");
    case DisappearingTimer::oneHour:
      return QStringLiteral("1h");
    case DisappearingTimer::oneDay:
      return QStringLiteral("24h");
    case DisappearingTimer::oneWeek:
      return QStringLiteral("7d");
    case DisappearingTimer::fourWeeks:
      return QStringLiteral("28d");
    case DisappearingTimer::ninetyDays:
      break;
  }
  return QStringLiteral("90d");
}

DisappearingTimer disappearingTimerFromId(const std::optional<QString>& id) {
  if (!id) return DisappearingTimer::off;
  for (DisappearingTimer timer : allTimers)
    if (disappearingTimerId(timer) == *id) return timer;
  return DisappearingTimer::off;
}

std::optional<qint64> disappearingTimerMs(DisappearingTimer timer) {
  constexpr qint64 hour = 3600 * 1000LL;
  switch (timer) {
    case DisappearingTimer::off:
      return std::nullopt;
    case DisappearingTimer::oneHour:
      return hour;
    case DisappearingTimer::oneDay:
      return 24 * hour;
    case DisappearingTimer::oneWeek:
      return 7 * 24 * hour;
    case DisappearingTimer::fourWeeks:
      return 28 * 24 * hour;
    case DisappearingTimer::ninetyDays:
      break;
  }
  return 90 * 24 * hour;
}

bool disappearingIsExpired(const QVariantMap& row, const QDateTime& now, DisappearingTimer timer) {
  const qint64 nowMs = now.toMSecsSinceEpoch();
  if (const auto expiresAt = rowTimeMs(row.value(QStringLiteral("expiresAt")))) return nowMs >= *expiresAt;
  const auto ttl = disappearingTimerMs(timer);
  if (!ttl) return false;
  const auto sent = rowTimeMs(row.value(QStringLiteral("timestamp")));
  if (!sent) return false;
  return nowMs > *sent + *ttl;
}

ValueNotifier<int>& DisappearingMessages::revision() { return timerState().revision; }

void DisappearingMessages::load(const QString& userId) {
  TimerState& s = timerState();
  if (s.loaded && s.userId == userId) return;
  s.userId = userId;
  s.byChat.clear();
  s.defaultTimer = disappearingTimerFromId(Preferences::instance().getString(defaultKey(userId)));
  const auto text = Preferences::instance().getString(chatsKey(userId));
  if (text && !text->isEmpty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (doc.isObject()) {
      const QJsonObject chats = doc.object();
      for (auto it = chats.begin(); it != chats.end(); ++it)
        s.byChat.insert(it.key(), disappearingTimerFromId(it.value().isString() ? std::optional<QString>(it.value().toString())
                                                                                 : std::nullopt));
    } else {
      qDebug().noquote() << "[DisappearingMessages] unreadable allTimers of" << userId;
    }
  }
  s.loaded = true;
  s.revision.setValue(s.revision.value() + 1);
}

DisappearingTimer DisappearingMessages::timerFor(const QString& chatId) {
  const TimerState& s = timerState();
  return s.byChat.value(chatId, s.defaultTimer);
}

bool DisappearingMessages::hasExplicitTimer(const QString& chatId) { return timerState().byChat.contains(chatId); }

DisappearingTimer DisappearingMessages::defaultTimer() { return timerState().defaultTimer; }

void DisappearingMessages::setTimer(const QString& chatId, DisappearingTimer timer) {
  if (chatId.isEmpty()) return;
  TimerState& s = timerState();
  if (timer == DisappearingTimer::off && s.defaultTimer == DisappearingTimer::off) s.byChat.remove(chatId);
  else s.byChat.insert(chatId, timer);
  persistTimers();
}

void DisappearingMessages::setDefaultTimer(DisappearingTimer timer) {
  timerState().defaultTimer = timer;
  persistTimers();
}
