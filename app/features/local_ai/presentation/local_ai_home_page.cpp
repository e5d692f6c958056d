/*
 * Builds a scrolling grid with one card per entry of homeUseCases() and rearranges it as the
 * available width changes. The cards are created once in the constructor; layOut() then just moves
 * them between cells, and does so only when columnsFor() gives a new column count. Both the page's
 * own resize and that of the scroll viewport lead to layOut(). A pressed card goes to openUseCase,
 * and the settings button pushes its page through the enclosing Navigator.
 */
#include "features/local_ai/presentation/local_ai_home_page.h"

#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "features/local_ai/presentation/local_ai_settings_page.h"
#include "features/local_ai/presentation/widgets/use_case_card.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/use_cases/use_case_router.h"
#include "l10n/keys/local.h"

#include <QEvent>
#include <QGridLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace localai {
namespace {

constexpr int kGridMargin = 16;
constexpr int kGridGap = 14;

// Does nothing when `from` has no navigator. The route is moved into the coroutine's parameter,
// which keeps it alive until pushRoute takes it, and `make` runs only when the route asks for its
// page.
void pushPage(QWidget* from, const QString& name, std::function<QWidget*()> make) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) return;
  auto route = std::make_unique<Route>(RouteSettings{name, {}}, [make](Route&) -> QWidget* { return make(); });
  fireAndForget(
      [](Navigator* nav, std::unique_ptr<Route> r) -> QCoro::Task<> { (void)co_await nav->pushRoute(std::move(r)); }(
          navigator, std::move(route)),
      QStringLiteral("localAi.push"));
}

}  // namespace

LocalAiHomePage::LocalAiHomePage(QWidget* parent) : QWidget(parent), m_scope(new LocalAiScope(this)) {
  setObjectName(QStringLiteral("local-ai-home"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  HalvixIconButton::Options settings;
  settings.asset = QStringLiteral("assets/icons/settings.svg");
  settings.tooltip = AppLocalizations::of(this).text(tx::localAiSettingsTitle);
  settings.onPressed = [this] { openSettings(); };
  auto* settingsButton = new HalvixIconButton(settings);
  settingsButton->setObjectName(QStringLiteral("local-ai-home-settings"));
  auto* bar = new HalvixAppBar(QStringLiteral("LocalAI"), nullptr, {settingsButton});
  bar->setObjectName(QStringLiteral("local-ai-home-bar"));
  column->addWidget(bar);

  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("local-ai-home-scroll"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  // The viewport can change width while the page does not, for example when a vertical scroll bar
  // appears, so its resizes are watched separately.
  m_scroll->viewport()->installEventFilter(this);
  m_grid = new QWidget;
  m_grid->setObjectName(QStringLiteral("local-ai-home-grid"));
  m_gridLayout = new QGridLayout(m_grid);
  m_gridLayout->setContentsMargins(kGridMargin, kGridMargin, kGridMargin, kGridMargin);
  m_gridLayout->setHorizontalSpacing(kGridGap);
  m_gridLayout->setVerticalSpacing(kGridGap);
  for (const UseCaseDef& useCase : homeUseCases())
    m_cards.append(new UseCaseCard(useCase, [this, useCase] { openUseCase(this, useCase); }));
  m_scroll->setWidget(m_grid);
  column->addWidget(m_scroll, 1);
  // Gives the cards their first cells, and with them their parent widget. m_columns starts at 0,
  // which columnsFor() never returns, so this call always gets past the early exit.
  layOut();
}

LocalAiHomePage::~LocalAiHomePage() = default;

int LocalAiHomePage::columnsFor(int gridWidth) {
  // Limits are exclusive: 599 gives 2 columns, 600 gives 3 and 900 gives 4.
  if (gridWidth < 600) return 2;
  if (gridWidth < 900) return 3;
  return 4;
}

void LocalAiHomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

bool LocalAiHomePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) layOut();
  return QWidget::eventFilter(watched, event);
}

void LocalAiHomePage::layOut() {
  // The width the grid has: the scroll area's viewport, or the page before it is laid out.
  const int width = m_scroll->viewport()->width() > 0 && isVisible() ? m_scroll->viewport()->width() : this->width();
  const int columns = columnsFor(width);
  // Most resizes keep the column count and stop here, leaving the grid untouched.
  if (columns == m_columns) return;
  m_columns = columns;
  // Takes the cards out of their old cells without deleting them.
  for (UseCaseCard* card : m_cards) m_gridLayout->removeWidget(card);
  // Covers all four possible columns, because going from 4 to 2 would otherwise leave columns 2
  // and 3 empty but still claiming width.
  for (int c = 0; c < 4; ++c) m_gridLayout->setColumnStretch(c, c < columns ? 1 : 0);
  // Fills row by row: with 3 columns, index 5 lands in row 1, column 2.
  for (int i = 0; i < m_cards.size(); ++i) m_gridLayout->addWidget(m_cards[i], i / columns, i % columns);
  m_gridLayout->setRowStretch(static_cast<int>((m_cards.size() + columns - 1) / columns), 1);
}

void LocalAiHomePage::openSettings() {
  pushPage(this, QStringLiteral("LocalAiSettingsPage"), [] { return new LocalAiSettingsPage; });
}

}  // namespace localai
