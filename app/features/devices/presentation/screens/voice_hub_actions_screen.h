#pragma once

// One voice hub's assistant settings, a text for it to say now and its
// notify-on-error rule. The widgets stay for the screen's lifetime and follow
// `VoiceHubActionsController`'s state in place, so typing keeps its focus.

#include <QVariant>
#include <QWidget>

class DashboardScaffold;
class HalvixButton;
class HalvixDropdown;
class HalvixSlider;
class HalvixSpinner;
class HalvixSwitch;
class HalvixTextField;
class QLabel;
class QVBoxLayout;
class VoiceHubActionsController;

class VoiceHubActionsScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit VoiceHubActionsScreen(QVariant arguments, QWidget* parent = nullptr);

  VoiceHubActionsController* controller() const { return m_controller; }
  // Shows the controller's state now.
  void sync();

private:
  void build();
  void retranslate();
  void rebuildPicker();

  VoiceHubActionsController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  QVBoxLayout* m_pickerSlot = nullptr;
  HalvixDropdown* m_picker = nullptr;
  QWidget* m_hubLine = nullptr;
  QLabel* m_hubName = nullptr;
  HalvixSpinner* m_spinner = nullptr;
  QLabel* m_prompt = nullptr;
  QWidget* m_cards = nullptr;
  QLabel* m_settingsTitle = nullptr;
  HalvixTextField* m_wakeWord = nullptr;
  HalvixTextField* m_voice = nullptr;
  QLabel* m_volumeLabel = nullptr;
  QLabel* m_volumeValue = nullptr;
  HalvixSlider* m_volume = nullptr;
  QLabel* m_muteTitle = nullptr;
  QLabel* m_muteSubtitle = nullptr;
  HalvixSwitch* m_mute = nullptr;
  HalvixButton* m_saveSettings = nullptr;
  QLabel* m_sayTitle = nullptr;
  QLabel* m_saySubtitle = nullptr;
  HalvixTextField* m_sayText = nullptr;
  HalvixButton* m_say = nullptr;
  QLabel* m_rulesTitle = nullptr;
  HalvixSpinner* m_rulesRing = nullptr;
  QLabel* m_rulesEnabledLabel = nullptr;
  HalvixSwitch* m_rulesEnabled = nullptr;
  QLabel* m_notifyTitle = nullptr;
  QLabel* m_notifySubtitle = nullptr;
  HalvixSwitch* m_notify = nullptr;
  HalvixButton* m_saveRules = nullptr;
  int m_pickerCount = -1;
};
