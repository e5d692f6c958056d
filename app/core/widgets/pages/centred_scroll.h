#pragma once

class QScrollArea;
class QString;
class QWidget;

// A page's column, at most `maxWidth` wide, centred at the top of a
// frameless scroll area named `name` that scrolls down only and lets the
// page's background show through. The area takes `column`.
namespace CentredScroll {
QScrollArea* make(const QString& name, QWidget* column, int maxWidth);
}  // namespace CentredScroll
