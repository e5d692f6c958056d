#pragma once

// One device of the configuration page, painted in one piece so a page of
// hundreds of devices builds and lays out within a first paint: the icon
// tile, the name over the type label, the LAN mark, the reach pill and the
// chevron, all tinted by the reach. Tapping it (or Enter, Space) runs its action.

#include "core/design_system/halvix_accessible.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class ConfigurationDeviceRow final : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  struct Look {
    QString name;
    QString typeLabel;
    QString reachLabel;
    QPixmap icon;
    QColor tone;         // the reach's colour
    qreal borderAlpha = 0.40;
    QColor surface;
    QColor text;
    QColor muted;
    QColor lanMark;      // the colour of the mark lit by a LAN answer
    qreal radius = 16;
  };

  explicit ConfigurationDeviceRow(Look look, std::function<void()> onTap, QWidget* parent = nullptr);

  const Look& look() const { return m_look; }
  // Lit while the device answered the last LAN ping; only repaints.
  void setLanAnswered(bool answered);
  bool lanAnswered() const { return m_lan; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // A button named by the device, its type and reach read after.
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override {
    if (m_onTap) m_onTap();
  }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  Look m_look;
  std::function<void()> m_onTap;
  bool m_lan = false;
};
