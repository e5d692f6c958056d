#pragma once

// The prompt across the top of the window for a call to another saved
// account: a pulsing call or video mark, "Call for " and the account's
// label above the caller's name, and round Decline and Answer buttons.

#include "features/calls/services/multi_account_call_listener.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CallElidedLabel;
class CallPulse;
class CallRoundButton;

class CrossAccountCallPrompt : public QWidget {
  Q_OBJECT
public:
  static constexpr int margin = 12;
  static constexpr int shadowMargin = 10;

  CrossAccountCallPrompt(CallPulse* pulse, QWidget* parent = nullptr);
  void setCall(const PendingCrossAccountCall& call, std::function<void()> answer, std::function<void()> decline);

  QString accountLine() const;
  QString callerLine() const;
  bool isVideo() const { return m_video; }
  // The mark's scale now: 0.94 … 1.06 with the pulse.
  qreal markScale() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void restyle();

  QPointer<CallPulse> m_pulse;
  QWidget* m_mark = nullptr;      // the mark's place in the row
  QWidget* m_markView = nullptr;  // the mark, painted over it
  CallElidedLabel* m_account = nullptr;
  CallElidedLabel* m_caller = nullptr;
  CallRoundButton* m_decline = nullptr;
  CallRoundButton* m_answer = nullptr;
  std::function<void()> m_onAnswer, m_onDecline;
  bool m_video = false;
};
