#include "core/services/ai_platform/ai_selection_records.h"

#include "core/shared/utils/json_read.h"

#include <QJsonArray>

namespace AiSelectionRead {

QJsonValue field(const QJsonObject& json, const char* key) {
  const QString camel = QString::fromLatin1(key);
  QJsonValue v = json.value(camel);
  if (v.isUndefined() || v.isNull()) {
    QString pascal = camel;
    if (!pascal.isEmpty()) pascal[0] = pascal[0].toUpper();
    v = json.value(pascal);
  }
  if (v.isNull()) return QJsonValue(QJsonValue::Undefined);
  return v;
}

std::optional<QString> text(const QJsonObject& json, const char* key) {
  const QJsonValue v = field(json, key);
  if (v.isUndefined() || v.isArray() || v.isObject()) return std::nullopt;
  return JsonRead::optString(v);
}

bool trueUnlessSaidOtherwise(const QJsonValue& value) {
  if (value.isUndefined() || value.isNull()) return true;
  if (value.isBool()) return value.toBool();
  return JsonRead::optString(value).value_or(QString()).toLower() == u"true";
}

}  // namespace AiSelectionRead

namespace {

template <typename T>
QList<T> selectionObjectsOf(const QJsonValue& value) {
  QList<T> out;
  if (!value.isArray()) return out;
  for (const QJsonValue& v : value.toArray())
    if (v.isObject()) out.append(T::fromJson(v.toObject()));
  return out;
}

OrderedJson selectionText(const QString& s) { return OrderedJsonIo::fromQString(s); }

}  // namespace

AiPlatformSelection AiPlatformSelection::fromJson(const QJsonObject& json) {
  AiPlatformSelection s;
  const QJsonValue activeValue = AiSelectionRead::field(json, "active");
  const QJsonObject active = activeValue.isObject() ? activeValue.toObject() : QJsonObject();
  QJsonValue control = AiSelectionRead::field(json, "useDeviceControl");
  if (control.isUndefined()) control = AiSelectionRead::field(active, "useDeviceControl");
  s.useDeviceControl = AiSelectionRead::trueUnlessSaidOtherwise(control);
  s.source = AiSelectionRead::text(active, "source").value_or(s.source);
  s.providerId = AiSelectionRead::text(active, "providerId");
  s.modelId = AiSelectionRead::text(active, "modelId");
  s.accountId = AiSelectionRead::text(active, "accountId");
  return s;
}

AiPlatformSelection AiPlatformSelection::managed(const QString& providerId, const QString& modelId) {
  AiPlatformSelection s;
  s.providerId = providerId;
  s.modelId = modelId;
  return s;
}

AiPlatformSelection AiPlatformSelection::byo(const QString& providerId, const QString& modelId,
                                             const QString& accountId) {
  AiPlatformSelection s;
  s.source = QStringLiteral("byo");
  s.providerId = providerId;
  s.modelId = modelId;
  s.accountId = accountId;
  return s;
}

OrderedJson AiPlatformSelection::toRequestBody() const {
  OrderedJson active = OrderedJson::object();
  active["source"] = selectionText(source);
  if (providerId) active["providerId"] = selectionText(*providerId);
  if (modelId) active["modelId"] = selectionText(*modelId);
  if (accountId) active["accountId"] = selectionText(*accountId);
  OrderedJson body = OrderedJson::object();
  body["active"] = std::move(active);
  body["useDeviceControl"] = useDeviceControl;
  return body;
}

AiSelectionModelOption AiSelectionModelOption::fromJson(const QJsonObject& json) {
  AiSelectionModelOption m;
  m.id = AiSelectionRead::text(json, "id").value_or(QString());
  m.name = AiSelectionRead::text(json, "name").value_or(QString());
  m.displayName = AiSelectionRead::text(json, "displayName").value_or(QString());
  return m;
}

QString AiSelectionModelOption::label() const {
  if (!displayName.isEmpty()) return displayName;
  if (!name.isEmpty()) return name;
  return id;
}

AiSelectionEntry AiSelectionEntry::fromJson(const QJsonObject& json) {
  AiSelectionEntry e;
  e.models = selectionObjectsOf<AiSelectionModelOption>(AiSelectionRead::field(json, "models"));
  e.accountId = AiSelectionRead::text(json, "accountId");
  if (e.accountId && e.accountId->isEmpty()) e.accountId.reset();
  e.source = AiSelectionRead::text(json, "source").value_or(e.source);
  e.providerId = AiSelectionRead::text(json, "providerId").value_or(QString());
  e.providerName = AiSelectionRead::text(json, "providerName").value_or(QString());
  return e;
}

QString AiSelectionEntry::keyOf(const QString& source, const QString& providerId,
                                const std::optional<QString>& accountId) {
  return source + QStringLiteral("::") + providerId + QStringLiteral("::") + accountId.value_or(QString());
}

QString AiSelectionEntry::key() const { return keyOf(source, providerId, accountId); }

AiSelectionLocked AiSelectionLocked::fromJson(const QJsonObject& json) {
  AiSelectionLocked l;
  l.providerId = AiSelectionRead::text(json, "providerId").value_or(QString());
  l.providerName = AiSelectionRead::text(json, "providerName").value_or(QString());
  l.reason = AiSelectionRead::text(json, "reason").value_or(l.reason);
  return l;
}

AiSelectionAvailability AiSelectionAvailability::fromJson(const QJsonObject& json) {
  AiSelectionAvailability a;
  a.managed = selectionObjectsOf<AiSelectionEntry>(AiSelectionRead::field(json, "managed"));
  a.byo = selectionObjectsOf<AiSelectionEntry>(AiSelectionRead::field(json, "byo"));
  a.local = selectionObjectsOf<AiSelectionEntry>(AiSelectionRead::field(json, "local"));
  a.locked = selectionObjectsOf<AiSelectionLocked>(AiSelectionRead::field(json, "locked"));
  a.loaded = true;
  return a;
}

const AiSelectionAvailability& AiSelectionAvailability::empty() {
  static const AiSelectionAvailability none;
  return none;
}

QList<AiSelectionEntry> AiSelectionAvailability::all() const { return managed + byo + local; }

std::optional<QString> AiSelectionAvailability::lockReasonFor(const QString& providerId) const {
  for (const AiSelectionLocked& l : locked)
    if (l.providerId.compare(providerId, Qt::CaseInsensitive) == 0) return l.reason;
  return std::nullopt;
}

OrderedJson PriorityHop::toJson() const {
  OrderedJson o = OrderedJson::object();
  o["source"] = selectionText(source);
  o["providerId"] = selectionText(providerId);
  o["modelId"] = modelId ? selectionText(*modelId) : OrderedJson(nullptr);
  if (accountId && !accountId->isEmpty()) o["accountId"] = selectionText(*accountId);
  return o;
}

OrderedJson buildSelectionRequestBody(const QList<PriorityHop>& hops, bool useDeviceControl) {
  OrderedJson body = OrderedJson::object();
  body["active"] = hops.isEmpty() ? OrderedJson::object() : hops.first().toJson();
  OrderedJson chain = OrderedJson::array();
  for (qsizetype i = 1; i < hops.size(); ++i) chain.push_back(hops[i].toJson());
  body["chain"] = std::move(chain);
  body["useDeviceControl"] = useDeviceControl;
  return body;
}
