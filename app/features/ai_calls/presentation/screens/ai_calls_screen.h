#pragma once

// The AI calls screen ("/ai/calls"): the calls the assistant is running now
// and the finished or refused ones; a running call opens the call console,
// a past one its record; the floating button asks the assistant to call the
// user. `AiCallsScreen` owns the controller and acts; `AiCallsPage` only
// draws what it is given and reports taps.

#include "core/voice_assist/ai_calls_api.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AiCallsController;
class AiCallsGateway;
class QScrollArea;
class QVBoxLayout;

class AiCallsPage : public QWidget {
  Q_OBJECT
public:
  struct Actions {
    std::function<void(const AiCall&)> openCall;
    std::function<void(const AiCall&)> openRecord;
    std::function<void()> openSettings;
    std::function<void()> placeCall;
    std::function<void()> retry;
  };
  explicit AiCallsPage(Actions actions, QWidget* parent = nullptr);
  // A failed load shows its line and a retry in place of the empty state.
  void setCalls(const QList<AiCall>& live, const QList<AiCall>& history, bool loadFailed);

private:
  // Makes the next step of rows, before the stretch that ends the column.
  void makeMoreRows(qsizetype atLeast);
  void makeRowsNearEnd();

  Actions m_actions;
  QVBoxLayout* m_column = nullptr;
  QScrollArea* m_scroll = nullptr;
  // The headers and rows of the list in order; the first `m_made` are made.
  QList<std::function<QWidget*()>> m_rows;
  qsizetype m_made = 0;
};

class AiCallsScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  // The gateway of the production build unless given.
  explicit AiCallsScreen(QWidget* parent = nullptr, std::shared_ptr<AiCallsGateway> gateway = nullptr);
  ~AiCallsScreen() override;

  AiCallsController* controller() const { return m_controller; }
  AiCallsPage* page() const { return m_page; }

private:
  void render();
  void openCall(const AiCall& call);
  void openSettings();
  QCoro::Task<> place();

  AiCallsController* m_controller = nullptr;
  // False from the destructor on: a sheet closed by the screen's own end
  // resumes its caller while the screen's widget part is being torn down.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  AiCallsPage* m_page = nullptr;
};
