#pragma once

// The page of "/dashboard/voice-control": one large microphone button, the
// words heard so far above it, a status line under it and the answer of the
// device-command interpreter at the bottom, shown and spoken.

#include "features/edge_ai/voice_iot/voice_iot_controller.h"

#include <QWidget>

class DashboardScaffold;
class QLabel;
class VoiceMicButton;

class VoiceIotPage final : public QWidget {
  Q_OBJECT
public:
  explicit VoiceIotPage(VoiceIotParts parts = VoiceIotParts::defaults(), QWidget* parent = nullptr);
  ~VoiceIotPage() override;

  VoiceIotController* controller() const { return m_controller; }
  static void registerRoute();

private:
  void buildFrame();
  void render();

  VoiceIotController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QLabel* m_heard = nullptr;
  VoiceMicButton* m_mic = nullptr;
  QLabel* m_status = nullptr;
  QLabel* m_answer = nullptr;
  QWidget* m_answerBox = nullptr;
};
