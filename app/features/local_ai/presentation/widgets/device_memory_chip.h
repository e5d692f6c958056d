#pragma once

// A live gauge of this computer's physical memory, read every 2 s while it
// is on screen. Compact: one line "free / total free". Full: a tinted panel
// with "Device RAM", "free free of total", a bar of the used share and, under
// pressure (more than 85 % used), a warning line. It takes no space until a
// reading with a total arrives.

#include "core/runtime/clock.h"

#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;

namespace localai {

class DeviceMemoryChip : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis refreshInterval{2000};
  struct Sample {
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;
  };

  explicit DeviceMemoryChip(bool compact, QWidget* parent = nullptr);
  ~DeviceMemoryChip() override;

  bool isCompact() const { return m_compact; }
  const std::optional<Sample>& sample() const { return m_sample; }
  double usedFraction() const;
  bool underPressure() const;
  // MB below 1024 MB, else GB: whole from 10 GB up, one decimal below.
  static QString formatBytes(qint64 bytes);

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void refresh();
  void apply(std::optional<Sample> sample);
  void render();

  bool m_compact;
  std::optional<Sample> m_sample;
  ClockTimer m_timer;
  quint64 m_generation = 0;
  QLabel* m_icon = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_text = nullptr;
  QProgressBar* m_bar = nullptr;
  QLabel* m_warning = nullptr;
};

}  // namespace localai
