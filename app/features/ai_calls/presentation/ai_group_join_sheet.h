#pragma once

// The sheet that brings the AI assistant into a call: who keeps the floor
// (the AI alone, with the user muted, or the AI and the user) and an
// optional private instruction, with notes on muting, costs and removal.
// It only answers; its host adds the assistant.

#include "features/ai_calls/services/ai_call_assistant.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

// What a host may put in place of the join sheet's own texts (read again in
// each language the sheet is shown in), and where it sits: on the dark call
// screens (the sheet paints its own dark frame) or on a panel of the app's
// theme (the sheet paints nothing and takes the theme's text colours).
struct AiGroupJoinSheetOptions {
  using Text = std::function<QString(const AppLocalizations&)>;
  Text title;
  Text callToAction;
  Text note;
  bool onThemeSurface = false;
};

class AiGroupJoinSheet {
public:
  static constexpr int maxInstruction = 400;
  using Options = AiGroupJoinSheetOptions;

  // The choice, or none when the sheet is closed without one.
  static QCoro::Task<std::optional<AiGroupJoinChoice>> show(QWidget* context);
  // The sheet itself: its call to action hands the floor and the trimmed
  // instruction to `choose`.
  static QWidget* buildPanel(const std::function<void(AiGroupJoinChoice)>& choose, const Options& options = {});
};
