#pragma once

// The downloaded on-device models of the clear-cache page: the catalogue
// joined with the model files found on disk by file name, one row per
// model id, and deleting a model through its install state, so every page
// showing that model sees it go. A delete that raises, or a model whose file
// is still there after it, is reported as not deleted.

#include "features/local_ai/domain/model_entry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct InstalledModelsPorts {
  std::function<QCoro::Task<QSet<QString>>()> installedFilenames;
  std::function<QCoro::Task<QHash<QString, qint64>>()> installedSizes;
  // Throws when the catalogue cannot be read.
  std::function<QCoro::Task<QList<localai::ModelEntry>>()> catalogue;
  std::function<QCoro::Task<>(localai::ModelEntry entry)> remove;
  std::function<QCoro::Task<bool>(QString modelName)> confirmDelete;
  std::function<void(const QString& text)> showMessage;
};

struct InstalledModelRow {
  localai::ModelEntry entry;
  std::optional<qint64> sizeBytes;
  bool busy = false;
};

class InstalledModelsController final : public QObject {
  Q_OBJECT
public:
  enum class Catalogue { loading, failed, ready };

  explicit InstalledModelsController(InstalledModelsPorts ports, QObject* parent = nullptr);

  Catalogue catalogueState() const { return m_catalogueState; }
  bool hasProbed() const { return m_probed; }
  QList<InstalledModelRow> rows() const;
  bool isDeleting(const QString& id) const { return m_deleting.contains(id); }

  // Reads the catalogue and probes the folders.
  QCoro::Task<> start();
  QCoro::Task<> probe();
  QCoro::Task<> deleteModel(localai::ModelEntry entry);

  static QString fileNameOf(const localai::ModelEntry& entry);
  static QString failureText(const QString& name);

Q_SIGNALS:
  void changed();

private:
  QCoro::Task<> loadCatalogue();

  InstalledModelsPorts m_ports;
  Catalogue m_catalogueState = Catalogue::loading;
  QList<localai::ModelEntry> m_catalogue;
  QSet<QString> m_files;
  QHash<QString, qint64> m_sizes;
  bool m_probed = false;
  QSet<QString> m_deleting;
};
