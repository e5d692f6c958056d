#include "features/company/domain/company_models.h"

#include <QJsonDocument>

#include <cmath>

namespace {

QString wireOf(const QString& text) { return text.trimmed().toLower(); }

QList<CompanyRole> rolesOf(const QJsonValue& value) {
  QList<CompanyRole> roles;
  if (!value.isArray()) return roles;
  for (const auto& item : value.toArray()) roles.append(CompanyWire::roleFromWire(CompanyJson::textOf(item)));
  return roles;
}

QJsonValue firstPresent(const QJsonObject& json, CompanyJson::Keys keys) {
  for (const char* key : keys) {
    const auto it = json.constFind(QLatin1String(key));
    if (it != json.constEnd() && !it->isNull()) return *it;
  }
  return QJsonValue(QJsonValue::Undefined);
}

template <typename T>
QList<T> objectsOf(const QJsonValue& value) {
  QList<T> out;
  if (!value.isArray()) return out;
  for (const auto& item : value.toArray())
    if (item.isObject()) out.append(T::fromJson(item.toObject()));
  return out;
}

}  // namespace

CompanyRecordTypeError::CompanyRecordTypeError(const QString& key)
    : std::runtime_error(QStringLiteral("\"%1\" is not an object").arg(key).toStdString()) {}

// --- wire values ---

CompanyRole CompanyWire::roleFromWire(const QString& text) {
  const QString w = wireOf(text);
  if (w == QLatin1String("owner")) return CompanyRole::owner;
  if (w == QLatin1String("admin")) return CompanyRole::admin;
  if (w == QLatin1String("operator")) return CompanyRole::operator_;
  return CompanyRole::viewer;
}

ServerState CompanyWire::serverStateFromWire(const QString& text) {
  const QString w = wireOf(text);
  if (w == QLatin1String("provisioning")) return ServerState::provisioning;
  if (w == QLatin1String("active")) return ServerState::active;
  if (w == QLatin1String("suspended")) return ServerState::suspended;
  return ServerState::registered;
}

MemberStatus CompanyWire::memberStatusFromWire(const QString& text) {
  const QString w = wireOf(text);
  if (w == QLatin1String("active")) return MemberStatus::active;
  if (w == QLatin1String("removed")) return MemberStatus::removed;
  return MemberStatus::invited;
}

OutboundStatus CompanyWire::outboundStatusFromWire(const QString& text) {
  const QString w = wireOf(text);
  if (w == QLatin1String("launched")) return OutboundStatus::launched;
  if (w == QLatin1String("completed")) return OutboundStatus::completed;
  if (w == QLatin1String("failed")) return OutboundStatus::failed;
  return OutboundStatus::draft;
}

CallDelivery CompanyWire::deliveryFromWire(const QString& text) {
  const QString w = wireOf(text);
  if (w == QLatin1String("softphone")) return CallDelivery::softphone;
  // A trunk to the phone network is dialled as SIP.
  if (w == QLatin1String("sip") || w == QLatin1String("pstn-trunk")) return CallDelivery::sip;
  return CallDelivery::push;
}

CallMode CompanyWire::modeFromWire(const QString& text) {
  return wireOf(text) == QLatin1String("conversational") ? CallMode::conversational : CallMode::announcement;
}

QString CompanyWire::name(CompanyRole role) {
  switch (role) {
    case CompanyRole::owner: return QStringLiteral("owner");
    case CompanyRole::admin: return QStringLiteral("admin");
    case CompanyRole::operator_: return QStringLiteral("operator");
    case CompanyRole::viewer: break;
  }
  return QStringLiteral("viewer");
}

QString CompanyWire::name(ServerState state) {
  switch (state) {
    case ServerState::provisioning: return QStringLiteral("provisioning");
    case ServerState::active: return QStringLiteral("active");
    case ServerState::suspended: return QStringLiteral("suspended");
    case ServerState::registered: break;
  }
  return QStringLiteral("registered");
}

QString CompanyWire::name(MemberStatus status) {
  switch (status) {
    case MemberStatus::active: return QStringLiteral("active");
    case MemberStatus::removed: return QStringLiteral("removed");
    case MemberStatus::invited: break;
  }
  return QStringLiteral("invited");
}

QString CompanyWire::name(OutboundStatus status) {
  switch (status) {
    case OutboundStatus::launched: return QStringLiteral("launched");
    case OutboundStatus::completed: return QStringLiteral("completed");
    case OutboundStatus::failed: return QStringLiteral("failed");
    case OutboundStatus::draft: break;
  }
  return QStringLiteral("draft");
}

QString CompanyWire::name(CallDelivery delivery) {
  switch (delivery) {
    case CallDelivery::softphone: return QStringLiteral("softphone");
    case CallDelivery::sip: return QStringLiteral("sip");
    case CallDelivery::push: break;
  }
  return QStringLiteral("push");
}

QString CompanyWire::name(CallMode mode) {
  return mode == CallMode::conversational ? QStringLiteral("conversational") : QStringLiteral("announcement");
}

// --- readers ---

QString CompanyJson::textOf(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = value.toDouble();
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
      return QString::number(d, 'g', 17 - 1);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default: return QString();
  }
}

QString CompanyJson::str(const QJsonObject& json, Keys keys, const QString& fallback) {
  for (const char* key : keys) {
    const auto it = json.constFind(QLatin1String(key));
    if (it == json.constEnd() || it->isNull() || it->isUndefined()) continue;
    const QString text = textOf(*it);
    if (!text.isEmpty()) return text;
  }
  return fallback;
}

std::optional<QString> CompanyJson::strOrNull(const QJsonObject& json, Keys keys) {
  const QString text = str(json, keys);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

QStringList CompanyJson::strList(const QJsonValue& value) {
  QStringList out;
  if (!value.isArray()) return out;
  for (const auto& item : value.toArray()) {
    const QString text = textOf(item);
    if (!text.isEmpty()) out.append(text);
  }
  return out;
}

std::optional<qint64> CompanyJson::intOrNull(const QJsonObject& json, Keys keys, std::optional<qint64> whenNull) {
  for (const char* key : keys) {
    const auto it = json.constFind(QLatin1String(key));
    if (it == json.constEnd()) continue;
    if (it->isNull()) return whenNull;
    if (it->isDouble()) {
      const double d = it->toDouble();
      if (std::isfinite(d)) return qint64(std::trunc(d));
      continue;
    }
    if (it->isString()) {
      const QString text = it->toString().trimmed();
      bool ok = false;
      const qint64 whole = text.toLongLong(&ok);
      if (ok) return whole;
      const double d = text.toDouble(&ok);
      if (ok && std::isfinite(d)) return qint64(std::trunc(d));
    }
  }
  return whenNull;
}

double CompanyJson::toDouble(const QJsonObject& json, Keys keys) {
  for (const char* key : keys) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    const double d = textOf(v).trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return 0;
}

std::optional<QJsonObject> CompanyJson::objectAt(const QJsonObject& json, Keys keys) {
  for (const char* key : keys) {
    const auto it = json.constFind(QLatin1String(key));
    if (it == json.constEnd() || it->isNull()) continue;
    if (!it->isObject()) throw CompanyRecordTypeError(QString::fromLatin1(key));
    return it->toObject();
  }
  return std::nullopt;
}

// --- records ---

CompanyMe CompanyMe::fromJson(const QJsonObject& json) {
  CompanyMe me;
  const QJsonObject tenant = CompanyJson::objectAt(json, {"tenant", "Tenant"}).value_or(QJsonObject());
  // The package the answer may carry is the plan's business, not this view's;
  // it must still be an object when present.
  (void)CompanyJson::objectAt(json, {"package", "Package"});
  me.tenantId = CompanyJson::str(tenant, {"tenantId", "TenantId", "id", "Id"});
  me.displayName = CompanyJson::str(tenant, {"displayName", "DisplayName", "name", "Name"}, me.displayName);
  me.type = CompanyJson::str(tenant, {"type", "Type"}, me.type);
  me.tier = CompanyJson::str(json, {"tier", "Tier"});
  me.roles = rolesOf(firstPresent(json, {"roles", "Roles"}));
  return me;
}

CompanyRole CompanyMe::myTopRole() const {
  for (CompanyRole r : {CompanyRole::owner, CompanyRole::admin, CompanyRole::operator_})
    if (roles.contains(r)) return r;
  return CompanyRole::viewer;
}

bool CompanyMe::canManageMembers() const {
  const CompanyRole top = myTopRole();
  return top == CompanyRole::owner || top == CompanyRole::admin;
}

CompanyPackage CompanyPackage::fromJson(const QJsonObject& json) {
  CompanyPackage p;
  p.tier = CompanyJson::str(json, {"tier", "Tier"});
  p.priceMonthlyGBP = CompanyJson::toDouble(json, {"priceMonthlyGBP", "PriceMonthlyGBP", "price"});
  p.features = CompanyJson::strList(firstPresent(json, {"features", "Features"}));
  p.maxMembers = CompanyJson::intOrNull(json, {"maxMembers", "MaxMembers"});
  p.maxServers = CompanyJson::intOrNull(json, {"maxServers", "MaxServers"});
  return p;
}

CompanyUsage CompanyUsage::fromJson(const QJsonObject& json) {
  CompanyUsage u;
  u.used = CompanyJson::intOrNull(json, {"used", "Used"}, 0).value_or(0);
  u.cap = CompanyJson::intOrNull(json, {"cap", "Cap"});
  return u;
}

double CompanyUsage::fraction() const {
  if (!cap || *cap <= 0) return 0;
  const double f = double(used) / double(*cap);
  return f < 0 ? 0 : (f > 1 ? 1 : f);
}

CompanyPlan CompanyPlan::fromJson(const QJsonObject& json) {
  CompanyPlan plan;
  plan.tier = CompanyJson::str(json, {"tier", "Tier"});
  plan.package = CompanyPackage::fromJson(CompanyJson::objectAt(json, {"package", "Package"}).value_or(QJsonObject()));
  plan.usage = CompanyUsage::fromJson(CompanyJson::objectAt(json, {"usage", "Usage"}).value_or(QJsonObject()));
  return plan;
}

CompanyPlan CompanyPlan::copyWith(std::optional<QString> newTier, std::optional<CompanyPackage> newPackage,
                                  std::optional<CompanyUsage> newUsage) const {
  CompanyPlan out = *this;
  if (newTier) out.tier = *newTier;
  if (newPackage) out.package = *newPackage;
  if (newUsage) out.usage = *newUsage;
  return out;
}

CompanyServer CompanyServer::fromJson(const QJsonObject& json) {
  CompanyServer s;
  s.id = CompanyJson::str(json, {"id", "Id"});
  s.label = CompanyJson::str(json, {"label", "Label", "name", "Name"}, s.label);
  s.endpoint = CompanyJson::str(json, {"endpoint", "Endpoint", "url", "Url"});
  s.region = CompanyJson::strOrNull(json, {"region", "Region"});
  s.capacity = CompanyJson::intOrNull(json, {"capacity", "Capacity"}, 0).value_or(0);
  s.state = CompanyWire::serverStateFromWire(CompanyJson::str(json, {"state", "State"}));
  return s;
}

CompanyServer CompanyServer::copyWith(std::optional<ServerState> newState) const {
  CompanyServer out = *this;
  if (newState) out.state = *newState;
  return out;
}

Member Member::fromJson(const QJsonObject& json) {
  Member m;
  m.userId = CompanyJson::str(json, {"userId", "UserId", "id", "Id", "email", "Email"});
  m.roles = rolesOf(firstPresent(json, {"roles", "Roles"}));
  if (m.roles.isEmpty()) m.roles = {CompanyRole::viewer};
  m.status = CompanyWire::memberStatusFromWire(CompanyJson::str(json, {"status", "Status"}));
  m.invitedBy = CompanyJson::strOrNull(json, {"invitedBy", "InvitedBy"});
  return m;
}

Member Member::copyWith(std::optional<QList<CompanyRole>> newRoles, std::optional<MemberStatus> newStatus) const {
  Member out = *this;
  if (newRoles) out.roles = *newRoles;
  if (newStatus) out.status = *newStatus;
  return out;
}

CompanyRole Member::primaryRole() const { return roles.isEmpty() ? CompanyRole::viewer : roles.first(); }

Landline Landline::fromJson(const QJsonObject& json) {
  Landline l;
  l.id = CompanyJson::str(json, {"id", "Id"});
  l.label = CompanyJson::str(json, {"label", "Label", "name", "Name"}, l.label);
  l.number = CompanyJson::strOrNull(json, {"number", "Number"});
  l.sipUri = CompanyJson::strOrNull(json, {"sipUri", "SipUri"});
  l.kind = CompanyWire::deliveryFromWire(CompanyJson::str(json, {"kind", "Kind"}));
  return l;
}

CompanyCallTarget CompanyCallTarget::fromJson(const QJsonObject& json) {
  CompanyCallTarget t;
  t.number = CompanyJson::str(json, {"number", "Number"});
  t.name = CompanyJson::strOrNull(json, {"name", "Name"});
  t.data = CompanyJson::strOrNull(json, {"data", "Data", "context", "Context"});
  return t;
}

CompanyCallTarget CompanyCallTarget::copyWith(std::optional<QString> newNumber, std::optional<QString> newName,
                                std::optional<QString> newData) const {
  CompanyCallTarget out = *this;
  if (newNumber) out.number = *newNumber;
  if (newName) out.name = *newName;
  if (newData) out.data = *newData;
  return out;
}

QJsonObject CompanyCallTarget::toJson() const {
  QJsonObject out{{QStringLiteral("number"), number}};
  if (name && !name->isEmpty()) out.insert(QStringLiteral("name"), *name);
  if (data && !data->isEmpty()) out.insert(QStringLiteral("data"), *data);
  return out;
}

CallResult CallResult::fromJson(const QJsonObject& json) {
  CallResult r;
  r.number = CompanyJson::str(json, {"number", "Number"});
  r.state = CompanyJson::str(json, {"state", "State"}, r.state);
  r.disposition = CompanyJson::strOrNull(json, {"disposition", "Disposition"});
  return r;
}

OutboundRequest OutboundRequest::fromJson(const QJsonObject& json) {
  OutboundRequest o;
  o.id = CompanyJson::str(json, {"id", "Id"});
  o.title = CompanyJson::str(json, {"title", "Title"}, o.title);
  o.intent = CompanyJson::str(json, {"intent", "Intent"});
  o.message = CompanyJson::str(json, {"message", "Message"});
  o.mode = CompanyWire::modeFromWire(CompanyJson::str(json, {"mode", "Mode"}));
  o.fromConnectorId = CompanyJson::strOrNull(json, {"fromConnectorId", "FromConnectorId"});
  o.targets = objectsOf<CompanyCallTarget>(firstPresent(json, {"targets", "Targets"}));
  o.delivery = CompanyWire::deliveryFromWire(CompanyJson::str(json, {"delivery", "Delivery"}));
  o.status = CompanyWire::outboundStatusFromWire(CompanyJson::str(json, {"status", "Status"}));
  o.results = objectsOf<CallResult>(firstPresent(json, {"results", "Results"}));
  o.createdAt = CompanyJson::strOrNull(json, {"createdAt", "CreatedAt"});
  return o;
}
