#pragma once

// A training picture's image block: the image fitted inside, the region
// drawn over it, or "No image" on a neutral panel. Taps run `onTap`.

#include "features/ai_models/presentation/widgets/region_overlay.h"

#include <QImage>
#include <QWidget>

#include <functional>

class DetectorThumb final : public QWidget {
public:
  struct Region {
    QList<Point> points;
    QSizeF imageSize{224, 224};
    bool box = false;
    RegionStyle style;
  };
  DetectorThumb(QImage image, Region region, QSize size, QWidget* parent = nullptr);
  void setImage(QImage image);
  bool hasImage() const { return !m_image.isNull(); }
  void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
  void setBadge(const QString& badge) { m_badge = badge; }
  void setEmptyText(const QString& text) { m_empty = text; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QImage m_image;
  Region m_region;
  QString m_badge;
  QString m_empty;
  std::function<void()> m_onTap;
};
