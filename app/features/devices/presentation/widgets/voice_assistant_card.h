#pragma once

// The device page's voice-assistant card. Renders its controller and
// forwards input; the page owns the controller.

#include "core/design_system/hv_surface.h"

class HalvixButton;
class HalvixSlider;
class QFrame;
class QLabel;
class VoiceAssistantCardController;

namespace DeviceCardParts {
class LabeledField;
class ToggleRow;
}  // namespace DeviceCardParts

class VoiceAssistantCard : public HvSurface {
  Q_OBJECT
public:
  explicit VoiceAssistantCard(VoiceAssistantCardController* controller, QWidget* parent = nullptr);
  VoiceAssistantCardController* controller() const { return m_controller; }

private:
  void render();

  VoiceAssistantCardController* m_controller;
  DeviceCardParts::ToggleRow* m_header = nullptr;
  QWidget* m_detail = nullptr;
  DeviceCardParts::ToggleRow* m_wakeGate = nullptr;
  DeviceCardParts::ToggleRow* m_snapshots = nullptr;
  QWidget* m_hub = nullptr;
  QFrame* m_divider = nullptr;
  QLabel* m_voiceCaption = nullptr;
  DeviceCardParts::LabeledField* m_wakeWord = nullptr;
  DeviceCardParts::LabeledField* m_voice = nullptr;
  QLabel* m_volumeLabel = nullptr;
  QLabel* m_volumeValue = nullptr;
  HalvixSlider* m_volume = nullptr;
  DeviceCardParts::ToggleRow* m_mute = nullptr;
  HalvixButton* m_save = nullptr;
};
