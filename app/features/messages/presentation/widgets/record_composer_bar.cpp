/*
 * Draws and lays out the composer's row while a recording runs. A change in the controller, the
 * theme or the language leads to rebuild(), which copies the lock state into m_locked, refreshes
 * the child widgets, then calls layoutChildren() and asks for a repaint. The blinking dot and the
 * bin shown during a slide are painted by the row itself, so paintEvent() relies on m_locked and
 * on the m_restLeft that layoutChildren() stored. Positions are worked out left to right and
 * mirrored by visual(). The row has no timer of its own: the dot and the hint's nudge move on when
 * one of those triggers arrives.
 */
#include "features/messages/presentation/widgets/record_composer_bar.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/clock.h"
#include "features/messages/presentation/controller/hold_to_record_controller.h"
#include "features/messages/presentation/widgets/live_waveform.h"
#include "l10n/keys/msg.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QString barTrashAsset = QStringLiteral("assets/icons/trash.svg");
const QString barPauseAsset = QStringLiteral("assets/icons/pause.svg");

// The dot is centred in a slot wider than itself, which leaves (28 - 10) / 2 = 9 px on either
// side. layoutChildren() reserves the slot and paintEvent() draws in it.
constexpr int dotBox = 28;
constexpr int dotDiameter = 10;

// A paper plane pointing along the reading direction.
void drawSendGlyph(QPainter& p, const QRectF& box, const QColor& color, bool mirrored) {
  p.save();
  p.translate(box.center());
  if (mirrored) p.scale(-1, 1);
  // The shape is laid out on a 20-unit grid around the centre. The send button passes a box of 38
  // - 18 = 20 px, so there one unit is one pixel and the tip lies 8 px from the centre.
  const double u = box.width() / 20.0;
  QPainterPath plane;
  plane.moveTo(-8 * u, -7 * u);
  plane.lineTo(8 * u, 0);
  plane.lineTo(-8 * u, 7 * u);
  plane.lineTo(-5.5 * u, 0);
  plane.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(plane);
  p.restore();
}

// One of the locked row's controls: an icon that is a button for pointers,
// keys and assistive technology alike.
class RecordBarButton final : public QAbstractButton {
public:
  enum class Look { trash, pause, send };
  RecordBarButton(Look look, const char* key, std::function<void()> action, QWidget* parent)
      : QAbstractButton(parent), m_look(look) {
    setObjectName(QString::fromLatin1(key));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // layoutChildren() places the buttons with rectangles of these same sizes. A fixed size
    // overrides what setGeometry() asks for, so change both together.
    setFixedSize(look == Look::send ? 38 : 36, look == Look::send ? 38 : 36);
    connect(this, &QAbstractButton::clicked, this, [action] { action(); });
  }
  // The button paints only an icon, so the accessible name and the tooltip are where its meaning
  // can be read.
  void setLabel(const QString& label) {
    setAccessibleName(label);
    setToolTip(label);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (hasFocus()) {
      p.setPen(QPen(c.primary, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    switch (m_look) {
      case Look::trash: {
        const QRectF icon(box.center() - QPointF(11, 11), QSizeF(22, 22));
        p.drawPixmap(icon.topLeft(), HalvixGlyphs::cachedSvg(barTrashAsset, 22, c.alert, devicePixelRatioF()));
        break;
      }
      case Look::pause: {
        const QRectF icon(box.center() - QPointF(10, 10), QSizeF(20, 20));
        p.drawPixmap(icon.topLeft(), HalvixGlyphs::cachedSvg(barPauseAsset, 20, c.textMuted, devicePixelRatioF()));
        break;
      }
      case Look::send:
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(box);
        drawSendGlyph(p, box.adjusted(9, 9, -9, -9), c.onPrimary, layoutDirection() == Qt::RightToLeft);
        break;
    }
  }

private:
  Look m_look;
};

// "Slide to cancel" with a chevron pointing towards the cancel side.
class SlideToCancelHint final : public QWidget {
public:
  // Mouse events pass through the hint to what lies beneath it, so showing or moving it does not
  // take part in the gesture.
  explicit SlideToCancelHint(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("record-slide-hint"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void set(const QString& text, const QColor& color, bool narrow, double opacity) {
    m_text = text;
    m_color = color;
    m_narrow = narrow;
    m_opacity = opacity;
    setAccessibleName(text);
    update();
  }
  QFont font15() const { return HalvixPaint::font(HalvixFonts::inter(), 500, m_narrow ? 13 : 15); }
  // Must agree with paintEvent(): 8 px up to the chevron's open end, the gap, the text, and 2 px
  // to spare. In the wide form the text starts at 18 and the whole is the text's width plus 20.
  // layoutChildren() sizes the widget from this, so set() has to run first.
  int naturalWidth() const { return 8 + (m_narrow ? 7 : 10) + QFontMetrics(font15()).horizontalAdvance(m_text) + 2; }
  const QString& text() const { return m_text; }

protected:
  void paintEvent(QPaintEvent*) override {
    if (m_opacity <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const double h = height();
    const double gap = m_narrow ? 7 : 10;
    const double edge = 8.0;
    const double point = 4.0;
    // The chevron leads the text and points to the bin, at the start side.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double w = width();
    // Mirrors single x positions about the widget's width, so the same numbers put the chevron at
    // the right edge when the layout runs right to left.
    const auto at = [&](double x) { return rtl ? w - x : x; };
    QPainterPath chevron;
    chevron.moveTo(at(edge), h / 2 - 5);
    chevron.lineTo(at(point), h / 2);
    chevron.lineTo(at(edge), h / 2 + 5);
    p.setPen(QPen(m_color, m_narrow ? 1.0 : 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
    p.setFont(font15());
    p.setPen(m_color);
    // The text box drops the chevron's share from the left, or from the right in a right-to-left
    // layout. AlignAbsolute keeps Qt from swapping left and right a second time.
    const QRectF text(rtl ? 0 : 8 + gap, 0, w - 8 - gap, h);
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute, m_text);
  }

private:
  QString m_text;
  QColor m_color;
  bool m_narrow = false;
  double m_opacity = 1;
};

}  // namespace

// Negative input counts as zero. 7,390 ms gives 7 seconds and 3 tenths, so "0:07,3"; 3,723,400 ms
// gives 1 hour, 2 minutes, 3 seconds and 4 tenths, so "1:02:03,4". Nothing is rounded up, so a
// second shows only once it has fully passed.
QString formatRecordElapsed(qint64 elapsedMs) {
  const qint64 ms = std::max<qint64>(0, elapsedMs);
  const qint64 tenths = (ms / 100) % 10;
  const qint64 seconds = (ms / 1000) % 60;
  const qint64 minutes = (ms / 60000) % 60;
  const qint64 hours = ms / 3600000;
  if (hours == 0)
    return QStringLiteral("%1:%2,%3").arg(ms / 60000).arg(seconds, 2, 10, QLatin1Char('0')).arg(tenths);
  return QStringLiteral("%1:%2:%3,%4")
      .arg(hours)
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(seconds, 2, 10, QLatin1Char('0'))
      .arg(tenths);
}

RecordComposerBar::RecordComposerBar(HoldToRecordController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller) {
  setObjectName(QStringLiteral("record-composer-bar"));
  setMinimumHeight(barHeight);
  m_timer = new QLabel(this);
  m_timer->setObjectName(QStringLiteral("record-elapsed"));
  m_timer->setTextFormat(Qt::PlainText);
  // The figures read left to right in every language.
  m_timer->setLayoutDirection(Qt::LeftToRight);
  m_hint = new SlideToCancelHint(this);
  m_waveform = new LiveWaveform(controller.level(), hv(this).accent, 28, this);
  // The button actions test m_controller because it is a QPointer: it turns null when the
  // controller is destroyed, and a click after that does nothing.
  m_delete = new RecordBarButton(RecordBarButton::Look::trash, "record-locked-delete", [this] {
    if (m_controller) m_controller->lockedCancel();
  }, this);
  m_stop = new RecordBarButton(RecordBarButton::Look::pause, "record-locked-stop", [this] {
    if (m_controller) m_controller->lockedStop();
  }, this);
  m_send = new RecordBarButton(RecordBarButton::Look::send, "record-locked-send", [this] {
    if (m_controller) m_controller->lockedSend();
  }, this);
  // Button labels depend on the language alone, so applyTexts() stays out of rebuild(), which runs
  // on each controller change. The hint's text is read again in rebuild() itself.
  connect(&controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  HalvixContext::onThemeChanged(this, [this] { rebuild(); });
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, [this] {
    applyTexts();
    rebuild();
  });
  applyTexts();
}

void RecordComposerBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) {
    applyTexts();
    rebuild();
  }
}

void RecordComposerBar::applyTexts() {
  const AppLocalizations& l = AppLocalizations::of(this);
  static_cast<RecordBarButton*>(m_delete)->setLabel(l.text(tx::msgRecDeleteRecording));
  static_cast<RecordBarButton*>(m_stop)->setLabel(l.text(tx::msgRecStopAndPreview));
  static_cast<RecordBarButton*>(m_send)->setLabel(l.text(tx::msgRecSendRecording));
}

double RecordComposerBar::dotOpacity() const {
  if (!m_controller) return 1;
  // A 500 ms animation run forward and back: lit for the first 45.46 %, an
  // eased fall over the next 45.45 %, dark for the rest.
  const qint64 phase = m_controller->elapsedMs() % 1000;
  // A triangle wave over one second: phases 400 and 600 both give 0.8. The dot is therefore fully
  // lit up to phase 227 and again from 773, dark from 455 to 545, and fades in between.
  const double v = (phase < 500 ? phase : 1000 - phase) / 500.0;
  if (v <= 0.4546) return 1;
  if (v >= 0.9091) return 0;
  return 1 - QEasingCurve(QEasingCurve::InOutCubic).valueForProgress((v - 0.4546) / (0.9091 - 0.4546));
}

// Turns a rectangle given in left-to-right terms into the one to use on screen. In a row 360 wide,
// the dot's slot at 13 to 41 lands at 319 to 347 when mirrored.
QRectF RecordComposerBar::visual(const QRectF& ltr) const {
  if (layoutDirection() != Qt::RightToLeft) return ltr;
  return QRectF(width() - ltr.right(), ltr.top(), ltr.width(), ltr.height());
}

void RecordComposerBar::rebuild() {
  if (!m_controller) return;
  // Set before anything else, because the colours and visibility below, layoutChildren() and the
  // next paintEvent() all choose their form by it.
  m_locked = m_controller->isLocked();
  const HalvixColors c = hv(this);
  m_timer->setText(formatRecordElapsed(m_controller->elapsedMs()));
  HalvixPaint::styleLabel(m_timer, HalvixPaint::font(HalvixFonts::inter(), 600, 15), m_locked ? c.text : c.textMuted);
  m_waveform->setColor(c.accent);
  const bool narrow = window() && window()->width() <= narrowWidth;
  // The slide progress doubles as the hint's opacity: 1 shows it in full, 0 hides it. paintEvent()
  // uses the complement for the bin, so the two cross-fade.
  static_cast<SlideToCancelHint*>(m_hint)->set(AppLocalizations::of(this).text(tx::msgRecSlideToCancel), c.textMuted, narrow,
                                                std::clamp(m_controller->slideProgress(), 0.0, 1.0));
  m_hint->setVisible(!m_locked);
  m_waveform->setVisible(m_locked);
  m_delete->setVisible(m_locked);
  m_stop->setVisible(m_locked);
  m_send->setVisible(m_locked);
  // Comes after the timer's text and font and the hint's text are set, since their widths decide
  // where the rest goes.
  layoutChildren();
  update();
}

void RecordComposerBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

void RecordComposerBar::layoutChildren() {
  if (!m_controller) return;
  const double h = height();
  const double mid = h / 2;
  const int timerWidth = m_timer->sizeHint().width();
  double x = 0;
  // Locked, with a row 360 wide and a timer of 50: delete takes 0 to 36, the dot's slot 36 to 64,
  // the timer 70 to 120, the waveform 128 to 274, stop 282 to 318 and send 318 to 356. The offsets
  // 36 and 13 for the dot's slot are repeated in paintEvent() and must stay equal.
  if (m_locked) {
    m_delete->setGeometry(visual(QRectF(x, mid - 18, 36, 36)).toRect());
    x += 36;
  } else {
    x += 13;
  }
  x += dotBox + 6;
  m_timer->setGeometry(visual(QRectF(x, 0, timerWidth, h)).toRect());
  x += timerWidth;
  if (m_locked) {
    const double sendLeft = width() - 38 - 4;
    const double stopLeft = sendLeft - 36;
    m_send->setGeometry(visual(QRectF(sendLeft, mid - 19, 38, 38)).toRect());
    m_stop->setGeometry(visual(QRectF(stopLeft, mid - 18, 36, 36)).toRect());
    const double waveLeft = x + 8;
    // The waveform takes what is left between the timer and stop, with 8 px free on both sides; in
    // a row too tight for it the width stops at zero instead of turning negative.
    m_waveform->setGeometry(visual(QRectF(waveLeft, mid - 12, std::max(0.0, stopLeft - 8 - waveLeft), 24)).toRect());
  } else {
    auto* hint = static_cast<SlideToCancelHint*>(m_hint);
    const double restLeft = x + 8;
    // Kept for paintEvent(), which draws the bin at this spot.
    m_restLeft = restLeft;
    const double restWidth = std::max(0.0, width() - restLeft);
    const bool narrow = window() && window()->width() <= narrowWidth;
    // The hint trails the finger at 30 % of its slide and nudges while the finger holds still.
    double nudge = 0;
    if (!narrow && m_controller->slideProgress() > 0.8) {
      const qint64 phase = Clock::instance().monotonicMs() % 2000;
      const double v = (phase < 1000 ? phase : 2000 - phase) / 1000.0;
      // Runs from 0 to 6 px towards the start and back every two seconds, reaching the full 6 px
      // at phase 1000.
      nudge = -6 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(v);
    }
    const double w = std::min(restWidth, double(hint->naturalWidth()));
    // Still in left-to-right terms: a dragX() of -50 moves the hint 15 px towards the start, and
    // visual() turns that into a move to the right in a mirrored row.
    const double shift = 0.3 * m_controller->dragX() + nudge;
    QRectF box(restLeft + (restWidth - w) / 2 + shift, 0, w, h);
    // Clipped to the rest of the row.
    box = box.intersected(QRectF(restLeft, 0, restWidth, h));
    m_hint->setGeometry(visual(box).toRect());
  }
}

void RecordComposerBar::paintEvent(QPaintEvent*) {
  if (!m_controller) return;
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double mid = height() / 2.0;
  const double dotLeft = m_locked ? 36 : 13;
  const QRectF dot = visual(QRectF(dotLeft + (dotBox - dotDiameter) / 2.0, mid - dotDiameter / 2.0, dotDiameter, dotDiameter));
  p.setPen(Qt::NoPen);
  p.setBrush(HalvixPaint::withAlpha(c.alert, dotOpacity()));
  p.drawEllipse(dot);
  if (m_locked) return;
  // The trash icon fades in and grows at the start of the slide area as the hint fades out.
  const double slide = std::clamp(m_controller->slideProgress(), 0.0, 1.0);
  const double opacity = 1 - slide;
  if (opacity <= 0) return;
  // The bin grows from 17.6 px at progress 1 to 22 px at progress 0. Half the missing size is
  // added to its left edge, so it grows around a fixed centre.
  const double size = 22 * (0.8 + 0.2 * (1 - slide));
  const QRectF icon = visual(QRectF(m_restLeft + (22 - size) / 2, mid - size / 2, size, size));
  p.setOpacity(opacity);
  // The icon is requested at 22 px whatever its current size, and drawPixmap() scales it into the
  // rectangle.
  p.drawPixmap(icon.toRect(), HalvixGlyphs::cachedSvg(barTrashAsset, 22, m_controller->cancelArmed() ? c.alert : c.textMuted,
                                                      devicePixelRatioF()));
}
