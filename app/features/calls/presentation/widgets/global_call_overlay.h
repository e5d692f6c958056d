#pragma once

// The call layer above every page ("global-call-overlay"): it rings for a
// one-to-one offer or a group invite wherever the user is (the incoming
// card at the bottom right), for a call to another saved account (the
// prompt across the top), and holds the "Let AI answer" panel. It also
// starts the calls engine once a session exists (every 5 s while none does,
// every 6 s after a failed start), keeps the direct-message hub connected for
// the whole app and turns direct and group messages into unread counts and
// notifications. It lives as long as the window and follows every account
// session that begins.

#include "core/runtime/clock.h"
#include "features/calls/services/multi_account_call_listener.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLayer;
class CallPulse;
class CrossAccountCallPrompt;
class DesktopIncomingCallCard;
class LetAiAnswerPanel;
class QWidget;

struct AiGroupJoinChoice;

class GlobalCallOverlay : public QObject {
  Q_OBJECT
public:
  static constexpr Millis sessionWaitEvery{5000};
  static constexpr Millis retryEvery{6000};
  static constexpr int cardMargin = 20;

  explicit GlobalCallOverlay(AppLayer* layer);
  ~GlobalCallOverlay() override;
  // Fills the live "global-call-overlay" layer.
  static GlobalCallOverlay* attach();
  // The one in the live layer, if any: the layer owns it.
  static GlobalCallOverlay* attached();

  // What shows.
  DesktopIncomingCallCard* card() const;
  CrossAccountCallPrompt* prompt() const;
  LetAiAnswerPanel* aiPanel() const;
  const std::optional<QString>& callerPicture() const { return m_callerPicture; }
  bool isInitializing() const { return m_initializing; }
  bool isWaitingForSession() const { return m_sessionWait.isActive(); }
  bool isRetrying() const { return m_retry.isActive(); }
  bool isOpeningConsole() const { return m_openingConsole; }
  bool isAiAnswering() const { return m_aiAnswering; }
  bool isAiPanelShown() const { return m_aiPanelShown; }

  // The card's and the prompt's actions.
  QCoro::Task<> acceptIncoming();
  QCoro::Task<> acceptIncomingGroup();
  QCoro::Task<> declineIncoming();
  QCoro::Task<> declineIncomingGroup();
  void letAiAnswerIncoming();
  void cancelAiAnswer();
  // The panel's "Answer with AI": the panel closes, the call is answered as
  // Accept does, then the AI is seated on it. A refusal leaves the user in
  // the call, with its reason in a snack bar.
  QCoro::Task<> answerWithAi(AiGroupJoinChoice choice);

  // The permission gate before answering: true when the microphone (and
  // the camera for video) may be used; a platform without permission
  // service grants. With the guide: until granted, or false when declined.
  static QCoro::Task<bool> ensurePermissions(bool video);
  QCoro::Task<bool> requireCallPermissions(bool video);

  // Direct and group messages from the message hub.
  void handleIncomingMessage(const QJsonObject& message);
  void handleIncomingGroupMessage(const QJsonObject& event);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void bindSession();
  void ensureInitialized();
  QCoro::Task<> initialize();
  void handleChange();
  QCoro::Task<> resolveIncomingCaller(QString callerId);
  QCoro::Task<> acceptRinging(bool group);
  QCoro::Task<> openCallConsole();
  void answerResentCall();
  void render();
  void place();
  QWidget* dialogContext() const;

  QPointer<AppLayer> m_layer;
  CallPulse* m_pulse = nullptr;
  QPointer<DesktopIncomingCallCard> m_card;
  QPointer<CrossAccountCallPrompt> m_prompt;
  QPointer<LetAiAnswerPanel> m_aiPanel;
  QString m_cardKey;
  QString m_ownUserId;
  bool m_initializing = false;
  bool m_openingConsole = false;
  bool m_aiAnswering = false;
  bool m_aiPanelShown = false;
  ClockTimer m_sessionWait;
  ClockTimer m_retry;
  std::optional<QString> m_lastCallerId;
  std::optional<QString> m_callerPicture;
  QMetaObject::Connection m_callChanges;
};
