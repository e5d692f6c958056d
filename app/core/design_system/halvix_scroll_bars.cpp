#include "core/design_system/halvix_scroll_bars.h"

#include "core/design_system/halvix_paint.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <typeinfo>

namespace {

const char* const kName = "halvix-banded-scroll-bars";

// What QScrollBar paints from: its own option, with the part under the
// pointer (or the thumb while it is held) as the active one.
QStyleOptionSlider optionOf(const QScrollBar& bar) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  option.upsideDown = bar.invertedAppearance();
  if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  option.subControls = QStyle::SC_All;
  option.activeSubControls = QStyle::SC_None;
  if (bar.isSliderDown()) {
    option.activeSubControls = QStyle::SC_ScrollBarSlider;
    option.state |= QStyle::State_Sunken;
  } else if (bar.underMouse()) {
    option.activeSubControls =
        bar.style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, bar.mapFromGlobal(QCursor::pos()), &bar);
  }
  return option;
}

class BandedScrollBars final : public QObject {
public:
  explicit BandedScrollBars(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kName)); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* bar = qobject_cast<QScrollBar*>(watched);
    // A class of its own (with or without a meta-object) may paint itself;
    // a horizontal bar is a few rows.
    if (!bar || typeid(*bar) != typeid(QScrollBar) || bar->orientation() != Qt::Vertical) return false;
    // A bar that fades in and out keeps Qt's painting, which knows when it shows.
    if (bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar)) return false;
    const QRect area = static_cast<QPaintEvent*>(event)->rect();
    if (area.height() * bar->devicePixelRatioF() < 80) return false;
    const QStyleOptionSlider option = optionOf(*bar);
    QPainter painter(bar);
    HalvixPaint::inBands(painter, area,
                         [&] { bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar); });
    return true;
  }
};

BandedScrollBars* installed() {
  QCoreApplication* app = QCoreApplication::instance();
  return app ? app->findChild<BandedScrollBars*>(QLatin1String(kName), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

void HalvixScrollBars::install() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || installed()) return;
  app->installEventFilter(new BandedScrollBars(app));
}

void HalvixScrollBars::remove() { delete installed(); }
