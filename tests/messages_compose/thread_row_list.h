#pragma once

// The open thread's rows as a plain list, newest first, as the thread page
// keeps them.

#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/open_thread_rows.h"

#include <QStringList>

class ThreadRowList final : public OpenThreadRows {
public:
  void add(const QVariantMap& row) override { dmInsertOrUpdateMessage(list, row); }
  bool replace(const QString& key, const QVariantMap& row) override {
    const int at = indexOf(key);
    if (at < 0) return false;
    list[at] = row;
    return true;
  }
  std::optional<QVariantMap> find(const QString& key) const override {
    const int at = indexOf(key);
    if (at < 0) return std::nullopt;
    return list.at(at).toMap();
  }
  bool remove(const QString& key) override {
    const int at = indexOf(key);
    if (at < 0) return false;
    list.removeAt(at);
    return true;
  }
  std::optional<QVariantMap> newestOwnUnconfirmed(const QString& ownUserId, const QString& peerUserId,
                                                  const std::function<bool(const QVariantMap&)>& accept) const override {
    for (const QVariant& item : list) {
      const QVariantMap row = item.toMap();
      if (value(row, "from") != ownUserId || value(row, "to") != peerUserId) continue;
      if (dmHasServerId(row) || !accept(row)) continue;
      return row;
    }
    return std::nullopt;
  }
  QList<ThreadRow> rows() const override { return ThreadRows::fromRecords(list); }

  // The rows' bodies, newest first.
  QStringList bodies() const {
    QStringList out;
    for (const QVariant& item : list) out << value(item.toMap(), "body");
    return out;
  }
  QVariantMap at(int i) const { return list.value(i).toMap(); }

  static QString value(const QVariantMap& row, const char* key) { return DmRow::text(row.value(QLatin1String(key))); }

  QVariantList list;

private:
  int indexOf(const QString& key) const {
    if (key.isEmpty()) return -1;
    for (int i = 0; i < list.size(); ++i) {
      const QVariantMap row = list.at(i).toMap();
      for (const char* k : {"id", "messageId", "localId"})
        if (value(row, k) == key) return i;
    }
    return -1;
  }
};
