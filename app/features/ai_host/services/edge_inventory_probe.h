#pragma once

// Finds the on-device models that the app itself has downloaded: files of
// more than 1 MiB in the app's documents and support folders and their
// "tavoli_gemma" subfolders, matched to the catalogue's chat models by file
// name. Links are not followed; a folder reached twice is searched once.

#include "core/local_ai/model_catalog.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

struct EdgeInstalledModel {
  QString id;
  QString name;
  bool operator==(const EdgeInstalledModel&) const = default;
};

class EdgeInventoryProbe {
public:
  static constexpr qint64 minimumBytes = 1024 * 1024;

  // Catalogue chat models whose files are on disk; empty on any failure.
  static QCoro::Task<QList<EdgeInstalledModel>> installedChatModels();
  static QCoro::Task<QSet<QString>> installedFilenames();
  static QCoro::Task<QHash<QString, qint64>> installedSizes();
  static QCoro::Task<bool> isInstalledOnDisk(ModelEntry entry);
  // The last path segment of the entry's address, else its id.
  static QString filenameFor(const ModelEntry& entry);
  static QStringList candidateDirs();
};
