/*
 * Carries a scroll position over to content whose range may still be too short for it. The
 * position waits in a dynamic property on the bar, which value() reads first, so a page rebuilt
 * again during the wait passes on the wanted place and not the clamped one.
 */
#include "core/widgets/pages/kept_scroll.h"

#include <QObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace {
constexpr char kWanted[] = "keptScrollValue";
}  // namespace

namespace KeptScroll {

int value(const QScrollBar* bar) {
  if (!bar) return 0;
  const QVariant wanted = bar->property(kWanted);
  return wanted.isValid() ? wanted.toInt() : bar->value();
}

void restore(QScrollBar* bar, int value) {
  if (!bar || value <= bar->minimum()) return;
  bar->setValue(value);
  if (bar->maximum() >= value) return;
  // Follows the range until it holds the value; the user's own scrolling
  // before then ends the wait.
  bar->setProperty(kWanted, value);
  auto range = std::make_shared<QMetaObject::Connection>();
  auto moved = std::make_shared<QMetaObject::Connection>();
  // Both slots hold a copy of this before the connections exist, so the handles are shared and
  // filled in afterwards.
  auto stop = [bar, range, moved] {
    bar->setProperty(kWanted, QVariant());
    QObject::disconnect(*range);
    QObject::disconnect(*moved);
  };
  *range = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, value, stop](int, int max) {
    // Waiting for 800, a range that grows to 500 and then 1200 puts the bar at 500, then at 800,
    // where the wait ends.
    bar->setValue(std::min(value, max));
    if (max >= value) stop();
  });
  *moved = QObject::connect(bar, &QScrollBar::actionTriggered, bar, [stop](int) { stop(); });
}

void setWidget(QScrollArea* area, QWidget* content) {
  if (!area || !content) return;
  // Read first, since setWidget deletes the old content and can change the bar's range and value.
  const int at = value(area->verticalScrollBar());
  area->setWidget(content);
  restore(area->verticalScrollBar(), at);
}

}  // namespace KeptScroll
