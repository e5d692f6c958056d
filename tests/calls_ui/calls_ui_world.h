#pragma once

// A signed-in user ("me") whose call history the backend serves on
// "/Call/logs", and pictures of the call pages in the light, dark and
// Arabic (right to left) looks under $HALVIX_SHOT_DIR/ and `shotArea`.

#include "support/look_shots.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "features/calls/services/call_history_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class CallsUiWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("me");
    serveLogs({});
  }
  void TearDown() override {
    looks.end();
    TestWorld::TearDown();
  }

  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
  static QDateTime base() { return QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC); }

  // A server record `secondsAgo` before the base time.
  static QJsonObject record(const QString& id, const QString& peer, int secondsAgo, QJsonObject extra = {}) {
    QJsonObject r{{"id", id},
                  {"peerUserId", peer},
                  {"peerFirstName", peer.isEmpty() ? QString() : peer.left(1).toUpper() + peer.mid(1)},
                  {"peerEmail", peer.isEmpty() ? QString() : peer + "@example.com"},
                  {"direction", "incoming"},
                  {"callType", "voice"},
                  {"outcome", "connected"},
                  {"startedAt", base().addSecs(-secondsAgo).toString(Qt::ISODate)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return r;
  }
  void serveLogs(const QJsonArray& records) { backend.on("GET", "/Call/logs", ok(records)); }
  // `count` calls with different people, a minute apart.
  static QJsonArray distinctCalls(int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i)
      out.append(record(QStringLiteral("c%1").arg(i), QStringLiteral("peer%1").arg(i), 60 * i));
    return out;
  }

  bool drive(QCoro::Task<> task) {
    auto out = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
    RunTaskDetail::collect<void>(std::move(task), out);
    (void)driveUntil(clock, [&] { return out->done; });
    if (out->error) std::rethrow_exception(out->error);
    return out->done;
  }
  bool refreshStore() { return drive(CallHistoryStore::instance().refresh()); }

  // Pictures of the call pages under `shotArea`.
  void shots(const QString& name, const std::function<QWidget*()>& make, QSize size = QSize(420, 560),
             const Shows& shows = {}) {
    looks.take(shotArea, name, make, size, shows);
  }

  LookShots looks{clock};
  QString shotArea = QStringLiteral("messages_calls");
};
