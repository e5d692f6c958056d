#pragma once

// Builds the model inventory afresh on every call from the on-device models
// on disk and the models of the engines the local host reaches, and keeps
// the user's order, default and sharing choices in preferences.

#include "core/local_ai/model_catalog.h"
#include "core/services/ai_platform/ai_host_models.h"
#include "features/ai_host/domain/model_inventory.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ModelInventoryService {
public:
  static constexpr const char* orderKey = "ai_model_inventory_order_v1";
  static constexpr const char* defaultKey = "ai_model_inventory_default_v1";
  static constexpr const char* sharedKey = "ai_model_shared_to_account_v1";

  // Where the models come from; each part falls back to the app's own.
  struct Sources {
    std::function<QList<ModelEntry>()> catalogue;  // may throw
    std::function<QCoro::Task<QSet<QString>>()> installedFilenames;
    std::function<QMap<QString, QStringList>()> modelsByBackend;
    std::function<std::optional<QString>(const QString&)> activeModelFor;
    std::function<QCoro::Task<>(QString, QString, bool)> keepLoaded;  // engine id, model, on
  };

  ModelInventoryService();
  explicit ModelInventoryService(Sources sources);

  QCoro::Task<ModelInventory> load(bool chatModelsOnly = true);
  std::optional<QString> savedDefaultKey() const;
  void setDefault(const QString& key);
  void saveOrder(const QStringList& keys);
  QStringList sharedToAccountKeys() const;
  void setSharedToAccount(const QString& key, bool shared);
  // Loads (or lets go of) the model in its engine; false for an engine that
  // manages loading itself.
  QCoro::Task<bool> setLoaded(InventoryModel model, bool loaded);

  // One row per machine, this computer's rows folded into one.
  static QList<AiHost> dedupeHosts(const QList<AiHost>& rows, const QString& hostName, const QString& ownDeviceId);
  static const AiHost& preferHostRow(const AiHost& kept, const AiHost& later);

  // Host models: "llama3.2" active marks "llama3.2:1b" loaded too.
  static bool isActiveName(const std::optional<QString>& active, const QString& name);

private:
  QCoro::Task<QList<InventoryModel>> edgeModels(bool chatModelsOnly);
  QList<InventoryModel> hostModels() const;

  Sources m_sources;
};
