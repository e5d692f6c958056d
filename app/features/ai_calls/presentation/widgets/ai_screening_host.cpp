#include "features/ai_calls/presentation/widgets/ai_screening_host.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/runtime/async.h"
#include "core/services/app_lock/app_lock.h"
#include "core/shared/navigation/app_layer.h"
#include "features/ai_calls/live/ai_call_live.h"
#include "features/ai_calls/presentation/widgets/ai_call_views.h"
#include "l10n/keys/ai.h"

#include <QEvent>
#include <QHBoxLayout>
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

  root->addWidget(screeningLabel(t.text(tx::aiCallsScreeningThisCall), HalvixPaint::font(QStringLiteral("Inter"), 600, 14),
                                 c.text, this, "ai-screening-title"));
  m_transcript = new AiCallTranscriptView(inputs.lines, 220, inputs.userLabel, this);
  root->addWidget(m_transcript);

  if (inputs.notSilenced) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("ai-screening-not-silenced"));
    box->setAttribute(Qt::WA_StyledBackground);
    QColor back = c.alert;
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

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  m_takeOver = new HalvixButton(inputs.takingOver ? t.text(tx::aiCallsTakingOver) : t.text(tx::aiCallsTakeOver),
                                inputs.takingOver ? std::function<void()>() : inputs.onTakeOver,
                                HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  m_takeOver->setObjectName(QStringLiteral("ai-screening-take-over"));
  m_end = new HalvixButton(t.text(tx::aiCallsEndCallAction), inputs.endEnabled ? inputs.onEndCall : std::function<void()>(),
                           HalvixButtonVariant::ghost, HalvixButtonSize::md, this);
  m_end->setObjectName(QStringLiteral("ai-screening-end"));
  buttons->addWidget(m_takeOver, 1);
  buttons->addWidget(m_end, 1);
  root->addLayout(buttons);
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
  if (m_controller) connect(m_controller, &AiScreeningController::changed, this, &AiScreeningOverlay::rebuild);
  rebuild();
}

void AiScreeningOverlay::rebuild() {
  const AiScreeningController* live = m_controller;
  if (m_panel && live && live->call() && live->phase() != ScreeningPhase::idle) {
    const Shape now{live->callSerial(), live->phase(),
                    live->phase() == ScreeningPhase::takenOver && !live->aiMuted(), live->error(), !live->hangingUp()};
    if (now == m_shape) {
      m_panel->setLines(live->lines());
      updateGeometry();
      return;
    }
  }
  if (m_panel) {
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
    if (guarded) fireAndForget([](QPointer<AiScreeningController> c) -> QCoro::Task<> {
      if (c) (void)co_await c->takeOver();
    }(guarded), QStringLiteral("ai_calls.screening_take_over"));
  });
  in.onEndCall = [this, ended] { endCall(ended); };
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
    const bool over = co_await controller->hangUp();
    // A hang-up that got no answer keeps the panel, with its error line.
    if (over && controller) controller->dismiss();
  }(c), QStringLiteral("ai_calls.screening_end"));
}

AiScreeningHost::AiScreeningHost(QWidget* parent, AiScreeningController* controller)
    : QWidget(parent), m_controller(controller ? controller : &AiCallLive::controller()) {
  setObjectName(QStringLiteral("ai-screening-host"));
  m_overlay = new AiScreeningOverlay(m_controller, QStringLiteral("you"), this);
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
  AppLock& lock = AppLock::instance();
  return !lock.locked().value() && !lock.coldStartPending().value() && !lock.obscured().value();
}

void AiScreeningHost::follow() {
  const bool show = showing();
  setVisible(show);
  if (show) {
    place();
    raise();
  }
}

void AiScreeningHost::place() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  const int width = std::max(0, std::min(maxWidth, parent->width() - 2 * padding));
  const int height = std::min(m_overlay->heightForWidth(width) > 0 ? m_overlay->heightForWidth(width)
                                                                   : m_overlay->sizeHint().height(),
                              std::max(0, parent->height() - 2 * padding));
  setGeometry((parent->width() - width) / 2, parent->height() - padding - height, width, height);
  m_overlay->setGeometry(0, 0, width, height);
}

bool AiScreeningHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QWidget::eventFilter(watched, event);
}

bool AiScreeningHost::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && isVisible()) place();
  return QWidget::event(event);
}
