#include "features/ai_host/domain/model_inventory.h"

#include "l10n/keys/ai.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

QString engineId(ModelEngine engine) {
  switch (engine) {
    case ModelEngine::edge: return QStringLiteral("edge");
    case ModelEngine::ollama: return QStringLiteral("ollama");
    case ModelEngine::lmstudio: return QStringLiteral("lmstudio");
    case ModelEngine::vllm: return QStringLiteral("vllm");
    case ModelEngine::claudeCli: return QStringLiteral("claude-cli");
    case ModelEngine::codexCli: return QStringLiteral("codex-cli");
    case ModelEngine::other: break;
  }
  return QStringLiteral("other");
}

ModelEngine engineFromId(const QString& id) {
  for (ModelEngine e : {ModelEngine::edge, ModelEngine::ollama, ModelEngine::lmstudio, ModelEngine::vllm,
                        ModelEngine::claudeCli, ModelEngine::codexCli})
    if (engineId(e) == id) return e;
  return ModelEngine::other;
}

QString engineText(ModelEngine engine) {
  static const char* const names[] = {"edge", "ollama", "lmstudio", "vllm", "claudeCli", "codexCli", "other"};
  return QStringLiteral("ModelEngine.") + QLatin1String(names[int(engine)]);
}

QString engineLabel(const AppLocalizations& t, ModelEngine engine) {
  switch (engine) {
    case ModelEngine::edge: return t.text(tx::aiEngineEdgeThisDevice);
    case ModelEngine::ollama: return QStringLiteral("Ollama");
    case ModelEngine::lmstudio: return QStringLiteral("LM Studio");
    case ModelEngine::vllm: return QStringLiteral("vLLM");
    case ModelEngine::claudeCli: return QStringLiteral("Claude CLI");
    case ModelEngine::codexCli: return QStringLiteral("Codex CLI");
    case ModelEngine::other: break;
  }
  return t.text(tx::aiEngineOther);
}

QString modelKey(ModelEngine engine, const QString& model) { return engineId(engine) + QStringLiteral("::") + model; }

std::optional<std::pair<ModelEngine, QString>> parseModelKey(const QString& key) {
  const qsizetype at = key.indexOf(QStringLiteral("::"));
  if (at < 0) return std::nullopt;
  return std::pair{engineFromId(key.left(at)), key.mid(at + 2)};
}

QString InventoryModel::toString() const {
  return QStringLiteral("InventoryModel(") + key() + QStringLiteral(", loaded: ") +
         (loaded ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

size_t qHash(const InventoryModel& model, size_t seed) { return qHashMulti(seed, model.key(), model.loaded); }

ModelInventory ModelInventory::build(const std::optional<QString>& savedDefault, const QList<InventoryModel>& models,
                                     const QStringList& savedOrder) {
  QHash<QString, InventoryModel> byKey;
  for (const InventoryModel& m : models) byKey.insert(m.key(), m);  // the later one wins
  ModelInventory out;
  QSet<QString> taken;
  for (const QString& key : savedOrder) {
    if (taken.contains(key) || !byKey.contains(key)) continue;
    taken.insert(key);
    out.m_ordered << byKey.value(key);
  }
  for (const InventoryModel& m : models) {
    const QString key = m.key();
    if (taken.contains(key)) continue;
    taken.insert(key);
    out.m_ordered << m;
  }
  if (savedDefault && byKey.contains(*savedDefault))
    out.m_defaultKey = *savedDefault;
  else if (!out.m_ordered.isEmpty())
    out.m_defaultKey = out.m_ordered.first().key();
  return out;
}

std::optional<InventoryModel> ModelInventory::defaultModel() const {
  if (!m_defaultKey) return std::nullopt;
  for (const InventoryModel& m : m_ordered)
    if (m.key() == *m_defaultKey) return m;
  return std::nullopt;
}

QStringList ModelInventory::orderKeys() const {
  QStringList keys;
  for (const InventoryModel& m : m_ordered) keys << m.key();
  return keys;
}

QStringList ModelInventory::reordered(qsizetype from, qsizetype to) const {
  QStringList keys = orderKeys();
  if (keys.isEmpty()) return keys;
  const QString moved = keys.takeAt(std::clamp<qsizetype>(from, 0, keys.size() - 1));
  keys.insert(std::clamp<qsizetype>(to, 0, keys.size()), moved);
  return keys;
}

QStringList InventoryPrefsCodec::decodeOrder(const std::optional<QString>& stored) {
  if (!stored || stored->isEmpty()) return {};
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
  QStringList out;
  for (const QJsonValue& v : doc.array()) {
    if (v.isString())
      out << v.toString();
    else if (v.isDouble())
      out << QString::number(v.toDouble());
    else if (v.isBool())
      out << (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    else if (v.isNull())
      out << QStringLiteral("null");
    else
      out << QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                           : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  }
  return out;
}

QString InventoryPrefsCodec::encodeKeys(const QStringList& keys) {
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
}

bool isLoopbackDeviceName(const QString& name) {
  static const QSet<QString> loopback{QStringLiteral("localhost"), QStringLiteral("localhost.localdomain"),
                                      QStringLiteral("127.0.0.1"), QStringLiteral("::1"),
                                      QStringLiteral("ip6-localhost"), QStringLiteral("ip6-loopback")};
  return loopback.contains(name.trimmed().toLower());
}

bool isSelfMachine(const QString& rowDeviceId, const QString& hostName, const QString& ownDeviceId,
                   const QString& rowName) {
  if (!ownDeviceId.isEmpty() && ownDeviceId == rowDeviceId) return true;
  if (!hostName.trimmed().isEmpty() && rowName.trimmed().toLower() == hostName.trimmed().toLower()) return true;
  // A loopback name counts as this machine whatever its device id; the
  // stricter reading (only with an empty or our own id) is one line here.
  return isLoopbackDeviceName(rowName);
}
