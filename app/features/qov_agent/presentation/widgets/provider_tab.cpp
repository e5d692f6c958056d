/*
 * Draws the provider page from the controller's provider note and provider chain. build() stacks a
 * card that opens the provider settings, the numbered chain or a fallback line, and a card of
 * fixed capability texts. The page changes no setting itself: its one action is the callback
 * passed to the constructor. The constructor stores that callback before it calls refresh(),
 * because build() hands it to the first card.
 */
#include "features/qov_agent/presentation/widgets/provider_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qov_agent {

namespace {

// Makes one icon-and-text row without a parent; the layout it is added to takes it over. The icon
// is aligned to the top so that it stays beside the title when the message wraps over several
// lines.
QWidget* providerCapabilityRow(const char* asset, const QString& title, const QString& message, const HalvixColors& c) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  line->addWidget(QovUi::icon(QovUi::glyph(asset, 20, c.primary), 24), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(QovUi::text(title, c.text, 11.5, true));
  texts->addWidget(QovUi::text(message, c.textMuted, 10.5));
  line->addLayout(texts, 1);
  return row;
}

}  // namespace

ProviderTab::ProviderTab(QovAgentController* controller, std::function<void()> openProvider, QWidget* parent)
    : QovTabPage(controller, parent), m_openProvider(std::move(openProvider)) {
  setObjectName(QStringLiteral("qov-provider-tab"));
  refresh();
}

void ProviderTab::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  {
    // Each card is built in its own block, which lets the names inner, line and card be used again
    // further down without mixing up the widgets.
    auto* inner = new QWidget;
    auto* line = new QHBoxLayout(inner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(QovUi::icon(QovUi::glyph("sparkle", 22, c.primary), 26));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(QovUi::text(t.text(tx::aiQovUsesProviderPriority), c.text, 12, true));
    // The controller's note may be empty; the general priority text then takes its place, so the
    // line is not left blank.
    const QString said = m_controller->providerInfo().note;
    QLabel* note = QovUi::text(said.isEmpty() ? t.text(tx::aiQovUsesProviderPriority) : said, c.textMuted, 10.5);
    note->setObjectName(QStringLiteral("qov-provider-note"));
    texts->addWidget(note);
    line->addLayout(texts, 1);
    line->addWidget(QovUi::icon(QovUi::glyph("chevron-right", 18, c.textMuted), 20));
    auto* card = new HvSurface(inner);
    card->setObjectName(QStringLiteral("qov-provider-card"));
    card->setPadding(QMargins(14, 12, 14, 12));
    // The tap belongs to the whole card. The chevron is a plain icon label with no action of its
    // own.
    card->setOnTap(m_openProvider);
    column->addWidget(card);
  }
  column->addWidget(QovUi::text(t.text(tx::aiQovResolvedOrder), c.textMuted, 10, true));
  {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const QStringList chain = m_controller->providerChain();
    // No else is needed: with an empty chain the loop below runs zero times, so the card holds
    // either this fallback line or the numbered rows.
    if (chain.isEmpty()) {
      auto* line = new QHBoxLayout;
      line->addWidget(QovUi::icon(QovUi::glyph("info", 18, c.info), 22), 0, Qt::AlignTop);
      QLabel* fallback = QovUi::text(t.text(tx::aiQovDefaultProviderFallback), c.textMuted, 11);
      fallback->setObjectName(QStringLiteral("qov-provider-fallback"));
      line->addWidget(fallback, 1);
      col->addLayout(line);
    }
    for (qsizetype i = 0; i < chain.size(); ++i) {
      auto* row = new QWidget;
      // The object name counts from 0 and the visible number from 1: the first provider is
      // qov-chain-row-0 and shows "1". Code that looks rows up by name depends on the zero-based
      // form.
      row->setObjectName(QStringLiteral("qov-chain-row-%1").arg(i));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(10);
      QLabel* number = QovUi::text(QString::number(i + 1), c.primary, 11, true, false);
      number->setObjectName(QStringLiteral("qov-chain-position"));
      // A fixed width keeps the provider names in one column whatever the width of the digits.
      number->setFixedWidth(22);
      number->setAlignment(Qt::AlignCenter);
      line->addWidget(number);
      // The last argument turns wrapping off, so each provider stays on a single line.
      QLabel* label = QovUi::text(qovProviderLabel(t, chain[i]), c.text, 11.5, false, false);
      label->setObjectName(QStringLiteral("qov-chain-label"));
      line->addWidget(label, 1);
      // The chain's order is its priority, so the first entry is the one marked as default. A
      // chain of one still gets the pill.
      if (i == 0) {
        QWidget* pill = QovUi::pill(t.text(tx::settingsAiPriorityDefaultPill), c.primary);
        pill->setObjectName(QStringLiteral("qov-chain-default"));
        line->addWidget(pill);
      }
      col->addWidget(row);
    }
    auto* card = new HvSurface(inner);
    card->setObjectName(QStringLiteral("qov-resolved-order"));
    card->setPadding(QMargins(14, 12, 14, 12));
    column->addWidget(card);
  }
  column->addWidget(QovUi::text(t.text(tx::aiQovNeverStoresKey), c.textMuted, 10.5));
  column->addWidget(QovUi::text(t.text(tx::aiQovFullAssistant), c.textMuted, 10, true));
  {
    // These two rows do not depend on the controller; they look the same with an empty chain as
    // with a full one.
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(providerCapabilityRow("hub", t.text(tx::aiQovUsesAllModels), t.text(tx::aiQovUsesAllModelsMsg), c));
    col->addWidget(providerCapabilityRow("sparkle-filled", t.text(tx::aiQovFullToolAccess), t.text(tx::aiQovFullToolAccessMsg), c));
    auto* card = new HvSurface(inner);
    card->setPadding(QMargins(14, 12, 14, 12));
    column->addWidget(card);
  }
}

}  // namespace qov_agent
