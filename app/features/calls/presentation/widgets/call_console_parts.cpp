/*
 * Draws the call screens' small widgets with QPainter and supplies the colours, fonts, fades and
 * layout helpers they share. The widgets follow one pattern: setters store state and ask for a
 * repaint, and paintEvent draws from that state, so a new visible field needs both halves.
 * Right-to-left layouts are mirrored by hand, because painter coordinates do not flip with the
 * layout. CallFade and CallSpinner take their time from the shared Clock instead of counting
 * ticks, so a late tick does not slow them down. The avatar's picture arrives asynchronously and
 * replaces the monogram if it loads.
 */
#include "features/calls/presentation/widgets/call_console_parts.h"

#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/services/network_image.h"
#include "features/calls/presentation/widgets/call_video_view.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Opacity has to stay within 0 to 1, since QColor turns invalid when a component leaves 0 to 255.
// The alpha is rounded, not cut: 0.45 gives 114.75 and so 115.
QColor CallUi::white(qreal opacity) { return QColor(255, 255, 255, int(std::lround(255 * opacity))); }
QColor CallUi::black(qreal opacity) { return QColor(0, 0, 0, int(std::lround(255 * opacity))); }

QPixmap CallUi::icon(const QString& name, int size, const QColor& color, qreal dpr) {
  return HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/%1.svg").arg(name), size, color, dpr);
}

// Sizes are rounded to whole pixels and kept at 1 or more, so 11.5 becomes 12 and a tiny avatar
// still gets a usable font.
QFont CallUi::font(qreal pixelSize, int weight) {
  QFont f;
  HalvixTextScale::apply(f, std::max(1, int(std::lround(pixelSize))));
  f.setWeight(QFont::Weight(weight));
  return f;
}

QFont CallUi::emojiFont(qreal pixelSize) {
  QFont f = font(pixelSize);
  // A font may carry a single family and no list. That family is put into the list first, so that
  // letters still have their usual face behind the emoji one.
  QStringList families = f.families();
  if (families.isEmpty()) families.append(f.family());
  families.prepend(HalvixFonts::emoji());
  f.setFamilies(families);
  return f;
}

QLabel* CallUi::label(const QString& text, qreal pixelSize, int weight, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  l->setFont(font(pixelSize, weight));
  // QLabel draws its text in the palette's WindowText colour, so no style sheet is needed here and
  // the label's colour does not depend on its parent's palette.
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  l->setAttribute(Qt::WA_TranslucentBackground);
  return l;
}

// --- fade

CallFade::CallFade(QObject* owner, Millis duration, std::function<void()> onStep, bool shown)
    : m_owner(owner), m_duration(duration), m_onStep(std::move(onStep)), m_target(shown), m_value(shown ? 1 : 0) {}

// Starts or reverses the fade from wherever the value stands now, so a change of direction halfway
// does not jump. A call that finds the fade already resting at the wanted end does nothing, not
// even a step callback.
void CallFade::show(bool shown) {
  if (shown == m_target && !m_timer.isActive() && m_value == (shown ? 1.0 : 0.0)) return;
  m_target = shown;
  // With reduced motion or no duration the value lands at once, and onStep runs inside this call,
  // before show() returns. A fade still under way is cancelled first, or its next tick would go on
  // from the old start.
  if (HalvixMotion::reduced() || m_duration.count() <= 0) {
    m_timer.cancel();
    m_value = shown ? 1 : 0;
    if (m_onStep) m_onStep();
    return;
  }
  m_from = m_value;
  m_startedAt = Clock::instance().monotonicMs();
  // A running timer is kept on a reversal, because tick() reads the target, start value and start
  // time afresh. The callback holds `this`, so a fade must stay at its address while it runs.
  if (!m_timer.isActive()) m_timer = Clock::instance().startTimer(Millis(16), true, m_owner, [this] { tick(); });
}

void CallFade::tick() {
  const double to = m_target ? 1 : 0;
  // The time is scaled by the distance left, which keeps the speed constant. With a duration of
  // 200 ms, a fade turned back at 0.25 needs 0.25 * 200 = 50 ms to reach 0.
  const double span = std::abs(to - m_from) * double(m_duration.count());
  const double t = span <= 0 ? 1 : std::min(1.0, double(Clock::instance().monotonicMs() - m_startedAt) / span);
  m_value = m_from + (to - m_from) * t;
  // The end value is set exactly, because show() compares it with 0.0 or 1.0 to see that nothing
  // is left to do. The timer stops before the last onStep, so isRunning() is already false in that
  // callback, which may start another fade.
  if (t >= 1) {
    m_value = to;
    m_timer.cancel();
  }
  if (m_onStep) m_onStep();
}

const AppLocalizations& CallUi::texts(const QWidget* w) { return AppLocalizationScope::instance().current(w); }

// Accepts null. Because the deletion is deferred, a widget may be retired from a handler of its
// own signal; the caller must drop its pointer afterwards.
void CallUi::retire(QWidget* w) {
  if (!w) return;
  w->hide();
  w->setParent(nullptr);
  w->deleteLater();
}

QScrollArea* CallUi::scrollArea(QWidget* parent, Qt::Orientation along) {
  auto* scroll = new QScrollArea(parent);
  styleScrollArea(scroll, along);
  return scroll;
}

void CallUi::styleScrollArea(QScrollArea* scroll, Qt::Orientation along) {
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(along == Qt::Horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(along == Qt::Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; }"
      "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0; }"
      "QScrollBar:horizontal { background: transparent; height: 6px; margin: 0 2px; }"
      "QScrollBar::handle { background: rgba(255,255,255,72); border-radius: 3px; min-height: 24px; min-width: 24px; }"
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
  // The viewport is a widget of its own and would otherwise fill itself with the palette's
  // background, covering the sheet behind it.
  scroll->viewport()->setAutoFillBackground(false);
}

void CallUi::setScrollContent(QScrollArea* scroll, QWidget* content) {
  content->setAttribute(Qt::WA_TranslucentBackground);
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  // This has to follow setWidget(), which switches the content's background filling on.
  content->setAutoFillBackground(false);
}

// Can be called again whenever the room or the set of shown controls changes: the controls are
// taken out of the grid first and the shown ones put back in the order of the list. With none
// shown, the grid is left without them.
void CallUi::wrapInRows(QGridLayout* grid, const QList<QWidget*>& controls, int room) {
  QList<QWidget*> shown;
  int cell = 0;
  for (QWidget* c : controls) {
    grid->removeWidget(c);
    // isHidden() asks about the control itself and not its parents, so the rows can be worked out
    // before the screen is visible.
    if (c->isHidden()) continue;
    shown.append(c);
    // The widest control sets the cell width for all, so a row that fits by this count also fits
    // when its controls differ in width.
    cell = std::max(cell, c->sizeHint().expandedTo(c->minimumSize()).width());
  }
  if (shown.isEmpty()) return;
  const QMargins margins = grid->contentsMargins();
  const int gap = std::max(0, grid->horizontalSpacing());
  // n cells take n * cell + (n - 1) * gap, hence the extra gap added to the room. With cells of
  // 60, a gap of 12, no margins and a room of 300, (300 + 12) / 72 gives 4 to a row. The lower
  // bound of 1 keeps one column when even a single cell is too wide, and avoids a division by zero
  // below.
  const int fit = std::max(1, (room - margins.left() - margins.right() + gap) / std::max(1, cell + gap));
  const int count = int(shown.size());
  const int rows = (count + fit - 1) / fit;
  // Columns are worked out again from the number of rows to even them out. Six controls at 4 to a
  // row need 2 rows, which become 3 and 3 instead of 4 and 2; five become 3 and 2.
  const int columns = (count + rows - 1) / rows;
  for (int i = 0; i < count; ++i) grid->addWidget(shown[i], i / columns, i % columns, Qt::AlignCenter);
  // Lays the grid out now instead of waiting for the posted layout request, so positions are right
  // as soon as this returns.
  grid->activate();
}

// Meant to be called at every step of a fade. Setting a null effect deletes the old one, so at
// both ends the widget is free of it and is painted directly, without the detour through an
// offscreen picture.
void callApplyOpacity(QWidget* w, double opacity) {
  if (!w) return;
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  if (opacity <= 0) {
    w->hide();
    if (effect) w->setGraphicsEffect(nullptr);
    return;
  }
  if (opacity >= 1) {
    if (effect) w->setGraphicsEffect(nullptr);
  } else {
    if (!effect) {
      effect = new QGraphicsOpacityEffect;
      w->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
  }
  // Shown last, so the widget does not appear for a moment at its former opacity.
  if (w->isHidden()) w->show();
}

CallPointerWatch::CallPointerWatch(QWidget* screen, std::function<void()> onMove)
    : QObject(screen), m_screen(screen), m_onMove(std::move(onMove)) {
  // The filter sits on the application, which passes it moves over widgets that do not track the
  // mouse. Qt drops it when this object is destroyed, and as a child of the screen it goes with
  // the screen.
  QCoreApplication::instance()->installEventFilter(this);
}

// Returns false on every path, so it observes moves without taking them from their receiver.
// onMove is called without a test and must not be empty.
bool CallPointerWatch::eventFilter(QObject* watched, QEvent* event) {
  // The application also filters events sent to objects that are not widgets, such as windows, so
  // the type is checked before the cast.
  if (event->type() != QEvent::MouseMove || !watched->isWidgetType()) return false;
  auto* under = static_cast<QWidget*>(watched);
  // Moves with a button held are drags and are not reported.
  if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton) return false;
  if (under == m_screen || m_screen->isAncestorOf(under)) m_onMove();
  return false;
}

// --- round controls

CallRoundControl::CallRoundControl(Look look, QString icon, int size, QWidget* parent)
    : QAbstractButton(parent), m_look(look), m_icon(std::move(icon)), m_size(size) {
  HalvixAccessibility::install();
  setFixedSize(size, size);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the control, but a click does not take the keyboard focus away from where it was.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_TranslucentBackground);
}

void CallRoundControl::setIconName(const QString& icon) {
  if (icon == m_icon) return;
  m_icon = icon;
  update();
}

// Changes the look alone. What a screen reader hears as on or off is kept apart in m_on, so a
// control that is both needs setActive() and setOn().
void CallRoundControl::setActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  update();
}

void CallRoundControl::setOn(bool on) {
  // An empty m_on differs from false, so the first setOn(false) passes this test and turns a plain
  // button into a toggle that is off. No repaint follows, since the face does not depend on m_on.
  if (m_on == on) return;
  m_on = on;
  HalvixAccessibility::notifyStateChanged(this);
}

HalvixAccessibleState CallRoundControl::accessibleState() const {
  HalvixAccessibleState s;
  s.role = QAccessible::Button;
  // The tooltip doubles as the spoken name, so a control without one has no name for a reader.
  s.name = toolTip();
  s.checkable = m_on.has_value();
  s.checked = m_on.value_or(false);
  s.pressed = isDown();
  return s;
}

void CallRoundControl::accessibleActivate() {
  if (isEnabled()) click();
}

// Only the side look draws with this value.
void CallRoundControl::setTint(qreal opacity) {
  m_tint = opacity;
  update();
}

void CallRoundControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const qreal dpr = devicePixelRatioF();
  Face& face = m_face;
  // Each value that can change and that paintFace() reads has to be compared here and stored
  // below, or the old face stays on screen. The look and the diameter are left out because they
  // are fixed at construction.
  if (face.picture.isNull() || face.icon != m_icon || face.size != size() || face.dpr != dpr || face.tint != m_tint ||
      face.active != m_active || face.down != isDown()) {
    // The picture is sized in device pixels: a 44 control at a ratio of 1.5 gets 66 by 66. With
    // the ratio set on it, paintFace() can go on drawing in widget coordinates. At least one pixel
    // is kept, as a painter cannot open an empty pixmap.
    face.picture = QPixmap((QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1)));
    face.picture.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined, so it is cleared before the antialiased edge is
    // blended onto it.
    face.picture.fill(Qt::transparent);
    {
      // The inner scope ends this painter before the picture is used as a source below.
      QPainter q(&face.picture);
      paintFace(q);
    }
    face.icon = m_icon;
    face.size = size();
    face.dpr = dpr;
    face.tint = m_tint;
    face.active = m_active;
    face.down = isDown();
  }
  p.drawPixmap(0, 0, face.picture);
  // The ring only once the keyboard moves the focus.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Dark inside a white (active) disc, where a white ring would not show.
    const bool onWhite = m_look == Look::disc && m_active;
    p.setPen(QPen(onWhite ? CallUi::black(0.7) : CallUi::white(0.7), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc.adjusted(2, 2, -2, -2));
  }
}

void CallRoundControl::paintFace(QPainter& p) const {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Stays invalid for the ghost look, which has no disc to fill; the pressed branch after the
  // switch relies on that.
  QColor fill;
  QColor glyph = Qt::white;
  qreal glyphShare = 0.46;
  switch (m_look) {
    case Look::ghost:
      p.setPen(QPen(CallUi::white(0.45), 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(disc.adjusted(0.7, 0.7, -0.7, -0.7));
      glyph = CallUi::white(0.85);
      break;
    case Look::disc:
      fill = m_active ? QColor(Qt::white) : CallUi::white(0.26);
      glyph = m_active ? QColor(Qt::black) : QColor(Qt::white);
      break;
    case Look::round:
      fill = CallUi::black(0.38);
      glyphShare = 22.0 / 44.0;
      break;
    case Look::side:
      // Frosted: a dark veil under the white tint keeps the glyph readable over bright video.
      p.setPen(Qt::NoPen);
      p.setBrush(CallUi::black(0.18));
      p.drawEllipse(disc);
      fill = CallUi::white(m_tint);
      glyphShare = 19.0 / 36.0;
      break;
    case Look::end:
      fill = QColor::fromRgba(CallConsoleColors::ending);
      break;
  }
  if (fill.isValid()) {
    p.setPen(Qt::NoPen);
    // The alpha is kept and only the colour darkens: white goes from 255 to 204, while its opacity
    // stays as it was.
    p.setBrush(isDown() ? fill.darker(125) : fill);
    p.drawEllipse(disc);
  } else if (isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(CallUi::white(0.12));
    p.drawEllipse(disc);
  }
  // The glyph scales with the control and is rounded to whole pixels: a 44 round control gets 22,
  // a 36 side control 19, and a 50 disc 0.46 * 50 = 23.
  const int g = int(std::lround(m_size * glyphShare));
  const QPixmap pm = CallUi::icon(m_icon, g, glyph, devicePixelRatioF());
  p.drawPixmap(QPointF((width() - g) / 2.0, (height() - g) / 2.0), pm);
}

// --- quality pill

CallQualityPill::CallQualityPill(CallQuality grade, QString label, QColor dot, QWidget* parent)
    : QWidget(parent), m_grade(grade), m_label(std::move(label)), m_dot(std::move(dot)) {
  // Clicks pass through to whatever lies under the pill.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CallQualityPill::setGrade(CallQuality grade, const QString& label, const QColor& dot) {
  m_grade = grade;
  m_label = label;
  m_dot = dot;
  // The width depends on the label, so the surrounding layout has to ask for the size hint again.
  updateGeometry();
  update();
}

QSize CallQualityPill::sizeHint() const {
  const QFontMetrics fm(CallUi::font(11.5, 600));
  // Padding 10, dot 8, gap 6, the text, padding 10. paintEvent() starts the text at the same 24
  // and reserves 8 at the end, which leaves it 2 pixels more than measured.
  return {10 + 8 + 6 + fm.horizontalAdvance(m_label) + 10, 24};
}

void CallQualityPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(CallUi::black(0.42));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  const QPointF centre(10 + 4, height() / 2.0);
  QColor glow = m_dot;
  // The halo comes out at an alpha of 0.315 and reaches 2.5 pixels beyond the dot drawn over it.
  glow.setAlphaF(0.7 * 0.45);
  p.setBrush(glow);
  p.drawEllipse(centre, 6.5, 6.5);
  p.setBrush(m_dot);
  p.drawEllipse(centre, 4, 4);
  p.setFont(CallUi::font(11.5, 600));
  const QRectF text(10 + 8 + 6, 0, width() - 24 - 8, height());
  // The same text one pixel lower in dark goes first, as a shadow that keeps the white text
  // legible.
  p.setPen(CallUi::black(0.5));
  p.drawText(text.translated(0, 1), Qt::AlignVCenter | Qt::AlignLeft, m_label);
  p.setPen(Qt::white);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// --- avatar

CallAvatar::CallAvatar(QString name, std::optional<QString> pictureUrl, int radius, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_radius(radius) {
  setFixedSize(2 * radius, 2 * radius);
  setAttribute(Qt::WA_TranslucentBackground);
  // usesPicture() returning true also means that the optional holds a value, so it can be
  // dereferenced below.
  if (usesPicture(pictureUrl)) {
    const QPointer<CallAvatar> self(this);
    const QString url = pictureUrl->trimmed();
    // The pointer and address are passed as arguments, not captured. Captures live in the lambda
    // object, which is gone after this statement, whereas parameters are copied into the
    // coroutine's frame and last through the wait.
    fireAndForget(
        [](QPointer<CallAvatar> self, QString url) -> QCoro::Task<> {
          const QImage image = co_await NetworkImage::load(url);
          // The avatar may have been deleted during the load, which the QPointer reveals. A failed
          // load leaves m_picture null, and the monogram stays.
          if (!self || image.isNull()) co_return;
          self->m_picture = image;
          self->update();
        }(self, url),
        QStringLiteral("call.avatar"));
  }
}

bool CallAvatar::usesPicture(const std::optional<QString>& url) {
  if (!url) return false;
  const QUrl parsed(url->trimmed(), QUrl::StrictMode);
  return parsed.isValid() && parsed.scheme() == u"https" && !parsed.host().isEmpty();
}

QString CallAvatar::monogram() const {
  const QString trimmed = m_name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("?");
  // One whole character, also when it takes two code units.
  const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
  return trimmed.left(length).toUpper();
}

void CallAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF disc(0, 0, 2.0 * m_radius, 2.0 * m_radius);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2A, 0x39, 0x42));
  p.drawEllipse(disc);
  if (!m_picture.isNull()) {
    QPainterPath clip;
    clip.addEllipse(disc);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The larger ratio makes the picture cover the disc. A 400 by 300 picture in a disc of 80
    // compares 0.2 with 0.267, is drawn about 107 by 80 and centred, and the clip cuts off the
    // sides.
    const double scale = std::max(disc.width() / m_picture.width(), disc.height() / m_picture.height());
    const QSizeF drawn(m_picture.width() * scale, m_picture.height() * scale);
    p.drawImage(QRectF(disc.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_picture);
    return;
  }
  p.setPen(Qt::white);
  p.setFont(CallUi::font(0.7 * m_radius, 700));
  p.drawText(disc, Qt::AlignCenter, monogram());
}

// --- sheet frame

CallSheetFrame::CallSheetFrame(QWidget* parent, QRgb colour) : QWidget(parent), m_colour(QColor::fromRgba(colour)) {
  setAttribute(Qt::WA_TranslucentBackground);
  m_content = new QVBoxLayout(this);
  m_content->setContentsMargins(16, 12, 16, 16);
  m_content->setSpacing(0);
  // Child widgets inherit this palette, so text in them is white on the dark sheet unless they set
  // their own colour.
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  pal.setColor(QPalette::Text, Qt::white);
  setPalette(pal);
}

void CallSheetFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(m_colour);
  p.drawPath(HalvixPaint::roundedRect(QRectF(rect()), 22, 22, 0, 0));
}

// --- sheet row

CallSheetRow::CallSheetRow(QString title, std::optional<QString> subtitle, QString icon, QWidget* parent)
    : QAbstractButton(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_icon(std::move(icon)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(m_title);
  // The same heights as in sizeHint(); change both together, or a layout may squeeze the row below
  // what its two lines need.
  setMinimumHeight(m_subtitle ? 64 : 52);
}

QSize CallSheetRow::sizeHint() const { return {320, m_subtitle ? 64 : 52}; }

void CallSheetRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown() || hasFocus()) p.fillRect(rect(), CallUi::white(0.06));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int iconSize = 22;
  const QRectF iconBox(rtl ? 8 : width() - 8 - iconSize, (height() - iconSize) / 2.0, iconSize, iconSize);
  p.drawPixmap(iconBox.topLeft(), CallUi::icon(m_icon, iconSize, Qt::white, devicePixelRatioF()));
  // The text stops 16 before the icon. At a width of 320 the icon starts at 290 and the text runs
  // from 8 to 274; mirrored, the icon spans 8 to 30 and the text 46 to 312.
  const QRectF text(rtl ? 8 + iconSize + 16 : 8, 0, width() - 16 - iconSize - 16, height());
  // In a right-to-left layout the painter swaps left and right by itself. AlignAbsolute stops
  // that, since the side has already been chosen here.
  const int align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  const QFont titleFont = CallUi::font(16);
  const QFont subFont = CallUi::font(13);
  const QFontMetrics tm(titleFont), sm(subFont);
  const double block = tm.height() + (m_subtitle ? 2 + sm.height() : 0);
  const double top = (height() - block) / 2;
  p.setFont(titleFont);
  p.setPen(Qt::white);
  p.drawText(QRectF(text.left(), top, text.width(), tm.height()), align | Qt::AlignVCenter,
             tm.elidedText(m_title, Qt::ElideRight, int(text.width())));
  if (m_subtitle) {
    p.setFont(subFont);
    p.setPen(CallUi::white(0.54));
    p.drawText(QRectF(text.left(), top + tm.height() + 2, text.width(), sm.height()), align | Qt::AlignVCenter,
               sm.elidedText(*m_subtitle, Qt::ElideRight, int(text.width())));
  }
}

// --- output mute tile

OutputMuteTile::OutputMuteTile(bool muted, QString title, QString subtitle, QWidget* parent)
    : QAbstractButton(parent), m_muted(muted), m_title(std::move(title)), m_subtitle(std::move(subtitle)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setMinimumHeight(64);
  setAccessibleName(m_title);
  HalvixAccessibility::install();
}

HalvixAccessibleState OutputMuteTile::accessibleState() const {
  HalvixAccessibleState s;
  s.role = QAccessible::Button;
  s.name = m_title;
  s.description = m_subtitle;
  s.checkable = true;
  s.checked = m_muted;
  s.pressed = isDown();
  return s;
}

void OutputMuteTile::accessibleActivate() {
  if (isEnabled()) click();
}

void OutputMuteTile::setState(bool muted, const QString& title) {
  // The reader is told only when the muting changed, and after state and title are stored, so it
  // finds the new values when it asks back. The subtitle keeps the text given at construction.
  const bool changed = muted != m_muted;
  m_muted = muted;
  m_title = title;
  setAccessibleName(m_title);
  if (changed) HalvixAccessibility::notifyStateChanged(this);
  update();
}

void OutputMuteTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent(0xFB, 0xBF, 0x24);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The muted look wins over the pressed one, so only an unmuted tile lightens while held down.
  if (m_muted) {
    QColor fill = accent;
    fill.setAlphaF(0.16);
    QColor border = accent;
    border.setAlphaF(0.55);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 12, 12);
  } else if (isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(CallUi::white(0.06));
    p.drawRoundedRect(box, 12, 12);
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QColor ink = m_muted ? accent : QColor(Qt::white);
  const int iconSize = 24;
  const double lead = rtl ? width() - 16 - iconSize : 16;
  p.drawPixmap(QPointF(lead, (height() - iconSize) / 2.0),
               CallUi::icon(m_muted ? QStringLiteral("speaker-off") : QStringLiteral("volume-low"), iconSize, ink,
                            devicePixelRatioF()));
  if (m_muted) {
    const double trail = rtl ? 16 : width() - 16 - 20;
    p.drawPixmap(QPointF(trail, (height() - 20) / 2.0), CallUi::icon(QStringLiteral("check"), 20, accent, devicePixelRatioF()));
  }
  const double textLeft = rtl ? 16 + 28 : 16 + iconSize + 16;
  // Room for the check mark is kept while unmuted as well, so the title has the same space in both
  // states. At a width of 320 the text runs from 56 to 276, ahead of the check at 284.
  const QRectF text(textLeft, 0, width() - (16 + iconSize + 16) - (16 + 28), height());
  const int align = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  const QFont titleFont = CallUi::font(16, m_muted ? 700 : 400);
  const QFont subFont = CallUi::font(12);
  const QFontMetrics tm(titleFont), sm(subFont);
  const double top = (height() - tm.height() - 2 - sm.height()) / 2;
  p.setFont(titleFont);
  p.setPen(ink);
  p.drawText(QRectF(text.left(), top, text.width(), tm.height()), align | Qt::AlignVCenter,
             tm.elidedText(m_title, Qt::ElideRight, int(text.width())));
  p.setFont(subFont);
  p.setPen(CallUi::white(0.54));
  p.drawText(QRectF(text.left(), top + tm.height() + 2, text.width(), sm.height()), align | Qt::AlignVCenter,
             sm.elidedText(m_subtitle, Qt::ElideRight, int(text.width())));
}

// --- background thumb

CallBackgroundThumb::CallBackgroundThumb(QString asset, QString name, bool selected, bool photo, QWidget* parent)
    : QAbstractButton(parent), m_asset(std::move(asset)), m_name(std::move(name)), m_selected(selected), m_photo(photo) {
  setFixedSize(70, 86);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(m_name);
}

void CallBackgroundThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double border = m_selected ? 2 : 1;
  // A pen straddles its path, so the box is inset by half the border to keep the whole line inside
  // the widget.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QPainterPath clip;
  clip.addRoundedRect(box, 12, 12);
  // The clip is for the contents only. It is undone before the border is drawn, as it would cut
  // off the outer half of that line.
  p.save();
  p.setClipPath(clip);
  if (m_photo) {
    p.fillRect(box, CallUi::white(0.08));
    const QFont f = CallUi::font(11);
    const int h = 24 + 4 + QFontMetrics(f).height();
    const double top = (height() - h) / 2.0;
    p.drawPixmap(QPointF((width() - 24) / 2.0, top), CallUi::icon(QStringLiteral("add-photo"), 24, Qt::white, devicePixelRatioF()));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, top + 28, width(), QFontMetrics(f).height()), Qt::AlignCenter, m_name);
  } else {
    const QImage image = CallAssets::image(m_asset);
    if (!image.isNull()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      // Scaled to cover the box, like the avatar's picture; the overhang falls to the clip. A
      // picture that cannot be had leaves a pale tile with its name.
      const double scale = std::max(box.width() / image.width(), box.height() / image.height());
      const QSizeF drawn(image.width() * scale, image.height() * scale);
      p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), image);
    } else {
      p.fillRect(box, CallUi::white(0.08));
    }
    const QFont f = CallUi::font(10);
    const double strip = QFontMetrics(f).height() + 6;
    p.fillRect(QRectF(box.left(), box.bottom() - strip, box.width(), strip), CallUi::black(0.45));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(box.left(), box.bottom() - strip, box.width(), strip), Qt::AlignCenter, m_name);
  }
  p.restore();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(m_selected ? QColor::fromRgba(CallConsoleColors::active) : CallUi::white(0.24), border));
  p.drawRoundedRect(box, 12, 12);
}

// --- chip

CallChip::CallChip(QString label, QString icon, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_label(std::move(label)), m_icon(std::move(icon)), m_selected(selected) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(m_label);
  // The label and icon do not change after construction, so the size can be fixed once. Called
  // from the constructor, sizeHint() resolves to this class's version.
  setFixedSize(sizeHint());
}

QSize CallChip::sizeHint() const {
  const QFontMetrics fm(CallUi::font(14));
  return {12 + (m_icon.isEmpty() ? 0 : 16 + 8) + fm.horizontalAdvance(m_label) + 14, 36};
}

void CallChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor green = QColor::fromRgba(CallConsoleColors::active);
  QColor fill = m_selected ? green : CallUi::white(0.08);
  // Only the green is thinned here; the unselected white already carries its own alpha.
  if (m_selected) fill.setAlphaF(0.22);
  const double border = m_selected ? 1.5 : 1;
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  p.setPen(QPen(m_selected ? green : CallUi::white(0.24), border));
  p.setBrush(fill);
  p.drawRoundedRect(box, 14, 14);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // x is the leading edge of what comes next and moves inward: rightwards normally, leftwards when
  // mirrored. An icon takes 16 plus a gap of 8.
  double x = rtl ? width() - 12 : 12;
  if (!m_icon.isEmpty()) {
    const double at = rtl ? x - 16 : x;
    p.drawPixmap(QPointF(at, (height() - 16) / 2.0), CallUi::icon(m_icon, 16, Qt::white, devicePixelRatioF()));
    x = rtl ? x - 24 : x + 24;
  }
  p.setFont(CallUi::font(14));
  p.setPen(Qt::white);
  const double w = QFontMetrics(p.font()).horizontalAdvance(m_label) + 2;
  // Without AlignAbsolute, AlignLeft means the leading side, so mirrored text ends at x. The 2
  // spare pixels fall on the far side.
  p.drawText(QRectF(rtl ? x - w : x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// --- slider

CallSlider::CallSlider(double min, double max, double value, std::function<void(double)> onChanged, QWidget* parent)
    : QWidget(parent), m_min(min), m_max(max), m_value(std::clamp(value, min, max)), m_onChanged(std::move(onChanged)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(32);
}

// Inverse of the knob position in paintEvent(); both must use the same inset of 10. At a width of
// 220 the track is 200 long, so x = 60 gives t = 0.25, which on a range of 0 to 28 is 7, or 21
// when mirrored.
double CallSlider::valueAt(double x) const {
  const double track = std::max(1.0, width() - 20.0);
  double t = std::clamp((x - 10) / track, 0.0, 1.0);
  if (layoutDirection() == Qt::RightToLeft) t = 1 - t;
  return m_min + t * (m_max - m_min);
}

// Mouse and keys both end up here. The value is clamped and stored before the callback runs, and
// an unchanged value is not reported, so dragging on past the end stays silent. Needs min <= max,
// as std::clamp does.
void CallSlider::slideTo(double value) {
  const double v = std::clamp(value, m_min, m_max);
  if (v == m_value) return;
  m_value = v;
  update();
  if (m_onChanged) m_onChanged(v);
}

void CallSlider::mousePressEvent(QMouseEvent* event) { slideTo(valueAt(event->position().x())); }
// Mouse tracking is not switched on here, so moves arrive while a button is held, which makes them
// a drag.
void CallSlider::mouseMoveEvent(QMouseEvent* event) { slideTo(valueAt(event->position().x())); }

void CallSlider::keyPressEvent(QKeyEvent* event) {
  // 28 presses cross the whole range. The arrows follow the screen: mirrored, the left key raises
  // the value.
  const double step = (m_max - m_min) / 28;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  if (event->key() == Qt::Key_Right) return slideTo(m_value + (rtl ? -step : step));
  if (event->key() == Qt::Key_Left) return slideTo(m_value + (rtl ? step : -step));
  // Other keys go to the base class, which ignores them so that the parent can handle them.
  QWidget::keyPressEvent(event);
}

void CallSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double track = std::max(1.0, width() - 20.0);
  // An empty range would divide by zero; the small divisor gives t = 0 instead and puts the knob
  // at the start.
  double t = (m_value - m_min) / std::max(1e-9, m_max - m_min);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double y = height() / 2.0;
  const double knob = rtl ? 10 + (1 - t) * track : 10 + t * track;
  p.setPen(Qt::NoPen);
  p.setBrush(CallUi::white(0.24));
  p.drawRoundedRect(QRectF(10, y - 2, track, 4), 2, 2);
  p.setBrush(QColor::fromRgba(CallConsoleColors::active));
  // The green runs from the leading end to the knob. At a width of 220 and t = 0.25 it covers 10
  // to 60, or 160 to 210 when mirrored.
  p.drawRoundedRect(rtl ? QRectF(knob, y - 2, 10 + track - knob, 4) : QRectF(10, y - 2, knob - 10, 4), 2, 2);
  p.drawEllipse(QPointF(knob, y), 9, 9);
}

// --- spinner

CallSpinner::CallSpinner(int size, qreal stroke, QColor colour, QWidget* parent)
    : QWidget(parent), m_size(size), m_stroke(stroke), m_colour(std::move(colour)) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
}

void CallSpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A show event can come again without a hide that stopped the timer, hence the check. The timer
  // runs only between show and hide, so a hidden spinner causes no wake-ups.
  if (!m_timer.isActive()) m_timer = Clock::instance().startTimer(Millis(33), true, this, [this] { update(); });
}

void CallSpinner::hideEvent(QHideEvent* event) {
  m_timer.cancel();
  QWidget::hideEvent(event);
}

void CallSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No angle is kept here: each paint hands over the current time, so extra repaints do not make
  // the ring turn faster.
  HalvixSpinnerPaint::paint(p, QRectF(rect()), m_colour, m_stroke, Clock::instance().monotonicMs());
}
