#pragma once

// The sheet in which the user asks the assistant to phone them: the compose
// stage (what the call is about; the service checks the plan and answers a
// confirmation message) and the confirm stage (the message, Cancel and
// "Confirm and call"). It shares the opening screen's controller and hands
// back the result of a successful placement.

#include "core/voice_assist/ai_calls_api.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AiCallsController;
class HalvixButton;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

class AiCallPlaceSheet : public QWidget {
  Q_OBJECT
public:
  using Done = std::function<void(const AiCallResult&)>;
  AiCallPlaceSheet(AiCallsController* controller, Done done, QWidget* parent = nullptr);

  // Opens the sheet over `context`'s window (the toolkit's show() keeps its meaning); none when
  // the user closed it without placing a call.
  static QCoro::Task<std::optional<AiCallResult>> open(QWidget* context, AiCallsController* controller);

  bool busy() const { return m_busy; }
  bool inConfirmStage() const { return m_confirmation.has_value(); }

private:
  QCoro::Task<> continueToConfirm();
  QCoro::Task<> placeApproved();
  AiCallObjective objective() const;
  void refresh();
  void refreshError();

  QPointer<AiCallsController> m_controller;
  Done m_done;
  std::optional<AiCallConfirmation> m_confirmation;
  bool m_busy = false;
  bool m_tooShort = false;
  QLabel* m_title = nullptr;
  QStackedWidget* m_stages = nullptr;
  QPlainTextEdit* m_reason = nullptr;
  QLabel* m_tooShortText = nullptr;
  HalvixButton* m_continue = nullptr;
  QLabel* m_message = nullptr;
  HalvixButton* m_cancel = nullptr;
  HalvixButton* m_confirm = nullptr;
  QLabel* m_error = nullptr;
};
