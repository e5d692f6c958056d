/*
 * Counts a peer's missed calls through the call service and draws them as a disc or a pill. Each
 * source of a new count (construction, another peer, a change in the service) ends in refresh(),
 * which stores the number in m_count. sizeHint() and paintEvent() read that stored number, so the
 * room asked for and the shape drawn agree. The static pill functions take the count as an
 * argument instead, so a list that paints its own rows can use them without a widget.
 */
#include "features/messages/presentation/widgets/missed_call_badge.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/calls/services/missed_call_service.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace {
constexpr int kBadgeIcon = 12;
constexpr int kBadgeDiscMargin = 3;
constexpr int kBadgePillH = 6;
constexpr int kBadgePillV = 2;
constexpr int kBadgePillGap = 3;

const QString kMissedIcon = QStringLiteral("assets/icons/call-missed.svg");

QFont badgeCountFont() { return HalvixPaint::font(HalvixFonts::inter(), 600, 10); }

void drawMissedIcon(QPainter& p, const QRectF& box, qreal dpr) {
  p.drawPixmap(box.topLeft(), HalvixGlyphs::cachedSvg(kMissedIcon, int(box.width()), Qt::white, dpr));
}
}  // namespace

// A negative trailing gap becomes 0, because sizeHint() adds the gap to the width and paintEvent()
// takes it off again.
MissedCallBadge::MissedCallBadge(QString userId, QString email, bool compact, int trailingGap, QWidget* parent)
    : QWidget(parent), m_userId(std::move(userId)), m_email(std::move(email)), m_compact(compact),
      m_gap(std::max(0, trailingGap)) {
  setObjectName(QStringLiteral("missed-call-badge"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Clicks and hovers pass to the widget below, so the badge leaves no dead spot there.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without an account there are no calls to count.
  if (AccountSession::currentIfAny())
    connect(&MissedCallService::instance().revision(), &ChangeNotifier::changed, this, [this] { refresh(); });
  HalvixContext::onThemeChanged(this, [this] { update(); });
  refresh();
}

void MissedCallBadge::setPeer(const QString& userId, const QString& email) {
  m_userId = userId;
  m_email = email;
  refresh();
}

// The account is checked first, so the service is not reached at all without one.
int MissedCallBadge::countFor(const QString& userId, const QString& email) {
  return AccountSession::currentIfAny() ? MissedCallService::instance().missedCountFor(userId, email) : 0;
}

void MissedCallBadge::refresh() {
  const int count = countFor(m_userId, m_email);
  // The layout is asked again only when the number changes, as the number decides the size.
  if (count != m_count) {
    m_count = count;
    updateGeometry();
  }
  setVisible(m_count > 0);
  update();
}

// The gap is part of the width but not of the shape: a compact badge with a gap of 4 asks for 12 +
// 2 * 3 + 4 = 22 by 18.
QSize MissedCallBadge::sizeHint() const {
  if (m_count < 1) return QSize(0, 0);
  if (m_compact) return QSize(kBadgeIcon + 2 * kBadgeDiscMargin + m_gap, kBadgeIcon + 2 * kBadgeDiscMargin);
  return pillSize(m_count) + QSize(m_gap, 0);
}

// The number takes room only from two on, so a count of 1 gives a pill 12 + 2 * 6 = 24 wide.
// Rounding up keeps fractional text widths from being cut.
QSize MissedCallBadge::pillSize(int count) {
  if (count < 1) return QSize(0, 0);
  const QFontMetricsF fm(badgeCountFont());
  const qreal text = count > 1 ? kBadgePillGap + fm.horizontalAdvance(QString::number(count)) : 0;
  const int h = int(std::ceil(std::max<qreal>(kBadgeIcon, fm.height()) + 2 * kBadgePillV));
  return QSize(int(std::ceil(kBadgeIcon + text + 2 * kBadgePillH)), h);
}

// Expects a shape of pillSize() for the same count. The painter's state is saved and restored
// because a list goes on painting with it.
void MissedCallBadge::paintPill(QPainter& p, const QRectF& shape, int count, const QColor& fill, bool rtl, qreal dpr) {
  if (count < 1) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(shape, 10, 10);
  const qreal iconX = rtl ? shape.right() - kBadgePillH - kBadgeIcon : shape.left() + kBadgePillH;
  drawMissedIcon(p, QRectF(iconX, shape.center().y() - kBadgeIcon / 2.0, kBadgeIcon, kBadgeIcon), dpr);
  if (count > 1) {
    p.setFont(badgeCountFont());
    p.setPen(Qt::white);
    // The number is centred between the icon and the far padding. In a pill 34 wide starting at 0,
    // left to right, the icon is at 6 and the text runs from 21 to 28; right to left, the icon is
    // at 16 and the text runs from 6 to 13.
    const QRectF text = rtl ? QRectF(shape.left() + kBadgePillH, shape.top(), iconX - kBadgePillGap - shape.left() - kBadgePillH, shape.height())
                            : QRectF(iconX + kBadgeIcon + kBadgePillGap, shape.top(), shape.right() - kBadgePillH - iconX - kBadgeIcon - kBadgePillGap,
                                     shape.height());
    p.drawText(text, Qt::AlignCenter, QString::number(count));
  }
  p.restore();
}

void MissedCallBadge::paintEvent(QPaintEvent*) {
  if (m_count < 1) return;
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSize size = sizeHint();
  const QRectF box(0, 0, size.width() - m_gap, size.height());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The gap belongs at the reading end, so right to left the shape moves over and leaves it on the
  // left.
  const QRectF shape = rtl ? box.translated(m_gap, 0) : box;
  if (m_compact) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.alert);
    p.drawEllipse(shape);
    drawMissedIcon(p, shape.adjusted(kBadgeDiscMargin, kBadgeDiscMargin, -kBadgeDiscMargin, -kBadgeDiscMargin),
                   devicePixelRatioF());
    return;
  }
  paintPill(p, shape, m_count, c.alert, rtl, devicePixelRatioF());
}
