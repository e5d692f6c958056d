#include "features/ai_host/services/edge_inventory_probe.h"

#include "core/config/app_paths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <exception>

namespace {

// Base name -> size of every plain file above the minimum, later folders winning.
QHash<QString, qint64> edgeModelFiles() {
  QHash<QString, qint64> out;
  for (const QString& folder : EdgeInventoryProbe::candidateDirs()) {
    const QDir dir(folder);
    if (!dir.exists()) continue;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : entries) {
      if (info.isSymLink() || !info.isFile()) continue;
      const qint64 size = info.size();
      if (size > EdgeInventoryProbe::minimumBytes) out.insert(info.fileName(), size);
    }
  }
  return out;
}

}  // namespace

QStringList EdgeInventoryProbe::candidateDirs() {
  QStringList out;
  QStringList seen;
  const auto add = [&](const QString& path) {
    if (path.isEmpty()) return;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    const QString key = canonical.isEmpty() ? clean : canonical;
    if (seen.contains(key)) return;
    seen << key;
    out << clean;
  };
  for (const QString& base : {AppPaths::documentsDir(), AppPaths::supportDir()}) {
    if (base.isEmpty()) continue;
    add(base);
    add(QDir(base).filePath(QStringLiteral("tavoli_gemma")));
  }
  return out;
}

QCoro::Task<QSet<QString>> EdgeInventoryProbe::installedFilenames() {
  const QHash<QString, qint64> files = edgeModelFiles();
  co_return QSet<QString>(files.keyBegin(), files.keyEnd());
}

QCoro::Task<QHash<QString, qint64>> EdgeInventoryProbe::installedSizes() { co_return edgeModelFiles(); }

QString EdgeInventoryProbe::filenameFor(const ModelEntry& entry) {
  const QUrl url(entry.url);
  if (!url.isValid()) return entry.id;
  const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
  return segments.isEmpty() ? entry.id : segments.last();
}

QCoro::Task<bool> EdgeInventoryProbe::isInstalledOnDisk(ModelEntry entry) {
  const QSet<QString> names = co_await installedFilenames();
  co_return names.contains(filenameFor(entry));
}

QCoro::Task<QList<EdgeInstalledModel>> EdgeInventoryProbe::installedChatModels() {
  QList<EdgeInstalledModel> out;
  try {
    const QSet<QString> names = co_await installedFilenames();
    if (names.isEmpty()) co_return out;
    const QList<ModelEntry> catalogue = ModelCatalogRepo(LocalAiPrefs::getUserModels()).load();
    for (const ModelEntry& entry : catalogue) {
      if (!entry.supports(ModelTask::chat) || entry.modelType == CatalogModelType::platform) continue;
      if (names.contains(filenameFor(entry))) out.append(EdgeInstalledModel{entry.id, entry.name});
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[EdgeInventoryProbe] list failed (advertising none):" << e.what();
    out.clear();
  } catch (...) {
    qDebug().noquote() << "[EdgeInventoryProbe] list failed (advertising none)";
    out.clear();
  }
  co_return out;
}
