#include "core/services/ai_chat/chat_room_name_store.h"

#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

QString ChatRoomNameStore::keyFor(const QString& scope, const QString& roomId) {
  return QStringLiteral("chat_room_title_") + scope + u'_' + roomId;
}

QCoro::Task<std::optional<QString>> ChatRoomNameStore::get(QString roomId) {
  if (roomId.isEmpty()) co_return std::nullopt;
  const QString scope = co_await activeUserScope();
  co_return Preferences::instance().getString(keyFor(scope, roomId));
}

QCoro::Task<> ChatRoomNameStore::save(QString roomId, QString title) {
  if (roomId.isEmpty() || title.isEmpty()) co_return;
  const QString scope = co_await activeUserScope();
  if (!Preferences::instance().setString(keyFor(scope, roomId), title))
    throw std::runtime_error("the room title could not be stored");
}

QCoro::Task<> ChatRoomNameStore::remove(QString roomId) {
  if (roomId.isEmpty()) co_return;
  const QString scope = co_await activeUserScope();
  if (!Preferences::instance().remove(keyFor(scope, roomId)))
    throw std::runtime_error("the room title could not be removed");
}

std::optional<QString> ChatRoomNameStore::deriveTitle(const QString& text) {
  static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QString title = trimmed.split(whitespace, Qt::SkipEmptyParts).mid(0, titleWords).join(u' ');
  const QList<uint> codePoints = title.toUcs4();
  if (codePoints.size() <= titleMaxChars) return title;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), titleMaxChars - 3) +
         QStringLiteral("...");
}
