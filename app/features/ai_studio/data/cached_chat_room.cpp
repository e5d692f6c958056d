/*
 * Turns loosely typed rows of the local cache into ChatRoom and ChatMessage values. Lookups go
 * through cachedField(), which accepts two spellings of a key, and a value of the wrong type
 * becomes an empty text, a zero or a fallback time instead of an error. read() settles the room's
 * own time first and hands it to readTurns() for turns that lack one. Times pass through
 * readTime(), which tries a hand-written ISO reader before Qt's parser and yields UTC.
 */
#include "features/ai_studio/data/cached_chat_room.h"

#include <QTimeZone>

#include <cmath>

namespace {

// The camel-case key wins whenever it is present, even with a null value; only an absent key falls
// back to the twin, so "createdDate" then tries "CreatedDate".
QVariant cachedField(const QVariantMap& record, const char* camel) {
  const QString key = QLatin1String(camel);
  const auto it = record.constFind(key);
  if (it != record.constEnd()) return *it;
  QString pascal = key;
  pascal[0] = pascal[0].toUpper();
  return record.value(pascal);
}

QString cachedText(const QVariantMap& record, const char* camel) {
  const QVariant v = cachedField(record, camel);
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Numeric text counts too, and a fraction is dropped: 12.9 gives 12. The range check must come
// before the cast, because casting a double outside int's range is undefined behaviour.
int cachedCount(const QVariantMap& record, const char* camel) {
  bool ok = false;
  const double d = cachedField(record, camel).toDouble(&ok);
  return ok && std::isfinite(d) && std::fabs(d) < 2147483647.0 ? static_cast<int>(d) : 0;
}

// The caller starts ok as true and guarantees that at + count lies within s; ok is only ever
// cleared here, so one flag can collect several calls.
int digits(const QString& s, int at, int count, bool& ok) {
  int v = 0;
  for (int i = at; i < at + count; ++i) {
    const QChar c = s[i];
    if (!c.isDigit()) {
      ok = false;
      return 0;
    }
    v = v * 10 + (c.unicode() - '0');
  }
  return v;
}

// "yyyy-MM-ddTHH:mm:ss[.zzz][Z|±HH:MM]", the form the cache writes, read
// without the general parser; anything else goes to it.
std::optional<QDateTime> fastIso(const QString& s) {
  if (s.size() < 19 || s[4] != u'-' || s[7] != u'-' || (s[10] != u'T' && s[10] != u' ') || s[13] != u':' ||
      s[16] != u':')
    return std::nullopt;
  bool ok = true;
  const QDate date(digits(s, 0, 4, ok), digits(s, 5, 2, ok), digits(s, 8, 2, ok));
  int at = 19;
  int ms = 0;
  if (at < s.size() && s[at] == u'.') {
    int n = 0;
    // Only three fraction digits count, but the loop walks past the rest so that at lands on the
    // zone: ".5" gives 5, then 500, and ".123456" gives 123.
    for (++at; at < s.size() && s[at].isDigit(); ++at, ++n)
      if (n < 3) ms = ms * 10 + (s[at].unicode() - '0');
    for (; n < 3; ++n) ms *= 10;
  }
  const QTime time(digits(s, 11, 2, ok), digits(s, 14, 2, ok), digits(s, 17, 2, ok), ms);
  if (!ok || !date.isValid() || !time.isValid()) return std::nullopt;
  if (at == s.size()) return QDateTime(date, time, Qt::LocalTime);  // written as local time
  if (s[at] == u'Z' && at + 1 == s.size()) return QDateTime(date, time, QTimeZone::utc());
  // Exactly six characters must remain. For "+05:30" the offset is (5 * 60 + 30) * 60 = 19800
  // seconds.
  if ((s[at] == u'+' || s[at] == u'-') && at + 6 == s.size() && s[at + 3] == u':') {
    const int offset = (digits(s, at + 1, 2, ok) * 60 + digits(s, at + 4, 2, ok)) * 60;
    if (ok) return QDateTime(date, time, Qt::OffsetFromUTC, s[at] == u'+' ? offset : -offset);
  }
  return std::nullopt;
}

}  // namespace

std::optional<QDateTime> CachedChatRoom::readTime(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Double:
      return QDateTime::fromMSecsSinceEpoch(value.toLongLong(), QTimeZone::utc());
    case QMetaType::QDateTime:
      return value.toDateTime().isValid() ? std::optional<QDateTime>(value.toDateTime().toUTC()) : std::nullopt;
    case QMetaType::QString: {
      const QString text = value.toString().trimmed();
      if (auto fast = fastIso(text)) return fast->toUTC();
      QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
      if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
      // Qt reads text without a zone as local time, as the cache means it.
      return parsed.isValid() ? std::optional<QDateTime>(parsed.toUTC()) : std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

ChatRoom CachedChatRoom::read(const QVariantMap& record) {
  ChatRoom room;
  room.id = cachedText(record, "id");
  room.server = cachedText(record, "server");
  room.model = cachedText(record, "model");
  room.createdDate = readTime(cachedField(record, "createdDate")).value_or(QDateTime());
  room.sentTokenCount = cachedCount(record, "pureSentTokenCount");
  room.receivedTokenCount = cachedCount(record, "pureReceivedTokenCount");
  room.messages = readTurns(cachedField(record, "messages"), room.createdDate);
  return room;
}

QList<ChatMessage> CachedChatRoom::readTurns(const QVariant& messages, const QDateTime& roomCreated) {
  QList<ChatMessage> out;
  if (messages.typeId() != QMetaType::QVariantList) return out;
  const QVariantList turns = messages.toList();
  out.reserve(turns.size());
  for (const QVariant& item : turns) {
    if (item.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap turn = item.toMap();
    ChatMessage m;
    m.role = cachedText(turn, "role").toLower();
    if (m.role.isEmpty()) m.role = QStringLiteral("user");
    // Any role other than "user" is read from the received fields, mirroring how
    // AiStudioController::messageMap() writes them.
    const bool user = m.role == QLatin1String("user");
    m.text = cachedText(turn, user ? "sendMessage" : "receivedMessage");
    const QString voice = cachedText(turn, user ? "sendVoiceBase64" : "receivedVoiceBase64");
    if (!voice.isEmpty()) m.voiceBase64 = voice;
    m.createdDate = readTime(cachedField(turn, "createdDate")).value_or(roomCreated);
    out.append(m);
  }
  return out;
}
