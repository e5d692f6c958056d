#pragma once

// The hands-free recording's level as a row of bars, oldest at the left.
// Only every fifth level change is taken (about one sample per 80 ms at the
// 16 ms frame rate), so the bars move at a readable pace.

#include "core/runtime/value_notifier.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <vector>

class LiveWaveform : public QWidget {
public:
  static constexpr int takeEvery = 5;
  static constexpr int canvasHeight = 24;
  static constexpr double maxStroke = 4.0;  // px, however wide a slot is

  LiveWaveform(ValueNotifier<double>& level, QColor color, int bars = 28, QWidget* parent = nullptr);

  void setColor(QColor color);
  const std::vector<double>& samples() const { return m_samples; }
  int head() const { return m_head; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void onLevel();

  QPointer<ValueNotifier<double>> m_level;
  QColor m_color;
  std::vector<double> m_samples;
  int m_head = 0;
  int m_changes = 0;
};
