/*
 * Wraps a child widget and turns a sideways left-button drag over it into a reply gesture. An
 * event filter on the child and the widgets below it follows the press; once a drag is claimed,
 * its moves go through dragUpdate() into the track, place() shifts the child by the track's offset
 * and paintEvent() draws the cue behind it. A release ends in dragEnd(), which brings the child
 * back to rest before it runs the reply callback.
 */
#include "features/messages/presentation/widgets/swipe_to_reply.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "platform/haptics.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr qreal kSwipeIcon = 16;
constexpr qreal kSwipeIconMargin = 6;
}  // namespace

SwipeToReply::SwipeToReply(QWidget* child, bool isMine, std::function<void()> onReply, QWidget* parent)
    : QWidget(parent), m_child(child), m_mine(isMine), m_onReply(std::move(onReply)) {
  setObjectName(QStringLiteral("swipe-to-reply"));
  setAttribute(Qt::WA_NoSystemBackground);
  QSizePolicy policy = child ? child->sizePolicy() : QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setSizePolicy(policy);
  if (child) {
    // setParent() hides a widget, so the child is shown again below.
    child->setParent(this);
    watch(child);
    child->show();
  }
}

// Goes down through widget children only. Children added later come in through ChildAdded in
// eventFilter(); installing the same filter twice on an object still leaves one.
void SwipeToReply::watch(QObject* object) {
  object->installEventFilter(this);
  for (QObject* c : object->children())
    if (c->isWidgetType()) watch(c);
}


void SwipeToReply::setEnabledDrag(bool enabled) {
  m_enabled = enabled;
  // The offset is cleared here because dragEnd() returns early while dragging is off and would
  // leave the bubble displaced.
  if (!enabled) dragCancel();
}

// The bubble keeps its own widest: the wrapper asks for no more room than it
// takes and answers its height at the width it will have, so a long text
// gets all its lines.
bool SwipeToReply::hasHeightForWidth() const { return m_child && m_child->hasHeightForWidth(); }
int SwipeToReply::heightForWidth(int width) const {
  return m_child ? m_child->heightForWidth(std::min(width, m_child->maximumWidth())) : 0;
}
QSize SwipeToReply::sizeHint() const { return m_child ? m_child->sizeHint().boundedTo(m_child->maximumSize()) : QSize(); }
QSize SwipeToReply::minimumSizeHint() const {
  return m_child ? m_child->minimumSizeHint().boundedTo(m_child->maximumSize()) : QSize();
}

void SwipeToReply::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void SwipeToReply::place() {
  if (!m_child) return;
  // Given more room than it takes, the bubble stands at its row's side:
  // one's own at the trailing one, others' at the leading one.
  const int w = std::min(width(), m_child->maximumWidth());
  // At a row width of 500 and a bubble maximum of 360, one's own bubble rests at x = 140 left to
  // right and at 0 right to left. The swipe's direction does not mirror with the layout: an offset
  // of 30 always moves one's own bubble 30 to the left.
  const int x = (m_mine != isRightToLeft()) ? width() - w : 0;
  m_child->setGeometry(QRect(QPoint(x + int(std::round(m_track.offset() * direction())), 0), QSize(w, height())));
}

bool SwipeReplyTrack::update(qreal dx, bool mine) {
  // The sign flip keeps the offset positive for both sides: from 60, a `dx` of -10 on one's own
  // bubble gives 70 and arms the track; 30 more to the left stops at 88.
  const qreal next = std::clamp(m_offset + dx * (mine ? -1 : 1), 0.0, kMaxOffset);
  if (next == m_offset) return false;
  m_offset = next;
  if (m_offset >= kThreshold && !m_armed) {
    m_armed = true;
    Haptics::instance().play(HapticCue::medium);
  } else if (m_offset < kThreshold && m_armed) {
    // Falling below the threshold disarms, so that the next crossing can pulse again.
    m_armed = false;
  }
  return true;
}

bool SwipeReplyTrack::end() {
  // Read before the reset, since the answer depends on where the drag stood: exactly 64 replies,
  // 63.5 does not.
  const qreal reached = m_offset;
  m_offset = 0;
  m_armed = false;
  return reached >= kThreshold;
}

bool SwipeReplyTrack::cancel() {
  if (m_offset == 0 && !m_armed) return false;
  m_offset = 0;
  m_armed = false;
  return true;
}

void SwipeReplyTrack::paintCue(QPainter& p, const QRectF& row, bool mine, qreal offset, bool armed, const HalvixColors& c,
                               qreal devicePixelRatio) {
  if (offset <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The cue fades in with the drag: half visible at 32, full from 64 on.
  p.setOpacity(std::min(offset / kThreshold, 1.0));
  const qreal d = kSwipeIcon + 2 * kSwipeIconMargin;
  // At the edge the bubble uncovers.
  const qreal x = mine ? row.right() - d : row.left();
  const QRectF disc(x, row.top() + (row.height() - d) / 2, d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(armed ? c.primary : HalvixPaint::withAlpha(c.primary, 0.25));
  p.drawEllipse(disc);
  const QPixmap icon = HalvixGlyphs::svg(QStringLiteral("assets/icons/reply.svg"), int(kSwipeIcon),
                                         armed ? c.onPrimary : c.primary, devicePixelRatio);
  p.drawPixmap(QPointF(disc.left() + kSwipeIconMargin, disc.top() + kSwipeIconMargin), icon);
  p.restore();
}

void SwipeToReply::dragUpdate(qreal dx) {
  if (!m_enabled) return;
  if (!m_track.update(dx, m_mine)) return;
  place();
  update();
}

void SwipeToReply::dragEnd() {
  if (!m_enabled) return;
  const bool reply = m_track.end();
  place();
  update();
  // The callback comes last, when the track is at rest and the bubble is back; neither this method
  // nor eventFilter() touches a member after it.
  if (reply && m_onReply) m_onReply();
}

void SwipeToReply::dragCancel() {
  if (!m_track.cancel()) return;
  place();
  update();
}

bool SwipeToReply::eventFilter(QObject* watched, QEvent* event) {
  // The release sent below passes through this same filter. Without this exit it would be taken
  // for the end of the drag just claimed.
  if (m_letGo) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ChildAdded:
      if (auto* added = static_cast<QChildEvent*>(event)->child(); added && added->isWidgetType()) watch(added);
      break;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || !m_enabled) break;
      m_tracking = true;
      m_claimed = false;
      // The press is only noted and still reaches the child, as it may turn out to be a tap.
      m_pressAt = m_lastAt = e->globalPosition();
      m_pressedWidget = qobject_cast<QWidget*>(watched);
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!m_tracking || !(e->buttons() & Qt::LeftButton)) break;
      // Global coordinates, because the bubble moves under the pointer and local ones would shift
      // with it.
      const QPointF at = e->globalPosition();
      if (!m_claimed) {
        const QPointF moved = at - m_pressAt;
        // Measured from the press at each move: (9, 4) claims the drag, (9, 9) does not, and
        // neither does (7, 0). Unclaimed moves go on to the child.
        if (std::abs(moved.x()) < kSlop || std::abs(moved.x()) <= std::abs(moved.y())) break;
        m_claimed = true;
        // The bubble lets go of its press (a link's tap or hold, a selection).
        if (m_pressedWidget) {
          // The position lies far outside the widget, so one that checks where the release falls
          // does not count it as a click.
          QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6), Qt::LeftButton,
                              Qt::NoButton, Qt::NoModifier);
          m_letGo = true;
          QCoreApplication::sendEvent(m_pressedWidget, &release);
          m_letGo = false;
        }
        // The first step counts from the press, so a drag claimed at 9 pixels moves the bubble by
        // all 9.
        m_lastAt = m_pressAt;
      }
      dragUpdate(at.x() - m_lastAt.x());
      m_lastAt = at;
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!m_tracking || e->button() != Qt::LeftButton) break;
      m_tracking = false;
      // An unclaimed release goes on to the child and completes its click. A claimed one is
      // swallowed, as the child has already had its release.
      if (!m_claimed) break;
      m_claimed = false;
      dragEnd();
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void SwipeToReply::paintEvent(QPaintEvent*) {
  if (m_track.offset() <= 0) return;
  QPainter p(this);
  SwipeReplyTrack::paintCue(p, QRectF(rect()), m_mine, m_track.offset(), m_track.armed(), hv(this), devicePixelRatioF());
}
