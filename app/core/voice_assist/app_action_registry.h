#pragma once

// The one place where an app action runs: its arguments are checked against
// the catalogue, the user approves it on screen when it needs that, then its
// executor runs and whatever happens comes back as a ClientActionResult.

#include "core/voice_assist/app_action_catalogue.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

// Which way a request reached the registry. Only the user's own typed or
// spoken command counts as the user's words; every other road is an AI's.
enum class ActionRoad {
  userCommand,
  // The user's words as the speech recogniser heard them, matched without
  // an AI: a misheard word must not change a profile setting unasked.
  spokenCommand,
  aiHub,
  toolBridge,
  realtime,
  serverTool,
  toolLoop,
  settingsAssistant,
  replyAction,
};

// What the confirmation decided, carried beside the arguments so that a
// model can never supply it in the arguments themselves.
struct ActionRefusal {
  QString code;
  QString detail;
};

struct ActionContext {
  HvActionSurface surface = HvActionSurface::background;
  // No road at all is treated as an AI road.
  std::optional<ActionRoad> road;
  // Set by the call confirmation: the one user id the user approved.
  std::optional<QString> approvedCallTargetId;
  // Set by the AI-spoken call confirmation: the plan the user approved.
  std::optional<QJsonObject> aiSpokenCallPlan;
  // Set by a confirmation that refused for a reason of its own.
  std::optional<ActionRefusal> refusal;
  // Whether a confirmation ran for this request.
  bool confirmed = false;
};

// "Bad state: …" in an action's failure text.
class ActionStateError : public std::runtime_error {
public:
  explicit ActionStateError(const QString& message) : std::runtime_error(("Bad state: " + message).toStdString()) {}
};

// "Invalid argument(s): …" in an action's failure text.
class ActionArgumentError : public std::runtime_error {
public:
  explicit ActionArgumentError(const QString& message)
      : std::runtime_error(("Invalid argument(s): " + message).toStdString()) {}
};

// Whether `action` must be approved on screen before it runs on `road`.
// Sensitive rows always; on an AI road (or with no road) also every row of
// the "profile" class and answering a call; pushed by the AI chat hub also
// hanging up and every settings change; heard by the speech recogniser the
// "profile" class.
bool actionNeedsConfirmation(const HvAction& action, const std::optional<ActionRoad>& road);

class AppActionRegistry {
public:
  // Answers whether the user approved; may fill the context's approval.
  using Confirm = std::function<QCoro::Task<bool>(const HvAction&, const QJsonObject& args, ActionContext& context)>;
  // Returns any value or throws.
  using Executor = std::function<QCoro::Task<QJsonValue>(const QJsonObject& args, const ActionContext& context)>;

  AppActionRegistry() = default;

  static void validateArgs(const QString& name, const QJsonObject& args) { validateActionArgs(name, args); }

  void setExecutor(const QString& name, Executor executor);
  bool hasExecutor(const QString& name) const { return m_executors.contains(name); }

  // Never throws.
  QCoro::Task<ClientActionResult> perform(QString name, QJsonObject args, Confirm confirm = Confirm(),
                                          ActionContext context = ActionContext());

  // The surface of the request whose executor runs now, background when idle.
  HvActionSurface surface() const { return m_surface; }

private:
  QHash<QString, Executor> m_executors;
  HvActionSurface m_surface = HvActionSurface::background;
};
