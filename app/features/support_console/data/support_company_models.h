#pragma once

// What a company has configured, as support staff read it under the
// company's consent: its AI agents and their instructions, its connected
// systems and their tools, its phone lines and their published routing.
// Every record is read leniently and never throws; records without an id
// are dropped from the lists.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace SupportCompanyJson {

std::optional<QString> strOrNull(const QJsonObject& json, const QStringList& keys);
QString str(const QJsonObject& json, const QStringList& keys);
// A real bool ends the search, false included; "true"/"false" texts count
// (trimmed, any case); anything else goes on to the next key.
bool boolean(const QJsonObject& json, const QStringList& keys);
std::optional<qint64> intOrNull(const QJsonObject& json, const QStringList& keys);
qint64 integer(const QJsonObject& json, const QStringList& keys);
std::optional<QDateTime> date(const QJsonObject& json, const QStringList& keys);
QStringList texts(const QJsonObject& json, const QStringList& keys);
QList<QJsonObject> objects(const QJsonObject& json, const QStringList& keys);
// The object under "tools" or "Tools".
std::optional<QJsonObject> toolsObject(const QJsonObject& json);

}  // namespace SupportCompanyJson

struct SupportCompanyAgent {
  QString agentId;
  QString name;
  std::optional<QString> description;
  bool isEnabled = false;
  int currentVersionNumber = 0;
  std::optional<int> publishedVersionNumber;

  static SupportCompanyAgent fromJson(const QJsonObject& json);
  static QList<SupportCompanyAgent> listFrom(const QList<QJsonObject>& items);
};

struct SupportCompanyAgentInstructions {
  int versionNumber = 0;
  bool isPublished = false;
  QString instructions;
  QStringList selectedToolIds;
  QStringList selectedConnectorIds;

  static SupportCompanyAgentInstructions fromJson(const QJsonObject& json);
};

// A field the backend withheld, with the reason it gives.
struct SupportRedaction {
  QString field;
  QString reason;

  static SupportRedaction fromJson(const QJsonObject& json);
  static QList<SupportRedaction> listFrom(const QJsonObject& json);
};

struct SupportConnectorToolCounts {
  int total = 0;
  int pending = 0;
  int drifted = 0;
  int unclassified = 0;
  int usable = 0;

  static SupportConnectorToolCounts fromJson(const std::optional<QJsonObject>& json);
};

// A connected system. Its last error is known only by class and length:
// the message itself may carry data from inside the company's network.
struct SupportCompanyConnector {
  QString connectorId;
  QString name;
  QString scope;
  QString kind;
  QString status;
  QString reach;
  bool hasEndpoint = false;
  bool hasCredential = false;
  bool isUsable = false;
  std::optional<QDateTime> lastHealthyAt;
  std::optional<QString> lastErrorClass;
  int lastErrorChars = 0;
  SupportConnectorToolCounts toolCounts;

  bool isOnPremises() const { return reach == u"pairedGateway"; }
  static SupportCompanyConnector fromJson(const QJsonObject& json);
};

struct SupportCompanyConnectors {
  QList<SupportCompanyConnector> connectors;
  QList<SupportRedaction> redactions;

  static SupportCompanyConnectors fromJson(const QJsonObject& json);
};

struct SupportConnectorTool {
  QString toolId;
  QString name;
  QString approvalStatus;
  QString sensitivity;
  QString effect;
  bool hasDrifted = false;
  std::optional<QString> revocationReason;
  bool isUsable = false;

  bool isClassified() const { return !sensitivity.isEmpty() && !effect.isEmpty(); }
  static SupportConnectorTool fromJson(const QJsonObject& json);
};

// The tools of one connector; the answer's own redactions are not kept.
struct SupportConnectorTools {
  QList<SupportConnectorTool> tools;

  static SupportConnectorTools fromJson(const QJsonObject& json);
};

struct SupportCompanyLine {
  QString lineId;
  QString name;
  std::optional<QString> number;
  QString kind;
  QString provider;
  QString status;
  int channelCapacity = 0;
  bool capacityKnown = false;
  bool isUnmetered = false;
  bool isGatewayDelivered = false;
  bool hasPublishedPlan = false;
  bool hasProviderCredential = false;

  bool isActive() const { return status == u"active"; }
  static SupportCompanyLine fromJson(const QJsonObject& json);
  static QList<SupportCompanyLine> listFrom(const QList<QJsonObject>& items);
};

struct SupportCompanyRoutingNode {
  QString nodeId;
  QString kind;
  QString name;
  std::optional<QString> digit;
  std::optional<QString> extensionCode;
  int targetCount = 0;
  bool usesAi = false;
  int transferTargetCount = 0;
  std::optional<QString> overflowNodeId;

  static SupportCompanyRoutingNode fromJson(const QJsonObject& json);
};

// A published plan, as a flat list of nodes in the answer's order.
struct SupportCompanyRoutingPlan {
  int version = 0;
  QString rootNodeId;
  QList<SupportCompanyRoutingNode> nodes;
  QList<SupportRedaction> redactions;

  static SupportCompanyRoutingPlan fromJson(const QJsonObject& json);
};
