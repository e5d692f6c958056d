#pragma once

// The rows of the open direct conversation as the composer and the hub's
// events change them (newest first, the shape of dmNormalizeMessagePayload).
// The thread page holds the rows; senders and event handlers go through this
// port, so they never see the list or its model.

#include "features/messages/data/thread_row.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class OpenThreadRows {
public:
  virtual ~OpenThreadRows() = default;

  // Inserts at the newest end, or updates the row of the same key in place.
  virtual void add(const QVariantMap& row) = 0;
  // Puts `row` in the place of the row whose "id", "messageId" or "localId"
  // is `key`; false when there is none.
  virtual bool replace(const QString& key, const QVariantMap& row) = 0;
  // The row whose "id", "messageId" or "localId" is `key`.
  virtual std::optional<QVariantMap> find(const QString& key) const = 0;
  // False when no row has that key.
  virtual bool remove(const QString& key) = 0;
  // The newest row sent by `ownUserId` to `peerUserId` that has no server id
  // yet and passes `accept`.
  virtual std::optional<QVariantMap> newestOwnUnconfirmed(const QString& ownUserId, const QString& peerUserId,
                                                          const std::function<bool(const QVariantMap&)>& accept) const = 0;
  // Newest first.
  virtual QList<ThreadRow> rows() const = 0;
  // While the thread's first history is still coming, an event about
  // `peerUserId` (empty: it does not say whom it concerns) waits: `apply`
  // runs, in arrival order, once the history is in, or when the thread is
  // left first. False when nothing is loading and the event applies now.
  virtual bool deferWhileLoading(const QString& peerUserId, std::function<void()> apply) {
    Q_UNUSED(peerUserId);
    Q_UNUSED(apply);
    return false;
  }
};
