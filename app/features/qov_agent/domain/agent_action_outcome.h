#pragma once

// What the agent runtime answers to an action that may need the user first:
// done, failed, or waiting for a confirmation of concrete actions or for
// answers to questions. Readers are lenient like the rest of this family;
// malformed parts read as their defaults.

#include "core/shared/utils/ordered_json.h"
#include "features/qov_agent/domain/qov_agent_models.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace qov_agent {

// A time as the runtime takes it: UTC with milliseconds, "2026-06-25T08:00:00.000Z".
QString agentUtcStamp(const QDateTime& at);

enum class AgentActionStatus { ok, needsClarification, confirmationRequired, error };

// Case and blanks ignored. The empty text and "ok" are ok; an unknown word
// is an error, so a surprise never reads as success.
AgentActionStatus agentActionStatusFromWire(const QString& wire);

struct ConfirmTarget {
  QString userId;
  QString name;
  static ConfirmTarget fromJson(const QJsonObject& json);
  bool isEmpty() const { return userId.isEmpty() && name.isEmpty(); }
};

struct ConfirmAction {
  QString action;  // "place-call", "send-message", "spend-credits", "delete", …
  QString summary;
  ConfirmTarget target;
  QString message;
  static ConfirmAction fromJson(const QJsonObject& json);
};

struct ConfirmationRequired {
  QString message;  // empty: the dialog says its own line
  QList<ConfirmAction> actions;
  static ConfirmationRequired fromJson(const QJsonObject& json);
};

enum class ClarifyQuestionKind { text, choice, pickUser };
ClarifyQuestionKind clarifyQuestionKindFromWire(const QString& wire);

struct ClarifyOption {
  QString value;
  QString label;  // empty: the dialog names it
  QString detail;
  static ClarifyOption fromJson(const QJsonObject& json);
};

struct ClarifyCandidate {
  QString userId;
  QString name;  // empty: the dialog names it
  QString detail;
  static ClarifyCandidate fromJson(const QJsonObject& json);
  bool operator==(const ClarifyCandidate&) const = default;
};

struct ClarifyQuestion {
  QString id = QStringLiteral("q");
  QString prompt;
  ClarifyQuestionKind kind = ClarifyQuestionKind::text;
  QList<ClarifyCandidate> candidates;
  QList<ClarifyOption> options;  // only those with a value
  static ClarifyQuestion fromJson(const QJsonObject& json);
};

struct NeedsClarification {
  QString reason;
  QString message;
  QList<ClarifyQuestion> questions;
  static NeedsClarification fromJson(const QJsonObject& json);
};

struct AgentResolveAnswer {
  std::optional<QString> recipientUserId;
  std::optional<QString> recipientName;
  QMap<QString, QString> answers;
  // Only the parts that hold something: an empty answer is {}.
  OrderedJson toJson() const;
  bool isEmpty() const;
};

struct AgentActionOutcome {
  AgentActionStatus status = AgentActionStatus::ok;
  std::optional<NeedsClarification> needsClarification;
  std::optional<ConfirmationRequired> confirmationRequired;
  std::optional<ScheduledTask> task;
  QString message;

  static AgentActionOutcome fromJson(const QJsonObject& json);
  static AgentActionOutcome ok(std::optional<ScheduledTask> task = std::nullopt);
  static AgentActionOutcome error(QString message);
};

}  // namespace qov_agent
