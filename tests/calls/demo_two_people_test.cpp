// The demo backend as a developer runs it, with both of its accounts signed
// in at once as two windows would be: each is the other's connection, texts
// reach the other stamped with their real sender (and only the sender sees
// its own echo), both stores keep the conversation, and a video call placed
// from one app copy to the other rings, connects and carries both ways. The
// server completes the caller's call record: connected, with its length.
// The demo's friend answers video call after video call in the backend's
// own process, which gives back what each call took once it ended.

#include "call_node.h"

#include "core/shared/services/signalr/hub_connection.h"
#include "realtime/background_task.h"
#include "support/demo_backend_process.h"
#include "support/test_world.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <tuple>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString first = QStringLiteral("demo-user");
const QString second = QStringLiteral("demo-user-2");

// A process's resident memory in KiB, as it stands.
qint64 residentKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const auto m = QRegularExpression(R"(VmRSS:\s*(\d+) kB)").match(QString::fromLatin1(status.readAll()));
  return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

class DemoTwoPeopleTest : public TestWorld {
protected:
  // One signed-in account: its bearer, and its direct-message hub with
  // every text it was sent and every echo of its own.
  struct Person {
    QString id;
    QString token;
    std::unique_ptr<HubConnection> hub;
    QList<QJsonObject> received;
    QList<QJsonObject> echoed;
  };

  QJsonObject request(const QString& method, const QString& path, const QString& token = {},
                      const QJsonObject& body = {}) {
    QNetworkRequest r(QUrl(demo.printed("backend") + path));
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty()) r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = method == u"POST" ? network.post(r, QJsonDocument(body).toJson()) : network.get(r);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
  }

  void signIn(Person& person, const QString& login) {
    const QJsonObject answer =
        request("POST", "/token/create", {}, QJsonObject{{"userName", login}, {"password", demo.printed("password")}});
    person.token = answer.value("data").toObject().value("token").toString();
    person.id = answer.value("data").toObject().value("userId").toString();
    ASSERT_FALSE(person.token.isEmpty()) << login.toStdString();
    HubConnectionOptions options;
    options.url = QUrl(demo.printed("backend") + "/ConnectionsChatHub");
    const QString token = person.token;
    options.accessTokenProvider = [token]() -> QCoro::Task<QString> { co_return QString(token); };
    person.hub = std::make_unique<HubConnection>(options);
    person.hub->onArguments("DirectMessageReceived", person.hub.get(),
                            [&person](const QJsonArray& args) { person.received << args.at(0).toObject(); });
    person.hub->onArguments("DirectMessageSent", person.hub.get(),
                            [&person](const QJsonArray& args) { person.echoed << args.at(0).toObject(); });
    BackgroundTask<> started(person.hub->start());
    ASSERT_TRUE(started.wait()) << "the hub did not answer";
    ASSERT_FALSE(started.failed()) << started.error().toStdString();
  }

  static QStringList connectedIds(const QJsonObject& answer) {
    QStringList ids;
    for (const QJsonValue& row : answer.value("data").toArray())
      ids << row.toObject().value("user").toObject().value("userId").toString();
    return ids;
  }

  DemoBackend demo;
  QNetworkAccessManager network;
};

TEST_F(DemoTwoPeopleTest, TheTwoAccountsTextAndVideoCallEachOther) {
  if (!QFileInfo::exists(DemoBackend::program())) GTEST_SKIP() << "no demo backend built";
  ASSERT_TRUE(demo.start());
  Person a;
  Person b;
  ASSERT_NO_FATAL_FAILURE(signIn(a, demo.printed("account")));
  ASSERT_NO_FATAL_FAILURE(signIn(b, demo.printed("second account")));
  ASSERT_EQ(a.id, first);
  ASSERT_EQ(b.id, second);

  // Each finds the other among its connections, and at the top of its inbox.
  EXPECT_TRUE(connectedIds(request("GET", "/connections/list?type=connected", a.token)).contains(second));
  EXPECT_EQ(connectedIds(request("GET", "/connections/list?type=connected", b.token)), QStringList{first});

  // 100 texts, taking turns, each sent as the other one's arrives.
  QStringList fromA;
  QStringList fromB;
  for (int i = 0; i < 100; ++i) {
    Person& sender = i % 2 == 0 ? a : b;
    Person& receiver = i % 2 == 0 ? b : a;
    const QString text = QStringLiteral("%1 says %2").arg(sender.id).arg(i);
    (i % 2 == 0 ? fromA : fromB) << text;
    const qsizetype before = receiver.received.size();
    BackgroundTask<QJsonValue> sent(sender.hub->invoke("SendMessage", QJsonArray{receiver.id, text, ""}));
    ASSERT_TRUE(sent.wait()) << i;
    ASSERT_FALSE(sent.failed()) << sent.error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.received.size() > before; }, 5000)) << "text " << i << " not delivered";
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.echoed.size() == 50 && b.echoed.size() == 50; }, 5000))
      << a.echoed.size() << " / " << b.echoed.size();
  struct Side {
    const char* name;
    const Person& person;
    const QString& other;
    const QStringList& sentTexts;
    const QStringList& receivedTexts;
  };
  for (const Side& side : {Side{"first", a, second, fromA, fromB}, Side{"second", b, first, fromB, fromA}}) {
    SCOPED_TRACE(side.name);
    QStringList got;
    for (const QJsonObject& m : side.person.received) {
      EXPECT_EQ(m.value("from").toString(), side.other);
      EXPECT_EQ(m.value("to").toString(), side.person.id);
      got << m.value("body").toString();
    }
    EXPECT_EQ(got, side.receivedTexts);
    QStringList echoes;
    for (const QJsonObject& m : side.person.echoed) {
      EXPECT_EQ(m.value("from").toString(), side.person.id);
      echoes << m.value("body").toString();
    }
    EXPECT_EQ(echoes, side.sentTexts) << "an echo reached the wrong window";
  }

  // Both stores keep the whole conversation, each text with its sender, and
  // the inbox row shows the newest.
  for (const Person* reader : {&a, &b}) {
    const QString other = reader == &a ? second : first;
    BackgroundTask<QJsonValue> history(reader->hub->invoke("GetMessages", QJsonArray{other, 200}));
    ASSERT_TRUE(history.wait());
    ASSERT_FALSE(history.failed()) << history.error().toStdString();
    int mine = 0;
    int theirs = 0;
    for (const QJsonValue& m : history.value()->toArray()) {
      const QString from = m.toObject().value("from").toString();
      const QString body = m.toObject().value("body").toString();
      if (!body.contains(" says ")) continue;
      (from == reader->id ? mine : theirs) += 1;
      EXPECT_TRUE(body.startsWith(from)) << body.toStdString() << " stamped as " << from.toStdString();
    }
    EXPECT_EQ(mine, 50);
    EXPECT_EQ(theirs, 50);
    const QJsonObject inbox = request("GET", "/DirectMessage/conversations?from=0&to=19", reader->token);
    const QJsonObject top = inbox.value("data").toObject().value("conversations").toArray().at(0).toObject();
    EXPECT_EQ(top.value("otherUserId").toString(), other);
    EXPECT_EQ(top.value("lastMessage").toString(), fromB.last());
  }

  // A video call between two copies of the app, through the demo's call hub.
  const QByteArray settings = qgetenv("HALVIX_SETTINGS");
  qputenv("HALVIX_SETTINGS", demo.printed("settings").toUtf8());
  CallNode callerNode(first, a.token, "tone-440", "red", {"--name", "Demo User"});
  CallNode calleeNode(second, b.token, "tone-880", "blue", {"--name", "Riley Park"});
  qputenv("HALVIX_SETTINGS", settings);
  // The caller logs the call first, as the messages screen does.
  request("POST", "/Call/logs", a.token,
          QJsonObject{{"PeerUserId", second}, {"Direction", "outgoing"}, {"CallType", "video"}, {"Outcome", "pending"},
                      {"StartedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return callerNode.call().value("hub").toBool() && calleeNode.call().value("hub").toBool(); },
                              20000))
      << callerNode.process().standardError().right(2000).constData();
  callerNode.send({{"cmd", "call"}, {"to", second}, {"video", true}});
  ASSERT_TRUE(calleeNode.waitPhase("ringing"));
  EXPECT_EQ(calleeNode.status(), "Incoming video call from Demo User");
  calleeNode.send({{"cmd", "accept"}, {"video", true}});
  ASSERT_TRUE(callerNode.waitStatus("Connected", 20000) && calleeNode.waitStatus("Connected", 20000))
      << callerNode.statuses().join(" | ").toStdString() << " / " << calleeNode.statuses().join(" | ").toStdString();
  QTest::qWait(1500);
  for (const auto& [name, node, colour] : {std::tuple{"the callee sees red", &calleeNode, QRgb(0xff0000)},
                                           std::tuple{"the caller sees blue", &callerNode, QRgb(0x0000ff)}}) {
    SCOPED_TRACE(name);
    const Heard heard = node->listen();
    EXPECT_GE(heard.audioPackets, 20.0);
    EXPECT_GE(heard.frames, 5.0);
    EXPECT_LT(CallNode::colourDistance(heard.colour, colour), 60) << heard.colour.toStdString();
  }
  QTest::qWait(1000);
  callerNode.send({{"cmd", "hangup"}});
  ASSERT_TRUE(callerNode.waitPhase("idle") && calleeNode.waitPhase("idle"));
  EXPECT_EQ(calleeNode.status(), "Call ended by remote");

  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QJsonArray logs = request("GET", "/Call/logs?limit=200", a.token).value("data").toArray();
        return !logs.isEmpty() && logs.at(0).toObject().contains("durationSeconds");
      },
      5000));
  const QJsonObject record = request("GET", "/Call/logs?limit=200", a.token).value("data").toArray().at(0).toObject();
  EXPECT_EQ(record.value("peerUserId").toString(), second);
  EXPECT_EQ(record.value("outcome").toString(), "connected");
  EXPECT_GE(record.value("durationSeconds").toInt(), 2);
  // The second account's history is its own.
  EXPECT_TRUE(request("GET", "/Call/logs?limit=200", b.token).value("data").toArray().isEmpty());
}

// Sam answers each call two seconds after it rings. Each call starts and
// ends his engine's streaming threads, whose frames the allocator would keep
// (about 20 MB a call, and more once he shares his screen): the backend
// keeps what the first call loaded once, and little more after the sixth.
TEST_F(DemoTwoPeopleTest, TheDemoFriendAnswersCallAfterCallAndTheBackendGivesBackWhatEachTook) {
  if (!QFileInfo::exists(DemoBackend::program())) GTEST_SKIP() << "no demo backend built";
  ASSERT_TRUE(demo.start());
  Person a;
  ASSERT_NO_FATAL_FAILURE(signIn(a, demo.printed("account")));
  const QByteArray settings = qgetenv("HALVIX_SETTINGS");
  qputenv("HALVIX_SETTINGS", demo.printed("settings").toUtf8());
  CallNode caller(first, a.token, "tone-440", "red", {"--name", "Demo User"});
  qputenv("HALVIX_SETTINGS", settings);
  ASSERT_TRUE(QTest::qWaitFor([&] { return caller.call().value("hub").toBool(); }, 20000))
      << caller.process().standardError().right(2000).constData();
  constexpr int kCalls = 6;
  QList<qint64> resident;
  for (int n = 1; n <= kCalls; ++n) {
    SCOPED_TRACE(n);
    caller.send({{"cmd", "call"}, {"to", "demo-friend"}, {"video", true}});
    ASSERT_TRUE(caller.waitPhase("inCall", 30000)) << caller.statuses().join(" | ").toStdString();
    QTest::qWait(1500);
    caller.send({{"cmd", "hangup"}});
    ASSERT_TRUE(caller.waitPhase("idle"));
    // The engine gives the memory back a few seconds after the call.
    QTest::qWait(4500);
    resident << residentKiB(demo.processId());
  }
  ASSERT_GT(resident.first(), 0);
  const qint64 growth = resident.last() - resident.first();
  RecordProperty("growthKiB", std::to_string(growth));
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator keeps what the backend frees in a quarantine of
  // its own, so its size says nothing of what the calls kept.
#else
  QStringList after;
  for (qint64 kib : std::as_const(resident)) after << QString::number(kib);
  EXPECT_LE(growth, (kCalls - 1) * 2048) << "KiB after each call: " << after.join(" ").toStdString();
#endif
}

}  // namespace
