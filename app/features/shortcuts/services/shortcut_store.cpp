/*
 * Keeps one account's shortcuts in memory and in the data cache, under a key made from the user
 * id. Each change takes the m_changes lock, reads the current list, edits a copy and passes it to
 * persist(), which writes first and publishes after. Loads share that lock, unless the list in
 * memory already answers them. The store can be destroyed during any wait, so methods check a
 * QPointer to themselves before they touch a member again.
 */
#include "features/shortcuts/services/shortcut_store.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>

namespace {

// The number of an id of the form "sc_<n>"; 0 for any other id.
int idNumber(const QString& id) {
  // "sc_12" gives 12; "sc_x" and "sc_-3" give 0 and so do not affect the numbering.
  if (!id.startsWith(QLatin1String("sc_"))) return 0;
  bool ok = false;
  const int n = id.mid(3).toInt(&ok);
  return ok && n > 0 ? n : 0;
}

// Ids sc_2, sc_7 and "other" give 8; an empty list gives 1.
int nextAfter(const QList<UserShortcut>& list) {
  int highest = 0;
  for (const UserShortcut& s : list) highest = std::max(highest, idNumber(s.id));
  return highest + 1;
}

struct Entry {
  QList<UserShortcut> items;
  int nextNumber = 1;
};

// A shortcut without an id, or repeating an earlier id, cannot be told
// apart from another and is left out.
Entry parseEntry(const std::optional<QJsonObject>& object) {
  Entry entry;
  if (!object) return entry;
  const QJsonValue items = object->value(QStringLiteral("items"));
  QSet<QString> seen;
  if (items.isArray()) {
    for (const QJsonValue& item : items.toArray()) {
      if (!item.isObject()) continue;
      UserShortcut s = UserShortcut::fromJson(item.toObject());
      if (s.id.isEmpty() || seen.contains(s.id)) continue;
      seen.insert(s.id);
      entry.items.append(std::move(s));
    }
  }
  const QJsonValue next = object->value(QStringLiteral("nextId"));
  // The stored number may be ahead of the list: with nextId 12 and sc_7 as the highest id the
  // result is 12, so the ids of removed shortcuts are not given out again. A missing or too low
  // nextId is raised to fit the list.
  entry.nextNumber = std::max(nextAfter(entry.items), next.isDouble() ? next.toInt() : 1);
  return entry;
}

}  // namespace

ShortcutStore& ShortcutStore::instance() { return AccountSession::current().get<ShortcutStore>(); }

ShortcutStore::ShortcutStore(AccountSession::Key) {}

QString ShortcutStore::cacheKey(const QString& userId) { return QStringLiteral("shortcuts:") + userId; }

QString ShortcutStore::unreadKey(const QString& userId) { return cacheKey(userId) + QStringLiteral(":unread"); }

QCoro::Task<QString> ShortcutStore::signedInUserId() {
  const AuthSession session = co_await AuthStorage::read();
  const QString id = session.userId.value_or(QString());
  co_return id;
}

// Both members are set before the signal, so a listener that reads the store sees the new list
// with its owner.
void ShortcutStore::publish(std::optional<QString> userId, QList<UserShortcut> list) {
  m_loadedUserId = std::move(userId);
  m_shortcuts = std::move(list);
  Q_EMIT shortcutsChanged();
}



QCoro::Task<QList<UserShortcut>> ShortcutStore::load(bool force) {
  const QPointer<ShortcutStore> self(this);
  const QString userId = co_await signedInUserId();
  if (!self) co_return QList<UserShortcut>{};
  // A list already loaded for this user is returned without waiting for the lock.
  if (!userId.isEmpty() && !force && m_loadedUserId == userId) co_return QList<UserShortcut>(m_shortcuts);
  auto guard = co_await m_changes.lock();
  if (!self) co_return QList<UserShortcut>{};
  auto list = co_await loadLocked(userId, force);
  co_return list;
}

// The caller must hold m_changes. The memory check is repeated here because another load may have
// filled the list while this one waited for the lock.
QCoro::Task<QList<UserShortcut>> ShortcutStore::loadLocked(QString userId, bool force) {
  if (userId.isEmpty()) {
    // Signed out, the store forgets the last user's list and numbering, so neither reaches the
    // next one.
    m_nextNumber = 1;
    publish(std::nullopt, {});
    co_return QList<UserShortcut>{};
  }
  if (!force && m_loadedUserId == userId) co_return QList<UserShortcut>(m_shortcuts);
  const QPointer<ShortcutStore> self(this);
  Entry entry;
  // A flag carries the failure out of the handler, since C++ allows no co_await inside a catch
  // block.
  bool unreadable = false;
  try {
    entry = parseEntry(co_await AppDataCache::instance().readJson(cacheKey(userId)));
  } catch (const std::exception& e) {
    // An unreadable entry must not lock the user out of their shortcuts: it
    // reads as empty and the next change writes over it, its text kept
    // aside first.
    AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("shortcuts.load"));
    unreadable = true;
  }
  if (!self) co_return QList<UserShortcut>{};
  if (unreadable) co_await keepUnread(userId);
  if (!self) co_return QList<UserShortcut>{};
  // Set before publish(), so a listener that calls newId() gets a number that fits the new list.
  m_nextNumber = entry.nextNumber;
  publish(userId, entry.items);
  co_return QList<UserShortcut>(entry.items);
}

QCoro::Task<> ShortcutStore::keepUnread(QString userId) {
  AppDataCache& cache = AppDataCache::instance();
  // Preferences are read directly here, for the raw text, so the cache has to give the full key
  // first.
  const QString entry = co_await cache.fullKey(cacheKey(userId));
  const QString backup = co_await cache.fullKey(unreadKey(userId));
  Preferences& prefs = Preferences::instance();
  try {
    // The first text that could not be read stays; a later one never replaces it.
    const std::optional<QString> text = prefs.getString(entry);
    if (text && !text->isEmpty() && !prefs.contains(backup)) prefs.setString(backup, *text);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("shortcuts.keep_unread"));
  }
}

QCoro::Task<std::optional<UserShortcut>> ShortcutStore::byId(QString id) {
  const QList<UserShortcut> list = co_await load();
  for (const UserShortcut& s : list)
    if (s.id == id) co_return std::optional<UserShortcut>(s);
  co_return std::nullopt;
}

QCoro::Task<> ShortcutStore::upsert(UserShortcut shortcut) {
  const QPointer<ShortcutStore> self(this);
  auto guard = co_await m_changes.lock();
  if (!self) co_return;
  // Read after the lock is held, since the user may have changed during the wait. Signed out,
  // nothing is stored.
  const QString userId = co_await signedInUserId();
  if (!self || userId.isEmpty()) co_return;
  QList<UserShortcut> list = co_await loadLocked(userId, false);
  if (!self) co_return;
  // A known id keeps its place in the list; a new one goes to the end.
  auto it = std::find_if(list.begin(), list.end(), [&](const UserShortcut& s) { return s.id == shortcut.id; });
  if (it != list.end())
    *it = shortcut;
  else
    list.append(shortcut);
  co_await persist(userId, std::move(list));
}

// Only the ids of the given order count; the contents come from the latest list, so an old copy
// cannot undo an edit. With A, B, C, D stored and the order C, A, C, X, the result is C, A, B, D:
// repeats and unknown ids are skipped, and those not named follow in their old order.
QCoro::Task<> ShortcutStore::reorder(QList<UserShortcut> order) {
  const QPointer<ShortcutStore> self(this);
  auto guard = co_await m_changes.lock();
  if (!self) co_return;
  const QString userId = co_await signedInUserId();
  if (!self || userId.isEmpty()) co_return;
  const QList<UserShortcut> latest = co_await loadLocked(userId, false);
  if (!self) co_return;
  QList<UserShortcut> list;
  QSet<QString> placed;
  for (const UserShortcut& wanted : order) {
    auto it = std::find_if(latest.begin(), latest.end(), [&](const UserShortcut& s) { return s.id == wanted.id; });
    if (it == latest.end() || placed.contains(it->id)) continue;
    placed.insert(it->id);
    list.append(*it);
  }
  for (const UserShortcut& s : latest)
    if (!placed.contains(s.id)) list.append(s);
  co_await persist(userId, std::move(list));
}

QCoro::Task<> ShortcutStore::remove(QString id) {
  const QPointer<ShortcutStore> self(this);
  auto guard = co_await m_changes.lock();
  if (!self) co_return;
  const QString userId = co_await signedInUserId();
  if (!self || userId.isEmpty()) co_return;
  QList<UserShortcut> list = co_await loadLocked(userId, false);
  if (!self) co_return;
  list.removeIf([&](const UserShortcut& s) { return s.id == id; });
  co_await persist(userId, std::move(list));
}

// Reserves nothing: the number moves on once persist() has stored a list with that id, so two
// calls before that return the same one.
QString ShortcutStore::newId() const {
  return QStringLiteral("sc_") + QString::number(std::max(m_nextNumber, nextAfter(m_shortcuts)));
}

QCoro::Task<> ShortcutStore::persist(QString userId, QList<UserShortcut> list) {
  // The number never goes down: removing sc_7 while it stands at 8 leaves it at 8, and adding sc_8
  // makes it 9.
  const int next = std::max(m_nextNumber, nextAfter(list));
  OrderedJson items = OrderedJson::array();
  for (const UserShortcut& s : list) items.push_back(s.toJson());
  OrderedJson entry = OrderedJson::object();
  entry["items"] = std::move(items);
  entry["nextId"] = next;
  const QPointer<ShortcutStore> self(this);
  // Written before memory changes, so if the write throws, list and number stay as they were and
  // no signal is sent.
  co_await AppDataCache::instance().writeOrderedJson(cacheKey(userId), std::move(entry));
  if (!self) co_return;
  m_nextNumber = next;
  publish(userId, list);
  // The caller still holds the lock while the hook runs, so the next change waits for it.
  if (!m_onChanged) co_return;
  try {
    co_await m_onChanged(list);
  } catch (...) {
    // The list is stored and published; the hook only mirrors it.
  }
}
