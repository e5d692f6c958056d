/*
 * Reads the agent family's JSON into plain records, writes schedules and host preferences back,
 * and gives enum values their display labels. The QovJson helpers at the top do the tolerant
 * lookup: they try camel case before Pascal case and fall back instead of failing. The record
 * readers are built from them and nest downwards, from AgentRecord through AgentConfig to schedule
 * and preferences, and from AgentRun to its actions. Wire words go through the FromWire functions,
 * which map unknown words to a fixed default. The copyWith methods return changed copies and leave
 * the original as it was.
 */
#include "features/qov_agent/domain/qov_agent_models.h"

#include "l10n/keys/ai.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <limits>

namespace qov_agent {

namespace QovJson {

// Gives text for any JSON value, so an id sent as the number 42 reads as "42". Null gives the word
// "null", not an empty string; a caller that wants null treated as missing must test for it first,
// as text does.
QString textForm(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = value.toDouble();
      // Whole numbers are printed without fraction or exponent: 300000.0 gives "300000". The bound
      // stays just under 2^53 (about 9.007e15), up to which a double holds every integer exactly,
      // and it keeps the cast within qint64.
      if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Null:
      return QStringLiteral("null");
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
      break;
  }
  return {};
}

// The first key with non-empty text wins. Missing, null and empty values are passed over, so
// {"label": "", "name": "Hub"} read with label before name gives "Hub".
QString text(const QJsonObject& obj, std::initializer_list<const char*> keys, const QString& fallback) {
  for (const char* key : keys) {
    const QJsonValue v = obj.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) continue;
    const QString t = textForm(v);
    if (!t.isEmpty()) return t;
  }
  return fallback;
}

// Unlike in text, the first key present decides, whatever it holds: true and the exact string
// "true" give true, everything else gives false. The fallback applies only when no key is present,
// so {"enabled": null} is false even with a fallback of true.
bool flag(const QJsonObject& obj, std::initializer_list<const char*> keys, bool fallback) {
  for (const char* key : keys) {
    if (!obj.contains(QLatin1String(key))) continue;
    const QJsonValue v = obj.value(QLatin1String(key));
    if (v.isBool()) return v.toBool();
    return v.isString() && v.toString() == u"true";
  }
  return fallback;
}

// Numbers are truncated towards zero and clamped to the qint64 range. Text may carry a sign and a
// 0x prefix, so " -0x1F " gives -31. Text out of range gives nullopt instead of being clamped, as
// do null, booleans and blank text.
std::optional<qint64> parseInteger(const QJsonValue& value) {
  if (value.isDouble()) {
    const double d = std::trunc(value.toDouble());
    // Converting a double outside the qint64 range is undefined behaviour, so both ends are caught
    // before the cast. The constant is 2^63, one more than the largest qint64, hence the >=.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
  }
  QString s = value.isNull() ? QString() : textForm(value);
  s = s.trimmed();
  bool negative = false;
  if (s.startsWith(u'+') || s.startsWith(u'-')) {
    negative = s.startsWith(u'-');
    s = s.mid(1);
  }
  int base = 10;
  if (s.startsWith(QLatin1String("0x")) || s.startsWith(QLatin1String("0X"))) {
    base = 16;
    s = s.mid(2);
  }
  if (s.isEmpty()) return std::nullopt;
  // toULongLong by itself accepts more than bare digits, such as leading blanks. Checking each
  // character rejects "- 5" and "+-5", and non-ASCII digits too.
  for (const QChar c : s) {
    const bool ok = base == 10 ? c.isDigit() && c.unicode() < 128 : (c.isDigit() && c.unicode() < 128) ||
                                                                       (c.toLower() >= u'a' && c.toLower() <= u'f');
    if (!ok) return std::nullopt;
  }
  bool ok = false;
  const qulonglong magnitude = s.toULongLong(&ok, base);
  // Negative numbers reach one further than positive ones: the magnitude 9223372036854775808 is
  // allowed only with a minus sign. It does not fit in a qint64 to be negated, so that case
  // returns the minimum directly.
  const qulonglong limit = static_cast<qulonglong>(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
  if (!ok || magnitude > limit) return std::nullopt;
  if (negative) return magnitude == limit ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
  return static_cast<qint64>(magnitude);
}

// A key whose value is no integer does not end the search: {"notes": "x", "Notes": 3} gives 3.
qint64 integer(const QJsonObject& obj, std::initializer_list<const char*> keys, qint64 fallback) {
  for (const char* key : keys) {
    const QJsonValue v = obj.value(QLatin1String(key));
    if (v.isUndefined()) continue;
    if (const auto n = parseInteger(v)) return *n;
  }
  return fallback;
}

// Order and duplicates are kept, empty strings are dropped, and a number becomes its text. A value
// that is not an array gives an empty list; a lone string is not wrapped into one.
QStringList strList(const QJsonValue& value) {
  QStringList out;
  if (!value.isArray()) return out;
  for (const QJsonValue& v : value.toArray()) {
    const QString t = textForm(v);
    if (!t.isEmpty()) out.append(t);
  }
  return out;
}

QJsonObject map(const QJsonValue& value) { return value.isObject() ? value.toObject() : QJsonObject(); }

// The second spelling is used when the first is missing or null, but an empty object or list under
// the first still counts as present. The result may be Undefined, which map and strList turn into
// empty values.
QJsonValue nested(const QJsonObject& obj, const char* camel, const char* pascal) {
  const QJsonValue first = obj.value(QLatin1String(camel));
  if (!first.isUndefined() && !first.isNull()) return first;
  return obj.value(QLatin1String(pascal));
}

// An empty or unreadable text gives an invalid QDateTime, which the caller has to test for. Text
// without an offset is read as local time.
QDateTime parseTime(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(t, Qt::ISODate);
  return at;
}

}  // namespace QovJson

using namespace QovJson;

// Case and surrounding blanks are ignored here and in the other FromWire functions below; unknown
// and empty words give created.
AgentState agentStateFromWire(const QString& wire) {
  const QString w = wire.trimmed().toLower();
  if (w == u"running") return AgentState::running;
  if (w == u"paused") return AgentState::paused;
  if (w == u"stopped") return AgentState::stopped;
  return AgentState::created;
}

QString agentStateName(AgentState state) {
  switch (state) {
    case AgentState::running: return QStringLiteral("running");
    case AgentState::paused: return QStringLiteral("paused");
    case AgentState::stopped: return QStringLiteral("stopped");
    case AgentState::created: break;
  }
  return QStringLiteral("created");
}

// Accepts device for desktop and server for dedicated; hostKindName writes these back under the
// main name. Unknown and empty words give cloud.
HostKind hostKindFromWire(const QString& wire) {
  const QString w = wire.trimmed().toLower();
  if (w == u"hub") return HostKind::hub;
  if (w == u"desktop" || w == u"device") return HostKind::desktop;
  if (w == u"app") return HostKind::app;
  if (w == u"dedicated" || w == u"server") return HostKind::dedicated;
  return HostKind::cloud;
}

QString hostKindName(HostKind kind) {
  switch (kind) {
    case HostKind::hub: return QStringLiteral("hub");
    case HostKind::desktop: return QStringLiteral("desktop");
    case HostKind::app: return QStringLiteral("app");
    case HostKind::dedicated: return QStringLiteral("dedicated");
    case HostKind::cloud: break;
  }
  return QStringLiteral("cloud");
}

// Written out by hand, so a new kind has to be added here as well as in the switches.
QList<HostKind> allHostKinds() {
  return {HostKind::hub, HostKind::desktop, HostKind::app, HostKind::cloud, HostKind::dedicated};
}

// A missing interval reads as 300000 ms, five minutes. The value is not range-checked here;
// intervalMinutes does the limiting.
AgentSchedule AgentSchedule::fromJson(const QJsonObject& json) {
  AgentSchedule s;
  s.intervalMs = integer(json, {"intervalMs", "IntervalMs"}, 300000);
  s.enabled = flag(json, {"enabled", "Enabled"});
  s.triggers = strList(nested(json, "triggers", "Triggers"));
  s.autoMode = flag(json, {"auto", "Auto"});
  return s;
}

OrderedJson AgentSchedule::toJson() const {
  OrderedJson out = OrderedJson::object();
  out["intervalMs"] = intervalMs;
  out["enabled"] = enabled;
  OrderedJson list = OrderedJson::array();
  for (const QString& t : triggers) list.push_back(t.toStdString());
  out["triggers"] = list;
  out["auto"] = autoMode;
  return out;
}

// Rounds to whole minutes and keeps the result within 1 to 1440, one day: 90000 ms gives 2, while
// 20000 ms, zero and negative values give 1. intervalMs itself is unchanged.
int AgentSchedule::intervalMinutes() const {
  const double minutes = std::round(static_cast<double>(intervalMs) / 60000.0);
  if (minutes < 1) return 1;
  if (minutes > 1440) return 1440;
  return static_cast<int>(minutes);
}

AgentSchedule AgentSchedule::copyWith(std::optional<qint64> interval, std::optional<bool> on,
                                      std::optional<QStringList> list, std::optional<bool> automatic) const {
  AgentSchedule s = *this;
  if (interval) s.intervalMs = *interval;
  if (on) s.enabled = *on;
  if (list) s.triggers = *list;
  if (automatic) s.autoMode = *automatic;
  return s;
}

// Kind and id are looked for in the nested host object first and then beside it. Without an id the
// member stays unset, and hostId falls back to the kind's name.
HostPreference HostPreference::fromJson(const QJsonObject& json) {
  const QJsonObject host = map(nested(json, "host", "Host"));
  HostPreference p;
  QString kind = text(host, {"kind", "Kind"});
  if (kind.isEmpty()) kind = text(json, {"kind", "Kind"});
  p.kind = hostKindFromWire(kind);
  p.enabled = flag(json, {"enabled", "Enabled"}, true);
  QString id = text(host, {"id", "Id"});
  if (id.isEmpty()) id = text(json, {"id", "Id"});
  if (!id.isEmpty()) p.id = id;
  return p;
}

QString HostPreference::hostId() const { return id && !id->isEmpty() ? *id : hostKindName(kind); }

// The host object carries an id in every case, while the outer id appears only if one was set. For
// a hub without an id, the host's id is written as "hub", and reading that JSON back sets id to
// "hub"; hostId is the same before and after.
OrderedJson HostPreference::toJson() const {
  OrderedJson host = OrderedJson::object();
  host["id"] = hostId().toStdString();
  host["kind"] = hostKindName(kind).toStdString();
  OrderedJson out = OrderedJson::object();
  out["host"] = host;
  out["enabled"] = enabled;
  out["kind"] = hostKindName(kind).toStdString();
  if (id && !id->isEmpty()) out["id"] = id->toStdString();
  return out;
}

// The double optional separates keeping from clearing: an unset outer value keeps the id, a set
// outer value holding an unset inner one removes it. A bare std::nullopt therefore means keep.
HostPreference HostPreference::copyWith(std::optional<bool> on, std::optional<std::optional<QString>> newId) const {
  HostPreference p = *this;
  if (on) p.enabled = *on;
  if (newId) p.id = *newId;
  return p;
}

AgentConfig AgentConfig::fromJson(const QJsonObject& json) {
  AgentConfig c;
  c.name = text(json, {"name", "Name"}, QStringLiteral("Qov Agent"));
  c.system = text(json, {"system", "System"});
  c.backendKind = text(json, {"backendKind", "BackendKind"});
  c.enabledTools = strList(nested(json, "enabledTools", "EnabledTools"));
  const QJsonValue prefs = nested(json, "hostPreferences", "HostPreferences");
  // An entry that is not an object is left out rather than read as an empty preference, which
  // would come out as an enabled cloud host.
  if (prefs.isArray())
    for (const QJsonValue& v : prefs.toArray())
      if (v.isObject()) c.hostPreferences.append(HostPreference::fromJson(v.toObject()));
  c.schedule = AgentSchedule::fromJson(map(nested(json, "schedule", "Schedule")));
  return c;
}

AgentRecord AgentRecord::fromJson(const QJsonObject& json) {
  AgentRecord r;
  r.id = text(json, {"id", "Id"});
  r.tenantId = text(json, {"tenantId", "TenantId"});
  r.ownerUserId = text(json, {"ownerUserId", "OwnerUserId"});
  r.state = agentStateFromWire(text(json, {"state", "State"}));
  r.config = AgentConfig::fromJson(map(nested(json, "config", "Config")));
  r.createdAt = text(json, {"createdAt", "CreatedAt"});
  r.updatedAt = text(json, {"updatedAt", "UpdatedAt"});
  return r;
}

// Id, tenant, owner and creation time cannot be changed through this. updatedAt moves only if it
// is passed in; a new state does not stamp it.
AgentRecord AgentRecord::copyWith(std::optional<AgentState> newState, std::optional<AgentConfig> newConfig,
                                  std::optional<QString> newUpdatedAt) const {
  AgentRecord r = *this;
  if (newState) r.state = *newState;
  if (newConfig) r.config = *newConfig;
  if (newUpdatedAt) r.updatedAt = *newUpdatedAt;
  return r;
}

HostStatus HostStatus::fromJson(const QJsonObject& json) {
  HostStatus s;
  // A host that sends no status counts as available.
  s.available = flag(json, {"available", "Available"}, true);
  s.busy = flag(json, {"busy", "Busy"});
  return s;
}

AgentHost AgentHost::fromJson(const QJsonObject& json) {
  AgentHost h;
  h.id = text(json, {"id", "Id"});
  h.kind = hostKindFromWire(text(json, {"kind", "Kind"}));
  h.label = text(json, {"label", "Label", "name", "Name"}, QStringLiteral("host"));
  h.status = HostStatus::fromJson(map(nested(json, "status", "Status")));
  h.hasLocalModel = flag(json, {"hasLocalModel", "HasLocalModel"});
  return h;
}

// The members' own initial values serve as the fallbacks, so an absent note or path keeps its
// default.
ProviderInfo ProviderInfo::fromJson(const QJsonObject& json) {
  ProviderInfo p;
  p.note = text(json, {"note", "Note"}, p.note);
  const QJsonObject edit = map(nested(json, "editPath", "EditPath"));
  p.appEditPath = text(edit, {"app", "App"}, p.appEditPath);
  p.webEditPath = text(edit, {"web", "Web"}, p.webEditPath);
  return p;
}

QString AgentTransitionRejection::toString() const {
  return QStringLiteral("AgentTransitionRejection(%1 -> %2)").arg(from, to);
}

ScheduledTaskStatus scheduledTaskStatusFromWire(const QString& wire) {
  const QString w = wire.trimmed().toLower();
  if (w == u"running") return ScheduledTaskStatus::running;
  if (w == u"done") return ScheduledTaskStatus::done;
  if (w == u"failed") return ScheduledTaskStatus::failed;
  if (w == u"canceled" || w == u"cancelled") return ScheduledTaskStatus::canceled;
  return ScheduledTaskStatus::pending;
}

ScheduledTask ScheduledTask::fromJson(const QJsonObject& json) {
  ScheduledTask t;
  t.id = text(json, {"id", "Id"});
  t.agentId = text(json, {"agentId", "AgentId"});
  t.tenantId = text(json, {"tenantId", "TenantId"});
  t.runAtUtc = text(json, {"runAtUtc", "RunAtUtc", "runAt", "RunAt"});
  t.request = text(json, {"request", "Request"});
  t.status = scheduledTaskStatusFromWire(text(json, {"status", "Status"}));
  t.result = text(json, {"result", "Result"});
  t.error = text(json, {"error", "Error"});
  t.createdAt = text(json, {"createdAt", "CreatedAt"});
  t.startedAt = text(json, {"startedAt", "StartedAt"});
  t.finishedAt = text(json, {"finishedAt", "FinishedAt"});
  return t;
}

// The stored time remains the text received and is parsed on each call. nullopt covers both an
// empty and an unreadable text; "2026-06-25T10:00:00+02:00" gives 08:00 UTC.
std::optional<QDateTime> ScheduledTask::runAt() const {
  const QDateTime at = parseTime(runAtUtc);
  if (!at.isValid()) return std::nullopt;
  return at.toUTC();
}

// An unset argument keeps the old text, so clearing an error takes an empty string that is set.
ScheduledTask ScheduledTask::copyWith(std::optional<ScheduledTaskStatus> newStatus, std::optional<QString> newResult,
                                      std::optional<QString> newError, std::optional<QString> newFinishedAt) const {
  ScheduledTask t = *this;
  if (newStatus) t.status = *newStatus;
  if (newResult) t.result = *newResult;
  if (newError) t.error = *newError;
  if (newFinishedAt) t.finishedAt = *newFinishedAt;
  return t;
}

RunOutcome runOutcomeFromWire(const QString& wire) {
  const QString w = wire.trimmed().toLower();
  if (w == u"error") return RunOutcome::error;
  if (w == u"partial") return RunOutcome::partial;
  return RunOutcome::success;
}

RunDecision runDecisionFromWire(const QString& wire) {
  const QString w = wire.trimmed().toLower();
  if (w == u"act") return RunDecision::act;
  if (w == u"notify") return RunDecision::notify;
  return RunDecision::none;
}

RunReceived RunReceived::fromJson(const QJsonObject& json) {
  RunReceived r;
  r.devices = integer(json, {"devices", "Devices"});
  r.events = integer(json, {"events", "Events"});
  r.notes = integer(json, {"notes", "Notes"});
  r.location = flag(json, {"location", "Location"});
  return r;
}

// Readable text rather than JSON: strings lose their quotes at every depth. {"to": "room", "n":
// [1, 2]} gives {n: [1, 2], to: room}, because QJsonObject iterates in key order. Numbers,
// booleans and null are left to textForm.
QString RunAction::stringify(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Undefined: return {};
    case QJsonValue::String: return value.toString();
    case QJsonValue::Object: {
      QStringList pairs;
      const QJsonObject obj = value.toObject();
      for (auto it = obj.begin(); it != obj.end(); ++it) pairs.append(it.key() + QStringLiteral(": ") + stringify(it.value()));
      return u'{' + pairs.join(QStringLiteral(", ")) + u'}';
    }
    case QJsonValue::Array: {
      QStringList items;
      for (const QJsonValue& v : value.toArray()) items.append(stringify(v));
      return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    default: break;
  }
  return textForm(value);
}

RunAction RunAction::fromJson(const QJsonObject& json) {
  RunAction a;
  a.tool = text(json, {"tool", "Tool"});
  // {"args": null} gives an empty string, not "null": nested moves on from null to the second
  // spelling, which is Undefined when absent.
  a.args = stringify(nested(json, "args", "Args"));
  a.result = stringify(nested(json, "result", "Result"));
  return a;
}

AgentRun AgentRun::fromJson(const QJsonObject& json) {
  AgentRun r;
  r.id = text(json, {"id", "Id"});
  r.at = text(json, {"at", "At"});
  r.received = RunReceived::fromJson(map(nested(json, "received", "Received")));
  // The nested object is flattened: its action word becomes the run's decision and its detail sits
  // on the run itself. Without it the decision is none.
  const QJsonObject decided = map(nested(json, "decided", "Decided"));
  r.decision = runDecisionFromWire(text(decided, {"action", "Action"}));
  r.detail = text(decided, {"detail", "Detail"});
  const QJsonValue acted = nested(json, "acted", "Acted");
  if (acted.isArray())
    for (const QJsonValue& v : acted.toArray())
      if (v.isObject()) r.actions.append(RunAction::fromJson(v.toObject()));
  r.why = text(json, {"why", "Why"});
  r.outcome = runOutcomeFromWire(text(json, {"outcome", "Outcome"}));
  r.error = text(json, {"error", "Error"});
  r.durationMs = integer(json, {"durationMs", "DurationMs"});
  return r;
}

namespace QovL10n {

// The overloads are told apart by their enum type. In each, the value left to the final return is
// the one the matching FromWire function gives for unknown words.
QString localizedLabel(AgentState state, const AppLocalizations& t) {
  switch (state) {
    case AgentState::running: return t.text(tx::aiQovStateRunning);
    case AgentState::paused: return t.text(tx::aiQovStatePaused);
    case AgentState::stopped: return t.text(tx::aiQovStateStopped);
    case AgentState::created: break;
  }
  return t.text(tx::aiQovStateCreated);
}

QString localizedLabel(HostKind kind, const AppLocalizations& t) {
  switch (kind) {
    case HostKind::hub: return t.text(tx::aiQovHostHub);
    case HostKind::desktop: return t.text(tx::aiQovHostDesktop);
    case HostKind::app: return t.text(tx::aiQovHostApp);
    case HostKind::dedicated: return t.text(tx::aiQovHostDedicated);
    case HostKind::cloud: break;
  }
  return t.text(tx::aiQovHostCloud);
}

QString localizedLabel(ScheduledTaskStatus status, const AppLocalizations& t) {
  switch (status) {
    case ScheduledTaskStatus::running: return t.text(tx::aiQovTaskRunning);
    case ScheduledTaskStatus::done: return t.text(tx::aiQovTaskDone);
    case ScheduledTaskStatus::failed: return t.text(tx::aiQovTaskFailed);
    case ScheduledTaskStatus::canceled: return t.text(tx::aiQovTaskCanceled);
    case ScheduledTaskStatus::pending: break;
  }
  return t.text(tx::aiQovTaskPending);
}

QString localizedLabel(RunDecision decision, const AppLocalizations& t) {
  switch (decision) {
    case RunDecision::act: return t.text(tx::aiQovDecisionAct);
    case RunDecision::notify: return t.text(tx::aiQovDecisionNotify);
    case RunDecision::none: break;
  }
  return t.text(tx::aiQovDecisionNone);
}

QString localizedLabel(RunOutcome outcome, const AppLocalizations& t) {
  switch (outcome) {
    case RunOutcome::error: return t.text(tx::aiQovOutcomeError);
    case RunOutcome::partial: return t.text(tx::aiQovOutcomePartial);
    case RunOutcome::success: break;
  }
  return t.text(tx::aiQovOutcomeSuccess);
}

}  // namespace QovL10n

}  // namespace qov_agent
