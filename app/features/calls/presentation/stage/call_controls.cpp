/*
 * Draws the call pills and turns input on them into one action each. Mouse, keyboard and
 * accessibility activation all end in tap(), which clears the pressed state, plays the haptic cue
 * and runs the callback. setPressed() is where the pressed flag changes after construction; it
 * starts the shade tween, whose callback asks for a repaint, and paintEvent() reads the colour for
 * that moment from currentFill(). The row and the dock only build and arrange children, which Qt's
 * parent ownership then deletes.
 */
#include "features/calls/presentation/stage/call_controls.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/widgets/call_text.h"
#include "l10n/keys/msg.h"
#include "platform/haptics.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// Scales the three colour channels by 1 − amount and leaves alpha alone: with 0.2 a channel of 200
// becomes 160.
QColor blendToBlack(const QColor& color, qreal amount) {
  return QColor::fromRgbF(color.redF() * (1 - amount), color.greenF() * (1 - amount), color.blueF() * (1 - amount),
                          color.alphaF());
}

}  // namespace

CallPill::CallPill(QString label, QString iconAsset, QColor color, int height, std::function<void()> onTap,
                   QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_icon(std::move(iconAsset)), m_color(color), m_height(height),
      m_onTap(std::move(onTap)), m_shade(this, 0, Millis(120), QEasingCurve::Linear, [this] { update(); }) {
  HalvixAccessibility::install();
  setFixedHeight(m_height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(m_label);
  setAccessibleName(m_label);
}

// Icon 22, gap 8, the label and 24 of padding on each side, rounded up so the text is not cut by a
// fraction: a label 70.3 wide gives 148.3, so 149. paintEvent() keeps only 16 free on each side,
// so a pill at this width shows its label whole.
QSize CallPill::sizeHint() const {
  const QFontMetricsF metrics(CallText::font(m_label, 700, 16));
  return {int(std::ceil(22 + 8 + metrics.horizontalAdvance(m_label) + 2 * 24)), m_height};
}

// Mixes the plain colour with its darkened form by the tween's value. Halfway through the change,
// a channel of 200 is drawn as 180, on its way to 160.
QColor CallPill::currentFill() const {
  const QColor pressed = blendToBlack(m_color, 0.2);
  const qreal t = m_shade.value();
  return QColor::fromRgbF(m_color.redF() + (pressed.redF() - m_color.redF()) * t,
                          m_color.greenF() + (pressed.greenF() - m_color.greenF()) * t,
                          m_color.blueF() + (pressed.blueF() - m_color.blueF()) * t, m_color.alphaF());
}

// The early return keeps a repeated call from starting the tween again and from telling assistive
// tools of a change that did not happen.
void CallPill::setPressed(bool pressed) {
  if (m_pressed == pressed) return;
  m_pressed = pressed;
  m_shade.animateTo(pressed ? 1 : 0);
  HalvixAccessibility::notifyStateChanged(this);
}

// The action comes last, when the pill is already released and the haptic cue has been played. An
// empty function is skipped.
void CallPill::tap() {
  setPressed(false);
  Haptics::instance().play(HapticCue::medium);
  if (m_onTap) m_onTap();
}

// Accepts every button, so a press on the pill does not travel on to the widget below it, but only
// the left one marks it pressed.
void CallPill::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setPressed(true);
  event->accept();
}

// Coming back over the pill does not press it again, so letting go there after a drag outside runs
// nothing.
void CallPill::mouseMoveEvent(QMouseEvent* event) {
  // Dragged off the pill: the press is cancelled.
  if (m_pressed && !rect().contains(event->position().toPoint())) setPressed(false);
}

void CallPill::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (m_pressed && rect().contains(event->position().toPoint()))
    tap();
  else
    setPressed(false);
}

// Acts on key down, without passing through the pressed shade. Other keys go to the base class, so
// that the parents can still handle them.
void CallPill::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    tap();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CallPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // Half the height gives full round ends, up to 32: a pill 48 high gets 24, one 64 high gets 32.
  const qreal radius = std::min<qreal>(32, box.height() / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(currentFill());
  p.drawRoundedRect(box, radius, radius);
  // Qt sets this attribute on the window when focus moves by keyboard, so a mouse click alone does
  // not bring up the ring.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    p.setPen(QPen(QColor(255, 255, 255, 170), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(2, 2, -2, -2), radius - 2, radius - 2);
  }
  const QFont font = CallText::font(m_label, 700, 16);
  const QFontMetricsF metrics(font);
  // What is left for the label after 16 on each side, the icon and the gap: 98 in a pill 160 wide.
  // Clamped at 0 for pills too narrow for even the icon.
  const qreal room = std::max<qreal>(0, box.width() - 2 * 16 - 22 - 8);
  const QString shown = metrics.elidedText(m_label, Qt::ElideRight, room);
  const qreal content = 22 + 8 + metrics.horizontalAdvance(shown);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Icon and label are centred as one group. In a pill 200 wide with a label of 70 the group is
  // 100 wide and starts at 50: left to right the icon is at 50 and the text at 80, right to left
  // the text is at 50 and the icon at 128.
  const qreal start = (box.width() - content) / 2;
  const qreal iconX = rtl ? start + content - 22 : start;
  p.drawPixmap(QPointF(iconX, (box.height() - 22) / 2),
               HalvixGlyphs::cachedSvg(m_icon, 22, Qt::white, devicePixelRatioF()));
  p.setFont(font);
  p.setPen(Qt::white);
  const QRectF text(rtl ? start : start + 30, 0, content - 30, box.height());
  p.drawText(text, Qt::AlignVCenter | Qt::AlignHCenter | HalvixPaint::ownTextDirection(shown), shown);
}

CallAnswerPills::CallAnswerPills(std::function<void()> onAnswer, std::function<void()> onDecline, bool video,
                                 int height, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("call-answer-pills"));
  // The labels are read once here; the pills offer no way to change them later.
  const AppLocalizations& t = AppLocalizationScope::instance().current(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(20);
  m_decline = new CallPill(t.text(tx::msgDecline), QStringLiteral("assets/icons/call-end.svg"), declineColor, height,
                           std::move(onDecline), this);
  m_decline->setObjectName(QStringLiteral("call-decline"));
  m_answer = new CallPill(t.text(tx::msgAnswer),
                          video ? QStringLiteral("assets/icons/camera.svg") : QStringLiteral("assets/icons/call.svg"),
                          hv(this).success, height, std::move(onAnswer), this);
  m_answer->setObjectName(QStringLiteral("call-answer"));
  m_answer->setProperty("video", video);
  // Decline is added first, so it stands on the left, or on the right in a right-to-left layout.
  row->addWidget(m_decline, 1);
  row->addWidget(m_answer, 1);
}

// Adding `content` to the layout makes it a child of the dock. Null is allowed and leaves the dock
// empty.
CallControlDock::CallControlDock(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content) {
  setObjectName(QStringLiteral("call-control-dock"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (content) column->addWidget(content);
}
