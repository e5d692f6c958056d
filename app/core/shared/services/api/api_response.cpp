/*
 * Turns a raw HTTP answer into one uniform result. The body is read as JSON first and, when that
 * fails, as decoded text; an object with a "success" key is judged by that key, anything else by
 * its HTTP status. The text helpers pick a short reason or a code out of a body, with reasons cut
 * to one shared length. Nothing is kept between calls.
 */
#include "core/shared/services/api/api_response.h"

#include "core/shared/services/api/api_exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringDecoder>

namespace {

constexpr qsizetype kApiReasonLimit = 240;

// Counts UTF-16 units: a text of 300 becomes its first 240 plus an ellipsis, 241 in all.
QString apiCutReason(const QString& text) {
  if (text.size() <= kApiReasonLimit) return text;
  return text.left(kApiReasonLimit) + QChar(0x2026);
}

// Finds the parameter in any letter case and drops its quotes: text/html; Charset="UTF-8" gives
// utf-8. An empty result means that no charset was named.
QByteArray apiCharsetOf(const QByteArray& contentType) {
  for (const QByteArray& part : contentType.split(';')) {
    const QByteArray p = part.trimmed();
    if (p.size() > 8 && p.left(8).toLower() == "charset=") {
      QByteArray name = p.mid(8).trimmed();
      if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
      return name.toLower();
    }
  }
  return {};
}

std::optional<QString> apiDecodeBody(const QByteArray& body, const QByteArray& contentType) {
  QByteArray charset = apiCharsetOf(contentType);
  if (charset.isEmpty() || charset == "utf8") charset = "utf-8";
  QStringDecoder decoder(charset.constData());
  // A charset Qt has no decoder for is read as UTF-8 instead of being refused; bytes that do not
  // fit then fail the check below.
  if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
  QString text = decoder.decode(body);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// JSON of any top level, scalars included; nullopt when it is not JSON.
std::optional<QJsonValue> apiParseJsonAny(const QByteArray& utf8) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
  if (error.error == QJsonParseError::NoError) {
    if (doc.isObject()) return QJsonValue(doc.object());
    return QJsonValue(doc.array());
  }
  // Qt's reader rejects top-level scalars; read one as the only item of a list.
  const QByteArray trimmed = utf8.trimmed();
  // A body opening with a brace or bracket has already failed as a document, so wrapping it cannot
  // help.
  if (trimmed.isEmpty() || trimmed.front() == '{' || trimmed.front() == '[') return std::nullopt;
  const QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]", &error);
  // Exactly one item is required, since the text 1, 2 would also parse once wrapped, as a list of
  // two.
  if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
    return std::nullopt;
  return wrapped.array().at(0);
}

QString apiTextForm(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // toInteger() gives 0 for a number with a fraction, so 30.0 is written as 30, while 2.5
      // fails the comparison and keeps its shortest decimal form.
      const qint64 i = v.toInteger();
      return static_cast<double>(i) == d ? QString::number(i) : QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    // Null and a missing key both become an empty text.
    default: return {};
  }
}

QJsonObject apiWrapValue(const QJsonValue& v) { return QJsonObject{{QStringLiteral("value"), v}}; }

}  // namespace

namespace ApiText {

bool readsAsUtf8(const QByteArray& contentType) {
  const QByteArray charset = apiCharsetOf(contentType);
  return charset.isEmpty() || charset == "utf-8" || charset == "utf8";
}

QString plainTextReason(const std::optional<QJsonValue>& parsed) {
  if (!parsed || !parsed->isString()) return {};
  QString text = parsed->toString().trimmed();
  // A leading '<' is taken for markup, which is no use as a reason to show.
  if (text.isEmpty() || text.startsWith(u'<')) return {};
  const qsizetype lineBreak = text.indexOf(u'\n');
  if (lineBreak >= 0) {
    text = text.left(lineBreak).trimmed();
    if (text.isEmpty() || text.startsWith(u'<')) return {};
  }
  return apiCutReason(text);
}

QString jsonErrorReason(const std::optional<QJsonObject>& object) {
  if (!object) return {};
  for (const char* key : {"error", "detail", "title", "message", "error_description"}) {
    const QJsonValue v = object->value(QLatin1String(key));
    // An unusable entry does not end the search: with an empty "error" and a "detail" of "Quota
    // used up", the detail is returned.
    if (!v.isString()) continue;
    const QString text = v.toString();
    if (text.isEmpty() || text.startsWith(u'<')) continue;
    const qsizetype lf = text.indexOf(u'\n');
    const QString first = lf >= 0 ? text.left(lf) : text;
    if (first.isEmpty() || first.startsWith(u'<')) continue;
    return apiCutReason(first);
  }
  return {};
}

std::optional<QString> codeIn(const QJsonObject& object) {
  const QJsonValue v = object.value(QLatin1String("code"));
  if (!v.isString()) return std::nullopt;
  const QString code = v.toString().trimmed();
  if (code.isEmpty()) return std::nullopt;
  return code;
}

}  // namespace ApiText

ApiResponse ApiResponse::fromHttp(int status, const QByteArray& body, const QByteArray& contentType) {
  std::optional<QJsonValue> parsed;
  if (!body.isEmpty()) {
    const bool utf8 = ApiText::readsAsUtf8(contentType);
    // Qt's JSON reader validates UTF-8 itself, so the common case skips a decode.
    if (utf8) parsed = apiParseJsonAny(body);
    if (!parsed) {
      const auto text = apiDecodeBody(body, contentType);
      // Only bytes that cannot be decoded raise an exception; readable text that is not JSON is
      // kept as a string value.
      if (!text) throw ApiException(status, QStringLiteral("Unexpected response shape"));
      if (!text->isEmpty()) {
        if (!utf8) parsed = apiParseJsonAny(text->toUtf8());
        if (!parsed) parsed = QJsonValue(*text);
      }
    }
  }

  ApiResponse r;
  r.status = status;
  r.body = body;
  // The HTTP status has no say in this branch: a 200 whose "success" is false is a failure, and so
  // is one whose "success" is the text "true" instead of a boolean.
  if (parsed && parsed->isObject() && parsed->toObject().contains(QLatin1String("success"))) {
    const QJsonObject envelope = parsed->toObject();
    const QJsonValue data = envelope.value(QLatin1String("data"));
    if (data.isObject()) r.data = data.toObject();
    else if (!data.isNull() && !data.isUndefined()) r.data = apiWrapValue(data);
    const QJsonValue success = envelope.value(QLatin1String("success"));
    r.success = success.isBool() && success.toBool();
    r.message = apiTextForm(envelope.value(QLatin1String("message")));
    r.code = ApiText::codeIn(envelope);
    // The code beside "success" wins; one inside "data" is used only when the outer one is missing
    // or blank.
    if (!r.code && r.data) r.code = ApiText::codeIn(*r.data);
    return r;
  }

  r.success = status >= 200 && status <= 299;
  if (parsed && parsed->isArray()) {
    r.data = apiWrapValue(*parsed);
    return r;
  }
  // A bare error object leaves the message empty, because only a string value yields a reason
  // here.
  if (!r.success) r.message = ApiText::plainTextReason(parsed);
  if (parsed && parsed->isObject()) {
    r.data = parsed->toObject();
    r.code = ApiText::codeIn(*r.data);
  }
  return r;
}
