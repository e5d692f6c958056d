/*
 * Shows one use case as a title bar and an active model bar, in a scope of its own. The
 * constructor puts in a placeholder bar at once, then a coroutine reads the task's active model
 * from the preferences, looks it up in the catalogue and swaps in the real bar.
 */
#include "features/local_ai/presentation/use_case_page.h"

#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "features/local_ai/presentation/widgets/active_model_bar.h"
#include "features/local_ai/services/local_ai_scope.h"

#include <QPointer>
#include <QVBoxLayout>

namespace localai {

UseCasePage::UseCasePage(UseCaseDef useCase, QWidget* parent)
    : QWidget(parent), m_useCase(std::move(useCase)), m_scope(new LocalAiScope(this)) {
  // Reads the member, since the parameter has been moved from.
  setObjectName(QStringLiteral("local-ai-use-case-") + nameOf(m_useCase.task));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new HalvixAppBar(m_useCase.title));
  m_barSlot = new QWidget;
  auto* slot = new QVBoxLayout(m_barSlot);
  slot->setContentsMargins(0, 0, 0, 0);
  slot->addWidget(new ActiveModelBar(std::nullopt, {}, true));
  column->addWidget(m_barSlot);
  column->addStretch(1);
  showActiveModel();
}

void UseCasePage::showActiveModel() {
  QPointer<UseCasePage> self(this);
  fireAndForget(
      [](QPointer<UseCasePage> page) -> QCoro::Task<> {
        const LocalAiPrefs prefs = page->m_scope->prefs();
        const QString slot = preferenceKeyOf(page->m_useCase.task);
        const std::optional<QString> active = co_await prefs.getActiveModel(slot);
        // The page may have closed during the read; past this point its layout is touched.
        if (!page) co_return;
        std::optional<ModelEntry> entry;
        if (active)
          for (const ModelEntry& e : page->m_scope->catalogueEntries())
            if (e.id == *active) entry = e;
        QLayout* slotLayout = page->m_barSlot->layout();
        // Taking an item out of a layout deletes neither it nor its widget, so both are deleted
        // here; otherwise the placeholder would stay visible.
        while (QLayoutItem* item = slotLayout->takeAt(0)) {
          delete item->widget();
          delete item;
        }
        // Choosing a model belongs to the use case's own page.
        slotLayout->addWidget(new ActiveModelBar(entry, {}, false));
      }(self),
      QStringLiteral("localAi.useCase"));
}

}  // namespace localai
