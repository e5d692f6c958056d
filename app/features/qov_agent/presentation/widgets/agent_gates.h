#pragma once

// Asking the user before the agent acts: the confirm dialog for concrete
// actions, the clarify dialog for questions, and the loop that shows them
// in turn and sends each decision back until the action is done, refused,
// dropped or failed. Every question to the user goes through
// QovAgentPrompts, which tests answer themselves.

#include "features/qov_agent/domain/agent_action_outcome.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qov_agent {

struct PickedRuleFile {
  QString name;
  qint64 size = 0;
  // None when the file could not be read, or was too large to read.
  std::optional<QByteArray> bytes;
};

class QovAgentPrompts {
public:
  virtual ~QovAgentPrompts() = default;
  virtual QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QString help, QDate first, QDate last,
                                                     QDate initial);
  virtual QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QString help, QTime initial);
  // True approves, false refuses, none closes without a decision.
  virtual QCoro::Task<std::optional<bool>> confirm(QWidget* context, ConfirmationRequired confirmation);
  virtual QCoro::Task<std::optional<AgentResolveAnswer>> clarify(QWidget* context, NeedsClarification clarification);
  // One file, of the given extensions (empty: any). None when cancelled;
  // throws when the picker failed.
  virtual QCoro::Task<std::optional<PickedRuleFile>> pickFile(QWidget* context, QStringList extensions);

  static QovAgentPrompts& instance();
  // Null puts the dialogs back.
  static void setInstance(std::unique_ptr<QovAgentPrompts> prompts);
};

// The dialogs themselves.
QCoro::Task<std::optional<bool>> showAgentConfirmDialog(QWidget* context, ConfirmationRequired confirmation);
QCoro::Task<std::optional<AgentResolveAnswer>> showAgentClarifyDialog(QWidget* context, NeedsClarification clarification);

// The picks of an open clarify dialog, by question id.
struct ClarifyPicks {
  QMap<QString, ClarifyCandidate> users;
  QMap<QString, QString> choices;
  QMap<QString, QString> texts;
  // Every question answered (false without questions).
  static bool complete(const NeedsClarification& n, const ClarifyPicks& picks);
  static AgentResolveAnswer build(const NeedsClarification& n, const ClarifyPicks& picks);
};

enum class AgentGateResult { completed, canceled, denied, error };

struct AgentGateResolution {
  AgentGateResult result = AgentGateResult::canceled;
  QString message;
  std::optional<AgentActionOutcome> outcome;
};

using AgentConfirmCall = std::function<QCoro::Task<AgentActionOutcome>(bool approve)>;
using AgentResolveCall = std::function<QCoro::Task<AgentActionOutcome>(AgentResolveAnswer answer)>;

// At most eight dialogs; the answer to the eighth still counts. Ends with
// canceled as soon as `context` is gone. Failures of the calls pass through.
QCoro::Task<AgentGateResolution> runAgentActionGates(QWidget* context, AgentActionOutcome outcome,
                                                     AgentConfirmCall confirm, AgentResolveCall resolve);

}  // namespace qov_agent
