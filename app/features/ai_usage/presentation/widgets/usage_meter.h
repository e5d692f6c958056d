#pragma once

// One allowance drawn as a titled bar with its amounts, a status word and
// the time to reset, read by screen readers as one node
// ("{title}: {value}, {detail}"). An allowance without a cap and not
// unlimited draws nothing. The bar grows into place in 600 ms, at once when
// motion is reduced, from the start edge (the right one in right-to-left).

#include "features/ai_usage/domain/usage_allowance.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class HalvixTween;

struct UsageMeterOptions {
  QString title;
  UsageAllowance allowance;
  QString unit;
  QIcon icon;
  double warnAt = UsageAllowance::warnAt;
  std::optional<QString> footnote;
  std::optional<QString> caption;
  std::optional<QString> percentSuffix;
  bool showReset = false;
};

class UsageMeter final : public QWidget {
  Q_OBJECT
public:
  explicit UsageMeter(UsageMeterOptions options, QWidget* parent = nullptr);
  ~UsageMeter() override;

  const UsageMeterOptions& options() const { return m_options; }
  // A new caption without growing the bar again.
  void setCaption(const QString& caption);
  UsageMeterState state() const { return m_options.allowance.stateAt(m_options.warnAt); }
  bool drawsNothing() const;
  // The texts it shows.
  QString valueText() const;     // "25% used", "Unlimited"
  QString amountsText() const;   // "125 / 500 credits"
  QString detailText() const;    // "375 credits left", "50 tokens over", "No allowance on this plan", ""
  QString statusText() const;    // "Within limit", ...
  QString trailingText() const;  // "Resets in 2h 0m", the footnote, or ""
  QString spokenLabel() const;
  // The fill as drawn now, 0..1.
  qreal drawnFill() const;
  QColor stateColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  UsageMeterOptions m_options;
  std::unique_ptr<HalvixTween> m_fill;
  bool m_started = false;
};

// Stands in for a meter while the figures load.
class UsageMeterSkeleton final : public QWidget {
  Q_OBJECT
public:
  explicit UsageMeterSkeleton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(240, 58); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
};
