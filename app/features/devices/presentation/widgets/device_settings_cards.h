/*
 * Declares two settings cards built to one pattern: a toggle row as header, a detail area and a
 * save button, all held as members beside the controller. The controller pointer is raw and is
 * handed out again by controller(), so the object behind it has to outlive the card's use of it.
 */
#pragma once

// The device page's deep-sleep and automatic-update cards. Each renders its
// controller and forwards input; the page owns the controllers.

#include "core/design_system/hv_surface.h"

#include <QList>

// Pointers are all this header needs of these types, so forward declarations are enough; code that
// calls into them must include their own headers.
class AutoUpdateCardController;
class DeepSleepCardController;
class HalvixButton;
class HalvixDropdown;
class QLabel;

namespace DeviceCardParts {
class LabeledField;
class ToggleRow;
}  // namespace DeviceCardParts

class DeepSleepCard : public HvSurface {
  Q_OBJECT
public:
  explicit DeepSleepCard(DeepSleepCardController* controller, QWidget* parent = nullptr);
  DeepSleepCardController* controller() const { return m_controller; }

private:
  void render();

  // Has no default, unlike the widget pointers below, so the constructor must set it.
  DeepSleepCardController* m_controller;
  DeviceCardParts::ToggleRow* m_header = nullptr;
  QWidget* m_detail = nullptr;
  QLabel* m_intervalCaption = nullptr;
  QList<QWidget*> m_chips;  // the presets, then "Custom"
  DeviceCardParts::LabeledField* m_intervalField = nullptr;
  QLabel* m_offlineCaption = nullptr;
  DeviceCardParts::LabeledField* m_thresholdField = nullptr;
  QLabel* m_hint = nullptr;
  HalvixButton* m_save = nullptr;
};

class AutoUpdateCard : public HvSurface {
  Q_OBJECT
public:
  explicit AutoUpdateCard(AutoUpdateCardController* controller, QWidget* parent = nullptr);
  AutoUpdateCardController* controller() const { return m_controller; }

private:
  void render();

  AutoUpdateCardController* m_controller;
  DeviceCardParts::ToggleRow* m_header = nullptr;
  QWidget* m_detail = nullptr;
  QLabel* m_windowCaption = nullptr;
  HalvixDropdown* m_hours = nullptr;
  QLabel* m_windowHint = nullptr;
  HalvixButton* m_save = nullptr;
};
