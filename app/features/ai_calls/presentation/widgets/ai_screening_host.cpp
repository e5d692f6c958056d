/*
 * Builds the panel for a screened call, keeps it in step with the controller and docks it at the
 * bottom of the window. A change reaches the overlay first, which updates the lines in place or
 * makes a new panel, and then the host, which shows or hides itself and fits the result to the
 * window. The buttons act the other way, through coroutines that hold the controller by QPointer
 * because it can go away while they wait. The host has no layout of its own, so place() sets both
 * geometries by hand.
 */
#include "features/ai_calls/presentation/widgets/ai_screening_host.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/services/app_lock/app_lock.h"
#include "core/shared/navigation/app_layer.h"
#include "features/ai_calls/live/ai_call_live.h"
#include "features/ai_calls/presentation/widgets/ai_call_views.h"
#include "l10n/keys/ai.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* screeningLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  HalvixPaint::styleLabel(label, font, color);
  return label;
}

}  // namespace

AiScreeningPanel::AiScreeningPanel(Inputs inputs, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-screening-panel"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 12, 16, 16);
  root->setSpacing(8);

  m_titleRow = new QHBoxLayout;
  m_titleRow->setSpacing(8);
  m_title = screeningLabel(t.text(tx::aiCallsScreeningThisCall), HalvixPaint::font(QStringLiteral("Inter"), 600, 14), c.text, this,
                           "ai-screening-title");
  m_titleRow->addWidget(m_title, 1);
  root->addLayout(m_titleRow);
  m_transcript = new AiCallTranscriptView(inputs.lines, 220, inputs.userLabel, this);
  root->addWidget(m_transcript);

  if (inputs.notSilenced) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("ai-screening-not-silenced"));
    box->setAttribute(Qt::WA_StyledBackground);
    QColor back = c.alert;
    // HexArgb carries the transparency into the style sheet as the leading pair, 0.18 of 255
    // giving 2e; a plain name() would drop it. The selector must match the object name and keeps
    // the tint off the label inside.
    back.setAlphaF(0.18);
    box->setStyleSheet(QStringLiteral("#ai-screening-not-silenced{background:%1;border-radius:10px;}").arg(back.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    row->addWidget(screeningLabel(t.text(tx::aiCallsAssistantNotSilenced), HalvixPaint::font(QStringLiteral("Inter"), 500, 12),
                                  c.text, box, "ai-screening-not-silenced-text"));
    root->addWidget(box);
  }
  if (inputs.error)
    root->addWidget(screeningLabel(*inputs.error, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.alert, this,
                                   "ai-screening-error"));

  m_buttonRow = new QHBoxLayout;
  m_buttonRow->setSpacing(8);
  m_takeOver = new HalvixButton(inputs.takingOver ? t.text(tx::aiCallsTakingOver) : t.text(tx::aiCallsTakeOver),
                                inputs.takingOver ? std::function<void()>() : inputs.onTakeOver,
                                HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  m_takeOver->setObjectName(QStringLiteral("ai-screening-take-over"));
  m_end = new HalvixButton(t.text(tx::aiCallsEndCallAction), inputs.endEnabled ? inputs.onEndCall : std::function<void()>(),
                           HalvixButtonVariant::ghost, HalvixButtonSize::md, this);
  m_end->setObjectName(QStringLiteral("ai-screening-end"));
  m_buttonRow->addWidget(m_takeOver, 1);
  m_buttonRow->addWidget(m_end, 1);
  root->addLayout(m_buttonRow);
}

// Adds up one row: the title unwrapped, both buttons, the two gaps between the three and the side
// margins. Gaps of 8 and margins of 16 make 48 px, so at a width of 520 the title and buttons may
// take 472.
bool AiScreeningPanel::fitsCompact(int width) const {
  const QMargins m = layout()->contentsMargins();
  const int need = QFontMetrics(m_title->font()).horizontalAdvance(m_title->text()) + m_takeOver->sizeHint().width() +
                   m_end->sizeHint().width() + 2 * m_titleRow->spacing() + m.left() + m.right();
  return need <= width;
}

void AiScreeningPanel::setCompact(bool compact) {
  // place() calls this on every pass, and moving the buttons invalidates the layouts, so without
  // this return one pass could set off the next.
  if (compact == m_compact) return;
  m_compact = compact;
  // The same two buttons move; their order (Take over, then End call) and Tab order stay.
  QHBoxLayout* to = compact ? m_titleRow : m_buttonRow;
  for (HalvixButton* b : {m_takeOver, m_end}) {
    (compact ? m_buttonRow : m_titleRow)->removeWidget(b);
    // Stretch 0 keeps the buttons at their own width and leaves the rest to the title; in the
    // lower row stretch 1 shares the width equally.
    to->addWidget(b, compact ? 0 : 1);
  }
}

void AiScreeningPanel::setLines(const QList<TranscriptLine>& lines) { m_transcript->setLines(lines); }

void AiScreeningPanel::paintEvent(QPaintEvent*) {
  // Rounded on top, square at the bottom, where it meets the window's edge.
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  constexpr qreal radius = 20;
  QPainterPath path;
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + radius);
  path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
  path.lineTo(r.right() - radius, r.top());
  path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  p.fillPath(path, c.surfaceAlt.isValid() ? c.surfaceAlt : c.surface);
  p.setPen(QPen(c.border, 1));
  p.drawPath(path);
}

AiScreeningOverlay::AiScreeningOverlay(AiScreeningController* controller, QString userLabel, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_userLabel(std::move(userLabel)) {
  setObjectName(QStringLiteral("ai-screening-overlay"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  // This connection is made before the host's own to the same signal, and Qt runs slots in that
  // order, so the panel is up to date when the host measures it.
  if (m_controller) connect(m_controller, &AiScreeningController::changed, this, &AiScreeningOverlay::rebuild);
  rebuild();
}

void AiScreeningOverlay::rebuild() {
  const AiScreeningController* live = m_controller;
  if (m_panel && live && live->call() && live->phase() != ScreeningPhase::idle) {
    // These values must be worked out just as those stored in m_shape below, or a mere new line
    // could rebuild the panel. The serial keeps a second call in the same phase from inheriting
    // the first one's panel.
    const Shape now{live->callSerial(), live->phase(),
                    live->phase() == ScreeningPhase::takenOver && !live->aiMuted(), live->error(), !live->hangingUp()};
    if (now == m_shape) {
      m_panel->setLines(live->lines());
      updateGeometry();
      return;
    }
  }
  if (m_panel) {
    // A button of this very panel can lead here, so the panel is deleted later, from the event
    // loop. Hidden until then, it takes no room in the layout beside its successor.
    m_panel->hide();
    m_panel->deleteLater();
    m_panel = nullptr;
  }
  if (!m_controller || !m_controller->call() || m_controller->phase() == ScreeningPhase::idle) return;
  AiScreeningController* controller = m_controller;
  const ScreeningPhase phase = controller->phase();
  const bool ended = phase == ScreeningPhase::ended;
  AiScreeningPanel::Inputs in;
  in.lines = controller->lines();
  in.userLabel = m_userLabel;
  in.takingOver = phase == ScreeningPhase::takingOver;
  in.notSilenced = phase == ScreeningPhase::takenOver && !controller->aiMuted();
  in.error = controller->error();
  in.endEnabled = !controller->hangingUp();
  const QPointer<AiScreeningController> guarded(controller);
  in.onTakeOver = ended ? std::function<void()>([] {}) : std::function<void()>([guarded] {
    // The controller is a parameter, not a capture: parameters are kept in the coroutine's frame,
    // while the lambda object is gone once this expression ends, possibly with takeOver() still
    // waiting.
    if (guarded) fireAndForget([](QPointer<AiScreeningController> c) -> QCoro::Task<> {
      if (c) (void)co_await c->takeOver();
    }(guarded), QStringLiteral("ai_calls.screening_take_over"));
  });
  // Fixing `ended` at build time works because the phase is part of the shape: a call that ends
  // gets a new panel and a new handler.
  in.onEndCall = [this, ended] { endCall(ended); };
  // Recorded before `in` is moved from on the next line.
  m_shape = Shape{controller->callSerial(), phase, in.notSilenced, in.error, in.endEnabled};
  m_panel = new AiScreeningPanel(std::move(in), this);
  layout()->addWidget(m_panel);
  m_panel->show();
  updateGeometry();
}

void AiScreeningOverlay::endCall(bool wasEnded) {
  const QPointer<AiScreeningController> c(m_controller);
  if (!c) return;
  if (wasEnded) {
    c->dismiss();
    return;
  }
  fireAndForget([](QPointer<AiScreeningController> controller) -> QCoro::Task<> {
    if (!controller) co_return;
    // The controller can be destroyed during this wait, hence the second check before dismiss().
    const bool over = co_await controller->hangUp();
    // A hang-up that got no answer keeps the panel, with its error line.
    if (over && controller) controller->dismiss();
  }(c), QStringLiteral("ai_calls.screening_end"));
}

AiScreeningHost::AiScreeningHost(QWidget* parent, AiScreeningController* controller)
    : QWidget(parent), m_controller(controller ? controller : &AiCallLive::controller()) {
  setObjectName(QStringLiteral("ai-screening-host"));
  m_overlay = new AiScreeningOverlay(m_controller, QStringLiteral("you"), this);
  // Shown with the host whenever the host shows, even from a layer that was hidden then.
  m_overlay->show();
  // Messages stand above the panel, not over its buttons.
  HalvixSnackbar::keepClearOf(m_overlay);
  connect(m_controller, &AiScreeningController::changed, this, &AiScreeningHost::follow);
  AppLock& lock = AppLock::instance();
  for (ChangeNotifier* n : {static_cast<ChangeNotifier*>(&lock.locked()), static_cast<ChangeNotifier*>(&lock.coldStartPending()),
                            static_cast<ChangeNotifier*>(&lock.obscured())})
    connect(n, &ChangeNotifier::changed, this, &AiScreeningHost::follow);
  if (parent) parent->installEventFilter(this);
  follow();
}

AiScreeningHost* AiScreeningHost::attach() {
  AppLayer* layer = AppLayer::named(QStringLiteral("ai-call-screening-host"));
  if (!layer || layer->overlay()->findChild<AiScreeningHost*>()) return nullptr;
  return new AiScreeningHost(layer->overlay());
}

bool AiScreeningHost::showing() const {
  if (!m_controller || !m_controller->call() || m_controller->phase() == ScreeningPhase::idle) return false;
  // The constructor listens to these same three states; a condition added here needs its signal
  // connected there, or the host would not follow it.
  AppLock& lock = AppLock::instance();
  return !lock.locked().value() && !lock.coldStartPending().value() && !lock.obscured().value();
}

void AiScreeningHost::follow() {
  const bool show = showing();
  setVisible(show);
  if (show) {
    place();
    raise();
  } else {
    reserve(0);
  }
}

void AiScreeningHost::place() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  const int width = std::max(0, std::min(maxWidth, parent->width() - 2 * padding));
  AiScreeningPanel* panel = m_overlay->panel();
  // Measured as the panel would lay out now, not as its layouts last did.
  const auto heightOf = [this, panel, width] {
    if (panel) {
      panel->transcript()->updateGeometry();
      if (panel->layout()) panel->layout()->invalidate();
    }
    if (m_overlay->layout()) m_overlay->layout()->invalidate();
    const int h = m_overlay->heightForWidth(width);
    // Without a positive height for this width, the size hint serves instead.
    return h > 0 ? h : m_overlay->sizeHint().height();
  };
  // A short window (large text, a small screen) gets a compact panel and a
  // shorter transcript, never a taller panel.
  // Compact only where the title keeps one line beside the buttons.
  const bool compact = parent->height() < compactBelow && panel && panel->fitsCompact(width);
  if (panel) panel->setCompact(compact);
  // A window 800 high allows 336 - 12 = 324. One 500 high allows 158 when compact, or 198 when the
  // title does not fit beside the buttons.
  const int most = std::max(0, int(parent->height() * (compact ? compactShare : maxShare)) - padding);
  if (panel) {
    // Grown or shrunk by what the panel lacks or has to spare; a later
    // layout pass settles it, never below two lines of words.
    AiCallTranscriptView* lines = panel->transcript();
    const int floor = 2 * QFontMetrics(font()).height();
    // The transcript alone absorbs the difference: at 220 now, with 324 allowed and 360 needed, it
    // becomes 184; with only 300 needed the sum is 244, held at 220. The inner min keeps the lower
    // bound from passing the upper one under a very large font, which std::clamp does not permit.
    const int next = std::clamp(lines->maxHeight() + most - heightOf(), std::min(floor, transcriptHeight), transcriptHeight);
    if (next != lines->maxHeight()) lines->setMaxHeight(next);
  }
  // Measured again because the transcript's limit may just have changed. For a height of 324 in a
  // window 1000 by 800, the host starts at y 464 and is 336 high, and the overlay sits at x 240, y
  // 12: the padding lies above the panel, whose foot meets the window's bottom edge.
  const int height = std::min(heightOf(), std::max(0, parent->height() - padding));
  setGeometry(0, parent->height() - height - padding, parent->width(), height + padding);
  m_overlay->setGeometry((parent->width() - width) / 2, padding, width, height);
  reserve(height + padding);
}

// The layer ends its pages above the panel's band.
void AiScreeningHost::reserve(int height) {
  // The layer is looked for two levels up, as the host's parent is the layer's overlay widget;
  // under another kind of parent nothing is reserved.
  if (auto* layer = dynamic_cast<AppLayer*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
    layer->setReservedBottom(height);
}

void AiScreeningHost::paintEvent(QPaintEvent*) {
  // The band is the window's own ground around the panel.
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}

// Placed only while it shows: a hidden host keeps no band.
bool AiScreeningHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && showing()) place();
  return QWidget::eventFilter(watched, event);
}

bool AiScreeningHost::event(QEvent* event) {
  // As the host has no layout, Qt posts it a LayoutRequest when the overlay calls
  // updateGeometry(), which is how a new line leads to a new placement.
  if (event->type() == QEvent::LayoutRequest && showing()) place();
  return QWidget::event(event);
}
