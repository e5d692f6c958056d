#include "core/shared/navigation/route.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route_host.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include <algorithm>

Route::Route(RouteSettings settings, Builder builder, Kind kind, RouteTransition transition)
    : m_settings(std::move(settings)), m_builder(std::move(builder)), m_kind(kind), m_transition(transition) {
  if (kind == Kind::dialog) m_typeName = QStringLiteral("DialogRoute");
  if (kind == Kind::sheet) m_typeName = QStringLiteral("ModalBottomSheetRoute");
}

Route::~Route() = default;

Navigator* Route::navigator() const { return qobject_cast<Navigator*>(m_navigator.data()); }

QWidget* Route::host() const { return m_host.data(); }

bool Route::isCurrent() const {
  auto* nav = navigator();
  return nav && nav->currentRoute() == this;
}

Route* Route::of(const QWidget* widget) {
  for (auto* w = widget; w; w = w->parentWidget()) {
    if (auto* host = dynamic_cast<const RouteHost*>(w)) return host->route();
  }
  return nullptr;
}

namespace {
// The toolkit's ease-in-out: cubic Bézier (0.42, 0) (0.58, 1).
QEasingCurve routeFadeCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}
constexpr Millis kRouteFadeFrame{16};
}  // namespace

RouteHost::RouteHost(QWidget* navigator, Route* route) : QWidget(navigator), m_route(route) {
  setObjectName(QStringLiteral("route-host"));
  setAttribute(Qt::WA_NoSystemBackground);
  if (route && !route->isOpaque()) setFocusPolicy(Qt::StrongFocus);
  // Back (Alt+Left) leaves the route whose page has the keyboard, before a
  // control of the page can take the arrow for itself.
  auto* back = new QShortcut(QKeySequence::Back, this);
  back->setContext(Qt::WidgetWithChildrenShortcut);
  connect(back, &QShortcut::activated, this, [this] {
    if (m_route && onEscape) onEscape();
  });
}

void RouteHost::setPage(QWidget* page) {
  m_page = page;
  if (!page) return;
  if (page->parentWidget() != this) page->setParent(this);
  // A sheet stands at the window's foot: snack bars show above it rather
  // than over its fields.
  if (m_route && m_route->kind() == Route::Kind::sheet) HalvixSnackbar::keepClearOf(page);
  placePage();
  page->show();
}

void RouteHost::placePage() {
  if (!m_page) return;
  const QRect area = rect();
  if (!m_route || m_route->isOpaque()) {
    m_page->setGeometry(area);
    return;
  }
  const QSize hint = m_page->sizeHint().expandedTo(m_page->minimumSizeHint()).expandedTo(m_page->minimumSize());
  const QSize most = m_page->maximumSize();
  // Text that wraps is as tall as it needs at the width the page gets, not at its hint's.
  const auto heightAt = [this, &hint](int width) {
    const int wanted = m_page->hasHeightForWidth() ? m_page->heightForWidth(width) : -1;
    return std::max(wanted > 0 ? wanted : hint.height(), m_page->minimumHeight());
  };
  if (m_route->kind() == Route::Kind::sheet) {
    const int width = std::min({area.width(), std::max(hint.width(), std::min(area.width(), 640)), most.width()});
    const int height = std::min({heightAt(width), area.height() * 9 / 10, most.height()});
    m_page->setGeometry(area.x() + (area.width() - width) / 2, area.bottom() + 1 - height, width, height);
    return;
  }
  const int width = std::min({std::max(hint.width(), 280), area.width() * 9 / 10, most.width()});
  const int height = std::min({heightAt(width), area.height() * 9 / 10, most.height()});
  m_page->setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height);
}

bool RouteHost::event(QEvent* event) {
  // A dialog or sheet whose content grew or shrank is placed again, so it
  // keeps to its content instead of its first size.
  if (event->type() == QEvent::LayoutRequest) placePage();
  return QWidget::event(event);
}

void RouteHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePage();
}

void RouteHost::paintEvent(QPaintEvent*) {
  if (!m_route || m_route->isOpaque()) return;
  QPainter p(this);
  p.fillRect(rect(), hv(this).scrim);
}

void RouteHost::mousePressEvent(QMouseEvent* event) {
  // Presses that pages leave unhandled bubble up here too; only those outside
  // the page count as taps on the barrier.
  if (m_route && !m_route->isOpaque() && (!m_page || !m_page->geometry().contains(event->position().toPoint()))) {
    event->accept();
    if (onBarrierTapped) onBarrierTapped();
    return;
  }
  QWidget::mousePressEvent(event);
}

void RouteHost::keyPressEvent(QKeyEvent* event) {
  // Escape closes a dialog or sheet and leaves a pushed page; the first
  // page of the stack stays.
  if (event->key() == Qt::Key_Escape && m_route && onEscape) {
    event->accept();
    onEscape();
    return;
  }
  QWidget::keyPressEvent(event);
}

void RouteHost::fade(qreal from, qreal to, Millis duration, std::function<void()> done) {
  m_timer.cancel();
  m_end.cancel();
  if (m_fadeDone) std::exchange(m_fadeDone, {})();
  m_fadeDone = std::move(done);
  m_from = from;
  m_to = to;
  m_fadeLength = duration;
  if (duration.count() <= 0) {
    finishFade();
    return;
  }
  if (!m_effect) {
    m_effect = new QGraphicsOpacityEffect;  // the widget owns its effect; a parent would delete it twice
    setGraphicsEffect(m_effect);
  }
  m_effect->setOpacity(from);
  m_fadeStart = Clock::instance().monotonicMs();
  m_timer = Clock::instance().startTimer(kRouteFadeFrame, true, this, [this] { step(); });
  // Frames rarely land on the end itself.
  m_end = Clock::instance().startTimer(duration, false, this, [this] { finishFade(); });
}

void RouteHost::step() {
  const qint64 elapsed = Clock::instance().monotonicMs() - m_fadeStart;
  if (elapsed >= m_fadeLength.count()) {
    finishFade();
    return;
  }
  static const QEasingCurve curve = routeFadeCurve();
  const qreal t = curve.valueForProgress(qreal(elapsed) / qreal(m_fadeLength.count()));
  if (m_effect) m_effect->setOpacity(m_from + (m_to - m_from) * t);
}

void RouteHost::finishFade() {
  m_timer.cancel();
  m_end.cancel();
  if (m_effect) {
    if (m_to >= 1.0) {
      setGraphicsEffect(nullptr);  // deletes the effect; a full-opacity page needs none
      m_effect = nullptr;
    } else {
      m_effect->setOpacity(m_to);
    }
  }
  if (m_fadeDone) std::exchange(m_fadeDone, {})();
}
