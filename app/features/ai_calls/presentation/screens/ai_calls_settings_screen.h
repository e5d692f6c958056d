#pragma once

// "/ai/calls/settings": how the assistant answers incoming calls, and the
// fixed rules of the calls it makes. The settings live on the backend.
//
// Every change shows at once and is saved with the whole settings object.
// One save is in flight at a time; changes made meanwhile wait as one save of
// the latest settings. Only when the last save fails does the screen go back
// to what the backend last accepted, with a message. A failed load shows a
// failure line with a retry and keeps the controls off until a load succeeds.

#include "core/voice_assist/ai_calls_api.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

class AiCallsSettingsScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/ai/calls/settings";
  static void registerRoute();

  struct Backend {
    std::function<QCoro::Task<std::optional<InboundState>>()> load;
    std::function<QCoro::Task<bool>(InboundSettings)> save;
  };
  // Asks whether the assistant may answer without ringing.
  using ConfirmAlways = std::function<QCoro::Task<bool>(QWidget*)>;

  // The production backend and dialog unless given.
  explicit AiCallsSettingsScreen(QWidget* parent = nullptr, Backend backend = {}, ConfirmAlways confirm = {});
  ~AiCallsSettingsScreen() override;

  bool loading() const { return m_loading; }
  bool loadFailed() const { return m_loadFailed; }
  const std::optional<InboundState>& state() const { return m_state; }
  bool saving() const { return m_saving; }

  // The page's change action.
  void apply(InboundSettings settings);
  // A policy row chosen: "always" asks first.
  void choosePolicy(AiAnswerPolicy policy);

private:
  QCoro::Task<> load();
  QCoro::Task<> saveLoop();
  QCoro::Task<> confirmThenApply(AiAnswerPolicy policy);
  void render();

  Backend m_backend;
  ConfirmAlways m_confirm;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_body = nullptr;
  std::optional<InboundState> m_state;
  InboundSettings m_accepted;  // what the backend holds, as far as known
  std::optional<InboundSettings> m_pending;
  bool m_loading = true;
  bool m_loadFailed = false;
  bool m_saving = false;
};
