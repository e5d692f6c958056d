#include "features/settings/presentation/widgets/installed_models_section.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/widgets/pages/elided_label.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/ai_host/services/edge_inventory_probe.h"
#include "features/local_ai/services/install_status.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/settings/data/cache_maintenance_service.h"
#include "features/settings/presentation/widgets/settings_choice_rows.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString modelsCss(const QColor& c) { return c.name(QColor::HexArgb); }

QLabel* modelsText(const QString& text, const QColor& color, qreal points, bool semiBold = false) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPointSizeF(points);
  if (semiBold) f.setWeight(QFont::DemiBold);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(modelsCss(color)));
  return label;
}

}  // namespace

InstalledModelsSection::InstalledModelsSection(InstalledModelsPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("installed-models-section"));
  QPointer<InstalledModelsSection> self(this);
  auto* scope = new localai::LocalAiScope(this);
  QPointer<localai::LocalAiScope> scopeRef(scope);
  if (!ports.installedFilenames) ports.installedFilenames = [] { return EdgeInventoryProbe::installedFilenames(); };
  if (!ports.installedSizes) ports.installedSizes = [] { return EdgeInventoryProbe::installedSizes(); };
  if (!ports.catalogue)
    ports.catalogue = [scopeRef]() -> QCoro::Task<QList<localai::ModelEntry>> {
      if (!scopeRef) throw std::runtime_error("the models page is gone");
      co_return scopeRef->catalogueEntries();
    };
  if (!ports.remove)
    ports.remove = [scopeRef](localai::ModelEntry entry) -> QCoro::Task<> {
      if (!scopeRef) co_return;
      localai::InstallStatusNotifier* status = scopeRef->installStatus(entry.id);
      co_await status->remove(entry);
    };
  if (!ports.confirmDelete)
    ports.confirmDelete = [self](QString name) -> QCoro::Task<bool> {
      if (!self) co_return false;
      const AppLocalizations& t = AppLocalizations::of(self);
      auto* text = modelsText(t.text(tx::settingsClearCacheDeleteModelMessage), hv(self).textMuted, 10);
      const QString title = t.text(tx::settingsClearCacheDeleteModelTitle, name);
      const QString label = t.text(tx::commonDelete);
      HalvixDialogOptions options;
      options.confirmVariant = HalvixButtonVariant::danger;
      options.cancelLabel = t.text(tx::commonCancel);
      const std::optional<bool> answer = co_await HalvixDialog::show<bool>(self, title, text, label, options);
      co_return answer.value_or(false);
    };
  if (!ports.showMessage)
    ports.showMessage = [self](const QString& text) {
      if (self) HalvixSnackbar::show(self, text);
    };
  m_controller = new InstalledModelsController(std::move(ports), this);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_rebuild = new QueuedRebuild(this, [this] { rebuild(); });
  connect(m_controller, &InstalledModelsController::changed, this, [this] { m_rebuild->schedule(); });
  rebuild();
  fireAndForget(m_controller->start(), QStringLiteral("cache.models_start"));
}

InstalledModelsSection::~InstalledModelsSection() = default;

QWidget* InstalledModelsSection::hint(const QString& text) {
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* icon = new QLabel;
  icon->setPixmap(SettingsChoiceRows::assetIcon(QStringLiteral("device"), 18, c.textMuted).pixmap(18, 18));
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(modelsText(text, c.textMuted, 9.5), 1);
  auto* surface = new HvSurface(inner);
  surface->setObjectName(QStringLiteral("installed-models-hint"));
  surface->setPadding(QMargins(14, 14, 14, 14));
  return surface;
}

QWidget* InstalledModelsSection::tile(const InstalledModelRow& model) {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* tileIcon = new QLabel;
  tileIcon->setFixedSize(36, 36);
  tileIcon->setAlignment(Qt::AlignCenter);
  tileIcon->setPixmap(SettingsChoiceRows::assetIcon(QStringLiteral("robot"), 18, c.primary).pixmap(18, 18));
  tileIcon->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(modelsCss(c.primarySoft)));
  row->addWidget(tileIcon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = new ElidedLabel(model.entry.name);
  name->setObjectName(QStringLiteral("installed-model-name-") + model.entry.id);
  QFont nf = name->font();
  nf.setWeight(QFont::DemiBold);
  name->setFont(nf);
  name->setAlignment(SettingsChoiceRows::readingSide(this));
  name->setStyleSheet(QStringLiteral("color: %1;").arg(modelsCss(c.text)));
  texts->addWidget(name);
  const QString size = CacheMaintenanceService::humanSize(model.sizeBytes, t.text(tx::settingsClearCacheEmpty));
  const QString detail =
      model.entry.publisher.isEmpty() ? size : model.entry.publisher + QStringLiteral(" \u00b7 ") + size;
  auto* sub = modelsText(detail, c.textMuted, 9);
  sub->setObjectName(QStringLiteral("installed-model-detail-") + model.entry.id);
  sub->setAlignment(SettingsChoiceRows::readingSide(this));
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  QPointer<InstalledModelsSection> self(this);
  const localai::ModelEntry entry = model.entry;
  auto* remove = new HalvixButton(t.text(tx::commonDelete), [self, entry] {
    if (self) fireAndForget(self->m_controller->deleteModel(entry), QStringLiteral("cache.model_delete"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::sm);
  remove->setObjectName(QStringLiteral("installed-model-delete-") + model.entry.id);
  remove->setIcon(SettingsChoiceRows::assetIcon(QStringLiteral("trash"), 16, c.onPrimary));
  remove->setLoading(model.busy);
  row->addWidget(remove);
  auto* surface = new HvSurface(inner);
  surface->setObjectName(QStringLiteral("installed-model-") + model.entry.id);
  surface->setPadding(QMargins(14, 14, 14, 14));
  return surface;
}

void InstalledModelsSection::rebuild() {
  if (m_content) {
    m_content->hide();
    m_content->deleteLater();
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  m_content = new QWidget;
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const auto spinner = [&] {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("installed-models-loading"));
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 16, 0, 16);
    box->addWidget(new HalvixSpinner(28, holder), 0, Qt::AlignCenter);
    column->addWidget(holder);
  };
  switch (m_controller->catalogueState()) {
    case InstalledModelsController::Catalogue::loading: spinner(); break;
    case InstalledModelsController::Catalogue::failed: column->addWidget(hint(t.text(tx::settingsClearCacheReadModelsError))); break;
    case InstalledModelsController::Catalogue::ready: {
      if (!m_controller->hasProbed()) {
        spinner();
        break;
      }
      const QList<InstalledModelRow> rows = m_controller->rows();
      if (rows.isEmpty()) column->addWidget(hint(t.text(tx::settingsClearCacheNoModels)));
      for (const InstalledModelRow& row : rows) column->addWidget(tile(row));
      break;
    }
  }
  m_column->addWidget(m_content);
}
