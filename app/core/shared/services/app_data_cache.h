#pragma once

// JSON objects kept in the preferences under the signed-in user's scope, so
// screens and the REST client can show their last data before (or without)
// the network.

#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

// A stored entry that is not valid JSON.
class AppDataCacheFormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class AppDataCache {
  friend class AppRoot;
public:
  static AppDataCache& instance();
  static constexpr const char* prefix = "halvix:app_cache:";

  // Absent when there is no entry, it is empty or it is not an object.
  // Throws AppDataCacheFormatError (and nothing else) for text that is not JSON.
  QCoro::Task<std::optional<QJsonObject>> readJson(QString key);
  // Whether the entry reached the store (false: it is only in memory for this run).
  QCoro::Task<bool> writeJson(QString key, QJsonObject value);
  // The same, keeping the object's keys in the order given.
  QCoro::Task<bool> writeOrderedJson(QString key, OrderedJson value);
  // Errors are ignored.
  QCoro::Task<> clearCurrentUser();
  // Only that user's entries, whoever is signed in; an empty id does nothing.
  void clearForUser(const QString& userId);
  // Every account's entries except those the cloud cannot give back (see
  // isCacheEntry). False when an entry could not be removed.
  QCoro::Task<bool> clearAll();
  // Whether a full key holds a cache: false for the offline device-command
  // queue and the shortcut lists, which only this computer keeps.
  static bool isCacheEntry(const QString& fullKey);

  // The full preference key for `key` in the current scope.
  QCoro::Task<QString> fullKey(QString key);

private:
  AppDataCache() = default;
  static QCoro::Task<QString> scope();
  static void removeWithPrefix(const QString& prefix);
};
