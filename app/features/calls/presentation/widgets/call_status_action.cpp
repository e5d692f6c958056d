#include "features/calls/presentation/widgets/call_status_action.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/calls/presentation/widgets/call_pulse.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
#include "l10n/keys/core.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

CallStatusAction::CallStatusAction(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("app-bar-call-status"));
  // Its size, centred in the bar: it fills its square in the bar's colour,
  // which stretched to the bar's height would cover the bar's lower edge.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setToolTip(AppLocalizations::of(this).text(tx::coreReturnToCall));
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this,
          [this] { setToolTip(AppLocalizations::of(this).text(tx::coreReturnToCall)); });
  m_pulse = new CallPulse(pulsePeriod, this);
  m_pulse->addViewer(this);
  connect(m_pulse, &CallPulse::changed, this, [this] {
    const int step = qRound(m_pulse->value() * pulseSteps);
    if (step == m_step) return;
    m_step = step;
    update();
  });
  m_visible = !m_visible;  // recompute() applies the first state whichever it is
  AccountSession::forEachSession(this, [this](AccountSession&) {
    connect(&CallManager::instance().changes(), &ChangeNotifier::changed, this, [this] { recompute(); });
    recompute();
  });
}

bool CallStatusAction::showsVideo() const {
  const auto& manager = CallManager::instance();
  if (manager.pendingOffer() && manager.pendingOffer()->video) return true;
  return manager.phase() != CallPhase::idle && manager.isVideoCall();
}

void CallStatusAction::recompute() {
  const auto& manager = CallManager::instance();
  const bool visible = manager.phase() != CallPhase::idle || manager.pendingOffer().has_value();
  // From 0 each time it shows; back to 0 when it hides. A page made while a
  // call runs pulses from the start too.
  m_pulse->setRunning(visible);
  if (visible == m_visible) {
    update();
    return;
  }
  m_visible = visible;
  setVisible(visible);
  updateGeometry();
  update();
}

bool CallStatusAction::pulses() const { return m_pulse->isTicking(); }

QSize CallStatusAction::sizeHint() const { return m_visible ? QSize(40, 40) : QSize(0, 0); }

void CallStatusAction::paintEvent(QPaintEvent*) {
  if (!m_visible) return;
  const QColor light = HalvixPaint::withAlpha(QColor(0x69, 0xF0, 0xAE), 0.7);
  const QColor strong(0x00, 0xE6, 0x76);
  QColor color;
  const qreal pulse = this->pulse();
  color.setRgbF(light.redF() + (strong.redF() - light.redF()) * pulse,
                light.greenF() + (strong.greenF() - light.greenF()) * pulse,
                light.blueF() + (strong.blueF() - light.blueF()) * pulse,
                light.alphaF() + (strong.alphaF() - light.alphaF()) * pulse);
  QPainter p(this);
  // The bar's own colour under the icon (the frame paints the bar in it): a
  // pulse step then repaints this square alone, not the bar and its title.
  const QColor bar = hv(this).surface;
  setAttribute(Qt::WA_OpaquePaintEvent, bar.alpha() == 255);
  if (bar.alpha() == 255) p.fillRect(rect(), bar);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal scale = 1 + 0.12 * pulse;
  const int size = qRound(22 * scale);
  const QPixmap icon = NavGlyphs::pixmap(showsVideo() ? QStringLiteral("video") : QStringLiteral("phone"), size, color,
                                         devicePixelRatioF());
  p.drawPixmap((width() - size) / 2, (height() - size) / 2, icon);
}

void CallStatusAction::mouseReleaseEvent(QMouseEvent* event) {
  if (m_visible && rect().contains(event->position().toPoint())) CallPushBridge::expandCall();
}
