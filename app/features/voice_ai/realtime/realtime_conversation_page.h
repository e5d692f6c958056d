#pragma once

// The realtime conversation as a full-screen page: the orb, the status line
// (and a call's clock), the running transcript with the reply in progress as
// an italic bubble, and the five controls, or Try again and Close once it
// failed. A back request never pops it: it ends the conversation. It renders
// its controller and forwards input.

#include "features/voice_ai/realtime/realtime_conversation_controller.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class HalvixButton;
class QueuedRebuild;
class RealtimeBubble;
class RealtimeCircleAction;
class RealtimeOrb;

class RealtimeConversationPage final : public QWidget {
  Q_OBJECT
public:
  // Takes the controller (parented to the page).
  explicit RealtimeConversationPage(RealtimeConversationController* controller, QWidget* parent = nullptr);

  RealtimeConversationController* controller() const { return m_controller; }

  // Pushes the page on the navigator of `context` (the app's navigator when
  // it has none) and completes with the outcome once it left. Throws when
  // there is no navigator to show it on.
  static QCoro::Task<RealtimeOutcome> open(
      QWidget* context, RealtimeConversationRequest request,
      RealtimeConversationController::Ports ports = RealtimeConversationController::Ports());
  // Makes this page the realtime conversation its openers get.
  static void install();

  // The voice sheet's content: one row per voice; a tap gives its name.
  QWidget* buildVoiceSheet(std::function<void(const QString& voice)> chosen);
  QCoro::Task<> pickVoice();

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Escape is the desktop's back request: it ends the conversation.
  void keyPressEvent(QKeyEvent* event) override;

private:
  void rebuild();
  void syncTranscript();
  void rebuildControls();
  void scrollToEnd();

  QPointer<RealtimeConversationController> m_controller;
  QueuedRebuild* m_rebuilds = nullptr;
  QToolButton* m_close = nullptr;
  QLabel* m_title = nullptr;
  RealtimeOrb* m_orb = nullptr;
  QLabel* m_status = nullptr;
  QLabel* m_duration = nullptr;
  QScrollArea* m_scroll = nullptr;
  QVBoxLayout* m_column = nullptr;
  QLabel* m_hint = nullptr;
  std::vector<RealtimeBubble*> m_bubbles;
  RealtimeBubble* m_liveBubble = nullptr;
  QWidget* m_controls = nullptr;
  RealtimeCircleAction* m_mute = nullptr;
  RealtimeCircleAction* m_pause = nullptr;
  RealtimeCircleAction* m_speaker = nullptr;
  RealtimeCircleAction* m_voice = nullptr;
  RealtimeCircleAction* m_stop = nullptr;
  QWidget* m_failureRow = nullptr;
  HalvixButton* m_again = nullptr;
  HalvixButton* m_failureClose = nullptr;
  bool m_started = false;
  // The list stays at its end while the user has not scrolled away from it.
  bool m_follow = true;
  QPointer<QObject> m_glide;
};
