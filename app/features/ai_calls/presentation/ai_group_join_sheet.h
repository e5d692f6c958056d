#pragma once

// The sheet that brings the AI assistant into a call: who keeps the floor
// (the AI alone, with the user muted, or the AI and the user) and an
// optional instruction. Its full form (the notes on muting, costs and
// removal) comes with the AI-call service; this one asks only what the
// admission needs.

#include "features/ai_calls/services/ai_call_assistant.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AiGroupJoinSheet {
public:
  static constexpr int maxInstruction = 400;
  // The choice, or none when the sheet is closed without one.
  static QCoro::Task<std::optional<AiGroupJoinChoice>> show(QWidget* context);
  static QWidget* buildPanel(const std::function<void(AiGroupJoinChoice)>& choose);
};
