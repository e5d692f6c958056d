/*
 * Shows past AI calls as tiles that open a detail sheet. The section's load() waits for the
 * gateway, stores the outcome in m_calls and m_failed, and calls rebuild(), which empties m_rows
 * and fills it again from those two members. A tile draws its call once, in its constructor, so
 * new data means new tiles. Section, tiles and a running load share the gateway through a
 * shared_ptr, so it lasts as long as one of them still needs it.
 */
#include "features/ai_calls/presentation/widgets/ai_call_history_section.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/runtime/async.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/voice_assist/ai_call_labels.h"
#include "features/ai_calls/presentation/widgets/ai_call_views.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/msg.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QLabel* aiHistoryLabel(const QString& text, QWidget* parent, qreal px, int weight, const QColor& color, const char* name) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  label->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, px), color);
  return label;
}

// The glyph is drawn at 20 px for the parent's pixel ratio and centred in a fixed 28 px box, so
// the texts of all tiles start at the same x. The glyph's name is also kept as a property, because
// the pixmap alone does not tell which one was drawn.
QLabel* aiHistoryIcon(const QString& glyph, const QColor& color, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setObjectName(QStringLiteral("ai-call-tile-icon"));
  icon->setProperty("glyph", glyph);
  icon->setPixmap(NavGlyphs::pixmap(glyph, 20, color, parent->devicePixelRatioF()));
  icon->setFixedSize(28, 28);
  icon->setAlignment(Qt::AlignCenter);
  return icon;
}

}  // namespace

QString AiCallHistoryTile::duration(const AppLocalizations& t, qint64 seconds) { return AiCallFormat::duration(t, seconds); }

AiCallHistoryTile::AiCallHistoryTile(AiCall call, std::shared_ptr<AiCallsGateway> gateway, QWidget* parent)
    : HalvixPressable(QAccessible::Button, parent), m_call(std::move(call)), m_gateway(std::move(gateway)) {
  setObjectName(QStringLiteral("ai-call-") + m_call.id);
  setOnActivate([this] {
    fireAndForget(AiCallDetailSheet::open(this, m_call, m_gateway), QStringLiteral("ai_calls.history_detail"));
  });
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(16, 6, 16, 6);
  line->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new AiCallTitleWithBadge(m_call.calleeLabel, this));
  // A blocked call was not placed, so the tile gives the reason in place of time, length and end
  // reason, and returns before the transport label is added.
  if (m_call.isBlocked()) {
    line->addWidget(aiHistoryIcon(QStringLiteral("close"), c.alert, this), 0, Qt::AlignTop);
    const QString notPlaced = t.text(tx::aiCallsNotPlaced, aiCallBlockedLabel(t, m_call.blockedReason));
    texts->addWidget(aiHistoryLabel(notPlaced, this, 13, 400, c.textMuted, "ai-call-tile-subtitle"));
    line->addLayout(texts, 1);
    setName(m_call.calleeLabel + QStringLiteral(", ") + notPlaced);
    return;
  }
  line->addWidget(aiHistoryIcon(m_call.inbound ? QStringLiteral("phone") : QStringLiteral("send"), c.primary, this), 0,
                  Qt::AlignTop);
  // Parts that do not apply are left out. An ended call of 60 seconds reads as day, time, "1m 0s"
  // and end reason; with no start time and 0 seconds just the last part remains. That one is
  // always added, so the subtitle is never empty.
  QStringList parts;
  // The day and time as the call log beneath writes them: one clock on the page.
  if (m_call.startedAt) {
    const QDateTime local = m_call.startedAt->toLocalTime();
    parts.append(ClockText::monthDay(local.date()) + QStringLiteral(" • ") + ClockText::time(local.time()));
  }
  if (m_call.seconds > 0) parts.append(duration(t, m_call.seconds));
  parts.append(m_call.state == AiCallState::ended ? AiCallEndReasonL10n::localizedLabel(m_call.endReason, t)
                                                  : t.text(tx::aiCallsInProgress));
  texts->addWidget(aiHistoryLabel(parts.join(QStringLiteral(" • ")), this, 13, 400, c.textMuted, "ai-call-tile-subtitle"));
  // The name joins the same parts with commas instead of the bullets drawn on the tile.
  setName(m_call.calleeLabel + QStringLiteral(", ") + parts.join(QStringLiteral(", ")));
  if (m_call.hasUndeliveredPoints())
    texts->addWidget(aiHistoryLabel(t.text(tx::aiCallsDidntMention, m_call.undelivered.join(QStringLiteral(", "))), this, 12, 400,
                                    c.alert, "ai-call-tile-undelivered"));
  line->addLayout(texts, 1);
  auto* transport = aiHistoryLabel(AiCallTransportL10n::localizedLabel(m_call.transport, t), this, 12, 400, c.textMuted,
                                   "ai-call-tile-transport");
  // Without wrapping the label keeps its width on one line, and the text column, which has the
  // stretch, does the wrapping.
  transport->setWordWrap(false);
  line->addWidget(transport, 0, Qt::AlignVCenter);
}

// The gateway must not be null, because load() calls it without a check. The first rebuild() runs
// with no calls and no failure, so until the load ends the section shows the given content or
// stays hidden.
AiCallHistorySection::AiCallHistorySection(int limit, QWidget* emptyContent, QWidget* parent,
                                           std::shared_ptr<AiCallsGateway> gateway)
    : QWidget(parent), m_limit(limit), m_emptyContent(emptyContent), m_gateway(std::move(gateway)) {
  setObjectName(QStringLiteral("ai-call-history-section"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  // The rows have a layout of their own above the empty content, so rebuild() can clear them all
  // without removing that content.
  m_rows = new QVBoxLayout;
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(0);
  m_column->addLayout(m_rows);
  if (m_emptyContent) {
    m_emptyContent->setParent(this);
    m_column->addWidget(m_emptyContent);
  }
  rebuild();
  fireAndForget(load(), QStringLiteral("ai_calls.history_section"));
}

QCoro::Task<> AiCallHistorySection::load() {
  QPointer<AiCallHistorySection> self(this);
  // The local copy keeps the gateway alive for the whole call, even if the section and its tiles
  // are destroyed during the wait.
  std::shared_ptr<AiCallsGateway> gateway = m_gateway;
  const int take = m_limit;
  const std::optional<QList<AiCall>> calls = co_await gateway->history(take);
  if (!self) co_return;
  // No value means the load failed, while an empty list is a success with no calls. A failure also
  // empties m_calls, so old tiles do not stay under the failure line.
  m_failed = !calls.has_value();
  m_calls = calls.value_or(QList<AiCall>());
  rebuild();
}

void AiCallHistorySection::rebuild() {
  // takeAt() hands over the layout item but not its widget, so the two are freed separately. The
  // widget has to wait for the event loop, because the retry button calls rebuild() from its own
  // click; hiding it keeps it from being seen until then.
  while (QLayoutItem* item = m_rows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_failed) {
    auto* failed = new QWidget(this);
    failed->setObjectName(QStringLiteral("ai-call-history-failed"));
    auto* row = new QHBoxLayout(failed);
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(aiHistoryLabel(t.text(tx::aiCallsLoadFailed), failed, 13, 400, c.alert, "ai-call-history-failed-text"), 1);
    auto* retry = new HalvixButton(t.text(tx::msgRetry), [this] {
      // Clearing the flag and rebuilding before the load removes the failure line together with
      // this button, so a second press cannot start a parallel load.
      m_failed = false;
      rebuild();
      fireAndForget(load(), QStringLiteral("ai_calls.history_retry"));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, failed);
    retry->setObjectName(QStringLiteral("ai-call-history-retry"));
    row->addWidget(retry);
    m_rows->addWidget(failed);
  } else if (!m_calls.isEmpty()) {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("ai-call-history-header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 4);
    row->setSpacing(6);
    auto* robot = new QLabel(header);
    robot->setPixmap(NavGlyphs::pixmap(QStringLiteral("sparkle"), 16, c.primary, devicePixelRatioF()));
    row->addWidget(robot);
    row->addWidget(aiHistoryLabel(t.text(tx::aiCallsHistoryHeader), header, 14, 600, c.primary, "ai-call-history-title"), 1);
    m_rows->addWidget(header);
    for (const AiCall& call : m_calls) m_rows->addWidget(new AiCallHistoryTile(call, m_gateway, this));
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("ai-call-history-divider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(c.border.name(QColor::HexArgb)));
    m_rows->addWidget(divider);
  }
  // m_calls is empty after a failure too, so the given content then appears below the failure
  // line.
  if (m_emptyContent) m_emptyContent->setVisible(m_calls.isEmpty());
  // A layout gives no room to a hidden widget, which is how the section vanishes when it has
  // neither calls, failure nor content to show.
  setVisible(m_failed || !m_calls.isEmpty() || m_emptyContent);
}
