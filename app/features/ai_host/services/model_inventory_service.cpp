#include "features/ai_host/services/model_inventory_service.h"

#include "core/app_root/account_session.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_host/domain/model_meta.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_host/services/edge_inventory_probe.h"

#include <QDebug>

#include <exception>

namespace {

const QString invChatTask = QStringLiteral("chat");
QString invActiveChatKey() { return QStringLiteral("local_ai_active_model_") + invChatTask; }

}  // namespace

ModelInventoryService::ModelInventoryService() : ModelInventoryService(Sources{}) {}

ModelInventoryService::ModelInventoryService(Sources sources) : m_sources(std::move(sources)) {
  if (!m_sources.catalogue)
    m_sources.catalogue = [] { return ModelCatalogRepo(LocalAiPrefs::getUserModels()).load(); };
  if (!m_sources.installedFilenames) m_sources.installedFilenames = [] { return EdgeInventoryProbe::installedFilenames(); };
  if (!m_sources.modelsByBackend)
    m_sources.modelsByBackend = []() -> QMap<QString, QStringList> {
      if (!AccountSession::currentIfAny()) return {};
      return AiHostService::instance().status().value().modelsByBackend;
    };
  if (!m_sources.activeModelFor)
    m_sources.activeModelFor = [](const QString& engine) -> std::optional<QString> {
      if (!AccountSession::currentIfAny()) return std::nullopt;
      return AiHostService::instance().activeModelFor(engine);
    };
  if (!m_sources.keepLoaded)
    m_sources.keepLoaded = [](QString engine, QString model, bool on) -> QCoro::Task<> {
      if (!AccountSession::currentIfAny()) co_return;
      co_await AiHostService::instance().setActiveModelLocal(engine, model, on);
    };
}

bool ModelInventoryService::isActiveName(const std::optional<QString>& active, const QString& name) {
  if (!active || active->isEmpty()) return false;
  return name == *active || name.startsWith(*active + u':');
}

QCoro::Task<QList<InventoryModel>> ModelInventoryService::edgeModels(bool chatModelsOnly) {
  QList<ModelEntry> catalogue;
  try {
    catalogue = m_sources.catalogue();
  } catch (const std::exception& e) {
    qDebug().noquote() << "ModelInventory: catalog load failed:" << e.what();
    co_return QList<InventoryModel>{};
  }
  QCoro::Task<QSet<QString>> pending = m_sources.installedFilenames();
  const QSet<QString> installed = co_await pending;
  if (installed.isEmpty()) co_return QList<InventoryModel>{};
  const std::optional<QString> active = LocalAiPrefs::getActiveModel(invChatTask);
  QList<InventoryModel> out;
  for (const ModelEntry& entry : catalogue) {
    if (chatModelsOnly && !entry.supports(ModelTask::chat)) continue;
    if (entry.modelType == CatalogModelType::platform) continue;
    if (!installed.contains(EdgeInventoryProbe::filenameFor(entry))) continue;
    const ModelMeta meta = ModelMeta::forModel(entry.id, entry.name);
    out << InventoryModel{ModelEngine::edge, entry.id, entry.name, active && *active == entry.id, meta.ramMb,
                          meta.contextTokens};
  }
  co_return out;
}

QList<InventoryModel> ModelInventoryService::hostModels() const {
  QList<InventoryModel> out;
  const QMap<QString, QStringList> byBackend = m_sources.modelsByBackend();
  for (auto it = byBackend.cbegin(); it != byBackend.cend(); ++it) {
    const ModelEngine engine = engineFromId(it.key());
    const std::optional<QString> active = m_sources.activeModelFor(it.key());
    for (const QString& name : it.value()) {
      if (name.isEmpty()) continue;
      out << InventoryModel{engine,
                            name,
                            name,
                            isActiveName(active, name),
                            approxRamMbFromParams(paramsBillionsFromName(name)),
                            contextTokensFromName(name)};
    }
  }
  return out;
}

QCoro::Task<ModelInventory> ModelInventoryService::load(bool chatModelsOnly) {
  QList<InventoryModel> models = co_await edgeModels(chatModelsOnly);
  models << hostModels();
  const Preferences& prefs = Preferences::instance();
  const QStringList order = InventoryPrefsCodec::decodeOrder(prefs.getString(QString::fromLatin1(orderKey)));
  co_return ModelInventory::build(prefs.getString(QString::fromLatin1(defaultKey)), models, order);
}

std::optional<QString> ModelInventoryService::savedDefaultKey() const {
  return Preferences::instance().getString(QString::fromLatin1(defaultKey));
}

void ModelInventoryService::setDefault(const QString& key) {
  Preferences& prefs = Preferences::instance();
  prefs.setString(QString::fromLatin1(defaultKey), key);
  const auto parsed = parseModelKey(key);
  if (!parsed || parsed->first != ModelEngine::edge) return;
  if (!OnDeviceAiGate::notifier().value()) {
    prefs.setBool(QStringLiteral("on_device_ai_enabled"), true);
    OnDeviceAiGate::notifier().setValue(true);
  }
  prefs.setString(invActiveChatKey(), parsed->second);
}

void ModelInventoryService::saveOrder(const QStringList& keys) {
  Preferences::instance().setString(QString::fromLatin1(orderKey), InventoryPrefsCodec::encodeKeys(keys));
}

QStringList ModelInventoryService::sharedToAccountKeys() const {
  QStringList keys;
  for (const QString& k : InventoryPrefsCodec::decodeOrder(Preferences::instance().getString(QString::fromLatin1(sharedKey))))
    if (!keys.contains(k)) keys << k;
  return keys;
}

void ModelInventoryService::setSharedToAccount(const QString& key, bool shared) {
  QStringList keys = sharedToAccountKeys();
  if (shared && !keys.contains(key)) keys << key;
  if (!shared) keys.removeAll(key);
  Preferences::instance().setString(QString::fromLatin1(sharedKey), InventoryPrefsCodec::encodeKeys(keys));
}

QCoro::Task<bool> ModelInventoryService::setLoaded(InventoryModel model, bool loaded) {
  switch (model.engine) {
    case ModelEngine::edge: {
      Preferences& prefs = Preferences::instance();
      if (loaded)
        prefs.setString(invActiveChatKey(), model.model);
      else if (LocalAiPrefs::getActiveModel(invChatTask) == model.model)
        prefs.remove(invActiveChatKey());
      co_return true;
    }
    case ModelEngine::ollama: {
      const QString engine = engineId(ModelEngine::ollama);
      const QString name = model.model;
      co_await m_sources.keepLoaded(engine, name, loaded);
      co_return true;
    }
    default:
      co_return false;
  }
}

const AiHost& ModelInventoryService::preferHostRow(const AiHost& kept, const AiHost& later) {
  if (kept.online != later.online) return kept.online ? kept : later;
  const bool keptLoop = isLoopbackDeviceName(kept.name);
  const bool laterLoop = isLoopbackDeviceName(later.name);
  if (keptLoop != laterLoop) return keptLoop ? later : kept;
  return kept;
}

QList<AiHost> ModelInventoryService::dedupeHosts(const QList<AiHost>& rows, const QString& hostName,
                                                 const QString& ownDeviceId) {
  QStringList order;
  QHash<QString, AiHost> kept;
  for (const AiHost& row : rows) {
    const QString machine = isSelfMachine(row.deviceId, hostName, ownDeviceId, row.name)
                                ? QStringLiteral("__self__")
                                : QStringLiteral("id::") + row.deviceId;
    auto it = kept.find(machine);
    if (it == kept.end()) {
      order << machine;
      kept.insert(machine, row);
    } else if (&preferHostRow(*it, row) == &row) {
      *it = row;
    }
  }
  QList<AiHost> out;
  for (const QString& machine : order) out << kept.value(machine);
  return out;
}
