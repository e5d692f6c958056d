/*
 * Reads and writes plain preference keys, some fixed and some built from a prefix plus a slot or
 * task name. Setters check the store's answer and throw when it refuses, apart from the remembered
 * name and size of a chat or agent model. The user's models are one JSON array under a single key,
 * so adding one means reading, changing and rewriting the whole list under a shared lock.
 */
#include "features/local_ai/data/local_ai_prefs.h"

#include "core/runtime/async.h"
#include "core/shared/services/storage/preferences.h"
#include "features/local_ai/services/local_ai_process_state.h"

#include <stdexcept>

namespace localai {
namespace {

// Lives in the process state rather than in LocalAiPrefs, so separate instances wait for each
// other.
AsyncMutex& userModelsChain() {
  return LocalAiProcessState::instance().userModelsChain.get();
}

QString prefsKey(const char* prefix, const QString& rest) { return QString::fromLatin1(prefix) + rest; }

// Turns a refused write or removal into an exception that names the key.
void storeOrThrow(bool stored, const QString& key) {
  if (!stored) throw std::runtime_error(QStringLiteral("preferences kept no value for %1").arg(key).toStdString());
}

void storeTrimmedOrRemove(const QString& key, const QString& text) {
  const QString trimmed = text.trimmed();
  Preferences& prefs = Preferences::instance();
  if (trimmed.isEmpty())
    storeOrThrow(prefs.remove(key), key);
  else
    storeOrThrow(prefs.setString(key, trimmed), key);
}

}  // namespace

QCoro::Task<std::optional<QString>> LocalAiPrefs::getRemoteCatalogUrl() const {
  co_return Preferences::instance().getString(QString::fromLatin1(remoteCatalogKey));
}

QCoro::Task<> LocalAiPrefs::setRemoteCatalogUrl(QString url) const {
  storeTrimmedOrRemove(QString::fromLatin1(remoteCatalogKey), url);
  co_return;
}

QCoro::Task<std::optional<QString>> LocalAiPrefs::getActiveModel(QString slot) const {
  co_return Preferences::instance().getString(prefsKey(activeModelPrefix, slot));
}

QCoro::Task<> LocalAiPrefs::setActiveModel(QString slot, QString modelId) const {
  const QString key = prefsKey(activeModelPrefix, slot);
  storeOrThrow(Preferences::instance().setString(key, modelId), key);
  co_return;
}

// The chosen slot is overwritten, the others only filled: if another task's slot already holds a
// model, it keeps that model. The writes are separate, so a throw partway leaves the earlier ones
// in place.
QCoro::Task<> LocalAiPrefs::setActiveModelAndPromote(ModelEntry entry, QString slot) const {
  Preferences& prefs = Preferences::instance();
  const QString slotKey = prefsKey(activeModelPrefix, slot);
  storeOrThrow(prefs.setString(slotKey, entry.id), slotKey);
  for (ModelTask task : entry.tasks) {
    const QString taskSlot = preferenceKeyOf(task);
    if (taskSlot == slot) continue;
    const QString key = prefsKey(activeModelPrefix, taskSlot);
    if (prefs.getString(key)) continue;
    storeOrThrow(prefs.setString(key, entry.id), key);
  }
  // The results are dropped on purpose: the slots are already stored, and a failure here does not
  // fail the choice. The size is converted from MB to GB, so 1536 becomes 1.5.
  if (entry.supports(ModelTask::chat) || entry.supports(ModelTask::agentSkills)) {
    (void)prefs.setString(QString::fromLatin1(selectedModelKey), entry.name);
    (void)prefs.setDouble(QString::fromLatin1(selectedModelSizeKey), static_cast<double>(entry.sizeMb) / 1024.0);
  }
  co_return;
}

QCoro::Task<> LocalAiPrefs::clearActiveModel() const {
  const QString key = prefsKey(activeModelPrefix, QStringLiteral("chat"));
  storeOrThrow(Preferences::instance().remove(key), key);
  co_return;
}

// Never throws on bad content: a missing, empty, unparsable or non-array value reads as no models,
// and elements that are not objects are left out.
QList<OrderedJson> LocalAiPrefs::readUserModels() {
  const std::optional<QString> text = Preferences::instance().getString(QString::fromLatin1(userModelsKey));
  if (!text || text->isEmpty()) return {};
  const std::optional<OrderedJson> doc = OrderedJsonIo::parse(text->toUtf8());
  if (!doc || !doc->is_array()) return {};
  QList<OrderedJson> out;
  for (const OrderedJson& element : *doc)
    if (element.is_object()) out.append(element);
  return out;
}

QCoro::Task<QList<OrderedJson>> LocalAiPrefs::getUserModels() const { co_return readUserModels(); }

QCoro::Task<QList<OrderedJson>> LocalAiPrefs::addUserModel(OrderedJson model) const {
  // Held until the coroutine ends, so reading, changing and storing the list form one step.
  AsyncMutex::Guard turn = co_await userModelsChain().lock();
  // Compares ids as text: the number 7 and the string "7" are the same id, and a missing or null
  // id equals an empty one.
  const auto idOf = [](const OrderedJson& object) -> std::string {
    const auto it = object.find("id");
    if (it == object.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  const std::string id = idOf(model);
  QList<OrderedJson> models = readUserModels();
  // A replaced model moves to the end: adding b to a, b, c gives a, c, b.
  models.removeIf([&](const OrderedJson& m) { return idOf(m) == id; });
  models.append(model);
  OrderedJson array = OrderedJson::array();
  for (const OrderedJson& m : models) array.push_back(m);
  const QString key = QString::fromLatin1(userModelsKey);
  // The turn passes on only after the store holds the list: the next writer reads it.
  storeOrThrow(Preferences::instance().setString(key, QString::fromUtf8(OrderedJsonIo::toBytes(array))), key);
  co_return QList<OrderedJson>(models);
}

QCoro::Task<QString> LocalAiPrefs::getDefaultPrompt(ModelTask task) const {
  co_return Preferences::instance().getString(prefsKey(defaultPromptPrefix, nameOf(task))).value_or(QString());
}

QCoro::Task<> LocalAiPrefs::setDefaultPrompt(ModelTask task, QString prompt) const {
  storeTrimmedOrRemove(prefsKey(defaultPromptPrefix, nameOf(task)), prompt);
  co_return;
}

}  // namespace localai
