#pragma once

// What the user is shown before an AI's app action runs, with who would be
// rung resolved first, so that the user approves a named person and the
// call goes to exactly that person.

#include "core/voice_assist/app_action_catalogue.h"
#include "core/voice_assist/app_action_registry.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct ResolvedActionSummary {
  QString title;
  QString detail;
  // start_call: the one user id the dialog names.
  std::optional<QString> approvedUserId;
  // start_ai_phone_call: the plan the dialog shows, placed as it is.
  std::optional<QJsonObject> aiSpokenCallPlan;
  // Not shown at all: the action is refused for this reason.
  std::optional<ActionRefusal> refusal;
};

// Never throws.
QCoro::Task<ResolvedActionSummary> resolvedClientActionSummary(HvAction action, QJsonObject args);
