/*
 * Stores all known Wi-Fi networks as one JSON array under a single secure-storage key. A change
 * therefore reads the whole list, edits a copy in memory and writes the whole list back; nothing
 * is cached between calls. Lookups go through list(), which turns a failed read into an empty
 * list, while save() and remove() use readStored() so that they can stop instead of writing.
 */
#include "core/shared/services/saved_networks_service.h"

#include "core/runtime/clock.h"
#include "core/shared/services/storage/secure_store.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <exception>

namespace {
QString savedNetworksKey() { return QString::fromLatin1(SavedNetworksService::storageKey); }
}  // namespace

std::optional<SavedNetwork> SavedNetwork::fromJson(const QJsonValue& json, const QDateTime& now) {
  if (!json.isObject()) return std::nullopt;
  const QJsonObject o = json.toObject();
  SavedNetwork n;
  n.ssid = JsonRead::optString(o.value(u"ssid")).value_or(QString());
  // Trimming serves only this test; the name is kept as it was stored, which is why lookups trim
  // the stored side too.
  if (n.ssid.trimmed().isEmpty()) return std::nullopt;
  n.password = JsonRead::optString(o.value(u"password")).value_or(QString());
  n.addedAt = UtcTime::parse(o.value(u"addedAt")).value_or(now.toUTC());
  n.lastUsedAt = UtcTime::parse(o.value(u"lastUsedAt"));
  return n;
}

OrderedJson SavedNetwork::toJson() const {
  OrderedJson j = OrderedJson::object();
  j["ssid"] = ssid.toStdString();
  j["password"] = password.toStdString();
  j["addedAt"] = UtcTime::format(addedAt).toStdString();
  if (lastUsedAt) j["lastUsedAt"] = UtcTime::format(*lastUsedAt).toStdString();
  return j;
}

// An absent argument means "keep the present value", so this cannot turn a set lastUsedAt back
// into an absent one.
SavedNetwork SavedNetwork::copyWith(std::optional<QString> newSsid, std::optional<QString> newPassword,
                                    std::optional<QDateTime> newAddedAt, std::optional<QDateTime> newLastUsedAt) const {
  SavedNetwork n = *this;
  if (newSsid) n.ssid = *newSsid;
  if (newPassword) n.password = *newPassword;
  if (newAddedAt) n.addedAt = *newAddedAt;
  if (newLastUsedAt) n.lastUsedAt = *newLastUsedAt;
  return n;
}

QList<SavedNetwork> SavedNetworksService::decode(const std::optional<QString>& stored) {
  if (!stored) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
  if (!doc.isArray()) return {};
  const QDateTime now = Clock::instance().nowUtc();
  QList<SavedNetwork> out;
  // An entry that cannot be read is skipped alone and the rest keep their order. All entries
  // lacking a valid addedAt get the same `now`.
  for (const QJsonValue& v : doc.array())
    if (auto n = SavedNetwork::fromJson(v, now)) out.append(*n);
  return out;
}

QCoro::Task<std::optional<QList<SavedNetwork>>> SavedNetworksService::readStored() {
  std::optional<QString> stored;
  try {
    stored = co_await SecureStore::instance().read(savedNetworksKey());
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  // A key with nothing stored gives an empty list rather than nullopt, so the very first save can
  // go ahead.
  co_return decode(stored);
}

QCoro::Task<bool> SavedNetworksService::write(QList<SavedNetwork> networks) {
  OrderedJson array = OrderedJson::array();
  for (const SavedNetwork& n : networks) array.push_back(n.toJson());
  try {
    co_await SecureStore::instance().write(savedNetworksKey(), QString::fromUtf8(OrderedJsonIo::toBytes(array)));
  } catch (const std::exception&) {
    // Answered as false: the caller says the change was not kept.
    co_return false;
  }
  co_return true;
}

QCoro::Task<QList<SavedNetwork>> SavedNetworksService::list() {
  const std::optional<QList<SavedNetwork>> networks = co_await readStored();
  // Failure and emptiness look alike from here on, so this result must not become the basis of a
  // write.
  co_return networks.value_or(QList<SavedNetwork>{});
}

QCoro::Task<std::optional<SavedNetwork>> SavedNetworksService::get(QString ssid) {
  const QString wanted = ssid.trimmed();
  if (wanted.isEmpty()) co_return std::nullopt;
  const QList<SavedNetwork> networks = co_await list();
  for (const SavedNetwork& n : networks)
    if (n.ssid.trimmed() == wanted) co_return n;
  co_return std::nullopt;
}

QCoro::Task<bool> SavedNetworksService::save(QString ssid, QString password) {
  const QString name = ssid.trimmed();
  if (name.isEmpty()) co_return false;
  std::optional<QList<SavedNetwork>> read = co_await readStored();
  if (!read) co_return false;
  QList<SavedNetwork> networks = *read;
  // With "Home " stored, saving "Home" finds that entry, while "home" does not and becomes a
  // second network.
  const auto it = std::find_if(networks.begin(), networks.end(), [&](const SavedNetwork& n) { return n.ssid.trimmed() == name; });
  // A new name is prepended to keep the newest additions first. A known one is changed in place:
  // it takes the trimmed name and the new password, and keeps addedAt and lastUsedAt.
  if (it == networks.end())
    networks.prepend(SavedNetwork{name, password, Clock::instance().nowUtc(), std::nullopt});
  else
    *it = it->copyWith(name, password);
  const bool written = co_await write(networks);
  co_return written;
}

QCoro::Task<bool> SavedNetworksService::remove(QString ssid) {
  const QString name = ssid.trimmed();
  if (name.isEmpty()) co_return false;
  std::optional<QList<SavedNetwork>> read = co_await readStored();
  if (!read) co_return false;
  QList<SavedNetwork> networks = *read;
  // Takes out every entry with this name, not just the first. An unknown name removes nothing, yet
  // the list is still written and the result is that of the write.
  networks.removeIf([&](const SavedNetwork& n) { return n.ssid.trimmed() == name; });
  const bool written = co_await write(networks);
  co_return written;
}
