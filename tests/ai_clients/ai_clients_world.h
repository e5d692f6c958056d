#pragma once

// The world of the AI platform client tests: the fake backend with "u1"
// signed in, which refuses a wallet request for any user but the bearer's
// own, so a path that names the wrong user shows; envelopes for its
// answers; the raw key order of request bodies; and a way to run a call in
// the background.

#include "support/run_task.h"
#include "support/test_world.h"

#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class AiClientsWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    switchTo(QStringLiteral("u1"));
    backend.setFilter([this](const RecordedRequest& r) -> std::optional<FakeReply> {
      if (!r.path.startsWith(QLatin1String("/wallet/")) || r.path == QLatin1String("/wallet/transfer")) return std::nullopt;
      const QString owner = QUrl::fromPercentEncoding(r.path.section(u'/', 2, 2).toUtf8());
      const QString bearer = users.value(QString::fromLatin1(r.header("authorization")).section(u' ', 1));
      if (owner == bearer) return std::nullopt;
      return failure(QStringLiteral("Not your wallet"), 403);
    });
  }

  // Signs an account in, as a switch does; its access token outlives the
  // hours a test moves the clock.
  void switchTo(const QString& userId) {
    signIn(userId, QStringLiteral("access-") + userId, QStringLiteral("refresh-1"), hoursFromNow(48));
  }

  static FakeReply ok(const QJsonValue& data = QJsonObject()) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply failure(const QString& message, int status = 500, const QString& code = {}) {
    QJsonObject body{{"success", false}, {"message", message}};
    if (!code.isEmpty()) body.insert("code", code);
    return FakeReply::json(body, status);
  }
  // A connection closed without an answer.
  static FakeReply dropped() {
    return FakeReply::stream(200, "application/json", {FakePiece{Millis(0), QByteArray("{\"success\":tr")}},
                             FakeStreamEnd::cut);
  }

  static QStringList bodyKeys(const RecordedRequest& request) {
    QStringList keys;
    const auto parsed = OrderedJsonIo::parse(request.body);
    if (!parsed || !parsed->is_object()) return keys;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
  }

  bool drive(const std::function<bool()>& done, Millis step = Millis(5)) {
    return ::driveUntil(clock, done, kDriveLimitMs, step);
  }

  // The users the fake backend knows by their access tokens.
  QMap<QString, QString> users{{QStringLiteral("access-u1"), QStringLiteral("u1")},
                               {QStringLiteral("access-u2"), QStringLiteral("u2")}};
};

// Runs `call` in the background; the flag turns true at its end, whether
// it returned or threw.
inline std::shared_ptr<bool> startCall(std::function<QCoro::Task<>()> call) {
  auto done = std::make_shared<bool>(false);
  [](std::function<QCoro::Task<>()> c, std::shared_ptr<bool> flag) -> QCoro::Task<> {
    try {
      co_await c();
    } catch (...) {
    }
    *flag = true;
  }(std::move(call), done);
  return done;
}
