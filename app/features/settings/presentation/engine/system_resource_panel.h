#pragma once

// "This device — live": the latest sample of the resource monitor as a row
// of chips (collapsed) or five meters (expanded). Holds the monitor while it
// can be seen; opens expanded.

#include "features/ai_host/domain/device_resources.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QVBoxLayout;
class QVariantAnimation;
class QWidget;

// A meter's bar: the fraction's fill in its tone, moving to a new value
// over 500 ms; empty and muted without a fraction.
class ResourceMeterBar : public QWidget {
  Q_OBJECT
public:
  explicit ResourceMeterBar(QWidget* parent = nullptr);
  void setFraction(std::optional<double> fraction);
  std::optional<double> fraction() const { return m_target; }
  double shown() const { return m_shown; }
  QSize sizeHint() const override { return {120, 8}; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  std::optional<double> m_target;
  double m_shown = 0.0;
  QVariantAnimation* m_anim = nullptr;
};

class SystemResourcePanel : public QFrame {
  Q_OBJECT
public:
  explicit SystemResourcePanel(QWidget* parent = nullptr);
  ~SystemResourcePanel() override;

  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  // Redraws from this sample (the monitor's latest on every publication).
  void showSample(const DeviceResources& sample);

  static QColor toneColor(const QWidget* w, resource_format::Tone tone);

private:
  void rebuild();
  void holdMonitor(bool hold);

  bool m_expanded = true;
  bool m_holdsMonitor = false;
  DeviceResources m_sample;
  QWidget* m_header = nullptr;
  QLabel* m_livePill = nullptr;
  QLabel* m_chevron = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
};
