#pragma once

// The dashboard tile of one device or socket, and the mapping from a stored
// icon key to one of the app's device icons.

#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/shared/models/device_reach.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

// "assets/icons/<name>.svg" for a device or socket icon key (any case, blanks
// and underscores); the socket icon for everything it does not know.
QString hvIotIconAsset(const std::optional<QString>& key);

struct HvDeviceCardOptions {
  QString iconAsset;
  QString title;
  std::optional<QString> subtitle;
  bool reachable = false;
  QList<QWidget*> metrics;
  std::function<void()> onTap;
  std::function<void()> onIconTap;
  bool busy = false;
  std::optional<QString> iconTooltip;
  int height = 168;
  std::optional<QString> statusLabel;
};

class HvDeviceCard : public HvSurface {
  Q_OBJECT
public:
  using Options = HvDeviceCardOptions;
  explicit HvDeviceCard(Options options, QWidget* parent = nullptr);

  // The localized word the status pill shows without a label of its own.
  static QString reachLabel(DeviceReach reach);

  DeviceReach reach() const { return m_options.reachable ? DeviceReach::cloud : DeviceReach::offline; }
  QColor reachColor() const;
  QString title() const { return m_options.title; }
  QWidget* iconTile() const { return m_icon; }
  QLabel* titleLabel() const { return m_title; }
  QLabel* subtitleLabel() const { return m_subtitle; }
  QWidget* statusPill() const { return m_pill; }
  QWidget* metricsArea() const { return m_metrics; }
  QList<QWidget*> metrics() const { return m_options.metrics; }

  // The values a live card follows; each repaints the card only when it changes.
  void setBusy(bool busy);
  void setIconAsset(const QString& asset);
  void setTitle(const QString& title);
  void setSubtitle(const std::optional<QString>& subtitle);
  void setReachable(bool reachable);
  void setStatusLabel(const std::optional<QString>& label);
  // Takes the new metrics and deletes the ones shown before.
  void setMetrics(QList<QWidget*> metrics);

protected:
  void restyle() override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void elideTexts();
  void placeSubtitle();
  void styleSubtitle();
  void placeMetrics(QList<QWidget*> metrics);
  bool m_restyling = false;
  Options m_options;
  QWidget* m_icon = nullptr;
  QWidget* m_pill = nullptr;
  HalvixTextLabel* m_title = nullptr;
  HalvixTextLabel* m_subtitle = nullptr;
  QWidget* m_metrics = nullptr;
  QVBoxLayout* m_column = nullptr;
};
