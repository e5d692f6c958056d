/*
 * Draws the round button that appears when a conversation is scrolled away from its newest
 * messages, with a badge counting unseen ones. The controller turns scroll positions and arrivals
 * into a visible flag and a count, and signals when they change. The button answers that signal by
 * reading the state again, animating one value between 0 and 1 and repainting. Hiding is done by
 * painting nothing and letting the pointer through, not by hiding the widget. A tap only runs the
 * callback given at construction; no scrolling happens here.
 */
#include "features/messages/presentation/widgets/chat_scroll_fab.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_texts.h"
#include "features/messages/services/messages_process_state.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/a11y.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Returns a reference into process-wide state, so setShowHideDuration can assign through it and
// buttons built later start with the new time.
Millis& showHideTime() {
  return MessagesProcessState::instance().scrollFabShowHide.get([] { return ChatScrollToBottomFab::kShowHide; });
}
}  // namespace

// `distance` is how far the view is from the newest message. The height check matters before
// layout: with a height of 0, any positive distance would pass the comparison and show the button.
void ChatScrollFabController::updateScroll(qreal distance, qreal viewportHeight) {
  const bool want = viewportHeight > 0 && distance > showFactor() * viewportHeight;
  const bool changedVisibility = want != m_visible;
  m_visible = want;
  // Coming close enough to the end counts as having seen everything. The visible flag is already
  // updated at this point, so one signal covers both changes, and a scroll step that alters
  // neither sends none.
  if (distance <= clearDistance() && m_unseen != 0) {
    m_unseen = 0;
    Q_EMIT changed();
  } else if (changedVisibility) {
    Q_EMIT changed();
  }
}

// Counts without checking the position; deciding that the reader is away is up to the caller.
void ChatScrollFabController::onNewMessageWhileAway() {
  ++m_unseen;
  Q_EMIT changed();
}

// Stays silent when there is nothing to clear, so listeners are not repainted for no reason.
void ChatScrollFabController::reset() {
  if (m_unseen == 0 && !m_visible) return;
  m_unseen = 0;
  m_visible = false;
  Q_EMIT changed();
}

// The cap starts at 100: 99 is shown as 99, while 100 and above become 99+.
QString ChatScrollFabController::badgeText(int count) {
  return HalvixTexts::digits(count >= 100 ? QStringLiteral("99+") : QString::number(count));
}

void ChatScrollToBottomFab::setShowHideDuration(Millis duration) { showHideTime() = duration; }

ChatScrollToBottomFab::ChatScrollToBottomFab(ChatScrollFabController* controller, std::function<void()> onTap,
                                             QWidget* parent)
    : QWidget(parent), m_controller(controller), m_onTap(std::move(onTap)),
      m_show(this, 0, showHideTime(), QEasingCurve::OutCubic, [this] { update(); }) {
  setObjectName(QStringLiteral("chat-scroll-to-bottom"));
  setAttribute(Qt::WA_NoSystemBackground);
  setCursor(Qt::PointingHandCursor);
  HalvixAccessibility::pressedByClick(this, AppLocalizations::of(this).text(tx::a11yScrollToLatest));
  resize(sizeHint());
  if (controller) connect(controller, &ChatScrollFabController::changed, this, [this] { follow(); });
  HalvixContext::onThemeChanged(this, [this] { update(); });
  // Takes up the state the controller already has, since it may have changed before the connection
  // was made.
  follow();
}

ChatScrollToBottomFab::~ChatScrollToBottomFab() = default;

QString ChatScrollToBottomFab::badgeText() const {
  const int count = m_controller ? m_controller->unseenCount() : 0;
  return count > 0 ? ChatScrollFabController::badgeText(count) : QString();
}

// Runs for count changes too. The animation target may then be the same as before, so the closing
// update() is what redraws the badge.
void ChatScrollToBottomFab::follow() {
  const bool visible = m_controller && m_controller->visible();
  // Hidden, the button is not there for the pointer: taps reach the messages.
  setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
  if (HalvixMotion::reduced())
    m_show.jumpTo(visible ? 1 : 0);
  else
    m_show.animateTo(visible ? 1 : 0);
  update();
}

QRectF ChatScrollToBottomFab::circle() const {
  // The badge reaches 4 past the top-right corner; the room for it lies there.
  return QRectF(layoutDirection() == Qt::RightToLeft ? kBadgeRoom : 0, kBadgeRoom, kDiameter, kDiameter);
}

// Only a left press inside the disc arms a tap. The corners of the widget are outside it, yet
// their presses are accepted as well and so do not travel on to the parent.
void ChatScrollToBottomFab::mousePressEvent(QMouseEvent* event) {
  m_pressed = event->button() == Qt::LeftButton &&
              QLineF(event->position(), circle().center()).length() <= kDiameter / 2.0;
  event->accept();
}

void ChatScrollToBottomFab::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = m_pressed && QLineF(event->position(), circle().center()).length() <= kDiameter / 2.0;
  // The flag is cleared before the callback runs, and the callback comes last, so no member is
  // touched after it.
  m_pressed = false;
  event->accept();
  if (tap && m_onTap) m_onTap();
}

void ChatScrollToBottomFab::paintEvent(QPaintEvent*) {
  const qreal shown = m_show.value();
  if (shown <= 0) return;
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(shown);
  const QRectF r = circle();
  // The button grows as it fades in: scale 0.7 at the start, 0.85 at half way, 1 when fully shown.
  // Moving the origin to the centre and back keeps it growing in place, and the badge shares the
  // same transform and opacity.
  const qreal scale = 0.7 + 0.3 * shown;
  p.translate(r.center());
  p.scale(scale, scale);
  p.translate(-r.center());
  // A soft shadow under the disc.
  p.setPen(Qt::NoPen);
  p.setBrush(HalvixPaint::withAlpha(Qt::black, 0.26 * 0.5));
  p.drawEllipse(r.translated(0, 1.5).adjusted(-0.5, -0.5, 0.5, 0.5));
  p.setBrush(c.surface);
  p.setPen(QPen(c.border, 1));
  // The half-pixel inset keeps the 1-wide border inside the circle.
  p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  // The downward arrow, 26 wide inside an 8-pixel margin.
  const QRectF arrow = r.adjusted(8, 8, -8, -8);
  p.setPen(QPen(c.text, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF mid = arrow.center();
  p.drawLine(QPointF(mid.x(), arrow.top() + 5), QPointF(mid.x(), arrow.bottom() - 5));
  p.drawLine(QPointF(mid.x() - 6, arrow.bottom() - 11), QPointF(mid.x(), arrow.bottom() - 5));
  p.drawLine(QPointF(mid.x() + 6, arrow.bottom() - 11), QPointF(mid.x(), arrow.bottom() - 5));
  const QString badge = badgeText();
  if (badge.isEmpty()) return;
  const QFont font = HalvixPaint::font(HalvixFonts::inter(), 700, 10.5);
  const QFontMetricsF fm(font);
  // The minimum of 18 keeps a single digit from making a sliver: text 5 wide needs 17 and gets 18,
  // while text 20 wide gets 32.
  const qreal w = std::max<qreal>(18, fm.horizontalAdvance(badge) + 12);
  const qreal h = fm.height() + 4;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The outer edge is fixed 4 past the disc, on the left in right-to-left layouts, so a longer
  // count widens the pill inwards over the disc and not out of the widget.
  const qreal cornerX = rtl ? r.left() - 4 : r.right() + 4;
  const QRectF pill(rtl ? cornerX : cornerX - w, r.top() - 4, w, h);
  // The arrow's pen is still set and would otherwise outline the pill.
  p.setPen(Qt::NoPen);
  p.setBrush(c.accent);
  p.drawRoundedRect(pill, h / 2, h / 2);
  p.setFont(font);
  p.setPen(c.onPrimary);
  p.drawText(pill, Qt::AlignCenter, badge);
}
