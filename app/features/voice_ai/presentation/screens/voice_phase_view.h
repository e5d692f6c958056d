#pragma once

// The picture of the voice chat's phase: a pulsing microphone while it
// listens, a spinning ring while it thinks, a speaker while it speaks (a tap
// there interrupts), an error mark, a resting microphone.

#include "features/voice_ai/voice_conversation_controller.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class VoicePhaseView final : public QWidget {
public:
  explicit VoicePhaseView(QWidget* parent = nullptr);

  void setPhase(VoicePhase phase);
  VoicePhase phase() const { return m_phase; }
  // Called on a tap while the assistant speaks.
  void setOnInterrupt(std::function<void()> interrupt) { m_interrupt = std::move(interrupt); }
  // The pulse's value: 1.0 to 1.18 and back, over 1,200 ms.
  qreal pulse() const { return m_pulse; }

  QSize sizeHint() const override { return {140, 140}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  VoicePhase m_phase = VoicePhase::idle;
  qreal m_pulse = 1.0;
  qreal m_spin = 0;
  QVariantAnimation m_pulseAnimation;
  QVariantAnimation m_spinAnimation;
  std::function<void()> m_interrupt;
};
