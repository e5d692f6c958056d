/*
 * Draws a row of digit boxes from the text of a transparent line edit that covers them and does
 * the editing. Each text change runs through `filter`; a text it would alter is written back
 * first, so only clean digits reach `onChanged`, which repaints and reports a full code. The
 * editor's text is the only state the painting reads besides focus. Mouse events meant for the
 * editor are caught in `eventFilter`, which keeps the caret behind the last digit.
 */
#include "core/design_system/widgets/halvix_otp_field.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/halvix_paint.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/design.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kOtpBoxWidth = 44;
constexpr int kOtpBoxHeight = 52;
constexpr int kOtpGap = 8;
}  // namespace

HalvixOtpField::HalvixOtpField(int length, std::function<void(const QString&)> onCompleted, QWidget* parent)
    : QWidget(parent), m_length(length), m_onCompleted(std::move(onCompleted)), m_input(new QLineEdit(this)) {
  setObjectName(QStringLiteral("halvix-otp-field"));
  setAttribute(Qt::WA_NoSystemBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::IBeamCursor);
  // Digit boxes read left to right in every language.
  setLayoutDirection(Qt::LeftToRight);
  m_input->setObjectName(QStringLiteral("halvix-otp-input"));
  m_input->setFrame(false);
  // No maxLength: it would cut a pasted "123-456" before the filter sees it.
  m_input->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
  m_input->setContextMenuPolicy(Qt::NoContextMenu);
  // The editor lies on top of the boxes, so its own text and selection must stay invisible or each
  // digit would show twice.
  m_input->setStyleSheet(QStringLiteral(
      "QLineEdit { background: transparent; border: none; padding: 0; color: transparent; "
      "selection-background-color: transparent; selection-color: transparent; }"));
  m_input->setCursorMoveStyle(Qt::LogicalMoveStyle);
  // The boxes are painted; assistive technology reads the one editor behind them.
  m_input->setAccessibleName(HalvixTexts::current().text(tx::commAuthVerificationCode));
  m_input->setAccessibleDescription(HalvixTexts::current().text(tx::designOtpDigitsEntered, 0, m_length));
  setFocusProxy(m_input);
  m_input->installEventFilter(this);
  // Pasting "123-456" into a field of six gives "123456", which differs, so it is set again; the
  // nested call finds nothing to strip and goes on to `onChanged`, while the outer call stops.
  connect(m_input, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString kept = filter(text, m_length);
    if (kept != text) {
      m_input->setText(kept);  // re-enters with the filtered text
      m_input->setCursorPosition(int(kept.size()));
      return;
    }
    m_input->setAccessibleDescription(HalvixTexts::current().text(tx::designOtpDigitsEntered, int(kept.size()), m_length));
    onChanged();
  });
  connect(m_input, &QLineEdit::cursorPositionChanged, this, [this] { update(); });
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

// Keeps ASCII digits only, so digits of other scripts are dropped. The cut is an equality test
// made after the append, so `length` has to be at least 1.
QString HalvixOtpField::filter(const QString& text, int length) {
  QString digits;
  for (QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    if (digits.size() == length) break;
  }
  return digits;
}

void HalvixOtpField::onChanged() {
  const QString text = m_input->text();
  // A seventh digit in a full field of six is filtered back to the same code, which must not be
  // reported twice.
  if (text == m_lastText) return;
  // Stored before the callback runs, so a callback that clears the field re-enters here with the
  // right state, and the same code typed again is reported again.
  m_lastText = text;
  update();
  if (text.size() == m_length && m_onCompleted) m_onCompleted(text);
}

int HalvixOtpField::activeBox() const {
  if (!m_input->hasFocus()) return -1;
  const int typed = int(m_input->text().size());
  return typed < m_length ? typed : -1;
}

QRect HalvixOtpField::boxRect(int index) const {
  return QRect(index * (kOtpBoxWidth + kOtpGap), 0, kOtpBoxWidth, kOtpBoxHeight);
}

// Gaps lie only between boxes: six of them take 6 * 44 + 5 * 8 = 304 pixels.
QSize HalvixOtpField::sizeHint() const {
  return QSize(m_length * kOtpBoxWidth + (m_length - 1) * kOtpGap, kOtpBoxHeight);
}

void HalvixOtpField::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QString text = m_input->text();
  const int active = activeBox();
  p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 20));
  for (int i = 0; i < m_length; ++i) {
    const bool isActive = i == active;
    const qreal bw = isActive ? 2 : 1;
    // A stroke is centred on its path, so the box shrinks by half the pen width (1 when active,
    // else 0.5) to keep the border from being clipped.
    const QRectF box = QRectF(boxRect(i)).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    const QPainterPath shape = HalvixPaint::roundedRect(box, std::min(c.s().controlRadius, box.height() / 2));
    p.fillPath(shape, c.surface);
    p.strokePath(shape, QPen(isActive ? c.primary : c.borderStrong, bw));
    if (i < text.size()) {
      p.setPen(c.text);
      p.drawText(box, Qt::AlignCenter, QString(text[i]));
    }
  }
}

void HalvixOtpField::mousePressEvent(QMouseEvent* event) {
  m_input->setFocus(Qt::MouseFocusReason);
  m_input->setCursorPosition(int(m_input->text().size()));
  QWidget::mousePressEvent(event);
}

void HalvixOtpField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_input->setGeometry(rect());
}

void HalvixOtpField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Takes the focus on the first show only; a later show leaves it where the user put it.
  if (!m_focusedOnce) {
    m_focusedOnce = true;
    m_input->setFocus(Qt::OtherFocusReason);
  }
}

bool HalvixOtpField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_input) {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        // The active box depends on the editor's focus but is painted by this widget, which has to
        // be told to repaint.
        update();
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        // New digits always append: a tap puts the caret at the end, and
        // there is no selection to make.
        m_input->setFocus(Qt::MouseFocusReason);
        m_input->setCursorPosition(int(m_input->text().size()));
        // Consumed here, since the line edit would otherwise move the caret to the click or start
        // a selection.
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
