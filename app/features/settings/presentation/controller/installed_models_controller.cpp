/*
 * Shows which catalogue models are on this computer by joining two independent reads, the
 * catalogue and a probe of the installed files. The two meet in rows(), computed anew on each
 * call, with the file name as the key. Deleting a model ends with another probe, whose findings
 * decide the message along with any error raised. Failures are reported and become state, so the
 * page still gets its changed().
 */
#include "features/settings/presentation/controller/installed_models_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/local_ai/model_catalog.h"
#include "core/observability/app_errors.h"
#include "features/ai_host/services/edge_inventory_probe.h"
#include "l10n/keys/settings.h"

#include <QPointer>

InstalledModelsController::InstalledModelsController(InstalledModelsPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {}

// The probe takes the global ModelEntry, not the localai one, so the fields are copied over. Using
// the probe's own naming keeps these names comparable with the files it finds.
QString InstalledModelsController::fileNameOf(const localai::ModelEntry& entry) {
  ::ModelEntry probed;
  probed.id = entry.id;
  probed.name = entry.name;
  probed.url = entry.url;
  return EdgeInventoryProbe::filenameFor(probed);
}

QString InstalledModelsController::failureText(const QString& name) {
  return AppLocalizationScope::instance().current().text(tx::settingsClearCacheModelDeleteFailed, name);
}

QList<InstalledModelRow> InstalledModelsController::rows() const {
  QList<InstalledModelRow> out;
  QSet<QString> ids;
  for (const localai::ModelEntry& entry : m_catalogue) {
    const QString file = fileNameOf(entry);
    // An id listed twice in the catalogue gives one row, from its first entry whose file is
    // installed.
    if (!m_files.contains(file) || ids.contains(entry.id)) continue;
    ids.insert(entry.id);
    std::optional<qint64> size;
    // The measured size wins. Without one the catalogue's megabytes are converted, 700 giving
    // 734003200 bytes, and a figure below 1 leaves the size unknown.
    if (const auto it = m_sizes.constFind(file); it != m_sizes.constEnd()) size = *it;
    else if (entry.sizeMb >= 1) size = entry.sizeMb * 1048576;
    out.append(InstalledModelRow{entry, size, m_deleting.contains(entry.id)});
  }
  return out;
}

QCoro::Task<> InstalledModelsController::start() {
  const QPointer<InstalledModelsController> self(this);
  // A failed catalogue does not throw out of here, so the probe runs either way.
  co_await loadCatalogue();
  if (!self) co_return;
  co_await probe();
}

QCoro::Task<> InstalledModelsController::loadCatalogue() {
  const QPointer<InstalledModelsController> self(this);
  try {
    QList<localai::ModelEntry> entries = co_await m_ports.catalogue();
    if (!self) co_return;
    m_catalogue = std::move(entries);
    m_catalogueState = Catalogue::ready;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("cache.models_catalogue"));
    if (!self) co_return;
    // An earlier catalogue is kept, and only the state tells of the failure.
    m_catalogueState = Catalogue::failed;
  }
  emit changed();
}

QCoro::Task<> InstalledModelsController::probe() {
  const QPointer<InstalledModelsController> self(this);
  QSet<QString> files;
  QHash<QString, qint64> sizes;
  try {
    files = co_await m_ports.installedFilenames();
    sizes = co_await m_ports.installedSizes();
  } catch (...) {
    // The probe skips what it cannot read; a probe that fails whole lists nothing.
    AppErrors::reportCaught(QStringLiteral("cache.models_probe"));
    // The first read may have succeeded before the second threw, so both are emptied to keep names
    // and sizes from the same probe.
    files.clear();
    sizes.clear();
  }
  if (!self) co_return;
  m_files = std::move(files);
  m_sizes = std::move(sizes);
  m_probed = true;
  emit changed();
}

QCoro::Task<> InstalledModelsController::deleteModel(localai::ModelEntry entry) {
  if (m_deleting.contains(entry.id)) co_return;
  const QPointer<InstalledModelsController> self(this);
  const QString name = entry.name;
  if (!m_ports.confirmDelete) co_return;
  const bool yes = co_await m_ports.confirmDelete(name);
  if (!self || !yes) co_return;
  m_deleting.insert(entry.id);
  emit changed();
  bool failed = false;
  try {
    co_await m_ports.remove(entry);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("cache.model_delete"));
    failed = true;
  }
  if (!self) co_return;
  // The row stays marked as deleting until the probe has answered, so it can't look idle while its
  // file is still listed from before.
  co_await probe();
  if (!self) co_return;
  m_deleting.remove(entry.id);
  emit changed();
  // A file the probe still finds is a model still on this computer.
  if (m_files.contains(fileNameOf(entry))) failed = true;
  if (m_ports.showMessage)
    m_ports.showMessage(failed ? failureText(name)
                               : AppLocalizationScope::instance().current().text(tx::settingsClearCacheModelDeleted, name));
}
