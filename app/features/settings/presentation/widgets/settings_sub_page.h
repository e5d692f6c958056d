#pragma once

// The frame of a page opened from the settings: the dashboard frame under
// the settings' entry, with its title and a way back, filling its owner.

#include <QString>

class DashboardScaffold;
class QColor;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace settings_sub_page {

// `body` framed, laid into `owner`.
DashboardScaffold* frame(QWidget* owner, const QString& title, QWidget* body);

struct Scrolling {
  DashboardScaffold* frame = nullptr;
  QVBoxLayout* column = nullptr;  // the scrolling column the page fills
};
// A framed page whose body is one scrolling column.
Scrolling scrolling(QWidget* owner, const QString& title, int spacing);

// A plain-text label of these pages in Inter, aligned to the reading side.
QLabel* label(const QString& text, qreal px, int weight, const QColor& color, const QString& name, bool wrap = true);

}  // namespace settings_sub_page
