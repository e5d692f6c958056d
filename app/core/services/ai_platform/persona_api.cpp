#include "core/services/ai_platform/persona_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// Whether a persona counts as active: a boolean as it is, a number unless
// it is 0, a text by its words ("false", "0", "no" and blank are off, any
// other is on), and anything else, absence included, on.
bool personaFlag(const QJsonValue& v) {
  if (v.isBool()) return v.toBool();
  if (v.isDouble()) return v.toDouble() != 0;
  if (!v.isString()) return true;
  const QString t = v.toString().trimmed().toLower();
  return !(t.isEmpty() || t == u"false" || t == u"0" || t == u"no");
}

}  // namespace

std::optional<PersonaItem> PersonaItem::fromJson(const QJsonObject& json) {
  PersonaItem p;
  p.id = JsonRead::string(json, u"id").trimmed();
  p.name = JsonRead::string(json, u"name");
  p.kind = JsonRead::string(json, u"kind");
  p.pictureUrl = JsonRead::optString(json, u"pictureUrl");
  p.isActive = personaFlag(JsonRead::field(json, u"isActive"));
  if (p.id.isEmpty()) return std::nullopt;
  return p;
}

QString PersonaItem::displayName() const {
  const QString trimmed = name.trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  if (!id.isEmpty()) return id;
  return QStringLiteral("Device");
}

QString PersonaItem::kindLabel() const {
  const QString trimmed = kind.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("Device");
  return trimmed.left(1).toUpper() + trimmed.mid(1).toLower();
}

QCoro::Task<QList<PersonaItem>> PersonaApi::list() {
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Persona"));
  QList<PersonaItem> out;
  if (!answer.data) co_return out;
  QJsonArray rows;
  for (const char* key : {"value", "Value", "data", "Data", "personas", "Personas"}) {
    const QJsonValue v = answer.data->value(QLatin1String(key));
    if (!v.isUndefined()) {
      rows = v.toArray();
      break;
    }
  }
  for (const QJsonValue& v : rows)
    if (v.isObject())
      if (auto item = PersonaItem::fromJson(v.toObject())) out.append(*item);
  co_return out;
}
