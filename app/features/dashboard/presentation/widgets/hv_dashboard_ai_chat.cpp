/*
 * Shows the AI chat box and connects it to its DashboardAiChatController. Typed text goes to the
 * controller, and sending runs there as a detached task; results come back as signals. `changed`
 * leads to syncState(), which picks the body page and the busy look, while `appended` leads to
 * rebuildBubbles() and then scrollDown(). The bubble at index i stands for message i, so bubbles
 * have to stay in message order. Each AiBubble measures, paints and hit-tests itself from one
 * rectangle, bubbleRect(). The microphone bypasses the controller and drives a
 * HoldToTalkController that is made on first use.
 */
#include "features/dashboard/presentation/widgets/hv_dashboard_ai_chat.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/ai_chat/ai_reply_text.h"
#include "core/shared/services/settings_store.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/moderation_actions.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/voice_assist/hold_to_talk_controller.h"
#include "core/widgets/ai/ai_answer_document.h"
#include "core/widgets/ai/ai_answer_reading.h"
#include "core/widgets/ai/ai_chat_markdown.h"
#include "features/dashboard/presentation/controller/dashboard_ai_chat_controller.h"
#include "l10n/keys/common.h"
#include "l10n/keys/dashboard.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Measuring, painting and link hit-testing share these paddings. A padding changed in just one of
// those places would shift the text away from its links.
constexpr qreal bubblePadH = 12;
constexpr qreal bubblePadV = 8;
constexpr qreal captionGap = 4;

// Arabic-script text takes the Persian family: the italic faces the system
// falls back to from Inter have no Arabic-script glyphs and draw boxes.
QFont bubbleFont(const QString& text) {
  return HalvixScriptText::styleFor(text, HalvixPaint::font(QStringLiteral("Inter"), 400, 13.5));
}

// Text laid out in lines with a line height of 1.3.
QSizeF layOut(const QString& text, const QFont& font, qreal maxWidth, QPainter* p = nullptr, QPointF origin = {},
              bool rightToLeft = false) {
  // Without a painter this only measures; with one it also draws, so both passes break lines by
  // the same code. The result is rounded up to whole pixels: two lines of 20.8 make 41.6 and
  // return 42. Empty text gives whatever QTextLayout makes of it, as there is no special case
  // here.
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignLeading);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  layout.setTextOption(option);
  const qreal lineHeight = QFontMetricsF(font).height() * 1.3;
  qreal y = 0;
  qreal widest = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width has to be set before the line's height and natural width are read, because setting
    // it is what fills the line with text.
    line.setLineWidth(maxWidth);
    line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
    widest = std::max(widest, line.naturalTextWidth());
    y += lineHeight;
  }
  layout.endLayout();
  if (p) layout.draw(p, origin);
  return {std::ceil(widest), std::ceil(y)};
}

// Both parameters are taken by value so that they live in the coroutine's frame while the sheet is
// open; references to a caller's temporaries would dangle after the first suspension. A context
// that is already gone ends the task before any sheet is shown.
QCoro::Task<> reportAnswer(QPointer<QWidget> context, QString text) {
  if (!context) co_return;
  const bool sent = co_await showReportSheet(context, text, QStringLiteral("ai"));
  Q_UNUSED(sent);
}

// Follows the text and not the interface, so a Persian question reads right to left even under an
// English layout.
Qt::LayoutDirection directionOf(const QString& text) {
  return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace

// The 46 px send button: a send glyph, or a spinner while an answer is on its way.
class AiSendButton final : public QAbstractButton {
public:
  // One loop is a full turn in 900 ms, and a loop count of -1 repeats it until setBusy(false)
  // stops it. Each new value only asks for a repaint; paintEvent() reads the angle from the
  // animation itself.
  explicit AiSendButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(46, 46);
    setCursor(Qt::PointingHandCursor);
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    m_spin.setDuration(900);
    m_spin.setLoopCount(-1);
    QObject::connect(&m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }
  // May be called again with the same value, as syncState() does: starting a QVariantAnimation
  // that is already running leaves it running, so the spinner doesn't jump back to zero.
  void setBusy(bool busy) {
    m_busy = busy;
    if (busy)
      m_spin.start();
    else
      m_spin.stop();
    update();
  }
  bool isBusy() const { return m_busy; }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.primary);
    const qreal r = HalvixContext::s(c).controlRadius;
    p.drawRoundedRect(QRectF(rect()), std::min<qreal>(r, 14), std::min<qreal>(r, 14));
    if (m_busy) {
      p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
      const QRectF ring(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
      // drawArc() counts in sixteenths of a degree and counter-clockwise, so the minus sign makes
      // the ring turn clockwise. At 90 degrees the start is -1440, and the arc spans three
      // quarters of the circle.
      p.drawArc(ring, int(-m_spin.currentValue().toReal() * 16), 270 * 16);
      return;
    }
    const int g = 20;
    QPixmap glyph = NavGlyphs::pixmap(QStringLiteral("send"), g, Qt::white, devicePixelRatioF());
    // The send glyph points along the reading direction, so it is mirrored in a right-to-left
    // layout.
    if (layoutDirection() == Qt::RightToLeft) glyph = glyph.transformed(QTransform().scale(-1, 1));
    p.drawPixmap((width() - g) / 2, (height() - g) / 2, glyph);
  }

private:
  bool m_busy = false;
  QVariantAnimation m_spin;
};

// The 46 px microphone beside the composer: listens while held, as the
// bottom bar's AI icon does, and fills while it listens.
class AiMicButton final : public QAbstractButton {
public:
  explicit AiMicButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(46, 46);
    setCursor(Qt::PointingHandCursor);
  }
  // Only changes the look. Listening itself is started and stopped by the chat box, which calls
  // this when the hold controller's state changes.
  void setListening(bool listening) {
    m_listening = listening;
    update();
  }
  bool isListening() const { return m_listening; }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = std::min<qreal>(HalvixContext::s(c).controlRadius, 14);
    p.setPen(m_listening ? QPen(Qt::NoPen) : QPen(c.border, 1));
    p.setBrush(m_listening ? c.primary : c.surfaceAlt);
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget;
    // at the bare rectangle half of the stroke would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const int g = 20;
    const QPixmap glyph =
        NavGlyphs::pixmap(QStringLiteral("mic"), g, m_listening ? c.onPrimary : c.primary, devicePixelRatioF());
    p.drawPixmap((width() - g) / 2, (height() - g) / 2, glyph);
  }

private:
  bool m_listening = false;
};

// The header's round gradient badge with a white sparkle.
class AiBadge final : public QWidget {
public:
  explicit AiBadge(QWidget* parent) : QWidget(parent) { setFixedSize(34, 34); }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, c.brandStart);
    g.setColorAt(1, c.brandEnd);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(rect()));
    // An 18 px glyph in the 34 px badge leaves 16, hence the offset of 8 on each side. A change of
    // either size has to change this offset too.
    p.drawPixmap(8, 8, NavGlyphs::pixmap(QStringLiteral("sparkle"), 18, Qt::white, devicePixelRatioF()));
  }
};

// Questions keep their plain text and have no m_answer, which the other methods use to tell the
// two kinds apart. Answers are cleaned by AiReplyText first, and both the document and the spoken
// text come from that cleaned form; m_text keeps the text as it was passed in. Mouse tracking lets
// an answer react to a link under the pointer with no button held.
AiBubble::AiBubble(bool isUser, QString text, QString caption, QWidget* parent)
    : QWidget(parent), m_isUser(isUser), m_text(std::move(text)), m_caption(std::move(caption)) {
  setObjectName(isUser ? QStringLiteral("dashboard-ai-question") : QStringLiteral("dashboard-ai-answer"));
  HalvixAccessibility::install();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  m_spoken = m_text;
  if (!m_isUser) {
    const QString shown = AiReplyText::readable(m_text);
    m_answer = std::make_unique<AiAnswerDocument>(shown, bubbleFont(shown));
    m_spoken = AiAnswerReading::plainText(shown);
    setMouseTracking(true);
  }
}

// Link rectangles depend on how the lines break. bubbleRect() lays the document out at the widest
// width allowed, so it is laid out once more at the width paintEvent() uses before the links are
// read. The rectangles are then moved from document to widget coordinates, and each action holds
// its own copy of the address, so it doesn't depend on the document.
QList<HalvixAccessibleLink> AiBubble::accessibleLinks() const {
  if (!m_answer) return {};
  const QRectF box = bubbleRect(width());
  const QPointF origin(box.left() + bubblePadH, box.top() + bubblePadV);
  (void)m_answer->layOut(box.width() - 2 * bubblePadH + 1);
  QList<HalvixAccessibleLink> out;
  for (const AiAnswerDocument::Link& link : m_answer->links())
    out.append({link.text, link.rect.translated(origin).toAlignedRect(), [url = link.url] { AiChatMarkdown::open(url); }});
  return out;
}

// Defaulted here, where AiAnswerDocument is a complete type, as deleting the document through its
// owning pointer requires.
AiBubble::~AiBubble() = default;

QFont AiBubble::captionFont() const {
  QFont f = HalvixScriptText::styleFor(m_caption, HalvixPaint::font(QStringLiteral("Inter"), 400, 10.5));
  f.setItalic(true);
  return f;
}

// A new caption can change the bubble's size as well as its look, so the layout is told along with
// the repaint. An unchanged caption costs neither.
void AiBubble::setCaption(const QString& caption) {
  if (caption == m_caption) return;
  m_caption = caption;
  updateGeometry();
  update();
}

// For an answer this is more than a query: it re-lays the document at the given width, and the
// document keeps that layout until the next call.
QSizeF AiBubble::textSize(qreal maxTextWidth) const {
  if (m_answer) return m_answer->layOut(maxTextWidth);
  return layOut(m_text, bubbleFont(m_text), maxTextWidth);
}

QSizeF AiBubble::captionSize(qreal maxTextWidth) const {
  return m_caption.isEmpty() ? QSizeF() : layOut(m_caption, captionFont(), maxTextWidth);
}

// The bubble shrinks to its wider part, text or caption, and is capped at maxWidth. Text of 100 x
// 18 with a caption of 60 x 14 gives a width of 100 + 24 = 124 and a height of 18 + 4 + 14 + 16 =
// 52. Without a caption the gap is dropped as well, which leaves 34.
QRectF AiBubble::bubbleRect(int width) const {
  const qreal outer = std::min<qreal>(maxWidth, width);
  const qreal inner = outer - 2 * bubblePadH;
  const QSizeF text = textSize(inner);
  const QSizeF caption = captionSize(inner);
  const qreal w = std::max(text.width(), caption.width()) + 2 * bubblePadH;
  const qreal h = text.height() + (caption.isEmpty() ? 0 : captionGap + caption.height()) + 2 * bubblePadV;
  // Questions at the trailing side, answers at the leading side.
  const bool trailing = m_isUser != (layoutDirection() == Qt::RightToLeft);
  // The two flags combine so that a mirrored layout swaps the sides: a question sits at the right
  // in a left-to-right layout and at x = 0 in a right-to-left one, and an answer does the
  // opposite.
  return {trailing ? width - w : 0, 0, w, h};
}

// The extra 6 px is the gap below the bubble. The column that holds the bubbles has a spacing of
// 0, so this is the only distance between them.
int AiBubble::heightForWidth(int width) const { return int(std::ceil(bubbleRect(width).height())) + 6; }

QSize AiBubble::sizeHint() const { return {maxWidth, heightForWidth(maxWidth)}; }

void AiBubble::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = bubbleRect(width());
  // 14 px corners, 4 px at the bottom corner on the bubble's own side.
  const bool trailing = m_isUser != (layoutDirection() == Qt::RightToLeft);
  const qreal big = 14, small = 4;
  const qreal bl = trailing ? big : small, br = trailing ? small : big;
  // Traced clockwise from the top left. Each corner is a curve whose control point is the corner
  // of the box itself, which is why the straight edges stop short by that corner's radius.
  QPainterPath path;
  path.moveTo(box.left() + big, box.top());
  path.lineTo(box.right() - big, box.top());
  path.quadTo(box.topRight(), QPointF(box.right(), box.top() + big));
  path.lineTo(box.right(), box.bottom() - br);
  path.quadTo(box.bottomRight(), QPointF(box.right() - br, box.bottom()));
  path.lineTo(box.left() + bl, box.bottom());
  path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - bl));
  path.lineTo(box.left(), box.top() + big);
  path.quadTo(box.topLeft(), QPointF(box.left() + big, box.top()));
  p.fillPath(path, m_isUser ? c.primary : c.surfaceAlt);
  // The box is already fitted to the text, so this is the rounded-up width of the text and not the
  // widest one allowed.
  const qreal inner = box.width() - 2 * bubblePadH;
  p.setPen(m_isUser ? QColor(Qt::white) : c.text);
  const QPointF origin(box.left() + bubblePadH, box.top() + bubblePadV);
  QSizeF text;
  if (m_answer) {
    // Measuring in bubbleRect() left the document at the wider layout, so it has to be laid out at
    // the drawn width before paint(). The extra pixel keeps a line that just fits from wrapping; a
    // further line would run past the measured height.
    text = m_answer->layOut(inner + 1);
    m_answer->paint(p, origin, c.text, c.primary);
  } else {
    text = layOut(m_text, bubbleFont(m_text), inner + 1, &p, origin, directionOf(m_text) == Qt::RightToLeft);
  }
  if (!m_caption.isEmpty()) {
    QColor muted = c.textMuted;
    muted.setAlphaF(0.9);
    p.setPen(muted);
    // Starts under the text's height as just laid out, plus the same gap that bubbleRect()
    // counted. Its direction follows the interface, unlike a question's text, which follows its
    // own script.
    layOut(m_caption, captionFont(), inner + 1, &p, origin + QPointF(0, text.height() + captionGap),
           layoutDirection() == Qt::RightToLeft);
  }
}

// Gives an empty address for questions, which have no document, and callers take empty to mean no
// link. The position is moved by the box corner and the padding, since the document counts from
// its own top left.
QUrl AiBubble::linkAt(const QPointF& position) const {
  if (!m_answer) return {};
  const QRectF box = bubbleRect(width());
  return m_answer->linkAt(position - QPointF(box.left() + bubblePadH, box.top() + bubblePadV));
}

// Only a left press on an answer starts the hold timer. When the timer fires it forgets the
// pressed link before it signals, so letting go after a long press doesn't also open the link.
void AiBubble::mousePressEvent(QMouseEvent* event) {
  if (m_isUser || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  m_pressedLink = linkAt(event->position());
  m_press = Clock::instance().startTimer(Millis(longPressMs), false, this, [this] {
    m_pressedLink = QUrl();
    Q_EMIT longPressed();
  });
}

void AiBubble::mouseMoveEvent(QMouseEvent* event) {
  // A link shows where it goes before anything opens.
  const QUrl link = linkAt(event->position());
  setCursor(link.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setToolTip(link.isEmpty() ? QString() : link.toDisplayString());
  QWidget::mouseMoveEvent(event);
}

// A link opens only if press and release are on the same one, so sliding off it before letting go
// cancels. Cancelling the timer first turns a short press into a plain click and not a long press.
void AiBubble::mouseReleaseEvent(QMouseEvent* event) {
  m_press.cancel();
  const QUrl link = event->button() == Qt::LeftButton ? linkAt(event->position()) : QUrl();
  if (!link.isEmpty() && link == m_pressedLink) AiChatMarkdown::open(link);
  m_pressedLink = QUrl();
  QWidget::mouseReleaseEvent(event);
}

// The controller is made first because the fields and buttons below connect to it. The provider
// route is passed in as a callback that holds a guarded pointer, so a call made after this widget
// is gone, or with no Navigator around it, just ends.
HvDashboardAiChat::HvDashboardAiChat(QString userId, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dashboard-ai-chat"));
  QPointer<HvDashboardAiChat> self(this);
  m_controller = new DashboardAiChatController(
      std::move(userId),
      [self]() -> QCoro::Task<> {
        Navigator* nav = self ? Navigator::of(self) : nullptr;
        if (!nav) co_return;
        RouteTarget target;
        target.screen = QStringLiteral("AiProviderScreen");
        target.settings.name = QStringLiteral("AiProviderScreen");
        co_await nav->pushRoute(AppRoutes::build(target));
      },
      this);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  m_badge = new AiBadge(content);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  m_title = new HalvixTextLabel;
  m_title->setObjectName(QStringLiteral("dashboard-ai-title"));
  m_subtitle = new HalvixTextLabel;
  m_subtitle->setWordWrap(true);
  titles->addWidget(m_title);
  titles->addWidget(m_subtitle);
  m_tune = new QToolButton;
  m_tune->setObjectName(QStringLiteral("dashboard-ai-provider"));
  m_tune->setAutoRaise(true);
  m_tune->setCursor(Qt::PointingHandCursor);
  connect(m_tune, &QToolButton::clicked, this, [this] {
    fireAndForget(m_controller->openProviderSetup(), QStringLiteral("ai_chat.setup"));
  });
  header->addWidget(m_badge, 0, Qt::AlignTop);
  header->addLayout(titles, 1);
  header->addWidget(m_tune, 0, Qt::AlignTop);
  column->addLayout(header);

  // Holds three pages, of which syncState() shows one: the bubbles, the suggestions or the
  // provider setup.
  m_body = new QStackedWidget;
  m_body->setMinimumHeight(56);
  m_body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("dashboard-ai-bubbles"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_bubbleColumn = new QWidget;
  m_bubbleColumn->setAutoFillBackground(false);
  m_bubbleLayout = new QVBoxLayout(m_bubbleColumn);
  m_bubbleLayout->setContentsMargins(0, 0, 0, 0);
  m_bubbleLayout->setSpacing(0);
  m_scroll->setWidget(m_bubbleColumn);
  m_bubbleColumn->setAutoFillBackground(false);
  // A list read to its end stays at its end when a bubble's late layout
  // (or the scroll bar appearing) makes it longer.
  QScrollBar* bar = m_scroll->verticalScrollBar();
  // Remembers whether the reader is at the end before the range next changes. At value 200 of 200,
  // a range grown to 260 moves the view to 260; a reader who had scrolled back to 120 stays there.
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_atEnd = value >= bar->maximum(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
    if (m_atEnd) bar->setValue(max);
  });
  m_scroll->viewport()->setAutoFillBackground(false);
  m_body->addWidget(m_scroll);

  m_chips = new QWidget;
  m_chips->setObjectName(QStringLiteral("dashboard-ai-suggestions"));
  auto* flow = new HalvixFlowLayout(8, 8, m_chips);
  flow->setContentsMargins(0, 4, 0, 4);
  m_body->addWidget(m_chips);

  m_setup = new QWidget;
  m_setup->setObjectName(QStringLiteral("dashboard-ai-setup"));
  auto* setupColumn = new QVBoxLayout(m_setup);
  setupColumn->setContentsMargins(0, 0, 0, 0);
  setupColumn->setSpacing(8);
  m_blurb = new HalvixTextLabel;
  m_blurb->setObjectName(QStringLiteral("dashboard-ai-setup-blurb"));
  m_blurb->setWordWrap(true);
  m_blurb->setTextFormat(Qt::PlainText);
  setupColumn->addWidget(m_blurb);
  m_body->addWidget(m_setup);
  column->addWidget(m_body);

  auto* composerRow = new QHBoxLayout;
  composerRow->setSpacing(8);
  m_field = new HalvixTextField;
  m_field->setObjectName(QStringLiteral("dashboard-ai-input"));
  m_field->setOnChanged([this](const QString& text) { m_controller->setInput(text); });
  if (QLineEdit* edit = composer()) connect(edit, &QLineEdit::returnPressed, this, [this] { send(); });
  // Carries the controller's own changes of the input back to the field. The comparison ends the
  // round trip: text that came from the field is not written into it again.
  connect(m_controller, &DashboardAiChatController::inputChanged, this, [this](const QString& text) {
    if (m_field->text() != text) m_field->setText(text);
  });
  // Made without a parent, so Tab reaches it after the field it sends.
  m_sendButton = new AiSendButton(nullptr);
  m_sendButton->setObjectName(QStringLiteral("dashboard-ai-send"));
  connect(m_sendButton, &QAbstractButton::clicked, this, [this] {
    // While an answer is on its way a click neither sends nor moves the keyboard focus.
    if (m_controller->isBusy()) return;
    // The keyboard goes on in the field, ready for the next question.
    if (QLineEdit* edit = composer()) edit->setFocus(Qt::OtherFocusReason);
    send();
  });
  // The voice way in, shown while the account's "show voice button" setting is on.
  m_micButton = new AiMicButton(nullptr);
  m_micButton->setObjectName(QStringLiteral("dashboard-ai-mic"));
  // syncVoiceEntrance() compares the setting with this hidden state, and its first call at the end
  // of the constructor shows the button if the setting is on.
  m_micButton->hide();
  // Uses pressed and released, not clicked, because listening lasts as long as the hold. Qt also
  // emits released when the pointer slides off a held button, so that ends listening too.
  connect(m_micButton, &QAbstractButton::pressed, this, [this] {
    fireAndForget(holdToTalk().startListening(), QStringLiteral("ai_chat.hold"));
  });
  connect(m_micButton, &QAbstractButton::released, this, [this] {
    fireAndForget(holdToTalk().stopListening(), QStringLiteral("ai_chat.release"));
  });
  composerRow->addWidget(m_field, 1);
  composerRow->addWidget(m_micButton, 0, Qt::AlignVCenter);
  composerRow->addWidget(m_sendButton, 0, Qt::AlignVCenter);
  column->addLayout(composerRow);

  // Tab goes from the field to Send, then to the microphone.
  QWidget::setTabOrder(m_sendButton, m_micButton);
  m_surface = new HvSurface(content);
  m_surface->setPadding(QMargins(14, 14, 14, 14));
  outer->addWidget(m_surface);
  outer->addStretch(1);

  connect(m_controller, &DashboardAiChatController::changed, this, [this] { syncState(); });
  // The bubbles have to exist before the list is sent to its end, so the rebuild comes first.
  connect(m_controller, &DashboardAiChatController::appended, this, [this] {
    rebuildBubbles();
    scrollDown();
  });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { restyle(); });
  // The box belongs to one account: the store of the session it was made in.
  connect(&SettingsStore::current(), &SettingsStore::changed, this, [this] { syncVoiceEntrance(); });
  syncVoiceEntrance();
  fireAndForget(m_controller->refreshConfig(), QStringLiteral("ai_chat.config"));
}

// The hold controller exists only if the microphone was ever pressed.
HvDashboardAiChat::~HvDashboardAiChat() {
  if (m_hold) m_hold->dispose();
}

// Asks whether the button was hidden explicitly, not whether it is on screen, so the answer holds
// while the page around it isn't shown.
bool HvDashboardAiChat::showsVoiceEntrance() const { return !m_micButton->isHidden(); }

QAbstractButton* HvDashboardAiChat::voiceEntrance() const { return m_micButton; }

// Answers false before the first press without making the hold controller.
bool HvDashboardAiChat::isListening() const { return m_hold && m_hold->listening().value(); }

// Made on the first press and kept, so the signal that mirrors its state onto the microphone
// button is connected once.
HoldToTalkController& HvDashboardAiChat::holdToTalk() {
  if (!m_hold) {
    m_hold = HoldToTalkController::create();
    connect(&m_hold->listening(), &ChangeNotifier::changed, this,
            [this] { m_micButton->setListening(m_hold->listening().value()); });
  }
  return *m_hold;
}

void HvDashboardAiChat::syncVoiceEntrance() {
  const bool shown = SettingsStore::current().value(UserSetting::showVoiceButton);
  // The store signals changes of other settings as well; without this check each of them would go
  // on to the steps below.
  if (shown == showsVoiceEntrance()) return;
  // A microphone taken away while held stops listening.
  if (!shown && m_hold) fireAndForget(m_hold->stopListening(), QStringLiteral("ai_chat.release"));
  m_micButton->setVisible(shown);
}

QString HvDashboardAiChat::userId() const { return m_controller->userId(); }

// Null when the field's editor is not a QLineEdit, so callers check before use.
QLineEdit* HvDashboardAiChat::composer() const { return qobject_cast<QLineEdit*>(m_field->editor()); }

QString HvDashboardAiChat::bodyState() const {
  QWidget* shown = m_body->currentWidget();
  if (shown == m_scroll) return QStringLiteral("bubbles");
  if (shown == m_chips) return QStringLiteral("suggestions");
  return QStringLiteral("setup");
}

// Direct children come in the order they were made, which is the message order that
// rebuildBubbles() relies on when it indexes them.
QList<AiBubble*> HvDashboardAiChat::bubbles() const {
  return m_bubbleColumn->findChildren<AiBubble*>(QString(), Qt::FindDirectChildrenOnly);
}

void HvDashboardAiChat::send() { fireAndForget(m_controller->send(), QStringLiteral("ai_chat.send")); }

// Runs on a change of theme or language, as both colours and texts are set here. The chips are
// made anew before syncState(), because new chips have yet to take the busy state, and
// rebuildBubbles() then puts the answers' captions into the current language.
void HvDashboardAiChat::restyle() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), 800, 14), c.text);
  m_title->setText(t.text(tx::dashboardAiTitle));
  HalvixPaint::styleLabel(m_subtitle, HalvixPaint::font(QStringLiteral("Inter"), 400, 11.5), c.textMuted);
  m_subtitle->setText(t.text(tx::dashboardAiSubtitle));
  m_tune->setIcon(NavGlyphs::icon(QStringLiteral("tune"), 20, c.textMuted));
  m_tune->setToolTip(t.text(tx::dashboardAiChooseProvider));
  m_sendButton->setAccessibleName(t.text(tx::commonSend));
  m_sendButton->setToolTip(t.text(tx::commonSend));
  m_micButton->setAccessibleName(t.text(tx::dashboardAiHoldToTalk));
  m_micButton->setToolTip(t.text(tx::dashboardAiHoldToTalk));
  HalvixPaint::styleLabel(m_blurb, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  m_blurb->setText(t.text(tx::dashboardAiConnectBlurb));
  buildChips();
  syncState();
  rebuildBubbles();
}

void HvDashboardAiChat::buildChips() {
  // Chips take their label when made: a language change makes them anew.
  const AppLocalizations& t = AppLocalizations::of(this);
  // Deleting a chip also takes it out of the flow layout, and clearing the list keeps syncState()
  // from reaching a deleted one.
  qDeleteAll(m_suggestions);
  m_suggestions.clear();
  const QStringList texts = {t.text(tx::dashboardAiSuggestionLivingRoom), t.text(tx::dashboardAiSuggestionEverythingOff),
                             t.text(tx::dashboardAiSuggestionKitchenPlug)};
  for (int i = 0; i < texts.size(); ++i) {
    const QString text = texts[i];
    auto* chip = new HalvixChip(text, HalvixTone::neutral, false, [this, text] {
      fireAndForget(m_controller->send(text), QStringLiteral("ai_chat.send"));
    });
    chip->setObjectName(QStringLiteral("dashboard-ai-suggestion-%1").arg(i));
    m_chips->layout()->addWidget(chip);
    m_suggestions.append(chip);
  }
  delete m_connect;
  m_connect = new HalvixChip(t.text(tx::dashboardAiConnectProvider), HalvixTone::primary, false, [this] {
    fireAndForget(m_controller->openProviderSetup(), QStringLiteral("ai_chat.setup"));
  });
  m_connect->setObjectName(QStringLiteral("dashboard-ai-connect"));
  m_connect->setIcon(NavGlyphs::icon(QStringLiteral("sparkle"), 16, hv(this).primary));
  // The cast holds because the constructor gave m_setup a QVBoxLayout; the plain QLayout interface
  // has no addWidget() with an alignment.
  static_cast<QVBoxLayout*>(m_setup->layout())->addWidget(m_connect, 0, Qt::AlignLeading);
}

// Messages win over the provider state: once there is one, the bubbles show even if no provider is
// ready. With none, a ready provider gives the suggestions and a missing one the setup page.
void HvDashboardAiChat::syncState() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool busy = m_controller->isBusy();
  if (!m_controller->messages().isEmpty())
    m_body->setCurrentWidget(m_scroll);
  else
    m_body->setCurrentWidget(m_controller->providerReady() ? m_chips : m_setup);
  for (HalvixChip* chip : m_suggestions) chip->setEnabled(!busy);
  if (QLineEdit* edit = composer()) {
    const QString hint = m_controller->providerReady() ? t.text(tx::dashboardAiAskAnything) : t.text(tx::dashboardAiConnectToStart);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(hint);
  }
  m_sendButton->setBusy(busy);
}

// Adds only what is lacking. With three bubbles and five messages, the answers among the first
// three get their captions refreshed, and bubbles 3 and 4 are made.
void HvDashboardAiChat::rebuildBubbles() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QList<DashboardAiMessage>& messages = m_controller->messages();
  QList<AiBubble*> shown = bubbles();
  // Bubbles only ever append; earlier ones keep their text and take the
  // caption in the language now shown.
  if (shown.size() > messages.size()) {
    // Fewer messages than bubbles means the list was replaced or cleared, so the pairing by index
    // no longer holds. Every bubble goes and the loop below starts from zero.
    qDeleteAll(shown);
    shown.clear();
  }
  for (qsizetype i = 0; i < shown.size(); ++i)
    if (!messages[i].isUser) shown[i]->setCaption(DashboardAiChatController::captionFor(messages[i], t));
  for (qsizetype i = shown.size(); i < messages.size(); ++i) {
    const DashboardAiMessage& m = messages[i];
    auto* bubble = new AiBubble(m.isUser, m.text, m.isUser ? QString() : DashboardAiChatController::captionFor(m, t),
                                m_bubbleColumn);
    if (!m.isUser) {
      // Guards against a bubble deleted by a later rebuild. The report takes the bubble's text at
      // the moment of the long press.
      QPointer<AiBubble> target(bubble);
      connect(bubble, &AiBubble::longPressed, this, [this, target] {
        if (target) fireAndForget(reportAnswer(this, target->text()), QStringLiteral("ai_chat.report"));
      });
    }
    m_bubbleLayout->addWidget(bubble);
    // An answer is read out as it arrives.
    if (!m.isUser) HalvixAccessibility::announce(this, AiAnswerReading::plainText(AiReplyText::readable(m.text)));
  }
  syncState();
  // The list grows with its content up to its cap, then scrolls.
  const int width = std::max(m_scroll->viewport()->width(), AiBubble::maxWidth);
  int contentHeight = 0;
  for (AiBubble* bubble : bubbles()) contentHeight += bubble->heightForWidth(width);
  // The lower bound matches the body's minimum height: a content height of 40 still gives a list
  // of 56, while 116 is used as it is if the cap allows it.
  m_scroll->setFixedHeight(std::clamp(contentHeight, 56, bubbleListMaxHeight));
}

void HvDashboardAiChat::scrollDown() {
  // The list takes its new height and range only in a later layout pass, so
  // the animation heads for the end as it is at each step, not as it was
  // when the bubble was added; a newer bubble takes over from the one before.
  QPointer<HvDashboardAiChat> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Two animations would pull the same scroll bar at once. The pointer is guarded and becomes
    // null when a finished animation deletes itself, and deleting null does nothing.
    delete self->m_scrollAnimation.data();
    QScrollBar* bar = self->m_scroll->verticalScrollBar();
    auto* anim = new QVariantAnimation(self);
    self->m_scrollAnimation = anim;
    const int from = bar->value();
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(220);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim, &QVariantAnimation::valueChanged, bar, [bar, from](const QVariant& v) {
      // Only ever down: the list may already have been kept at its end.
      const int step = from + int(std::lround((bar->maximum() - from) * v.toReal()));
      if (step > bar->value()) bar->setValue(step);
    });
    // Sets the end outright, since a step is skipped when it wouldn't move the list down.
    connect(anim, &QVariantAnimation::finished, bar, [bar] { bar->setValue(bar->maximum()); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
  });
}
