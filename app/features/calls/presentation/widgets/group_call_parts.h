#pragma once

// The small pieces the group call's view and its sheets draw with: the round
// button of the top bar, the tiles and the sheets, a plain label, and the
// icons of the audio routes.

#include "features/calls/services/call_audio_router.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <optional>

class AppLocalizations;
class QLabel;

// A 44 × 44 circle with a white icon, an optional fill and count badge.
class GroupRoundButton : public QAbstractButton {
public:
  GroupRoundButton(QString iconAsset, const QString& tip, std::optional<QColor> fill, QWidget* parent,
                   QColor iconColor = Qt::white)
      : QAbstractButton(parent), m_icon(std::move(iconAsset)), m_fill(fill), m_iconColor(iconColor) {
    setToolTip(tip);
    setAccessibleName(tip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(44, 44);
  }
  void setCount(int count) {
    if (count == m_count) return;
    m_count = count;
    update();
  }
  int count() const { return m_count; }
  QString iconAsset() const { return m_icon; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QString m_icon;
  std::optional<QColor> m_fill;
  QColor m_iconColor;
  int m_count = 0;
};

namespace GroupCallParts {

const AppLocalizations& texts(const QWidget* w);
QString icon(const char* name);
QString routeIcon(AudioRoute route);
QLabel* plainLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent);

}  // namespace GroupCallParts
