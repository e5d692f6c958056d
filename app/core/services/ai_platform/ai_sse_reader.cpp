#include "core/services/ai_platform/ai_sse_reader.h"

#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringDecoder>

namespace {

// How many bytes at the end of `bytes` start a sequence that is not complete.
// Where the first byte that cannot start or continue a UTF-8 sequence is;
// -1 when every sequence is whole and well formed.
qsizetype sseFirstBadByte(QByteArrayView bytes) {
  qsizetype i = 0;
  const qsizetype n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    qsizetype len = 0;
    unsigned int min = 0;
    if (b < 0x80) len = 1;
    else if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
    else return i;
    if (i + len > n) return i;
    unsigned int code = len == 1 ? b : (b & (0xFF >> (len + 1)));
    for (qsizetype k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      code = (code << 6) | (c & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
    i += len;
  }
  return -1;
}

qsizetype sseIncompleteTail(QByteArrayView bytes) {
  const qsizetype n = bytes.size();
  for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(bytes[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    qsizetype want = 1;
    if ((b & 0xE0) == 0xC0) want = 2;
    else if ((b & 0xF0) == 0xE0) want = 3;
    else if ((b & 0xF8) == 0xF0) want = 4;
    return want > back ? back : 0;
  }
  return 0;
}

QString sseRightTrimmed(QStringView line) {
  qsizetype end = line.size();
  while (end > 0 && line[end - 1].isSpace()) --end;
  return line.first(end).toString();
}

bool sseHasValue(const QJsonObject& o, QLatin1String key) {
  const QJsonValue v = o.value(key);
  return !v.isUndefined() && !v.isNull();
}

QString sseTextForm(const QJsonValue& v) {
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return JsonRead::optString(v).value_or(QString());
}

AiPlatformStreamChunk sseDelta(QString text) {
  AiPlatformStreamChunk c;
  c.delta = std::move(text);
  return c;
}

}  // namespace

AiSseReader::Step AiSseReader::feed(QByteArrayView bytes) {
  Step step;
  if (m_ended || m_failed) return step;
  QByteArray whole = m_carry;
  whole.append(bytes);
  const qsizetype tail = sseIncompleteTail(whole);
  m_carry = whole.right(tail);
  whole.chop(tail);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  const QString text = decoder.decode(whole);
  if (!decoder.hasError()) {
    takeText(text, step);
    return step;
  }
  // The lines before the bad sequence still count; nothing after it does.
  const qsizetype bad = sseFirstBadByte(whole);
  if (bad > 0) {
    QStringDecoder prefix(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString valid = prefix.decode(QByteArrayView(whole).first(bad));
    takeText(valid, step);
  }
  if (!m_ended) {
    m_failed = true;
    step.error = QStringLiteral("FormatException: malformed UTF-8 in the reply");
  }
  return step;
}

AiSseReader::Step AiSseReader::finish() {
  Step step;
  if (m_ended || m_failed) return step;
  if (!m_carry.isEmpty()) {
    m_failed = true;
    step.error = QStringLiteral("FormatException: malformed UTF-8 in the reply");
    return step;
  }
  if (!m_line.isEmpty()) {
    const QString last = std::exchange(m_line, QString());
    takeLine(last, step);
  }
  return step;
}

void AiSseReader::takeText(QStringView text, Step& step) {
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size() && !m_ended; ++i) {
    const QChar ch = text[i];
    if (ch != u'\n' && ch != u'\r') {
      m_afterCr = false;
      continue;
    }
    const bool joinsCr = ch == u'\n' && m_afterCr && i == start;
    m_afterCr = ch == u'\r';
    if (joinsCr) {  // the LF of a CR LF, maybe split between pieces
      start = i + 1;
      continue;
    }
    m_line.append(text.sliced(start, i - start));
    start = i + 1;
    const QString line = std::exchange(m_line, QString());
    takeLine(line, step);
  }
  if (!m_ended && start < text.size()) m_line.append(text.sliced(start));
}

void AiSseReader::takeLine(QStringView rawLine, Step& step) {
  if (m_ended) return;
  const QString line = sseRightTrimmed(rawLine);
  if (line.isEmpty() || line.startsWith(u':') || !line.startsWith(QLatin1String("data:"))) return;
  const QString payload = line.mid(5).trimmed();
  if (payload.isEmpty()) return;
  if (payload == QLatin1String("[DONE]")) {
    m_ended = true;
    step.ended = true;
    return;
  }
  const QByteArray bytes = payload.toUtf8();
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error == QJsonParseError::NoError && doc.isArray()) return;
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
    // Scalars at the top level, and text that is not JSON at all.
    const std::optional<OrderedJson> scalar = OrderedJsonIo::parse(bytes);
    if (!scalar || scalar->is_null()) {
      step.chunks.append(sseDelta(payload));
    } else if (scalar->is_string()) {
      const QString text = OrderedJsonIo::toQString(*scalar);
      if (!text.isEmpty()) step.chunks.append(sseDelta(text));
    }
    return;
  }
  const QJsonObject event = doc.object();

  const bool final = event.value(QLatin1String("done")) == QJsonValue(true) ||
                     event.value(QLatin1String("isFinal")) == QJsonValue(true) ||
                     sseHasValue(event, QLatin1String("outcome")) ||
                     sseHasValue(event, QLatin1String("finish_reason")) ||
                     sseHasValue(event, QLatin1String("finishReason"));
  QJsonValue found = event.value(QLatin1String("error"));
  if (found.isUndefined()) found = event.value(QLatin1String("Error"));
  const bool isError = !found.isUndefined() && !found.isNull() && !sseTextForm(found).trimmed().isEmpty();

  if (!final && !isError) {
    const std::optional<QString> delta = deltaFromMap(event);
    if (delta && !delta->isEmpty()) step.chunks.append(sseDelta(*delta));
    return;
  }
  QJsonObject copy = event;
  if (isError && !sseHasValue(copy, QLatin1String("error"))) copy.insert(QStringLiteral("error"), found);
  AiPlatformStreamChunk result;
  result.result = AiPlatformChatResult::fromJson(copy);
  step.chunks.append(result);
  m_ended = true;
  step.ended = true;
}

std::optional<QString> AiSseReader::deltaFromMap(const QJsonObject& event) {
  const QJsonValue choices = event.value(QLatin1String("choices"));
  if (choices.isArray() && !choices.toArray().isEmpty() && choices.toArray().first().isObject()) {
    const QJsonObject first = choices.toArray().first().toObject();
    const QJsonValue delta = first.value(QLatin1String("delta"));
    if (delta.isObject() && delta.toObject().value(QLatin1String("content")).isString())
      return delta.toObject().value(QLatin1String("content")).toString();
    if (first.value(QLatin1String("text")).isString()) return first.value(QLatin1String("text")).toString();
  }
  for (const char* key : {"delta", "token", "text", "content", "response"}) {
    const QJsonValue v = event.value(QLatin1String(key));
    if (v.isString()) return v.toString();
  }
  return std::nullopt;
}

std::optional<AiPlatformChatResult> AiSseReader::resultFromBody(const QString& body) {
  const QString trimmed = body.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  QJsonObject object = doc.object();
  const QJsonValue data = object.value(QLatin1String("data"));
  if (data.isObject()) object = data.toObject();
  return AiPlatformChatResult::fromJson(object);
}
