/*
 * Turns a plain table of answers into the callback ports that the cache and model controllers
 * take. Each port holds the shared fake and reads its fields when it is called, so a test can
 * change an answer between two calls and read the recorded ones through the same object. Clearing
 * and removing write to the tables that measuring reads, so a controller that measures again sees
 * the effect of its own action.
 */
#pragma once

// Fakes of the clear-cache page: measures and clears answered from a
// table, and a model probe, catalogue and delete that record their calls.

#include "features/local_ai/domain/model_entry.h"
#include "features/settings/presentation/controller/clear_cache_controller.h"
#include "features/settings/presentation/controller/installed_models_controller.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

struct FakeCaches {
  QMap<CacheKind, std::optional<qint64>> sizes;
  QSet<CacheKind> failing;  // their clear answers false and leaves the size
  QStringList messages;
  bool confirmAnswer = true;
  int confirms = 0;

  // `self` must be the pointer that owns this object: the lambdas capture it instead of `this`,
  // which keeps the fake alive as long as a port exists.
  ClearCachePorts ports(std::shared_ptr<FakeCaches> self) {
    ClearCachePorts p;
    p.service.measure = [self](CacheKind kind) -> QCoro::Task<std::optional<qint64>> {
      // A kind without an entry measures as nullopt, which differs from the 0 that a successful
      // clear stores.
      co_return self->sizes.value(kind, std::nullopt);
    };
    p.service.clear = [self](CacheKind kind) -> QCoro::Task<bool> {
      if (self->failing.contains(kind)) co_return false;
      self->sizes.insert(kind, 0);
      co_return true;
    };
    p.confirm = [self](QString, QString, QString) -> QCoro::Task<bool> {
      ++self->confirms;
      co_return self->confirmAnswer;
    };
    p.showMessage = [self](const QString& text) { self->messages.append(text); };
    return p;
  }
};

inline localai::ModelEntry modelEntry(const QString& id, const QString& name, const QString& file,
                                      const QString& publisher = QStringLiteral("Acme"), qint64 sizeMb = 0) {
  localai::ModelEntry e;
  e.id = id;
  e.name = name;
  e.publisher = publisher;
  // The file name is kept nowhere else in the entry, so it has to be read back from the address.
  e.url = QStringLiteral("https://models.test/files/") + file;
  e.sizeMb = sizeMb;
  return e;
}

struct FakeModels {
  QList<localai::ModelEntry> catalogue;
  bool catalogueFails = false;
  QHash<QString, qint64> files;  // on disk, by name
  QStringList removed;
  bool removeThrows = false;
  bool removeLeavesFile = false;
  bool confirmAnswer = true;
  QStringList messages;
  std::function<void(const localai::ModelEntry&)> onRemove;

  InstalledModelsPorts ports(std::shared_ptr<FakeModels> self) {
    InstalledModelsPorts p;
    p.installedFilenames = [self]() -> QCoro::Task<QSet<QString>> {
      QSet<QString> out;
      // Files of 1 MiB or less are left out: 1048576 bytes is not installed, 1048577 is.
      // `installedSizes` applies the same bound, so both ports agree.
      for (auto it = self->files.begin(); it != self->files.end(); ++it)
        if (it.value() > 1024 * 1024) out.insert(it.key());
      co_return out;
    };
    p.installedSizes = [self]() -> QCoro::Task<QHash<QString, qint64>> {
      QHash<QString, qint64> out;
      for (auto it = self->files.begin(); it != self->files.end(); ++it)
        if (it.value() > 1024 * 1024) out.insert(it.key(), it.value());
      co_return out;
    };
    p.catalogue = [self]() -> QCoro::Task<QList<localai::ModelEntry>> {
      if (self->catalogueFails) throw std::runtime_error("catalogue unreadable");
      QList<localai::ModelEntry> copy = self->catalogue;
      co_return copy;
    };
    // The id is recorded first, so `removed` lists failed attempts too. The hook runs while the
    // file is still in the table, before the throw.
    p.remove = [self](localai::ModelEntry entry) -> QCoro::Task<> {
      self->removed.append(entry.id);
      if (self->onRemove) self->onRemove(entry);
      if (self->removeThrows) throw std::runtime_error("disk busy");
      if (!self->removeLeavesFile) self->files.remove(InstalledModelsController::fileNameOf(entry));
      co_return;
    };
    p.confirmDelete = [self](QString) -> QCoro::Task<bool> { co_return self->confirmAnswer; };
    p.showMessage = [self](const QString& text) { self->messages.append(text); };
    return p;
  }
};
