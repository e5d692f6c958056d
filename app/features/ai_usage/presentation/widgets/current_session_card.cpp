/*
 * Shows one session as a status line that follows the clock, with a meter or plain text around it.
 * The session is fixed at construction; rebuild makes the widgets once, and refreshStatus
 * afterwards only replaces the text in them. The timer runs from showEvent to hideEvent, so a
 * hidden card does no work. Just one of m_meter and m_status is set after rebuild, and neither for
 * an unknown session.
 */
#include "features/ai_usage/presentation/widgets/current_session_card.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/shared/utils/usage_format.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/ai_usage/presentation/widgets/usage_meter.h"
#include "l10n/keys/ai.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The label starts without a parent; it gets one from the widget whose layout it ends up in.
HalvixTextLabel* sessionLabel(const QString& text, int weight, int size, const QColor& color) {
  auto* l = new HalvixTextLabel(text);
  l->setWordWrap(true);
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color);
  return l;
}

}  // namespace

CurrentSessionCard::CurrentSessionCard(CurrentSession session, QWidget* parent)
    : QWidget(parent), m_session(std::move(session)) {
  setObjectName(QStringLiteral("ai-usage-session-card"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  // An unknown session takes no room and builds nothing. showEvent tests the same flag, so no
  // timer starts for it either.
  if (!m_session.known) {
    setFixedSize(0, 0);
    return;
  }
  rebuild();
}

CurrentSessionCard::~CurrentSessionCard() { m_timer.cancel(); }

// The order of the tests matters: a session that has not started reads so whatever its times say,
// and one already past its reset is caught before a countdown is formatted. A countdown needs an
// active session with a known time left.
QString CurrentSessionCard::statusText() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!m_session.active) return t.text(tx::aiUsageSessionNotStarted);
  if (m_session.hasReset()) return t.text(tx::aiUsageSessionReset);
  const std::optional<qint64> left = m_session.timeToResetSeconds();
  if (!left) return t.text(tx::aiUsageSessionNoReset);
  return t.text(tx::aiUsageWindowResetsIn, formatSessionCountdown(t, *left));
}

void CurrentSessionCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A further show event while the timer runs must not restart it, as that would push the next
  // tick back.
  if (!m_session.known || m_timer.isActive()) return;
  QPointer<CurrentSessionCard> self(this);
  m_timer = Clock::instance().startTimer(repaintEvery, true, this, [self] {
    if (self) self->refreshStatus();
  });
}

void CurrentSessionCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_timer.cancel();
}

// Both pointers are tested because only one layout exists at a time. The meter also renews its
// accessible name when its caption changes.
void CurrentSessionCard::refreshStatus() {
  const QString status = statusText();
  if (m_meter) m_meter->setCaption(status);
  if (m_status) m_status->setText(status);
  ++m_repaints;
}

void CurrentSessionCard::rebuild() {
  while (QLayoutItem* item = m_layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Both pointed into the widgets just deleted; the branch below sets one of them again.
  m_meter = nullptr;
  m_status = nullptr;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString status = statusText();
  const UsageAllowance& a = m_session.allowance;
  QWidget* content = nullptr;
  // With neither a limit nor the unlimited flag, UsageMeter would draw nothing at height zero, so
  // the session is told in text instead. A limit of 0 is still a limit and goes to the meter.
  if (!a.limit && !a.unlimited) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setPixmap(NavGlyphs::pixmap(QStringLiteral("bolt"), 18, c.textMuted, devicePixelRatioF()));
    head->addWidget(icon);
    head->addWidget(sessionLabel(t.text(tx::aiUsageSessionTitle), 700, 14, c.text), 1);
    column->addLayout(head);
    m_status = sessionLabel(status, 400, 12, c.textMuted);
    m_status->setObjectName(QStringLiteral("ai-usage-session-status"));
    column->addWidget(m_status);
    auto* uncapped = sessionLabel(t.text(tx::aiUsageSessionUncapped), 400, 12, c.textMuted);
    uncapped->setObjectName(QStringLiteral("ai-usage-session-uncapped"));
    column->addWidget(uncapped);
    box->setAccessibleName(t.text(tx::aiUsageSessionTitle) + QStringLiteral(", ") + t.text(tx::aiUsageSessionUncapped) +
                           QStringLiteral(", ") + status);
    content = box;
  } else {
    UsageMeterOptions o;
    o.title = t.text(tx::aiUsageSessionTitle);
    o.allowance = a;
    o.unit = t.text(tx::aiUsagePlanUnitCredits);
    o.icon = NavGlyphs::icon(QStringLiteral("bolt"), 16, c.textMuted);
    o.caption = status;
    o.percentSuffix = t.text(tx::aiUsageSessionPercentSuffix);
    // The caption already carries the countdown; left on, the meter would add its own reset text
    // in the bottom row.
    o.showReset = false;
    m_meter = new UsageMeter(o);
    m_meter->setObjectName(QStringLiteral("ai-usage-session-meter"));
    content = m_meter;
  }
  auto* panel = new HvSurface(content);
  panel->setPadding(QMargins(14, 14, 14, 14));
  m_layout->addWidget(panel);
}
