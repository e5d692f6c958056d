#include "core/services/ai_chat/ai_reply_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

namespace AiReplyText {

namespace {

// The reply without a code fence that wraps all of it.
QString unfenced(const QString& trimmed) {
  if (!trimmed.startsWith(QLatin1String("```")) || !trimmed.endsWith(QLatin1String("```")) || trimmed.size() < 6)
    return trimmed;
  QString inner = trimmed.mid(3, trimmed.size() - 6);
  const qsizetype lineEnd = inner.indexOf(u'\n');
  // The fence's language word ("json") is not part of the body.
  if (lineEnd >= 0 && !inner.left(lineEnd).contains(u'{')) inner = inner.mid(lineEnd + 1);
  return inner.trimmed();
}

}  // namespace

QString readable(const QString& reply) {
  const QString trimmed = reply.trimmed();
  const QString body = unfenced(trimmed);
  if (!body.startsWith(u'{') && !body.startsWith(u'[')) return reply;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) return reply;
  if (document.isObject()) {
    const QJsonObject object = document.object();
    for (const char* key : {"message", "text", "reply", "answer", "content", "output", "response"}) {
      const QJsonValue value = object.value(QLatin1String(key));
      if (value.isString() && !value.toString().trimmed().isEmpty()) return value.toString();
    }
  } else if (document.isArray()) {
    QStringList lines;
    for (const QJsonValue& value : document.array()) {
      if (!value.isString()) {
        lines.clear();
        break;
      }
      lines << value.toString();
    }
    if (!lines.isEmpty()) return lines.join(u'\n');
  }
  return QStringLiteral("```json\n") + QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed() +
         QStringLiteral("\n```");
}

}  // namespace AiReplyText
