/*
 * Draws a count as a small pill that sizes, places and raises itself. New counts go through
 * setCount, which stores the number first and then derives visibility, accessible name and
 * geometry from it. A badge pinned to an icon follows that icon's moves through an event filter,
 * and an unpinned one sits in its parent's top right corner, which is how BadgedIcon uses it.
 */
#include "shell/dashboard/count_badge.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

CountBadge::CountBadge(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("count-badge"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // "99+" reads the same in right-to-left layouts.
  setLayoutDirection(Qt::LeftToRight);
  hide();
}

QString CountBadge::text(int count) {
  if (count <= 0) return {};
  if (count >= 100) return QStringLiteral("99+");
  return QString::number(count);
}

void CountBadge::setCount(int count) {
  m_count = count;
  setVisible(count > 0);
  setAccessibleName(shownText());
  place();
  update();
}

void CountBadge::follow(std::function<ValueNotifier<int>&()> source) {
  AccountSession::forEachSession(this, [this, source = std::move(source)](AccountSession&) {
    // The former session's link goes first, so a late change in its notifier can't overwrite the
    // new account's count.
    disconnect(m_sourceLink);
    ValueNotifier<int>& notifier = source();
    // The notifier reports later changes only, so its present value is taken here.
    setCount(notifier.value());
    m_sourceLink = connect(&notifier, &ChangeNotifier::changed, this, [this, src = &notifier] { setCount(src->value()); });
  });
}

QSize CountBadge::sizeHint() const {
  QFont f = HalvixPaint::font(QStringLiteral("Inter"), 700, 9);
  const int w = QFontMetrics(f).horizontalAdvance(shownText()) + 8;
  // Four pixels of room on each side of the text, and never narrower than high: a 4 pixel digit
  // gives 14 by 14, a circle, and an 18 pixel label gives 26 by 14.
  return {std::max(14, w), 14};
}

void CountBadge::pinTo(QWidget* icon) {
  m_icon = icon;
  // A layout may move or resize the icon after this call, so its geometry is watched.
  if (icon) icon->installEventFilter(this);
  place();
}

bool CountBadge::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_icon && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) place();
  return QWidget::eventFilter(watched, event);
}

void CountBadge::place() {
  resize(sizeHint());
  // Centred on the icon's right edge but kept inside the parent: with that edge at x 30 a 14 pixel
  // badge starts at 23, or at 20 if the parent is 34 wide. The icon's geometry is in its parent's
  // coordinates, hence the need for a sibling.
  if (m_icon)
    move(std::min(m_icon->geometry().right() - width() / 2, parentWidget() ? parentWidget()->width() - width() : 1 << 20),
         std::max(0, m_icon->geometry().top() - 4));
  else if (parentWidget())
    move(parentWidget()->width() - width(), 0);
  // Siblings created after the badge would otherwise cover it.
  raise();
}

void CountBadge::paintEvent(QPaintEvent*) {
  const QString label = shownText();
  if (label.isEmpty()) return;
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c.alert);
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setPen(Qt::white);
  p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 9));
  // The painter starts in the application's direction, not the widget's.
  p.setLayoutDirection(Qt::LeftToRight);
  p.drawText(rect(), Qt::AlignCenter, label);
}

BadgedIcon::BadgedIcon(const QPixmap& icon, int size, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_badge(new CountBadge(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The extra room is for the badge: the icon is painted at the bottom centre, with 6 pixels free
  // on each side and 8 above.
  setFixedSize(size + 12, size + 8);
}

void BadgedIcon::setIcon(const QPixmap& icon) {
  m_icon = icon;
  update();
}

// Setting the same count again places the badge anew for the changed width.
void BadgedIcon::resizeEvent(QResizeEvent*) { m_badge->setCount(m_badge->count()); }

void BadgedIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(QPoint((width() - m_size) / 2, height() - m_size), m_icon);
}
