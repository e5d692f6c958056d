#pragma once

// The voice chat page: the phase, the user's words, the reply, errors and
// notices of the turn-based conversation, with the listening language, live
// vision, interrupting the assistant and closing.

#include "features/voice_ai/presentation/controller/voice_chat_overlay_controller.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QueuedRebuild;
class QVBoxLayout;
class VoicePhaseView;

class VoiceChatOverlay final : public QWidget {
public:
  // Takes the controller (parented to the page); `onClose` removes the page.
  VoiceChatOverlay(VoiceChatOverlayController* controller, std::function<void()> onClose, QWidget* parent = nullptr);
  ~VoiceChatOverlay() override;

  VoiceChatOverlayController* controller() const { return m_controller; }
  // Opens the page over `context`'s window for the room (none: a new room)
  // and completes with what was said once it closed. Throws when it cannot
  // be shown.
  static QCoro::Task<VoiceChatOutcome> open(QWidget* context, std::optional<QString> chatRoomId = std::nullopt);

  // The language sheet's content: one row per choice; a tap gives its locale.
  QWidget* buildLanguageSheet(std::function<void(const QString& locale)> chosen);
  QCoro::Task<> pickLanguage();
  QCoro::Task<> closePage();

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void rebuild();
  void watchConversation();

  QPointer<VoiceChatOverlayController> m_controller;
  std::function<void()> m_onClose;
  QueuedRebuild* m_rebuilds = nullptr;
  QVBoxLayout* m_layout = nullptr;
  VoicePhaseView* m_phaseView = nullptr;
  QObject* m_watch = nullptr;
  bool m_started = false;
};
