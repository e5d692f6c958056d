#pragma once

class QScrollArea;
class QScrollBar;
class QWidget;

// A page rebuilt in a new scroll area keeps the place it was scrolled to:
// the new content is laid out only after the event loop turns, so the bar's
// range grows later and the value is set as soon as the range holds it.
namespace KeptScroll {
// Where the page stands: the value a restore still waits for, else the bar's.
int value(const QScrollBar* bar);
void restore(QScrollBar* bar, int value);
// Puts new content into the area where the old stood (a page built again
// after a reload or a change); a plain setWidget goes back to the top.
void setWidget(QScrollArea* area, QWidget* content);
}  // namespace KeptScroll
