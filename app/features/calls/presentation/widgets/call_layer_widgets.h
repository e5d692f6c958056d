#pragma once

// Small pieces the call layers share: their removal, a one-line text that
// ends in an ellipsis (always plain text: names and labels come from other people),
// the filled action button of the incoming-call card, and the round icon
// button of the prompts and the locked call card.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/runtime/memory_return.h"

// A surface may be going from inside one of its own button presses: it
// leaves the screen now and is deleted once that press is over. What it
// and its call drew with (the card's entrance, the tone, the fades) is
// given back with it, as a page's is.
template <typename T>
void disposeCallSurface(QPointer<T>& surface) {
  if (!surface) return;
  surface->hide();
  surface->setParent(nullptr);
  surface->deleteLater();
  surface = nullptr;
  MemoryReturn::soon();
}

class CallElidedLabel : public QWidget {
  Q_OBJECT
public:
  explicit CallElidedLabel(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return m_text; }
  // What shows: the text cut to the width with an ellipsis.
  QString shownText() const;
  void setTextStyle(qreal pixelSize, int weight, const QColor& color);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_text;
  QColor m_color;
};

// A filled rectangle with 12 px corners: a white 18 px icon and a white
// 14 px semi-bold label, centred; named by its label for assistive technology.
class DesktopCallButton : public QAbstractButton {
  Q_OBJECT
public:
  DesktopCallButton(const QString& label, const QString& iconAsset, const QColor& fill, QWidget* parent = nullptr);
  void setFill(const QColor& fill);
  void setIconAsset(const QString& asset);
  QString iconAsset() const { return m_icon; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_icon;
  QColor m_fill;
};

// A circle in its fill colour with an SVG icon, a tooltip and an accessible
// name of its label; presses count within `hitRadius` of the centre.
class CallRoundButton : public QAbstractButton {
  Q_OBJECT
public:
  CallRoundButton(const QString& label, const QString& iconAsset, int diameter, int iconSize, QWidget* parent = nullptr);
  void setColors(const QColor& fill, const QColor& icon);
  void setLabel(const QString& label);
  void setIconAsset(const QString& asset);
  QString iconAsset() const { return m_icon; }
  QColor fill() const { return m_fill; }
  void setHitRadius(int radius);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

private:
  QString m_icon;
  QColor m_fill;
  QColor m_iconColor;
  int m_diameter;
  int m_iconSize;
  int m_hitRadius;
};
