/*
 * Builds the shared pieces of the organiser pages, from their icons up to pushing and closing a
 * page. Icons come from three sources: the thread menu's set, the design system's glyphs, and
 * strokes drawn here for the rest. The note box reuses the pixmap and label builders, while the
 * scroll area and frame wrap a body that the caller supplies. Opening a page goes through the
 * navigator found from a widget and runs as a detached coroutine; closing one goes through the
 * page's own route.
 */
#include "features/messages/presentation/widgets/chat_organisation_parts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/messages/presentation/widgets/thread_header_bar.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

// Strokes the marks that organiserPixmap does not take from another icon set. An icon without a
// case here draws nothing, so a new enum value needs a case either here or in organiserPixmap,
// otherwise its pixmap stays blank.
void drawOrganiserMark(QPainter& p, OrganiserIcon icon, const QRectF& box, const QColor& color) {
  const qreal s = box.width();
  // The stroke grows with the box but never drops under 1.5: a 24 box gives 2, and anything below
  // 18 gets the minimum.
  QPen pen(color, qMax<qreal>(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Maps fractions of the box to points, so the marks scale with any size. Both axes use the
  // width, so the box has to be square. In a 24 box at the origin, at(0.5, 0.25) is (12, 6).
  const auto at = [&](qreal x, qreal y) { return QPointF(box.left() + x * s, box.top() + y * s); };
  switch (icon) {
    case OrganiserIcon::folder:
    case OrganiserIcon::folderOpen: {
      QPainterPath path;
      path.moveTo(at(0.12, 0.25));
      path.lineTo(at(0.40, 0.25));
      path.lineTo(at(0.48, 0.34));
      path.lineTo(at(0.88, 0.34));
      path.lineTo(at(0.88, 0.78));
      path.lineTo(at(0.12, 0.78));
      path.closeSubpath();
      p.drawPath(path);
      // Both folders share one outline; the open one differs only by this line across its body.
      if (icon == OrganiserIcon::folderOpen) p.drawLine(at(0.12, 0.46), at(0.88, 0.46));
      break;
    }
    case OrganiserIcon::download:
      p.drawLine(at(0.5, 0.15), at(0.5, 0.62));
      p.drawLine(at(0.3, 0.44), at(0.5, 0.64));
      p.drawLine(at(0.7, 0.44), at(0.5, 0.64));
      p.drawLine(at(0.2, 0.82), at(0.8, 0.82));
      break;
    case OrganiserIcon::bellRing:
      p.drawArc(QRectF(at(0.06, 0.18), at(0.30, 0.60)), 100 * 16, 80 * 16);
      p.drawArc(QRectF(at(0.70, 0.18), at(0.94, 0.60)), -80 * 16, 160 * 16 - 80 * 16);
      break;
    case OrganiserIcon::timerOff:
      p.drawEllipse(QRectF(at(0.2, 0.22), at(0.8, 0.82)));
      p.drawLine(at(0.4, 0.12), at(0.6, 0.12));
      p.drawLine(at(0.15, 0.15), at(0.85, 0.88));
      break;
    case OrganiserIcon::dragHandle:
      for (qreal y : {0.35, 0.5, 0.65}) p.drawLine(at(0.22, y), at(0.78, y));
      break;
    default: break;
  }
}

}  // namespace

// Icons that another set already has return straight from the switch. The others fall through to a
// transparent pixmap that is painted here.
QPixmap organiserPixmap(OrganiserIcon icon, int size, const QColor& color, qreal dpr) {
  switch (icon) {
    case OrganiserIcon::archive: return threadMenuIconPixmap(ThreadMenuIcon::archive, size, color, dpr);
    case OrganiserIcon::unarchive: return threadMenuIconPixmap(ThreadMenuIcon::unarchive, size, color, dpr);
    case OrganiserIcon::bell: return threadMenuIconPixmap(ThreadMenuIcon::bell, size, color, dpr);
    case OrganiserIcon::bellOff: return threadMenuIconPixmap(ThreadMenuIcon::bellOff, size, color, dpr);
    case OrganiserIcon::timer: return threadMenuIconPixmap(ThreadMenuIcon::timer, size, color, dpr);
    case OrganiserIcon::search: return threadMenuIconPixmap(ThreadMenuIcon::search, size, color, dpr);
    case OrganiserIcon::bin: return HalvixGlyphs::pixmap(HalvixGlyph::bin, size, color, dpr);
    case OrganiserIcon::close: return HalvixGlyphs::pixmap(HalvixGlyph::close, size, color, dpr);
    case OrganiserIcon::check: return HalvixGlyphs::pixmap(HalvixGlyph::check, size, color, dpr);
    case OrganiserIcon::info: return HalvixGlyphs::pixmap(HalvixGlyph::info, size, color, dpr);
    case OrganiserIcon::add: return HalvixGlyphs::pixmap(HalvixGlyph::add, size, color, dpr);
    case OrganiserIcon::block: return HalvixGlyphs::pixmap(HalvixGlyph::powerOff, size, color, dpr);
    default: break;
  }
  // The bitmap is allocated in device pixels and then tagged with the ratio, so the painter below
  // works in logical units. Size 24 at ratio 2 gives 48 by 48 pixels, while the mark is still
  // drawn in a 24 box.
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The ringing bell is the ordinary bell with marks added over it, so the bell has to be painted
  // first.
  if (icon == OrganiserIcon::bellRing) p.drawPixmap(0, 0, threadMenuIconPixmap(ThreadMenuIcon::bell, size, color, dpr));
  drawOrganiserMark(p, icon, QRectF(0, 0, size, size), color);
  return pixmap;
}

// Renders at a fixed ratio of 2, whatever screen the icon ends up on: the default size of 24 holds
// 48 pixels a side.
QIcon organiserIcon(OrganiserIcon icon, const QColor& color, int size) {
  return QIcon(organiserPixmap(icon, size, color, 2.0));
}

// `key` becomes the object name, by which style sheets and lookups can find the label. The size is
// set in pixels, so it does not follow the screen's point scaling.
QLabel* organiserLabel(const QString& key, const QString& text, int px, bool bold, const QColor& color,
                       QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(key);
  // Without this, QLabel guesses the format, and text that looks like markup would be rendered as
  // rich text instead of being shown as typed.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

// `parent` supplies the colours as well as ownership. They are read once, while the note is being
// built.
QWidget* organiserNote(const QString& key, OrganiserIcon icon, const QString& text, QWidget* parent) {
  const HalvixColors c = hv(parent);
  auto* box = new QWidget(parent);
  box->setObjectName(key);
  // Makes the plain widget paint the background and border from its style sheet. The rule selects
  // by object name, so it styles the box and not the labels inside it; `key` must therefore be
  // usable as a style sheet identifier.
  box->setAttribute(Qt::WA_StyledBackground, true);
  box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                         .arg(key, c.surfaceAlt.name(), c.border.name()));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  auto* glyph = new QLabel(box);
  glyph->setPixmap(organiserPixmap(icon, 20, c.textMuted, box->devicePixelRatioF()));
  // Top alignment keeps the icon beside the first line when the text wraps; the text takes the
  // remaining width through its stretch of 1.
  row->addWidget(glyph, 0, Qt::AlignTop);
  row->addWidget(organiserLabel(key + QStringLiteral("-text"), text, 13, false, c.textMuted, box), 1);
  return box;
}

// The scroll area takes ownership of `body` but has no parent itself, so the caller must put it in
// a layout or give it one.
QScrollArea* organiserScroll(QWidget* body) {
  auto* scroll = new QScrollArea;
  // Lets the body follow the viewport's width, which the word-wrapped labels need in order to
  // wrap.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(body);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  return scroll;
}

QWidget* organiserFrame(const QString& title, const QString& route, QWidget* body, QList<QWidget*> actions,
                        QWidget* fab, QWidget* parent, QWidget* leading) {
  DashboardScaffoldOptions options;
  options.leading = leading;
  options.title = title;
  options.currentRoute = route;
  options.body = body;
  options.actions = std::move(actions);
  options.floatingActionButton = fab;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  options.hideAccountAvatar = true;
  return new DashboardScaffold(std::move(options), parent);
}

// Does nothing when `from` is null or no navigator is found for it.
void pushOrganiserPage(QWidget* from, const QString& screen, const QString& route, const QVariant& input) {
  Navigator* nav = from ? Navigator::of(from) : nullptr;
  if (!nav) return;
  RouteTarget target;
  target.screen = screen;
  target.settings = RouteSettings{route, QVariant()};
  // An invalid QVariant means no input, and the target then keeps its default.
  if (input.isValid()) target.input = input;
  const QPointer<Navigator> guard(nav);
  // The lambda captures nothing and takes its values as parameters, because parameters are copied
  // into the coroutine frame. Captures would live in the temporary lambda, which is gone once this
  // statement ends, while the push may still be suspended. The guarded pointer covers a navigator
  // destroyed before the body runs.
  fireAndForget(
      [](QPointer<Navigator> n, RouteTarget t) -> QCoro::Task<> {
        if (!n) co_return;
        std::unique_ptr<Route> built = AppRoutes::build(t);
        (void)co_await n->pushRoute(std::move(built));
      }(guard, target),
      QStringLiteral("organiser.push"));
}

// pop() is not told which page to remove, so the isCurrent() test is what stops a late call from
// taking away another page that has since covered this one. A null page, or one without a route or
// navigator, is ignored.
void closeOrganiserPage(QWidget* page) {
  if (Route* r = page ? Route::of(page) : nullptr; r && r->isCurrent())
    if (Navigator* nav = r->navigator()) nav->pop();
}
