#pragma once

// The world of the message screens' tests: the signed-in user "me", the
// local message database in the test's folders filled through ChatLocalDb,
// and helpers that turn the event loop until a condition holds.

#include "support/run_task.h"
#include "support/test_world.h"

#include "core/services/chat_db/chat_local_db.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QTime>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <stdexcept>

class MessageScreensWorld : public TestWorld {
protected:
  static constexpr const char* me = "me";

  // Local (Berlin) wall time of a day and hour, as epoch milliseconds.
  static qint64 at(const QDate& day, int hour, int minute = 0) {
    return QDateTime(day, QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
  }
  static QVariantMap message(const QString& id, const QString& from, const QString& to, const QString& body,
                             qint64 timestamp, const QVariantMap& extra = {}) {
    QVariantMap m{{"id", id}, {"from", from}, {"to", to}, {"body", body}, {"timestamp", timestamp}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
    return m;
  }
  // Stores rows of the conversation with `peer`.
  static void store(const QString& peer, const QVariantList& rows) {
    if (!runTask(ChatLocalDb::saveMessages(QString::fromLatin1(me), peer, rows), Millis(20000)))
      throw std::runtime_error("saving messages did not finish");
  }
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
};
