#pragma once

// Feedback components: tones and link status, the status pill, badge, banner,
// skeleton, spinner, progress bar, loading and empty states, and the entrance
// animation of list items.

#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_motion.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QGraphicsOpacityEffect;
class HalvixShadowLayer;

enum class HalvixTone { neutral, primary, success, warning, alert, info };
// `offline` and `error` are kept for links that drop; no screen shows them yet.
enum class HalvixStatus { online, live, connecting, offline, error };

QColor halvixToneColor(const HalvixColors& colors, HalvixTone tone);
QColor halvixStatusColor(const HalvixColors& colors, HalvixStatus status);

class HalvixStatusPill : public QWidget {
  Q_OBJECT
public:
  HalvixStatusPill(HalvixStatus status, const QString& label, QWidget* parent = nullptr);
  ~HalvixStatusPill() override;
  void setStatus(HalvixStatus status);
  // The live dot is pulsing: a live pill while motion is not reduced.
  bool isPulsing() const;
  struct Look {
    qreal radius = 999;
    QColor fill, border, dot, labelColor;
    qreal borderWidth = 0;
    HalvixShadows shadows;
    QString shownLabel;
    qreal letterSpacing = 0;
  };
  Look look() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  HalvixStatus m_status;
  QString m_label;
  std::unique_ptr<QVariantAnimation> m_pulse;
  QPointer<HalvixShadowLayer> m_shadowLayer;
};

class HalvixBadge : public QWidget {
public:
  HalvixBadge(const QString& label, HalvixTone tone = HalvixTone::alert, QWidget* parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_label;
  HalvixTone m_tone;
};

class HalvixBanner : public QWidget {
  Q_OBJECT
public:
  HalvixBanner(const QString& message, HalvixTone tone = HalvixTone::info,
               const std::optional<QString>& title = std::nullopt, QWidget* parent = nullptr);
  void setIcon(const QIcon& icon);
  void setAction(QWidget* action);
  void setOnClose(std::function<void()> onClose);
  QLabel* titleLabel() const { return m_title; }
  QWidget* closeButton() const { return m_close; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void restyle();
  HalvixTone m_tone;
  QIcon m_icon;
  QLabel* m_iconLabel;
  QLabel* m_title = nullptr;
  QLabel* m_message;
  QWidget* m_column;
  QWidget* m_close = nullptr;
  std::function<void()> m_onClose;
};

class HalvixSkeleton : public QWidget {
public:
  HalvixSkeleton(qreal width, qreal height, qreal radius, QWidget* parent = nullptr);
  // 0..1 through the current 1.2 s sweep.
  qreal phase() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  qreal m_radius;
  QTimer m_tick;  // runs only while shown
  QElapsedTimer m_clock;
};

class HalvixSpinner : public QWidget {
public:
  explicit HalvixSpinner(qreal size = 24, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  QTimer m_tick;  // runs only while shown
  QElapsedTimer m_clock;
};

class HalvixProgressBar : public QWidget {
public:
  HalvixProgressBar(qreal value, const QString& label, QWidget* parent = nullptr);
  void setValue(qreal value);
  // value × 100 rounded half away from zero, then "%".
  // In the digits of `localeName`'s numbers.
  static QString percentText(qreal value, const QString& localeName = QStringLiteral("en"));
  QSize sizeHint() const override { return {240, 34}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  qreal m_value;
  QString m_label;
};

class HalvixLoadingState : public QWidget {
public:
  explicit HalvixLoadingState(const QString& message, QWidget* parent = nullptr);
};

class HalvixEmptyState : public QWidget {
public:
  HalvixEmptyState(const QString& title, const std::optional<QString>& message = std::nullopt,
                   const QIcon& icon = {}, QWidget* action = nullptr, QWidget* parent = nullptr);
};

// Fades a child in while sliding it up into place, once, after a delay.
class HvReveal : public QWidget {
public:
  HvReveal(QWidget* child, Millis delay, qreal offset = 16, QEasingCurve curve = QEasingCurve::OutCubic,
           QWidget* parent = nullptr);
  ~HvReveal() override;
  static HvReveal* staggered(QWidget* child, int index, QWidget* parent = nullptr);
  static Millis staggerDelay(int index);

  Millis delay() const { return m_delay; }
  // 0 before the delay, 1 once shown.
  qreal progress() const { return m_t; }
  bool hasStarted() const { return m_started; }
  QSize sizeHint() const override { return m_child->sizeHint(); }
  QSize minimumSizeHint() const override { return m_child->minimumSizeHint(); }

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void start();
  void place();

  QWidget* m_child;
  Millis m_delay;
  qreal m_offset;
  QEasingCurve m_curve;
  qreal m_t = 0;
  bool m_started = false;
  ClockTimer m_timer;
  QPointer<QVariantAnimation> m_animation;
  QGraphicsOpacityEffect* m_opacity;
};
