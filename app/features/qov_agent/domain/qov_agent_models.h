#pragma once

// The personal agent's values as the agent runtime sends them: the agent
// with its configuration and schedule, the ordered host list, the hosts
// and their status, how the agent picks its AI provider, scheduled tasks
// and the record of each wake. Every reader is lenient: a missing or
// mistyped field takes its default, nothing throws.

#include "core/shared/utils/ordered_json.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

class AppLocalizations;

namespace qov_agent {

// The readers of this family. Keys are tried in the order given.
namespace QovJson {
// The text form of a value: texts as they are, numbers in their shortest
// form, booleans as true/false, null as "null", lists and maps as JSON.
QString textForm(const QJsonValue& value);
// The first key whose value is present (not null) with a non-empty text form.
QString text(const QJsonObject& obj, std::initializer_list<const char*> keys, const QString& fallback = {});
// The first key present decides: the boolean true or exactly the text "true".
bool flag(const QJsonObject& obj, std::initializer_list<const char*> keys, bool fallback = false);
// A number cut toward zero, or a text holding an optional sign and decimal
// digits or "0x" and hexadecimal digits, blanks around allowed; a value that
// does not parse (or passes 64 bits) moves on to the next key.
qint64 integer(const QJsonObject& obj, std::initializer_list<const char*> keys, qint64 fallback = 0);
std::optional<qint64> parseInteger(const QJsonValue& value);
// A list's text forms, empty ones dropped (null gives "null"); else empty.
QStringList strList(const QJsonValue& value);
QJsonObject map(const QJsonValue& value);
// A list or object field: the camel key, else the Pascal key when the first
// is absent or null.
QJsonValue nested(const QJsonObject& obj, const char* camel, const char* pascal);
// An ISO-8601 time; one without zone is local time. Invalid when it is not one.
QDateTime parseTime(const QString& text);
}  // namespace QovJson

enum class AgentState { created, running, paused, stopped };
enum class HostKind { hub, desktop, app, cloud, dedicated };

AgentState agentStateFromWire(const QString& wire);
QString agentStateName(AgentState state);
HostKind hostKindFromWire(const QString& wire);
QString hostKindName(HostKind kind);
// Every kind, in declaration order.
QList<HostKind> allHostKinds();

struct AgentSchedule {
  qint64 intervalMs = 300000;
  bool enabled = false;
  QStringList triggers;
  bool autoMode = false;  // "auto" on the wire

  static AgentSchedule fromJson(const QJsonObject& json);
  // Exactly "intervalMs", "enabled", "triggers", "auto", in this order.
  OrderedJson toJson() const;
  // Nearest whole minute (halves away from zero), clamped to 1..1440.
  int intervalMinutes() const;
  AgentSchedule copyWith(std::optional<qint64> intervalMs = std::nullopt, std::optional<bool> enabled = std::nullopt,
                         std::optional<QStringList> triggers = std::nullopt,
                         std::optional<bool> autoMode = std::nullopt) const;
  bool operator==(const AgentSchedule&) const = default;
};

struct HostPreference {
  HostKind kind = HostKind::cloud;
  bool enabled = true;
  std::optional<QString> id;

  static HostPreference fromJson(const QJsonObject& json);
  // "host" {"id", "kind"}, "enabled", "kind", then "id" when there is one.
  OrderedJson toJson() const;
  // The id, or the kind's name without one.
  QString hostId() const;
  HostPreference copyWith(std::optional<bool> enabled, std::optional<std::optional<QString>> id = std::nullopt) const;
  bool operator==(const HostPreference&) const = default;
};

struct AgentConfig {
  QString name = QStringLiteral("Qov Agent");
  QString system;
  QString backendKind;
  QStringList enabledTools;
  QList<HostPreference> hostPreferences;
  AgentSchedule schedule;

  static AgentConfig fromJson(const QJsonObject& json);
  bool operator==(const AgentConfig&) const = default;
};

struct AgentRecord {
  QString id;
  QString tenantId;
  QString ownerUserId;
  AgentState state = AgentState::created;
  AgentConfig config;
  QString createdAt;
  QString updatedAt;

  static AgentRecord fromJson(const QJsonObject& json);
  QString name() const { return config.name; }
  AgentRecord copyWith(std::optional<AgentState> state, std::optional<AgentConfig> config = std::nullopt,
                       std::optional<QString> updatedAt = std::nullopt) const;
  bool operator==(const AgentRecord&) const = default;
};

struct HostStatus {
  bool available = true;
  bool busy = false;
  static HostStatus fromJson(const QJsonObject& json);
};

struct AgentHost {
  QString id;
  HostKind kind = HostKind::cloud;
  QString label = QStringLiteral("host");
  HostStatus status;
  bool hasLocalModel = false;
  static AgentHost fromJson(const QJsonObject& json);
};

struct ProviderInfo {
  // Empty until the runtime says something; the tab then shows its own line.
  QString note;
  QString appEditPath = QStringLiteral("/dashboard/settings");
  QString webEditPath = QStringLiteral("/dashboard/settings/ai-provider");
  static ProviderInfo fromJson(const QJsonObject& json);
};

// A refused state change as the runtime words it ("invalid transition a -> b").
struct AgentTransitionRejection {
  QString from;
  QString to;
  bool alreadyInTargetState() const { return from == to; }
  QString toString() const;
  bool operator==(const AgentTransitionRejection&) const = default;
};
inline size_t qHash(const AgentTransitionRejection& r, size_t seed = 0) { return qHashMulti(seed, r.from, r.to); }

enum class ScheduledTaskStatus { pending, running, done, failed, canceled };
ScheduledTaskStatus scheduledTaskStatusFromWire(const QString& wire);

struct ScheduledTask {
  QString id;
  QString agentId;
  QString tenantId;
  QString runAtUtc;
  QString request;
  ScheduledTaskStatus status = ScheduledTaskStatus::pending;
  QString result;
  QString error;
  QString createdAt;
  QString startedAt;
  QString finishedAt;

  static ScheduledTask fromJson(const QJsonObject& json);
  // In UTC; nullopt when the text is empty or no time.
  std::optional<QDateTime> runAt() const;
  ScheduledTask copyWith(std::optional<ScheduledTaskStatus> status, std::optional<QString> result = std::nullopt,
                         std::optional<QString> error = std::nullopt,
                         std::optional<QString> finishedAt = std::nullopt) const;
};

enum class RunOutcome { success, error, partial };
enum class RunDecision { act, notify, none };
RunOutcome runOutcomeFromWire(const QString& wire);
RunDecision runDecisionFromWire(const QString& wire);

struct RunReceived {
  qint64 devices = 0;
  qint64 events = 0;
  qint64 notes = 0;
  bool location = false;
  static RunReceived fromJson(const QJsonObject& json);
};

struct RunAction {
  QString tool;
  QString args;
  QString result;
  static RunAction fromJson(const QJsonObject& json);
  // Texts without quotes, maps as {key: value, ...}, lists as [a, b];
  // an absent value gives the empty text.
  static QString stringify(const QJsonValue& value);
};

struct AgentRun {
  QString id;
  QString at;
  RunReceived received;
  RunDecision decision = RunDecision::none;
  QString detail;
  QList<RunAction> actions;
  QString why;
  RunOutcome outcome = RunOutcome::success;
  QString error;
  qint64 durationMs = 0;

  static AgentRun fromJson(const QJsonObject& json);
  bool hasActivity() const { return !actions.isEmpty() || decision != RunDecision::none || !error.isEmpty(); }
};

// Labels in the user's language.
namespace QovL10n {
QString localizedLabel(AgentState state, const AppLocalizations& t);
QString localizedLabel(HostKind kind, const AppLocalizations& t);
QString localizedLabel(ScheduledTaskStatus status, const AppLocalizations& t);
QString localizedLabel(RunDecision decision, const AppLocalizations& t);
QString localizedLabel(RunOutcome outcome, const AppLocalizations& t);
}  // namespace QovL10n

}  // namespace qov_agent
