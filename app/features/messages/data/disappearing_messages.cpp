/*
 * Holds an account's timers in memory, mirrors them to the preferences and decides when a message
 * row has run out. The constructor fills the default and the chats' own timers from storage; both
 * setters change memory first and then go through persist, which writes the whole state back. The
 * expiry check keeps no state of its own: its caller passes in the timer and the current time.
 */
#include "features/messages/data/disappearing_messages.h"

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

// disappearingTimerFromId searches this list, so a new timer has to be added here too, or its
// stored id would be read back as off.
constexpr std::array<DisappearingTimer, 6> allTimers{DisappearingTimer::off,      DisappearingTimer::oneHour,
                                                 DisappearingTimer::oneDay,   DisappearingTimer::oneWeek,
                                                 DisappearingTimer::fourWeeks, DisappearingTimer::ninetyDays};

QString chatsKey(const QString& userId) { return QStringLiteral("halvix:disappearing:v1:") + userId; }
QString defaultKey(const QString& userId) { return QStringLiteral("halvix:disappearingDefault:v1:") + userId; }

// Epoch milliseconds of a row's time value; none when unreadable.
std::optional<qint64> rowTimeMs(const QVariant& value) {
  if (DmRow::isInteger(value)) return value.toLongLong();
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().toMSecsSinceEpoch();
  if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
    const QString text = value.toString();
    // ISO text is tried before decimal text; text that neither parser reads gives none, and the
    // expiry check then goes on without this time.
    if (const auto time = DmRow::parseIso(text)) return time->toMSecsSinceEpoch();
    return DmRow::parseDecimal(Util::trimUnicode(text));
  }
  return std::nullopt;
}

}  // namespace

// Storage holds these ids: if one changes, timers already saved under the old id are read as off.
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
      // The last timer leaves the switch for the return below, so every path returns a value
      // without a default label and a compiler can still point out a timer that has no case.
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
  // The products need 64 bits: ninety days are 90 * 24 * 3,600,000 = 7,776,000,000 ms, more than a
  // 32-bit int holds.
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
  // A readable expiry on the row decides alone, even when the timer is off.
  if (const auto expiresAt = rowTimeMs(row.value(QStringLiteral("expiresAt")))) return nowMs >= *expiresAt;
  const auto ttl = disappearingTimerMs(timer);
  if (!ttl) return false;
  const auto sent = rowTimeMs(row.value(QStringLiteral("timestamp")));
  if (!sent) return false;
  // A row sent at 1,000,000 with the one-hour timer is still shown at 4,600,000 and has run out at
  // 4,600,001.
  return nowMs > *sent + *ttl;
}

DisappearingMessages::DisappearingMessages(AccountSession::Key key) : m_userId(key.session().userId()) {
  if (m_userId.isEmpty()) return;
  m_default = disappearingTimerFromId(Preferences::instance().getString(defaultKey(m_userId)));
  const auto text = Preferences::instance().getString(chatsKey(m_userId));
  if (!text || text->isEmpty()) return;
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
  // The default read above stays in force when the chats' text is not a JSON object.
  if (!doc.isObject()) {
    qDebug().noquote() << "[DisappearingMessages] unreadable timers of" << m_userId;
    return;
  }
  // A value that names no timer becomes an own "off" for its chat, so the default does not apply
  // there.
  const QJsonObject chats = doc.object();
  for (auto it = chats.begin(); it != chats.end(); ++it)
    m_byChat.insert(it.key(), disappearingTimerFromId(it.value().isString() ? std::optional<QString>(it.value().toString())
                                                                             : std::nullopt));
}

DisappearingMessages& DisappearingMessages::instance() { return AccountSession::current().get<DisappearingMessages>(); }

void DisappearingMessages::persist() {
  // The revision rises on every change, also for a signed-out session and before the write, whose
  // failure leaves the new timers in memory.
  m_revision.setValue(m_revision.value() + 1);
  if (m_userId.isEmpty()) return;
  QJsonObject chats;
  for (auto it = m_byChat.begin(); it != m_byChat.end(); ++it) chats.insert(it.key(), disappearingTimerId(it.value()));
  const bool ok = Preferences::instance().setString(defaultKey(m_userId), disappearingTimerId(m_default)) &&
                  Preferences::instance().setString(
                      chatsKey(m_userId), QString::fromUtf8(QJsonDocument(chats).toJson(QJsonDocument::Compact)));
  if (!ok) qDebug().noquote() << "[DisappearingMessages] could not write the timers of" << m_userId;
}

void DisappearingMessages::setTimer(const QString& chatId, DisappearingTimer timer) {
  if (chatId.isEmpty()) return;
  // With the default off, an own "off" would change nothing, so the entry goes and the chat
  // follows whatever default is set later.
  if (timer == DisappearingTimer::off && m_default == DisappearingTimer::off) m_byChat.remove(chatId);
  else m_byChat.insert(chatId, timer);
  persist();
}

void DisappearingMessages::setDefaultTimer(DisappearingTimer timer) {
  m_default = timer;
  persist();
}
