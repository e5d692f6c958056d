#pragma once

// A signed-in user ("me") with the direct-message hub on the fake backend, a
// real chat database in the test's folders, and the inbox's routes answered
// empty unless a test serves something.

#include "support/fake_hub.h"
#include "support/test_world.h"

#include "core/services/chat_db/chat_local_db.h"
#include "features/messages/presentation/controller/messages_home_controller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include <memory>

class MessagesScreenWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("me");
    serveEmpty();
  }
  void TearDown() override {
    close();
    TestWorld::TearDown();
  }

  // Ends the screen and waits for its hub connection to close.
  void close() {
    controller.reset();
    (void)driveUntil(clock, [this] { return chatHub.openConnections() == 0; }, 5000);
    QTest::qWait(20);
  }

  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
  static FakeReply failing() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "boom"}}, 500); }

  void serveEmpty() {
    backend.on("GET", "/user/get", ok(QJsonObject{{"firstName", "Mia"}, {"lastName", "Stone"}}));
    backend.on("GET", "/DirectMessage/conversations", ok(QJsonObject{{"conversations", QJsonArray{}}, {"total", 0}}));
    backend.on("GET", "/GroupChat", ok(QJsonArray{}));
    backend.on("GET", "/connections/list", ok(QJsonArray{}));
    backend.on("GET", "/Report/blocked", ok(QJsonArray{}));
    backend.on("GET", "/messages/starred", ok(QJsonArray{}));
    backend.on("GET", "/Persona", ok(QJsonArray{}));
  }

  // `count` conversations "p00".. served in pages as the server pages them,
  // newest first, with `total` (0: none) and unread counts of i % 4.
  void serveConversations(int count, int total) {
    backend.on("GET", "/DirectMessage/conversations", [count, total](const RecordedRequest& r) {
      const int from = r.query.queryItemValue("from").toInt();
      const int to = r.query.queryItemValue("to").toInt();
      QJsonArray items;
      for (int i = from; i <= to && i < count; ++i) items.append(item(i));
      QJsonObject data{{"conversations", items}};
      if (total > 0) data.insert("total", total);
      return ok(data);
    });
  }
  static QString peer(int i) { return QStringLiteral("p%1").arg(i, 2, 10, QChar('0')); }
  static QJsonObject item(int i) {
    return QJsonObject{{"otherUserId", peer(i)},
                       {"displayName", "Person " + QString::number(i)},
                       {"lastMessage", "hello " + QString::number(i)},
                       {"lastMessageAt", QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(-60 * i)
                                             .toString(Qt::ISODate)},
                       {"unreadCount", i % 4}};
  }

  // Rows in the chat database for "me", as an earlier run wrote them.
  void cache(const QVariantList& entries, const QString& user = "me") {
    ASSERT_TRUE(runTask(ChatLocalDb::saveConversations(user, entries)));
  }
  static QVariantMap cachedEntry(const QString& id, const QString& name, int minutesAgo, int unread = 0) {
    return {{"userId", id},
            {"displayName", name},
            {"lastMessage", "cached " + id},
            {"lastAt", QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(-60 * minutesAgo)},
            {"unread", unread}};
  }

  void make(QVariantMap args = {}) {
    if (controller) close();
    controller = std::make_unique<MessagesHomeController>(std::move(args));
    MessagesHomeController::Ports ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    ports.replaceRoute = [this](const QString& route) { routes.append(route); };
    controller->setPorts(std::move(ports));
  }
  // Starts and waits for the start-up to finish.
  bool startAndSettle() {
    bool done = false;
    QObject::connect(controller.get(), &MessagesHomeController::finished, [&done] { done = true; });
    controller->start();
    return driveUntil(clock, [&] { return done; });
  }

  QStringList ids(const QVariantList& list) const {
    QStringList out;
    for (const QVariant& v : list) out << v.toMap().value("userId").toString();
    return out;
  }

  // Runs `task` to its end while the fake clock moves (retries wait on it).
  template <typename T>
  std::optional<T> drive(QCoro::Task<T> task) {
    auto out = std::make_shared<RunTaskDetail::Outcome<T>>();
    RunTaskDetail::collect<T>(std::move(task), out);
    (void)driveUntil(clock, [&] { return out->done; }, kDriveLimitMs, Millis(50));
    if (out->error) std::rethrow_exception(out->error);
    return out->done ? out->value : std::nullopt;
  }
  bool drive(QCoro::Task<> task) {
    auto out = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
    RunTaskDetail::collect<void>(std::move(task), out);
    (void)driveUntil(clock, [&] { return out->done; }, kDriveLimitMs, Millis(50));
    if (out->error) std::rethrow_exception(out->error);
    return out->done;
  }

  FakeHub chatHub{backend, QStringLiteral("/ConnectionsChatHub")};
  std::unique_ptr<MessagesHomeController> controller;
  QStringList shown;
  QStringList routes;
};
