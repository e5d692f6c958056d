#pragma once

// Small pieces the AI provider pages draw with: tinted panels, section
// headings, card rows, icons and the wrapping button rows.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>

class QHBoxLayout;
class QLabel;
class QWidget;

#include <QFrame>

class UseAiBox : public QFrame {
public:
  UseAiBox(QColor fill, QColor border, qreal borderWidth, qreal radius)
      : m_fill(std::move(fill)), m_border(std::move(border)), m_borderWidth(borderWidth), m_radius(radius) {}
  void setColors(const QColor& fill, const QColor& border) {
    m_fill = fill;
    m_border = border;
    update();
  }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor m_fill;
  QColor m_border;
  qreal m_borderWidth;
  qreal m_radius;
};

namespace use_ai_parts {

QLabel* text(const QString& text, qreal px, int weight, const QColor& color, const QString& name = QString());
// A wrapped text for a row beside other parts (a title and its mark): it
// takes its whole line wherever the row has room for it.
QLabel* title(const QString& text, qreal px, int weight, const QColor& color, const QString& name = QString());
QLabel* icon(const QString& glyph, int size, const QColor& color);
// The glyph by its Material name, drawn from the glyphs the app has.
QPixmap glyph(const QString& name, int size, const QColor& color, Qt::LayoutDirection direction = Qt::LeftToRight);
QIcon buttonIcon(const QString& name, int size, const QColor& color);
// A box that paints its own rounded fill and border (no style sheet, so
// what it holds keeps the app's own style).
UseAiBox* box(const QColor& fill, const QColor& border, qreal borderWidth, qreal radius, const QString& name);
// A small rounded pill behind a text.
QLabel* pill(const QString& text, qreal px, int weight, const QColor& color, const QColor& fill, const QString& name);
// `content` on a box tinted with `tint` (fill and border at the given alphas).
QWidget* tinted(QWidget* content, const QColor& tint, double fill, double border, const QString& name);
// One line of an icon and a text on a tinted box.
QWidget* notice(const QString& glyph, const QString& message, const QColor& tint, double fill, double border,
                const QString& name, const QColor& textColor);
// The page's upper-case section heading.
QLabel* sectionLabel(const QString& text, const QString& name);
// A tappable list row on a card: leading icon, title, small subtitle, chevron.
QWidget* cardRow(const QString& glyph, const QString& title, const QString& subtitle, std::function<void()> onTap,
                 const QString& name);
// A row whose children stay on one line (buttons beside each other).
QWidget* row(const QList<QWidget*>& children, const QString& name = QString());
// Model names sent to a host: letters, digits and "._:/-", at most 128,
// no leading "-" and no "..". The host takes them as data only.
bool isSafeModelName(const QString& name);

// Pushes the screen by its name on a page of that name and completes when
// the page closes; at once without a navigator.
QCoro::Task<> openAndWait(QWidget* from, QString screen, QVariant input = QVariant());

}  // namespace use_ai_parts
