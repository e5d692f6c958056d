/*
 * Draws a live voice conversation and passes what the user does to a
 * RealtimeConversationController, which holds the state. Opening pushes a route whose builder
 * makes controller and page together; the page owns the controller and starts it the first time it
 * is shown. From then on each change signal leads to a rebuild that reads the controller afresh
 * and updates widgets that stay in place, so nothing shown here is a source of truth. Buttons,
 * Escape and back requests only call controller methods; the route is popped when the controller
 * announces its outcome, and that outcome is what the opener awaits.
 */
#include "features/voice_ai/realtime/realtime_conversation_page.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/rtc.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>
#include <stdexcept>
#include <utility>

// The orb: a circle that grows while the assistant speaks, in the colour of
// the state, with an equaliser while speaking and a microphone otherwise.
class RealtimeOrb final : public QWidget {
public:
  // Leaves room for the largest circle: at 108 px it spans 6 to 114 inside the 120 px box, so
  // growing never changes the layout.
  static constexpr int kBox = 120;

  explicit RealtimeOrb(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("rtc-orb"));
    setFixedSize(kBox, kBox);
    m_grow.setDuration(250);
    m_grow.setEasingCurve(QEasingCurve::InOutCubic);
    // The animation only moves m_diameter; painting reads that field, so every step needs its own
    // repaint.
    QObject::connect(&m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      m_diameter = value.toReal();
      update();
    });
  }

  // Hides QWidget::show() for callers holding a RealtimeOrb; visibility has to be changed through
  // setVisible. It is called on every rebuild, so an unchanged state must not restart the growth.
  void show(bool speaking, const QColor& color) {
    m_color = color;
    const qreal target = speaking ? 108 : 92;
    // Before the first call the animation has no end value, which reads as 0 and differs from both
    // 92 and 108, so the first call always sets a target.
    if (m_speaking != speaking || m_grow.endValue().toReal() != target) {
      m_speaking = speaking;
      m_grow.stop();
      // Starts from the diameter drawn now, not from the old target: a change of state halfway,
      // say at 100, turns round there without a jump. An orb not on screen takes the target at
      // once.
      if (isVisible()) {
        m_grow.setStartValue(m_diameter);
        m_grow.setEndValue(target);
        m_grow.start();
      } else {
        m_diameter = target;
        // Keeps the end value in step with the diameter, so that the next call with the same state
        // finds nothing to do.
        m_grow.setEndValue(target);
      }
    }
    update();
  }
  qreal diameter() const { return m_diameter; }
  bool speaking() const { return m_speaking; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(QPointF(kBox / 2.0 - m_diameter / 2, kBox / 2.0 - m_diameter / 2), QSizeF(m_diameter, m_diameter));
    p.setBrush(HalvixPaint::withAlpha(m_color, 0.14));
    p.setPen(QPen(m_color, 2));
    // The outline is 2 px wide and centred on its path; pulling the path in by 1 px keeps the
    // stroke within the diameter.
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    const QString asset = m_speaking ? QStringLiteral("assets/icons/equalizer.svg") : QStringLiteral("assets/icons/mic.svg");
    const QPixmap icon = HalvixGlyphs::cachedSvg(asset, 40, m_color, devicePixelRatioF());
    p.drawPixmap(QPointF(kBox / 2.0 - 20, kBox / 2.0 - 20), icon);
  }

private:
  QVariantAnimation m_grow;
  qreal m_diameter = 92;
  bool m_speaking = false;
  QColor m_color;
};

// One line of the transcript: the user's at the trailing edge on the accent,
// the assistant's at the leading edge, the reply in progress in italics. The
// row spans the list; the bubble is as wide as its text, up to its limit.
class RealtimeBubble final : public QWidget {
public:
  static constexpr int kPadH = 14;
  static constexpr int kPadV = 10;

  explicit RealtimeBubble(QWidget* parent = nullptr) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

  // The object name carries the kind of line, and a live line takes precedence over its sender in
  // both name and ink. The font is set before the geometry update because the bubble's size is
  // measured with it.
  void setLine(const QString& text, bool fromUser, bool live, const HalvixColors& c) {
    m_text = text;
    m_fromUser = fromUser;
    setObjectName(live ? QStringLiteral("rtc-live") : fromUser ? QStringLiteral("rtc-line-user")
                                                               : QStringLiteral("rtc-line-ai"));
    setAccessibleName(text);
    QFont font = HalvixPaint::font(HalvixFonts::inter(), 400, 15);
    font.setItalic(live);
    setFont(font);
    m_fill = fromUser ? c.primary : c.surfaceAlt;
    m_ink = live ? c.textMuted : fromUser ? c.onPrimary : c.text;
    updateGeometry();
    update();
  }
  // The floor of 120 keeps text legible on a very narrow page: a width of 78 becomes 120. The
  // limit applies to the whole bubble, padding included.
  void setMaxBubbleWidth(int width) {
    m_maxWidth = std::max(120, width);
    updateGeometry();
    update();
  }
  QString text() const { return m_text; }

  // The column asks for a height at the width it really gives the row. Without this, wrapped text
  // would get the height of the size hint and be cut off or leave a gap.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return bubbleSize(width).height(); }
  QSize sizeHint() const override { return QSize(m_maxWidth, heightForWidth(m_maxWidth)); }
  // A minimum width of 0 lets the row shrink with the list, which has no horizontal scroll bar to
  // reach hidden text.
  QSize minimumSizeHint() const override { return QSize(0, heightForWidth(m_maxWidth)); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same measurement as heightForWidth, so the bubble painted has the height the layout
    // reserved for it.
    const QSize size = bubbleSize(width());
    // The user's at the trailing edge, the assistant's at the leading one.
    const bool atRight = m_fromUser == (layoutDirection() == Qt::LeftToRight);
    const QRect bubble(atRight ? width() - size.width() : 0, 0, size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(bubble, 16, 16);
    p.setPen(m_ink);
    p.setFont(font());
    // The text reads in its own direction inside the bubble.
    const bool rtl = m_text.isRightToLeft();
    p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(bubble.adjusted(kPadH, kPadV, -kPadH, -kPadV), flags(), m_text);
  }

private:
  // Measuring and painting must use the same flags, or the text would wrap differently from the
  // size worked out for it.
  int flags() const { return int(Qt::TextWordWrap) | int(m_text.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft); }
  // Gives the bubble's outer size for a row of this width. With a limit of 300 and a row of 500,
  // the text may use 300 - 28 = 272 px; text measuring 100 by 18 then gives a bubble of 129 by 38.
  QSize bubbleSize(int rowWidth) const {
    // At least 40 px stay for the text even when the row has no width yet, so wrapping always has
    // something to work with.
    const int room = std::max(40, std::min(m_maxWidth, rowWidth) - 2 * kPadH);
    // The height of 1 << 20 is simply more than any line needs, so only the width limits the
    // wrapping.
    const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, room, 1 << 20), flags(), m_text);
    // The extra pixel keeps text that just fits from wrapping again when it is painted in the
    // measured width; min() holds it to the room available.
    return QSize(std::min(room, text.width() + 1) + 2 * kPadH, text.height() + 2 * kPadV);
  }

  QString m_text;
  bool m_fromUser = false;
  QColor m_fill;
  QColor m_ink;
  int m_maxWidth = 300;
};

// A round control: a 60 px circle with its icon and a label under it; a
// disabled one is drawn faint and does not react. It stays while the page
// lives and takes each state as it comes.
class RealtimeCircleAction final : public QAbstractButton {
public:
  RealtimeCircleAction(const QString& key, std::function<void()> onPressed, QWidget* parent = nullptr)
      : QAbstractButton(parent) {
    setObjectName(key);
    setFont(HalvixPaint::font(HalvixFonts::inter(), 500, 12));
    QObject::connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
  }

  // Replaces everything shown in one go, so the same button serves both sides of a toggle. The
  // full label is also the tooltip, because painting may shorten it with an ellipsis.
  void present(const QString& label, const QString& asset, bool enabled, bool danger, const HalvixColors& colors) {
    setText(label);
    setAccessibleName(label);
    setToolTip(label);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_asset = asset;
    m_danger = danger;
    m_colors = colors;
    update();
  }

  // The height follows paintEvent: the 60 px circle, a gap of 8, one line of label and 2 px to
  // spare. Changing one means changing the other, as the label is drawn from y = 68.
  QSize sizeHint() const override { return QSize(84, 60 + 8 + fontMetrics().height() + 2); }
  QSize minimumSizeHint() const override { return QSize(64, sizeHint().height()); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    const QColor ink = m_danger ? m_colors.alert : m_colors.text;
    // The pressed look exists only for ordinary actions; a danger action keeps its tinted fill
    // while held down.
    const QColor fill = m_danger ? HalvixPaint::withAlpha(m_colors.alert, 0.14)
                                 : (isDown() ? m_colors.border : m_colors.surfaceAlt);
    const QRectF circle(width() / 2.0 - 30, 0, 60, 60);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    const QPixmap icon = HalvixGlyphs::cachedSvg(m_asset, 26, ink, devicePixelRatioF());
    // Centres the 26 px icon in the circle: 30 - 13 = 17 from the top, and 13 to the left of the
    // middle.
    p.drawPixmap(QPointF(width() / 2.0 - 13, 17), icon);
    p.setPen(m_danger ? m_colors.alert : m_colors.textMuted);
    p.setFont(font());
    const QRect text(0, 68, width(), height() - 68);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, fontMetrics().elidedText(this->text(), Qt::ElideRight, width()));
  }

private:
  QString m_asset;
  bool m_danger = false;
  HalvixColors m_colors;
};

namespace {

// For display only; the voice's own spelling is what goes to the controller. The empty check
// returns an empty name as it is.
QString capitalised(const QString& voice) { return voice.isEmpty() ? voice : voice.left(1).toUpper() + voice.mid(1); }

}  // namespace

// Builds every widget once and leaves texts, icons and colours to rebuild(), which the last line
// calls so that the page is filled before it is first shown.
RealtimeConversationPage::RealtimeConversationPage(RealtimeConversationController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("rtc-page"));
  setAttribute(Qt::WA_StyledBackground, true);
  setFocusPolicy(Qt::StrongFocus);
  // Ties the controller's life to the page: when the page goes, the controller's destructor runs
  // and does its closing report.
  if (controller) controller->setParent(this);
  m_rebuilds = new QueuedRebuild(this, [this] { rebuild(); });

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 12, 16, 20);
  root->setSpacing(10);

  auto* bar = new QHBoxLayout;
  m_close = new QToolButton;
  m_close->setObjectName(QStringLiteral("rtc-close"));
  m_close->setAutoRaise(true);
  m_close->setIconSize(QSize(24, 24));
  m_close->setCursor(Qt::PointingHandCursor);
  connect(m_close, &QToolButton::clicked, this, [this] {
    if (m_controller) fireAndForget(m_controller->end(), QStringLiteral("realtime.end"));
  });
  bar->addWidget(m_close);
  m_title = new QLabel;
  m_title->setObjectName(QStringLiteral("rtc-title"));
  m_title->setTextFormat(Qt::PlainText);
  // Beside the close button in either reading direction: a label as wide as
  // the bar would align a Latin title to the left of a right-to-left page.
  bar->addWidget(m_title);
  bar->addStretch(1);
  root->addLayout(bar);

  m_orb = new RealtimeOrb;
  root->addWidget(m_orb, 0, Qt::AlignHCenter);
  m_status = new QLabel;
  m_status->setObjectName(QStringLiteral("rtc-status"));
  m_status->setTextFormat(Qt::PlainText);
  m_status->setAlignment(Qt::AlignCenter);
  m_status->setWordWrap(true);
  root->addWidget(m_status);
  m_duration = new QLabel;
  m_duration->setObjectName(QStringLiteral("rtc-duration"));
  m_duration->setAlignment(Qt::AlignCenter);
  root->addWidget(m_duration);

  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("rtc-transcript"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Clears the scroll area, its viewport and the body inside it, so the page's own background
  // shows through the transcript.
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* body = new QWidget;
  m_column = new QVBoxLayout(body);
  m_column->setContentsMargins(4, 4, 4, 4);
  m_column->setSpacing(8);
  m_column->addStretch(1);
  m_scroll->setWidget(body);
  root->addWidget(m_scroll, 1);
  QScrollBar* slider = m_scroll->verticalScrollBar();
  // Keeps the newest text in view when the content grows or the page is resized, but only while
  // the reader is at the end. A running glide is left to move the bar by itself.
  connect(slider, &QScrollBar::rangeChanged, this, [this, slider](int, int max) {
    if (m_follow && !m_glide) slider->setValue(max);
  });
  // Scrolling up stops the following and coming back within 8 px of the end resumes it: with a
  // maximum of 500, 492 follows and 491 does not. Values passed during a glide are ignored, since
  // they would look like a reader who had scrolled away.
  connect(slider, &QScrollBar::valueChanged, this, [this, slider](int value) {
    if (!m_glide) m_follow = value >= slider->maximum() - 8;
  });
  m_hint = new QLabel;
  m_hint->setObjectName(QStringLiteral("rtc-hint"));
  m_hint->setTextFormat(Qt::PlainText);
  m_hint->setAlignment(Qt::AlignCenter);
  m_hint->setWordWrap(true);
  // Has the same stretch as the transcript; rebuild() shows one of the two at a time, so the
  // controls below keep their place.
  root->addWidget(m_hint, 1);

  // The buttons hold a weak pointer, so a click finds null once the controller is gone.
  QPointer<RealtimeConversationController> ends = m_controller;
  m_controls = new QWidget;
  m_controls->setObjectName(QStringLiteral("rtc-controls"));
  auto* circles = new QHBoxLayout(m_controls);
  circles->setContentsMargins(0, 8, 0, 0);
  // Equal stretch gives each control the same share of the row, whatever the length of its label.
  const auto circle = [&](const char* key, std::function<void()> act) {
    auto* action = new RealtimeCircleAction(QString::fromLatin1(key), std::move(act));
    circles->addWidget(action, 1);
    return action;
  };
  m_mute = circle("rtc-mute", [ends] { if (ends) ends->toggleMute(); });
  m_pause = circle("rtc-pause", [ends] { if (ends) ends->togglePause(); });
  m_speaker = circle("rtc-speaker", [ends] { if (ends) ends->toggleSpeaker(); });
  m_voice = circle("rtc-voice", [this] { fireAndForget(pickVoice(), QStringLiteral("realtime.voice")); });
  m_stop = circle("rtc-stop", [ends] { if (ends) fireAndForget(ends->end(), QStringLiteral("realtime.end")); });
  root->addWidget(m_controls);

  m_failureRow = new QWidget;
  m_failureRow->setObjectName(QStringLiteral("rtc-failure-row"));
  auto* failureRow = new QHBoxLayout(m_failureRow);
  failureRow->setContentsMargins(0, 8, 0, 0);
  failureRow->addStretch(1);
  // Starts with an empty label; rebuildControls() sets the text and shows the button only for a
  // failure that can be retried.
  m_again = new HalvixButton(QString(), [ends] {
    if (ends) fireAndForget(ends->start(), QStringLiteral("realtime.connect"));
  });
  m_again->setObjectName(QStringLiteral("rtc-try-again"));
  failureRow->addWidget(m_again);
  m_failureClose = new HalvixButton(QString(), [ends] {
    if (ends) fireAndForget(ends->end(), QStringLiteral("realtime.end"));
  }, HalvixButtonVariant::secondary);
  m_failureClose->setObjectName(QStringLiteral("rtc-failure-close"));
  failureRow->addWidget(m_failureClose);
  failureRow->addStretch(1);
  root->addWidget(m_failureRow);

  if (m_controller) {
    connect(m_controller, &RealtimeConversationController::changed, this, [this] { m_rebuilds->schedule(); });
    connect(m_controller, &RealtimeConversationController::transcriptGrew, this, [this] {
      // After the next frame, when the new bubble has its height.
      QTimer::singleShot(0, this, [this] { scrollToEnd(); });
    });
  }
  rebuild();
}

// Starting waits for the first show rather than the constructor. A page can be shown again, after
// being hidden for instance, and without m_started that would connect another session in the
// middle of the conversation. Taking the focus lets Escape reach keyPressEvent.
void RealtimeConversationPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_started || !m_controller) return;
  m_started = true;
  setFocus(Qt::OtherFocusReason);
  fireAndForget(m_controller->start(), QStringLiteral("realtime.connect"));
}

void RealtimeConversationPage::keyPressEvent(QKeyEvent* event) {
  // Every other key goes to the base class, so its usual handling and the passing on to the parent
  // still work.
  if (event->key() != Qt::Key_Escape || !m_controller) return QWidget::keyPressEvent(event);
  event->accept();
  fireAndForget(m_controller->end(), QStringLiteral("realtime.end"));
}

void RealtimeConversationPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A bubble takes at most 78 % of the page: 400 px give 312. syncTranscript() uses the same share
  // for bubbles made later, so the two must agree.
  const int widest = int(width() * 0.78);
  for (RealtimeBubble* bubble : m_bubbles) bubble->setMaxBubbleWidth(widest);
  if (m_liveBubble) m_liveBubble->setMaxBubbleWidth(widest);
}

// Can run at any time and any number of times, as it only copies the controller's present state
// into the widgets. The helpers it calls use m_controller without checking it and rely on the
// check here.
void RealtimeConversationPage::rebuild() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString look = QStringLiteral("#rtc-page { background: %1; }").arg(c.bg.name());
  // Setting a style sheet restyles the page and its children, so it is done only when the colour
  // has changed.
  if (styleSheet() != look) setStyleSheet(look);
  const RealtimeState state = m_controller->shownState();

  m_close->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::close, 24, c.text, devicePixelRatioF())));
  m_close->setToolTip(t.text(tx::commonClose));
  m_close->setAccessibleName(t.text(tx::commonClose));
  m_title->setText(m_controller->request().asCall ? t.text(tx::commCallAiAssistantName) : t.text(tx::rtcTitle));
  HalvixPaint::styleLabel(m_title, HalvixPaint::font(HalvixFonts::inter(), 600, 18), c.text);

  const bool speaking = state == RealtimeState::speaking;
  // Speaking and listening have colours of their own; every other state, such as connecting or
  // failed, is muted.
  m_orb->show(speaking, speaking ? c.accent : state == RealtimeState::listening ? c.primary : c.textMuted);
  m_orb->setAccessibleName(m_controller->statusText(t));

  m_status->setText(m_controller->statusText(t));
  HalvixPaint::styleLabel(m_status, HalvixPaint::font(HalvixFonts::inter(), 600, 14),
                          state == RealtimeState::failed ? c.alert : c.text);
  const std::optional<QString> duration = m_controller->callDuration();
  m_duration->setVisible(duration.has_value());
  if (duration) {
    m_duration->setText(*duration);
    HalvixPaint::styleLabel(m_duration, HalvixPaint::font(HalvixFonts::inter(), 500, 13), c.textMuted);
  }

  syncTranscript();
  // A reply in progress counts as content, so the hint gives way at its first piece, before any
  // line is finished.
  const bool any = !m_controller->lines().isEmpty() || !m_controller->liveText().isEmpty();
  m_scroll->setVisible(any);
  m_hint->setVisible(!any);
  m_hint->setText(state == RealtimeState::minting || state == RealtimeState::connecting ? t.text(tx::rtcSetup) : t.text(tx::rtcPrompt));
  HalvixPaint::styleLabel(m_hint, HalvixPaint::font(HalvixFonts::inter(), 400, 15), c.textMuted);
  rebuildControls();
}

// Matches bubbles to lines by position: surplus ones are deleted from the end, missing ones added,
// and every remaining one gets its text again. A list that was emptied or replaced therefore needs
// no special handling.
void RealtimeConversationPage::syncTranscript() {
  const HalvixColors c = hv(this);
  const QList<RealtimeTranscript>& lines = m_controller->lines();
  const int widest = int(width() * 0.78);
  // The column starts with its stretch, so a short transcript sits by the
  // controls; the reply in progress stays last.
  while (m_bubbles.size() > size_t(lines.size())) {
    // Deleting a widget also takes it out of its layout, so only the page's own list has to be
    // kept in step.
    delete m_bubbles.back();
    m_bubbles.pop_back();
  }
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (size_t(i) >= m_bubbles.size()) {
      auto* bubble = new RealtimeBubble;
      // Index 0 is the stretch, so line i belongs at 1 + i. With two lines and a live bubble at 3,
      // a third line goes in at 3 and moves the live bubble to 4.
      m_column->insertWidget(int(1 + i), bubble);
      m_bubbles.push_back(bubble);
    }
    m_bubbles[size_t(i)]->setLine(lines[i].text, lines[i].fromUser, false, c);
    m_bubbles[size_t(i)]->setMaxBubbleWidth(widest);
  }
  const QString live = m_controller->liveText();
  // No text in progress means no live bubble; the pointer is cleared because resizeEvent and the
  // next call test it.
  if (live.isEmpty()) {
    delete m_liveBubble;
    m_liveBubble = nullptr;
    return;
  }
  if (!m_liveBubble) {
    m_liveBubble = new RealtimeBubble;
    m_column->addWidget(m_liveBubble);
  }
  // Always drawn as the assistant's, since the live text carries no sender.
  m_liveBubble->setLine(live, false, true, c);
  m_liveBubble->setMaxBubbleWidth(widest);
}

void RealtimeConversationPage::rebuildControls() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool failed = m_controller->shownState() == RealtimeState::failed;
  m_controls->setVisible(!failed);
  m_failureRow->setVisible(failed);
  m_again->setLabel(t.text(tx::rtcTryAgain));
  // Without a retryable failure only the close button is left in the row.
  m_again->setVisible(failed && m_controller->lastFailure() && m_controller->lastFailure()->retryable);
  m_failureClose->setLabel(t.text(tx::rtcClose));
  RealtimeSession* session = m_controller->session();
  // There may be no session, as before the first start; the controls then show their unmuted and
  // unpaused form.
  const bool muted = session && session->muted();
  const bool paused = session && session->paused();
  const bool asCall = m_controller->request().asCall;
  const auto icon = [](const char* name) { return QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(name)); };
  m_mute->present(muted ? t.text(tx::rtcUnmute) : t.text(tx::rtcMute), icon(muted ? "mic-off" : "mic"), m_controller->muteEnabled(),
                  false, c);
  m_pause->present(paused ? t.text(tx::rtcResume) : t.text(tx::rtcPause), icon(paused ? "play" : "pause"),
                   m_controller->pauseEnabled(), false, c);
  const bool speaker = m_controller->speakerOn();
  m_speaker->present(speaker ? t.text(tx::rtcSpeakerOn) : t.text(tx::rtcSpeakerOff), icon(speaker ? "speaker" : "call"),
                     m_controller->speakerEnabled(), false, c);
  // Voice and stop have no state in which they are disabled; they disappear only with the whole
  // row, on failure.
  m_voice->present(t.text(tx::rtcVoice), icon("voice"), true, false, c);
  m_stop->present(asCall ? t.text(tx::rtcEnd) : t.text(tx::rtcStop), icon(asCall ? "call-end" : "stop"), true, true, c);
}

// Runs for each new line or piece and brings the list back to its end even if the reader had
// scrolled up.
void RealtimeConversationPage::scrollToEnd() {
  QScrollBar* bar = m_scroll->verticalScrollBar();
  m_follow = true;
  // Removes a glide still running, so that two animations never pull at the same bar; the new one
  // carries on from the bar's present position.
  if (m_glide) delete m_glide.data();
  auto* glide = new QPropertyAnimation(bar, "value", bar);
  m_glide = glide;
  glide->setDuration(200);
  glide->setEasingCurve(QEasingCurve::OutCubic);
  glide->setStartValue(bar->value());
  glide->setEndValue(bar->maximum());
  // The animation deletes itself when done. m_glide must then read as null, because both scroll
  // bar handlers take it as the sign of a running glide.
  glide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Returns a widget without a parent, for the caller to place. Each row keeps its own copy of the
// callback and passes on the voice exactly as listed, not the capitalised label.
QWidget* RealtimeConversationPage::buildVoiceSheet(std::function<void(const QString&)> chosen) {
  const HalvixColors c = hv(this);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("rtc-voice-sheet"));
  // Set explicitly because the sheet has no parent here from which it could take the page's
  // direction.
  sheet->setLayoutDirection(layoutDirection());
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // Without a chosen voice, no row is marked.
  const std::optional<QString> current = m_controller ? m_controller->voice() : std::nullopt;
  for (const QString& voice : RealtimeVoices::forModel()) {
    auto* row = new QPushButton;
    row->setObjectName(QStringLiteral("rtc-voice-") + voice);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setText(capitalised(voice));
    row->setLayoutDirection(layoutDirection());
    const bool picked = current && *current == voice;
    if (picked) {
      row->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::check, 18, c.primary, devicePixelRatioF())));
      row->setIconSize(QSize(18, 18));
    }
    // The style sheet's "left" is the reading edge: it turns with the direction.
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: %1; padding: 9px 12px; border: none; "
                                      "border-radius: 10px; background: %2; font-size: 15px; font-weight: %3; }"
                                      "QPushButton:hover { background: %4; }")
                           .arg(c.text.name(), picked ? c.surfaceAlt.name() : QStringLiteral("transparent"),
                                picked ? QStringLiteral("600") : QStringLiteral("400"), c.surfaceAlt.name()));
    connect(row, &QPushButton::clicked, row, [chosen, voice] { chosen(voice); });
    column->addWidget(row);
  }
  return sheet;
}

QCoro::Task<> RealtimeConversationPage::pickVoice() {
  // The page may be destroyed while the sheet is open, so after the await only this pointer may be
  // used, never the members directly.
  QPointer<RealtimeConversationPage> self = this;
  const QString title = AppLocalizations::of(this).text(tx::rtcChooseVoice);
  // Named, not built inside the await: g++ 12 may destroy such a temporary twice.
  HalvixBottomSheet::ContentBuilder build = [self](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    if (!self) return new QWidget;
    return self->buildVoiceSheet([close](const QString& voice) { close(voice); });
  };
  const std::optional<QVariant> picked = co_await HalvixBottomSheet::show(this, std::move(build), title);
  // Closing the sheet without a choice gives no value or an invalid one, and the voice stays as it
  // is.
  if (!self || !self->m_controller || !picked || !picked->isValid()) co_return;
  self->m_controller->chooseVoice(picked->toString());
}

// Completes when the route has gone, with the outcome stored by then. If the route goes without
// the controller finishing, the result is a default RealtimeOutcome.
QCoro::Task<RealtimeOutcome> RealtimeConversationPage::open(QWidget* context, RealtimeConversationRequest request,
                                                            RealtimeConversationController::Ports ports) {
  QPointer<Navigator> navigator = context ? Navigator::of(context) : nullptr;
  // Falls back to the app's own navigator when the context is null or has none above it.
  if (!navigator) navigator = dynamic_cast<Navigator*>(AppNavigator::key());
  if (!navigator) throw std::runtime_error("no navigator to show the realtime conversation on");
  // Shared between this coroutine and the route's builder and signal handler, which run at other
  // times; whichever lives longest keeps it.
  auto outcome = std::make_shared<RealtimeOutcome>();
  auto route = std::make_unique<Route>(
      RouteSettings{QStringLiteral("/realtime-conversation"), {}},
      [request, ports, outcome](Route& shown) -> QWidget* {
        auto* controller = new RealtimeConversationController(request, ports);
        auto* page = new RealtimeConversationPage(controller);
        Route* route = &shown;
        // The outcome is stored before any pop, because popping the route is what lets the waiting
        // opener go on and read it. The last check pops only if this route really is on top, so a
        // page below is never closed by mistake.
        QObject::connect(controller, &RealtimeConversationController::finished, page,
                         [outcome, route, page](const RealtimeOutcome& result) {
                           *outcome = result;
                           Navigator* on = Navigator::of(page);
                           if (!on) return;
                           // Whatever this page opened over itself goes with it.
                           while (on->currentRoute() && on->currentRoute() != route && on->canPop()) on->pop();
                           if (on->currentRoute() == route) on->pop();
                         });
        QPointer<RealtimeConversationController> ending = controller;
        // Always refuses the back request and starts the ending instead, which takes time to close
        // the session. The route is popped later by the handler of finished above.
        shown.setWillPop([ending]() -> QCoro::Task<bool> {
          if (ending) fireAndForget(ending->end(), QStringLiteral("realtime.end"));
          co_return false;
        });
        return page;
      },
      Route::Kind::page, RouteTransition::fade());
  route->setTypeName(QStringLiteral("RealtimeConversationScreen"));
  (void)co_await navigator->pushRoute(std::move(route));
  co_return RealtimeOutcome(*outcome);
}

// Registers this page as what RealtimeConversationScreen opens. No ports are passed, so the
// controller uses its defaults.
void RealtimeConversationPage::install() {
  RealtimeConversationScreen::setOpener([](QWidget* context, RealtimeConversationRequest request) {
    return open(context, std::move(request));
  });
}
