#pragma once

// One line on the phone lines page: its name, adapter and state, the caller
// while it rings or the other party while in a call, and the controls of its
// state (answer and decline, hang up, or a number to dial).

#include "core/design_system/widgets/halvix_phone_field.h"
#include "features/phone_lines/domain/phone_line.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class HalvixButton;
class HalvixChip;
class QLabel;
class QVBoxLayout;

class PhoneLineTile final : public QWidget {
  Q_OBJECT
public:
  struct Callbacks {
    std::function<void(const QString& number)> dial;
    std::function<void()> answer;
    std::function<void()> hangup;
  };
  PhoneLineTile(PhoneLine line, Callbacks callbacks, QWidget* parent = nullptr);
  ~PhoneLineTile() override;

  const PhoneLine& line() const { return m_line; }
  // The same line after a change; the number typed so far stays.
  void setLine(const PhoneLine& line);
  // Texts and colours again, after a change of language or theme.
  void restyle();
  // The number field's international form ("+", dial code, digits).
  HalvixTextValue& number() { return m_number; }

private:
  void render();
  void buildControls();
  void updateCallButton();
  void dialNumber();

  PhoneLine m_line;
  Callbacks m_callbacks;
  HalvixTextValue m_number;
  QLabel* m_icon = nullptr;
  QLabel* m_label = nullptr;
  QLabel* m_adapter = nullptr;
  QWidget* m_chipSlot = nullptr;
  QLabel* m_remote = nullptr;
  QVBoxLayout* m_controlsSlot = nullptr;
  QPointer<QWidget> m_controls;
  QPointer<HalvixButton> m_call;
  std::optional<PhoneLineState> m_controlsFor;
};
