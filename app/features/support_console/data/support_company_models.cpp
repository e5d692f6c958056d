/*
 * Turns JSON answers about a company's agents, connectors, lines and routing into plain value
 * structs. Field names pass through companyKeys, which pairs the camelCase name with its
 * capitalised form, and the values are then read by the SupportCompanyJson wrappers around the
 * shared SupportJson readers. Missing values end as an empty string, zero, false or an empty
 * optional, so a caller gets a complete struct whatever arrives. The list builders parse a record
 * first and test its id afterwards. Nothing is kept between calls.
 */
#include "features/support_console/data/support_company_models.h"

#include "features/support_console/data/support_console_models.h"

#include <algorithm>
#include <limits>

namespace SupportCompanyJson {

std::optional<QString> strOrNull(const QJsonObject& json, const QStringList& keys) {
  return SupportJson::strOrNull(json, keys);
}

// Folds absent text into an empty string. The list builders rely on this: a record without an id
// gives isEmpty() and is left out.
QString str(const QJsonObject& json, const QStringList& keys) { return strOrNull(json, keys).value_or(QString()); }

// Keys are tried in order and the first usable answer wins. With {"isEnabled": "yes", "IsEnabled":
// true} the text "yes" is neither true nor false, so the search moves on and returns true.
bool boolean(const QJsonObject& json, const QStringList& keys) {
  for (const QString& key : keys) {
    const QJsonValue v = json.value(key);
    if (v.isBool()) return v.toBool();
    if (v.isString()) {
      const QString t = v.toString().trimmed().toLower();
      if (t == u"true") return true;
      // Must return rather than carry on, or an explicit "FALSE" under the first key could be
      // overruled by a true under the second.
      if (t == u"false") return false;
    }
  }
  // Null, numbers and absent keys all end here, so {"isEnabled": 1} reads as false.
  return false;
}

std::optional<qint64> intOrNull(const QJsonObject& json, const QStringList& keys) {
  return SupportJson::intOrNull(json, keys);
}

// Absent and a real 0 look the same afterwards. Use intOrNull where the difference matters.
qint64 integer(const QJsonObject& json, const QStringList& keys) { return intOrNull(json, keys).value_or(0); }

std::optional<QDateTime> date(const QJsonObject& json, const QStringList& keys) { return SupportJson::date(json, keys); }

QStringList texts(const QJsonObject& json, const QStringList& keys) { return SupportJson::strings(json, keys); }

QList<QJsonObject> objects(const QJsonObject& json, const QStringList& keys) { return SupportJson::list(json, keys); }

// A connector entry holds its counts as an object under this name, whereas SupportConnectorTools
// reads a list of tools under the same name.
std::optional<QJsonObject> toolsObject(const QJsonObject& json) {
  return SupportJson::map(json, {QStringLiteral("tools"), QStringLiteral("Tools")});
}

}  // namespace SupportCompanyJson

namespace {

namespace scj = SupportCompanyJson;

// "agentId" gives {"agentId", "AgentId"}. Only the first letter changes, and the camelCase form
// comes first, which decides the winner in boolean(). The empty check guards the access to index
// 0.
QStringList companyKeys(const char* camel) {
  QString c = QString::fromLatin1(camel);
  QString pascal = c;
  if (!pascal.isEmpty()) pascal[0] = pascal[0].toUpper();
  return {c, pascal};
}

// The backend number is 64 bits wide and the model fields are int, so it is clamped before the
// cast: 3000000000 becomes 2147483647 instead of wrapping. An absent number gives 0.
int companyInt(const QJsonObject& json, const char* key) {
  return int(std::clamp<qint64>(scj::integer(json, companyKeys(key)), std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max()));
}

// Same clamping as companyInt, but an absent number stays nullopt, so publishedVersionNumber can
// tell "none given" from version 0.
std::optional<int> companyIntOrNull(const QJsonObject& json, const char* key) {
  const auto v = scj::intOrNull(json, companyKeys(key));
  if (!v) return std::nullopt;
  return int(std::clamp<qint64>(*v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString companyStr(const QJsonObject& json, const char* key) { return scj::str(json, companyKeys(key)); }
std::optional<QString> companyStrOrNull(const QJsonObject& json, const char* key) {
  return scj::strOrNull(json, companyKeys(key));
}
bool companyBool(const QJsonObject& json, const char* key) { return scj::boolean(json, companyKeys(key)); }

}  // namespace

SupportCompanyAgent SupportCompanyAgent::fromJson(const QJsonObject& json) {
  SupportCompanyAgent a;
  a.agentId = companyStr(json, "agentId");
  a.name = companyStr(json, "name");
  a.description = companyStrOrNull(json, "description");
  a.isEnabled = companyBool(json, "isEnabled");
  a.currentVersionNumber = companyInt(json, "currentVersionNumber");
  a.publishedVersionNumber = companyIntOrNull(json, "publishedVersionNumber");
  return a;
}

// Keeps the order of the input and does not merge entries that share an id.
QList<SupportCompanyAgent> SupportCompanyAgent::listFrom(const QList<QJsonObject>& items) {
  QList<SupportCompanyAgent> out;
  for (const QJsonObject& item : items) {
    SupportCompanyAgent a = fromJson(item);
    if (!a.agentId.isEmpty()) out.append(std::move(a));
  }
  return out;
}

SupportCompanyAgentInstructions SupportCompanyAgentInstructions::fromJson(const QJsonObject& json) {
  SupportCompanyAgentInstructions i;
  i.versionNumber = companyInt(json, "versionNumber");
  i.isPublished = companyBool(json, "isPublished");
  // The text as written, blanks included: staff copy it from here.
  for (const QString& key : companyKeys("instructions")) {
    // Read straight from the JSON value so that no reader can alter the text. The first key
    // holding a string wins, even an empty one; null or a number moves on to the capitalised key.
    const QJsonValue v = json.value(key);
    if (v.isString()) {
      i.instructions = v.toString();
      break;
    }
  }
  i.selectedToolIds = scj::texts(json, companyKeys("selectedToolIds"));
  i.selectedConnectorIds = scj::texts(json, companyKeys("selectedConnectorIds"));
  return i;
}

// The braces fill the struct in declaration order, field and then reason. Both are QString, so
// reordering the members would swap them without a compile error.
SupportRedaction SupportRedaction::fromJson(const QJsonObject& json) {
  return {companyStr(json, "field"), companyStr(json, "reason")};
}

// Takes the whole answer, not the array, because "redactions" sits beside the payload. An entry
// without a field name is dropped, while one without a reason stays with an empty reason.
QList<SupportRedaction> SupportRedaction::listFrom(const QJsonObject& json) {
  QList<SupportRedaction> out;
  for (const QJsonObject& item : scj::objects(json, companyKeys("redactions"))) {
    SupportRedaction r = fromJson(item);
    if (!r.field.isEmpty()) out.append(std::move(r));
  }
  return out;
}

// No counts object gives all zeros, which a reader cannot tell from a connector that reported
// zeros.
SupportConnectorToolCounts SupportConnectorToolCounts::fromJson(const std::optional<QJsonObject>& json) {
  if (!json) return {};
  SupportConnectorToolCounts c;
  c.total = companyInt(*json, "total");
  c.pending = companyInt(*json, "pending");
  c.drifted = companyInt(*json, "drifted");
  c.unclassified = companyInt(*json, "unclassified");
  c.usable = companyInt(*json, "usable");
  return c;
}

SupportCompanyConnector SupportCompanyConnector::fromJson(const QJsonObject& json) {
  SupportCompanyConnector c;
  c.connectorId = companyStr(json, "connectorId");
  c.name = companyStr(json, "name");
  c.scope = companyStr(json, "scope");
  c.kind = companyStr(json, "kind");
  c.status = companyStr(json, "status");
  c.reach = companyStr(json, "reach");
  c.hasEndpoint = companyBool(json, "hasEndpoint");
  c.hasCredential = companyBool(json, "hasCredential");
  c.isUsable = companyBool(json, "isUsable");
  c.lastHealthyAt = scj::date(json, companyKeys("lastHealthyAt"));
  c.lastErrorClass = companyStrOrNull(json, "lastErrorClass");
  c.lastErrorChars = companyInt(json, "lastErrorChars");
  c.toolCounts = SupportConnectorToolCounts::fromJson(scj::toolsObject(json));
  return c;
}

// Needs the unwrapped answer object, since connectors and redactions are two keys of the same
// object.
SupportCompanyConnectors SupportCompanyConnectors::fromJson(const QJsonObject& json) {
  SupportCompanyConnectors out;
  for (const QJsonObject& item : scj::objects(json, companyKeys("connectors"))) {
    SupportCompanyConnector c = SupportCompanyConnector::fromJson(item);
    if (!c.connectorId.isEmpty()) out.connectors.append(std::move(c));
  }
  out.redactions = SupportRedaction::listFrom(json);
  return out;
}

// A missing sensitivity or effect stays an empty string, and isClassified() then returns false for
// the tool.
SupportConnectorTool SupportConnectorTool::fromJson(const QJsonObject& json) {
  SupportConnectorTool t;
  t.toolId = companyStr(json, "toolId");
  t.name = companyStr(json, "name");
  t.approvalStatus = companyStr(json, "approvalStatus");
  t.sensitivity = companyStr(json, "sensitivity");
  t.effect = companyStr(json, "effect");
  t.hasDrifted = companyBool(json, "hasDrifted");
  t.revocationReason = companyStrOrNull(json, "revocationReason");
  t.isUsable = companyBool(json, "isUsable");
  return t;
}

SupportConnectorTools SupportConnectorTools::fromJson(const QJsonObject& json) {
  SupportConnectorTools out;
  for (const QJsonObject& item : scj::objects(json, companyKeys("tools"))) {
    SupportConnectorTool t = SupportConnectorTool::fromJson(item);
    if (!t.toolId.isEmpty()) out.tools.append(std::move(t));
  }
  return out;
}

// A missing channelCapacity reads as 0, so the number alone does not show whether one was sent;
// capacityKnown is carried beside it.
SupportCompanyLine SupportCompanyLine::fromJson(const QJsonObject& json) {
  SupportCompanyLine l;
  l.lineId = companyStr(json, "lineId");
  l.name = companyStr(json, "name");
  l.number = companyStrOrNull(json, "number");
  l.kind = companyStr(json, "kind");
  l.provider = companyStr(json, "provider");
  l.status = companyStr(json, "status");
  l.channelCapacity = companyInt(json, "channelCapacity");
  l.capacityKnown = companyBool(json, "capacityKnown");
  l.isUnmetered = companyBool(json, "isUnmetered");
  l.isGatewayDelivered = companyBool(json, "isGatewayDelivered");
  l.hasPublishedPlan = companyBool(json, "hasPublishedPlan");
  l.hasProviderCredential = companyBool(json, "hasProviderCredential");
  return l;
}

QList<SupportCompanyLine> SupportCompanyLine::listFrom(const QList<QJsonObject>& items) {
  QList<SupportCompanyLine> out;
  for (const QJsonObject& item : items) {
    SupportCompanyLine l = fromJson(item);
    if (!l.lineId.isEmpty()) out.append(std::move(l));
  }
  return out;
}

SupportCompanyRoutingNode SupportCompanyRoutingNode::fromJson(const QJsonObject& json) {
  SupportCompanyRoutingNode n;
  n.nodeId = companyStr(json, "nodeId");
  n.kind = companyStr(json, "kind");
  n.name = companyStr(json, "name");
  n.digit = companyStrOrNull(json, "digit");
  n.extensionCode = companyStrOrNull(json, "extensionCode");
  n.targetCount = companyInt(json, "targetCount");
  n.usesAi = companyBool(json, "usesAi");
  n.transferTargetCount = companyInt(json, "transferTargetCount");
  n.overflowNodeId = companyStrOrNull(json, "overflowNodeId");
  return n;
}

// Nodes without an id are dropped, and neither rootNodeId nor a node's overflowNodeId is matched
// against the list here. Code that follows these ids must cope with a lookup that finds nothing.
SupportCompanyRoutingPlan SupportCompanyRoutingPlan::fromJson(const QJsonObject& json) {
  SupportCompanyRoutingPlan p;
  p.version = companyInt(json, "version");
  p.rootNodeId = companyStr(json, "rootNodeId");
  for (const QJsonObject& item : scj::objects(json, companyKeys("nodes"))) {
    SupportCompanyRoutingNode n = SupportCompanyRoutingNode::fromJson(item);
    if (!n.nodeId.isEmpty()) p.nodes.append(std::move(n));
  }
  p.redactions = SupportRedaction::listFrom(json);
  return p;
}
