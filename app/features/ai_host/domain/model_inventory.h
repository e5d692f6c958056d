#pragma once

// The models this computer can use for chat, keyed "engine::model", in the
// user's order with one default; the engines' ids and labels; and which of
// the account's host rows are this machine.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class AppLocalizations;

enum class ModelEngine { edge, ollama, lmstudio, vllm, claudeCli, codexCli, other };

QString engineId(ModelEngine engine);
// Any id not known gives `other`.
ModelEngine engineFromId(const QString& id);
// "ModelEngine.claudeCli".
QString engineText(ModelEngine engine);
QString engineLabel(const AppLocalizations& t, ModelEngine engine);

QString modelKey(ModelEngine engine, const QString& model);
// Split at the first "::"; the model part is the whole rest.
std::optional<std::pair<ModelEngine, QString>> parseModelKey(const QString& key);

struct InventoryModel {
  ModelEngine engine = ModelEngine::other;
  QString model;
  QString label;
  bool loaded = false;
  std::optional<qint64> ramMb;
  std::optional<qint64> contextTokens;

  QString key() const { return modelKey(engine, model); }
  // The key and the loaded flag; label and figures do not count.
  bool operator==(const InventoryModel& other) const { return key() == other.key() && loaded == other.loaded; }
  // "InventoryModel(ollama::phi3, loaded: true)".
  QString toString() const;
};
size_t qHash(const InventoryModel& model, size_t seed = 0);

class ModelInventory {
public:
  ModelInventory() = default;
  // The saved order's keys that have a model first, then the rest in list
  // order; the saved default when it names a model, else the first.
  static ModelInventory build(const std::optional<QString>& savedDefault, const QList<InventoryModel>& models,
                              const QStringList& savedOrder);

  QList<InventoryModel> models() const { return m_ordered; }
  bool isEmpty() const { return m_ordered.isEmpty(); }
  bool isNotEmpty() const { return !m_ordered.isEmpty(); }
  std::optional<QString> defaultKey() const { return m_defaultKey; }
  std::optional<InventoryModel> defaultModel() const;
  QStringList orderKeys() const;
  // The keys after moving one entry; both indices are clamped.
  QStringList reordered(qsizetype from, qsizetype to) const;

private:
  QList<InventoryModel> m_ordered;
  std::optional<QString> m_defaultKey;
};

namespace InventoryPrefsCodec {
// A JSON array's elements as text; anything else an empty list.
QStringList decodeOrder(const std::optional<QString>& stored);
QString encodeKeys(const QStringList& keys);
}  // namespace InventoryPrefsCodec

bool isLoopbackDeviceName(const QString& name);
// The row's device id is this installation's, or its name is this
// computer's host name, or a loopback name.
bool isSelfMachine(const QString& rowDeviceId, const QString& hostName, const QString& ownDeviceId,
                   const QString& rowName);
