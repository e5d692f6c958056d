#pragma once

// The call records kept with one person, as a deleted conversation takes
// them along: the ids this device holds, their removal from the shared call
// history, and their deletion on the server one by one. Belongs to the
// signed-in account (it works on that account's call history).

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

class PeerCallLogs {
public:
  virtual ~PeerCallLogs() = default;
  // The non-empty ids of the records whose peer is `peerId`.
  virtual QSet<QString> idsFor(const QString& peerId) const = 0;
  // The records leave the call history here at once, whatever the server says.
  virtual QCoro::Task<> removeFromCache(QSet<QString> ids) = 0;
  // True when the server confirms the deletion; any failure is false.
  virtual QCoro::Task<bool> deleteOnServer(QString id) = 0;

  // The account's call history and DELETE "/Call/logs/{id}".
  static PeerCallLogs& history();
};
