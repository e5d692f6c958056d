#pragma once

// The user's own AI engines asked first: the self-limit gate, the on-device
// model, then the tool loop against the local MCP server. Every call answers
// nothing when nothing local can answer. The loop leaves two values for its
// caller (a notice for the user, and the shared AI a turn was rerouted to),
// which the caller takes once after its attempt.

#include "core/local_ai/ai_turn_signal.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

struct LocalTurnResult {
  QString reply;
  QString modelKey;
  int promptTokens = 0;
  int completionTokens = 0;
  bool blocked = false;  // the reply is the self-limit gate's message
};

// One turn of the settings chat: the reply, the names of the settings
// actions that ran, and whether the user's AI limit stopped it.
struct SettingsTurnResult {
  QString reply;
  QStringList applied;
  bool limitReached = false;
};

class LocalMcpToolLoop {
public:
  virtual ~LocalMcpToolLoop() = default;

  // The process-wide loop; tests install their own (null restores the default).
  static LocalMcpToolLoop& instance();
  static void setInstance(LocalMcpToolLoop* loop);

  // Nothing for a blank prompt or when nothing local answers.
  virtual QCoro::Task<std::optional<LocalTurnResult>> tryAskDetailed(QString prompt);
  // The same for a user whose chosen provider is local; `preferModelKey`
  // names the model on this computer to ask ("engine::model"), when one was picked.
  virtual QCoro::Task<std::optional<LocalTurnResult>> askLocalDetailed(QString prompt,
                                                                      std::optional<QString> preferModelKey = std::nullopt);
  // The reply text alone, for a spoken turn; `onProgress` hears each tool
  // call start and end. Nothing when the cloud must answer.
  virtual QCoro::Task<std::optional<QString>> tryAsk(QString prompt, AiTurnListener onProgress);

  // A request to change settings, answered by a model on this computer with
  // the app's settings actions. Nothing when no local model can: this build
  // has none that drives those actions yet.
  virtual QCoro::Task<std::optional<SettingsTurnResult>> askSettings(QString text);

  // Each returns its value and clears it.
  QString takeSelfLimitNotice();
  QString takePreferredSharedAiId();

protected:
  QString m_selfLimitNotice;
  QString m_preferredSharedAiId;
};
