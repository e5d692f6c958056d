/*
 * Lays out a scrolling settings page whose last part, the test panel, depends on what is
 * installed. The constructor builds the fixed widgets and starts loadInstalled(), which stores the
 * first installed chat model's id and calls rebuild() to create, retarget or hide the panel. The
 * browse button runs manage(), which opens the picker and then takes the same path again, so a
 * model added or removed there shows up on return.
 */
#include "features/settings/presentation/screens/edge_ai_models_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/ai_host/services/device_resource_monitor.h"
#include "features/ai_host/services/edge_inventory_probe.h"
#include "features/settings/presentation/engine/inline_model_test_panel.h"
#include "features/settings/presentation/engine/system_resource_panel.h"
#include "features/settings/presentation/widgets/on_device_models_status.h"
#include "features/settings/presentation/widgets/settings_sub_page.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/settings.h"

#include <QPointer>
#include <QVBoxLayout>

EdgeAiModelsScreen::EdgeAiModelsScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("edge-ai-models-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const settings_sub_page::Scrolling page = settings_sub_page::scrolling(this, t.text(tx::settingsLlmEdgeTitle), 0);
  m_column = page.column;
  auto* panel = new SystemResourcePanel;
  panel->setExpanded(true);
  panel->showSample(DeviceResourceMonitor::instance().latest().value());
  m_column->addWidget(panel);
  m_column->addSpacing(16);
  m_column->addWidget(use_ai_parts::notice(QStringLiteral("smartphone"), t.text(tx::settingsLlmEdgeIntro), c.primary, 0.08, 0.0,
                                           QStringLiteral("edge-ai-intro"), c.text));
  m_column->addSpacing(14);
  const QPointer<EdgeAiModelsScreen> self(this);
  auto* browse = new HalvixButton(t.text(tx::settingsLlmBrowseDownloadModels), [self] {
    if (self) fireAndForget(self->manage(), QStringLiteral("edge_ai.manage"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  browse->setIcon(use_ai_parts::buttonIcon(QStringLiteral("search"), 18, c.onPrimary));
  browse->setObjectName(QStringLiteral("edge-ai-browse"));
  m_column->addWidget(browse, 0, Qt::AlignLeft);
  m_column->addSpacing(14);
  m_status = new OnDeviceModelsStatus(QList<ModelTask>{ModelTask::chat});
  m_column->addWidget(m_status);
  m_column->addStretch(1);
  fireAndForget(loadInstalled(), QStringLiteral("edge_ai.installed"));
}

// The arguments are named locals so that they live in the coroutine's frame and stay valid while
// the picker is open. The page may be gone once it closes, hence the guard before loading again.
QCoro::Task<> EdgeAiModelsScreen::manage() {
  const QPointer<EdgeAiModelsScreen> self(this);
  const QString slot = QStringLiteral("chat");
  const QList<ModelTask> extra;
  const OnDeviceModelPicker picker;
  co_await openOnDeviceModels(this, ModelTask::chat, slot, extra, picker);
  if (self) co_await loadInstalled();
}

QCoro::Task<> EdgeAiModelsScreen::loadInstalled() {
  const QPointer<EdgeAiModelsScreen> self(this);
  const QList<EdgeInstalledModel> models = co_await EdgeInventoryProbe::installedChatModels();
  if (!self) co_return;
  // An empty inventory clears the id, which is how rebuild() knows to hide the panel after the
  // last model is removed.
  m_installed = models.isEmpty() ? std::nullopt : std::optional<QString>(models.first().id);
  rebuild();
}

// The panel is created on the first installed model and then kept: it is hidden when there is none
// and given a new model only when the id differs, so an unchanged model leaves it untouched.
void EdgeAiModelsScreen::rebuild() {
  if (!m_installed) {
    if (m_test) m_test->hide();
    return;
  }
  if (!m_test) {
    m_test = new InlineModelTestPanel(QStringLiteral("edge"), *m_installed, QStringLiteral("Edge AI"));
    m_test->setObjectName(QStringLiteral("edge-ai-test"));
    // The column ends in a stretch, and both inserts go just before it. With 8 items the spacing
    // lands at index 7; the count is then 9, so the panel lands at 8 and the stretch stays last.
    // The count must be read again for the second insert.
    m_column->insertSpacing(m_column->count() - 1, 14);
    m_column->insertWidget(m_column->count() - 1, m_test);
  } else if (m_test->model() != *m_installed) {
    m_test->setModel(*m_installed);
  }
  m_test->show();
}
