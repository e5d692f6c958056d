#pragma once

// Keeps the user's stars on this computer and on the server in step. Both
// sides only gain stars, except for a star the user took away: an unstar
// that could not reach the server stays as a stored mark for this user
// ("messages_unstar_pending_" + user id), is sent again by every later
// mirror, and keeps the server's copy of that star from coming back. Ids of
// messages the server has not acknowledged yet ("local-…") are never sent.

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class StarredMirror {
public:
  static QString pendingKey(const QString& userId);
  static QStringList pendingUnstars(const QString& userId);
  static bool isClientId(const QString& messageId);

  // Removes the star here and on the server; a server that cannot be
  // reached leaves the unstar pending.
  static QCoro::Task<> unstar(QString userId, QString messageId);
  // Sends pending unstars, stores the server's stars missing here, sends
  // the stars missing there; the ids starred now. None when the server's
  // list could not be read (the local stars stay as they are).
  static QCoro::Task<std::optional<QSet<QString>>> sync(QString userId);
};
