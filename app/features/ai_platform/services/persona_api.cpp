/*
 * Reads the persona list from the backend and gives its rows their shown texts. PersonaApi::list()
 * finds the array in the answer and passes its objects to PersonaItem::fromJson, which may refuse
 * a row.
 */
#include "features/ai_platform/services/persona_api.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

std::optional<PersonaItem> PersonaItem::fromJson(const QJsonObject& json) {
  PersonaItem p;
  p.id = JsonRead::string(json, u"id").trimmed();
  p.name = JsonRead::string(json, u"name");
  p.kind = JsonRead::string(json, u"kind");
  p.pictureUrl = JsonRead::optString(json, u"pictureUrl");
  p.isActive = JsonRead::boolean(json, u"isActive");
  // A row needs an id or a name; with only an id, displayName() shows that id.
  if (p.id.isEmpty() && p.name.trimmed().isEmpty()) return std::nullopt;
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
  // Only the first letter stays large: "SMART plug" becomes "Smart plug".
  return trimmed.left(1).toUpper() + trimmed.mid(1).toLower();
}

QCoro::Task<QList<PersonaItem>> PersonaApi::list() {
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Persona"));
  QList<PersonaItem> out;
  if (!answer.data) co_return out;
  QJsonArray rows;
  // The first key that holds an array wins, even an empty one; a key with another type is passed
  // over.
  for (const char* key : {"value", "Value", "data", "Data", "personas", "Personas"}) {
    const QJsonValue v = answer.data->value(QLatin1String(key));
    if (v.isArray()) {
      rows = v.toArray();
      break;
    }
  }
  for (const QJsonValue& v : rows)
    if (v.isObject())
      if (auto item = PersonaItem::fromJson(v.toObject())) out.append(*item);
  co_return out;
}
