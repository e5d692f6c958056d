#pragma once

// A thin glowing border around the whole window while the assistant is
// active (QovAiActivityController). It never takes the mouse; idle, it is
// hidden. A change of level fades over 240 ms, at once with animations off.

#include "core/runtime/clock.h"
#include "core/widgets/ai/qov_ai_activity_controller.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

class QovAiGlowOverlay final : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis fade{240};

  explicit QovAiGlowOverlay(QWidget* parent = nullptr);

  // Puts one overlay on the window's "ai-glow-overlay" layer.
  static void attach();

  // The opacity and intensity of a level.
  static double opacityFor(QovAiActivity activity);
  // Primary; halfway between primary and secondary; tertiary, else secondary.
  static QColor glowColorFor(QovAiActivity activity, const QColor& primary, const QColor& secondary,
                             const std::optional<QColor>& tertiary = std::nullopt);
  // The shorter side times 0.045, at least 10.
  static double baseWidth(const QSizeF& size);

  // The opacity shown now (mid-fade while one runs) and the one it fades to.
  double opacity() const { return m_opacity; }
  double targetOpacity() const { return m_target; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void follow(QovAiActivity activity);
  void step();
  void render();

  QovAiActivity m_activity = QovAiActivity::idle;
  double m_opacity = 0;
  double m_from = 0;
  double m_target = 0;
  qint64 m_fadeStart = 0;
  ClockTimer m_timer;
  QColor m_paintedColor;
  double m_paintedIntensity = -1;
  QImage m_glow;
};
