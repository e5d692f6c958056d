/*
 * Fetches the account's devices when opened and again on each refresh, and draws one row per
 * device. load() replaces the stored list and then calls render(), which rebuilds the column from
 * it. Ages such as "5m ago" are worked out while drawing, so they move on only with the next
 * redraw. Coroutines and callbacks check a guarded pointer, because the screen can be closed while
 * a request is under way.
 */
#include "features/settings/presentation/screens/ai_nodes_presence_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

// Builds the fixed frame once; later redraws touch only m_column. That column has to exist before
// render() is called, and the first render() shows the spinner because m_loading starts as true.
AiNodesPresenceScreen::AiNodesPresenceScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-nodes-presence-screen"));
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  content->setMaximumWidth(760);
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(16, 16, 16, 24);
  m_column->setSpacing(10);
  // The outer widget fills the scroll area, while the content inside it is centred, held to the
  // top and at most 760 wide.
  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  centring->setContentsMargins(0, 0, 0, 0);
  centring->addWidget(content, 1, Qt::AlignHCenter | Qt::AlignTop);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(centre);
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsAiNodesTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = scroll;
  options.showBack = true;
  // The frame keeps this callback, so it holds a guarded pointer and does nothing once the screen
  // is gone.
  const QPointer<AiNodesPresenceScreen> self(this);
  // The frame's refresh stands for pulling the list down.
  options.onRefresh = [self] {
    if (self) fireAndForget(self->load(), QStringLiteral("ai_nodes.refresh"));
  };
  // The options are moved into the frame and must not be read after this line.
  auto* frame = new DashboardScaffold(std::move(options));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  render();
  fireAndForget(load(), QStringLiteral("ai_nodes.load"));
}

// m_loading is cleared here and not set again, so a refresh leaves the present rows on screen
// until the new list arrives, with no spinner in between.
QCoro::Task<> AiNodesPresenceScreen::load() {
  const QPointer<AiNodesPresenceScreen> self(this);
  const QList<AiNodePresence> nodes = co_await AiPlatformApi::getNodePresence();
  // Members may be touched only after this check, as the screen may have been destroyed during the
  // wait.
  if (!self) co_return;
  m_nodes = nodes;
  m_loading = false;
  render();
}

// Picks the largest unit that fits and drops the remainder: 59 seconds is "just now", 60 gives 1
// minute, 3599 gives 59 minutes, 3600 gives 1 hour and 90000 gives 1 day. A last-seen time
// slightly in the future yields a negative number and so also reads "just now".
QString AiNodesPresenceScreen::ago(const AppLocalizations& t, const QDateTime& lastSeenUtc, const QDateTime& nowUtc) {
  const qint64 seconds = lastSeenUtc.secsTo(nowUtc);
  if (seconds < 60) return t.text(tx::settingsAiNodesJustNow);
  if (seconds < 3600) return t.text(tx::settingsAiNodesMinutesAgo, seconds / 60);
  if (seconds < 86400) return t.text(tx::settingsAiNodesHoursAgo, seconds / 3600);
  return t.text(tx::settingsAiNodesDaysAgo, seconds / 86400);
}

void AiNodesPresenceScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // takeAt() gives up the layout item but leaves its widget alive, so both are released. Hiding
  // comes first because deleteLater() acts only once control is back in the event loop.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (m_loading) {
    m_column->addStretch(1);
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("ai-nodes-loading"));
    m_column->addWidget(spinner, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
    return;
  }
  m_column->addWidget(use_ai_parts::notice(QStringLiteral("devices"), t.text(tx::settingsAiNodesIntro), c.primary, 0.06, 0.0,
                                           QStringLiteral("ai-nodes-intro"), c.text));
  // The introduction above stays in place for an empty list, and the loop below then adds nothing.
  if (m_nodes.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::settingsAiNodesEmptyTitle), t.text(tx::settingsAiNodesEmptyMessage),
                                       use_ai_parts::buttonIcon(QStringLiteral("computer"), 40, c.textMuted));
    empty->setObjectName(QStringLiteral("ai-nodes-empty"));
    m_column->addWidget(empty);
  }
  for (const AiNodePresence& node : m_nodes) m_column->addWidget(nodeRow(node));
  m_column->addStretch(1);
}

// Builds one row: a tile for the kind of device, its name with kind and age below, and a state
// chip on the right.
QWidget* AiNodesPresenceScreen::nodeRow(const AiNodePresence& node) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  QColor tileFill = c.primary;
  tileFill.setAlphaF(0.12);
  QLabel* tile = use_ai_parts::icon(node.isHub() ? QStringLiteral("router") : QStringLiteral("computer"), 22, c.primary);
  line->addWidget(use_ai_parts::tinted(tile, c.primary, 0.12, 0.0, QStringLiteral("ai-node-tile")));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // A device without a name is shown by its account id, so the row is never left without a heading
  // when that id is present.
  QLabel* name = use_ai_parts::text(node.name.isEmpty() ? node.accountId : node.name, 14.5, 700, c.text,
                                    QStringLiteral("ai-node-name"));
  name->setWordWrap(false);
  texts->addWidget(name);
  QString kind = node.isHub() ? t.text(tx::settingsAiNodesHub) : t.text(tx::settingsAiNodesComputer);
  // The last-seen time is optional; without it the line names only the kind. The current time
  // comes from the app's Clock, the same source for each row.
  if (node.lastSeenUtc) kind += t.text(tx::settingsAiNodesSeenSuffix, ago(t, *node.lastSeenUtc, Clock::instance().nowUtc()));
  texts->addWidget(use_ai_parts::text(kind, 12, 400, c.textMuted, QStringLiteral("ai-node-kind")));
  line->addLayout(texts, 1);
  // live() decides the chip's colour and whether the dot is filled or hollow, so the state does
  // not rest on colour alone. The row's highlight further down follows online() instead, a
  // separate test.
  const QColor colour = node.live() ? c.success : c.textMuted;
  auto* chip = new QWidget;
  auto* chipLine = new QHBoxLayout(chip);
  chipLine->setContentsMargins(0, 0, 0, 0);
  chipLine->setSpacing(4);
  chipLine->addWidget(use_ai_parts::text(node.live() ? QStringLiteral("●") : QStringLiteral("○"), 10, 700, colour,
                                         QStringLiteral("ai-node-dot")));
  chipLine->addWidget(use_ai_parts::text(node.localizedStateLabel(t), 12, 600, colour, QStringLiteral("ai-node-state")));
  line->addWidget(chip);
  auto* row = new HvSurface(inner);
  row->setObjectName(QStringLiteral("ai-node-row"));
  row->setHighlighted(node.online());
  return row;
}
