#include "features/messages/data/chat_attachment.h"

#include "core/shared/utils/json_read.h"

#include <QJsonValue>

#include <initializer_list>

namespace {

std::optional<qint64> firstInteger(const QJsonObject& m, std::initializer_list<QStringView> keys) {
  for (QStringView key : keys)
    if (auto v = JsonRead::optInteger(JsonRead::field(m, key))) return v;
  return std::nullopt;
}

std::optional<QString> attachmentText(const QJsonObject& m, std::initializer_list<QStringView> keys) {
  QString text = JsonRead::firstNonEmpty(m, keys);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

template <typename T>
QJsonValue orNull(const std::optional<T>& v) {
  return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

}  // namespace

ChatAttachment ChatAttachment::fromMap(const QJsonObject& m) {
  ChatAttachment a;
  a.url = JsonRead::firstNonEmpty(m, {u"url", u"fileUrl"});
  a.fileName = JsonRead::firstNonEmpty(m, {u"fileName", u"name"});
  a.mimeType = JsonRead::firstNonEmpty(m, {u"mimeType", u"contentType"});
  a.sizeBytes = firstInteger(m, {u"sizeBytes", u"size"}).value_or(0);
  const QString kind = JsonRead::firstNonEmpty(m, {u"kind"}).trimmed().toLower();
  if (!kind.isEmpty()) a.kind = kind;
  a.type = attachmentText(m, {u"type"});
  if (const auto w = firstInteger(m, {u"width"})) a.width = static_cast<int>(*w);
  if (const auto h = firstInteger(m, {u"height"})) a.height = static_cast<int>(*h);
  a.durationMs = firstInteger(m, {u"durationMs"});
  a.localPath = attachmentText(m, {u"localPath"});
  a.thumbnailUrl = attachmentText(m, {u"thumbnailUrl"});
  a.albumId = attachmentText(m, {u"albumId"});
  return a;
}

QJsonObject ChatAttachment::toMap() const {
  return {{"url", url},
          {"fileName", fileName},
          {"mimeType", mimeType},
          {"sizeBytes", sizeBytes},
          {"kind", kind},
          {"type", orNull(type)},
          {"width", orNull(width)},
          {"height", orNull(height)},
          {"durationMs", orNull(durationMs)},
          {"localPath", orNull(localPath)},
          {"thumbnailUrl", orNull(thumbnailUrl)},
          {"albumId", orNull(albumId)}};
}
