/*
 * Drives the fake server with a real network access manager and a real web socket, so TLS, routing
 * and logging are tested over actual connections. A test scripts its replies first, sends a
 * request, lets waitForAnswer spin the event loop until the reply ends, and then compares the
 * answer with what the backend logged. ScopedBackendSettings makes the test authority trusted and
 * points the program's settings at the backend; tests that expect an answer create it before their
 * first request. Delays run on the fake clock, while the waits for network traffic run in real
 * time.
 */
#include "support/qt_printers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_ca.h"

#include "core/config/build_settings.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QWebSocket>
#include <QtTest/QTest>

#include <memory>

namespace {

// What is left of a reply once waiting is over. Check finished first: a reply that timed out also
// shows NoError, and a status of 0 means that no HTTP response arrived.
struct Answer {
  bool finished = false;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  int status = 0;
  QByteArray body;
  QByteArray header;  // X-Test
  bool sslErrors = false;
};

// Spins the event loop until the reply finishes or the timeout passes; a timeout shows only as
// finished being false. TLS errors are noted but not ignored, so the request still fails on them.
// Reading the body empties the reply, so a second call for the same reply would find no body.
Answer waitForAnswer(QNetworkReply* reply, Millis timeout = Millis(10000)) {
  Answer a;
  QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&a](const QList<QSslError>&) { a.sslErrors = true; });
  (void)QTest::qWaitFor([&] { return reply->isFinished(); }, static_cast<int>(timeout.count()));
  a.finished = reply->isFinished();
  a.error = reply->error();
  a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  a.body = reply->readAll();
  a.header = reply->rawHeader("X-Test");
  return a;
}

class FakeBackendTest : public ::testing::Test {
protected:
  FakeBackend backend;
  // Declared after the backend and so destroyed before it: the client side goes away while the
  // server still exists.
  QNetworkAccessManager nam;
  // Without a TLS configuration the request uses Qt's default one, which is where
  // ScopedBackendSettings adds the test authority. The caller owns the reply; deleting it also
  // detaches it from the manager, so it is not deleted twice.
  std::unique_ptr<QNetworkReply> get(const QUrl& url, const QSslConfiguration* tls = nullptr) {
    QNetworkRequest req(url);
    if (tls) req.setSslConfiguration(*tls);
    return std::unique_ptr<QNetworkReply>(nam.get(req));
  }
};

TEST_F(FakeBackendTest, TrustedCaRequestSucceedsAndEverythingIsRecorded) {
  ScopedBackendSettings settings(backend);
  // The reply is computed from the request, so the echoed "lamp" shows that the body arrived and
  // could be parsed before the answer was made.
  backend.on("POST", "/api/things", [](const RecordedRequest& r) {
    return FakeReply::json(QJsonObject{{"echo", r.json().value("name")}}, 201).withHeader("X-Test", "yes");
  });

  const QUrl api(BuildSettings::instance().string("apiBaseUrl"));
  ASSERT_EQ(api, backend.baseUrl());
  // The address comes from the settings, not from the backend, which proves the path the program
  // itself would take. The space travels as %20 and must read as "a b" in the log.
  QNetworkRequest req(QUrl(api.toString() + "/api/things?page=2&q=a%20b"));
  req.setRawHeader("Authorization", "Bearer t0k");
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  const QByteArray body = R"({"name":"lamp","n":1})";
  std::unique_ptr<QNetworkReply> reply(nam.post(req, body));
  const Answer a = waitForAnswer(reply.get());

  ASSERT_TRUE(a.finished);
  EXPECT_EQ(a.error, QNetworkReply::NoError);
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(QJsonDocument::fromJson(a.body).object().value("echo").toString(), "lamp");
  EXPECT_EQ(a.header, "yes");

  const auto log = backend.requestsTo("/api/things");
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].query.queryItemValue("page"), "2");
  EXPECT_EQ(log[0].query.queryItemValue("q"), "a b");
  // Looked up in lower case although it was sent as "Authorization": header names match whatever
  // their case.
  EXPECT_EQ(log[0].header("authorization"), "Bearer t0k");
  EXPECT_EQ(log[0].body, body);
  EXPECT_TRUE(log[0].time.isValid());
}

TEST_F(FakeBackendTest, UntrustedCaFailsWithAnSslError) {
  backend.on("GET", "/ping", FakeReply::json(QJsonObject{{"ok", true}}));
  QSslConfiguration systemOnly = QSslConfiguration::defaultConfiguration();
  // Only the system's authorities are listed and no ScopedBackendSettings exists here, so nothing
  // vouches for the backend's certificate.
  systemOnly.setCaCertificates(QSslConfiguration::systemCaCertificates());
  auto reply = get(backend.url("/ping"), &systemOnly);
  const Answer a = waitForAnswer(reply.get());
  ASSERT_TRUE(a.finished);
  EXPECT_EQ(a.error, QNetworkReply::SslHandshakeFailedError);
  EXPECT_TRUE(a.sslErrors);
  // The handshake fails before any HTTP is sent, so even a scripted route sees no request.
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(FakeBackendTest, SettingsPointAtTheBackendAndAreRestored) {
  const QString apiBefore = BuildSettings::instance().string("apiBaseUrl");
  {
    // The extra object sets a key on top of those the scope fills in itself. The inner block ends
    // the scope's life, so the checks after it see the restored state.
    ScopedBackendSettings settings(backend, QJsonObject{{"crashReportEndpoint", backend.url("/crash").toString()}});
    for (const char* key : {"apiBaseUrl", "webBaseUrl", "stagingApiBaseUrl", "stagingWebBaseUrl", "supportAiBaseUrl",
                            "mcpServerUrl", "languagePackBaseUrl", "crashReportEndpoint"}) {
      SCOPED_TRACE(key);
      EXPECT_TRUE(BuildSettings::instance().string(key).startsWith(backend.baseUrl().toString()));
    }
    // For these two only the port is compared, not the start of the address as above.
    for (const char* key : {"mqttUrl", "stagingMqttUrl"})
      EXPECT_EQ(QUrl(BuildSettings::instance().string(key)).port(), backend.port());
    EXPECT_EQ(qEnvironmentVariable("HALVIX_SETTINGS"), settings.path());
    EXPECT_EQ(BuildSettings::instance().extraCaCertificates(), QList<QSslCertificate>{TestCa::instance().caCertificate()});
    EXPECT_TRUE(QSslConfiguration::defaultConfiguration().caCertificates().contains(TestCa::instance().caCertificate()));
  }
  EXPECT_EQ(BuildSettings::instance().string("apiBaseUrl"), apiBefore);
  EXPECT_FALSE(qEnvironmentVariableIsSet("HALVIX_SETTINGS"));
  EXPECT_FALSE(QSslConfiguration::defaultConfiguration().caCertificates().contains(TestCa::instance().caCertificate()));
}

TEST_F(FakeBackendTest, ScriptedRepliesQueueFirstThenRouteThen404) {
  ScopedBackendSettings settings(backend);
  // The wildcard is registered first on purpose of the check below: the exact path must win by
  // being exact, not by coming earlier.
  backend.on("GET", "/api/items/*", FakeReply::json(QJsonObject{{"from", "prefix"}}));
  backend.on("GET", "/api/items/special", FakeReply::json(QJsonObject{{"from", "exact"}}));
  backend.enqueue("GET", "/api/items/special", FakeReply::raw(503, "busy", "text/plain"));
  backend.enqueue("GET", "/api/items/special", FakeReply::raw(429).withHeader("Retry-After", "2"));

  struct Expect {
    const char* path;
    int status;
    QByteArray bodyContains;
  };
  // The first two requests use up the queued 503 and 429 in order. The third finds the queue empty
  // and falls to the exact route, 42 matches only the wildcard, and the last path matches nothing
  // and gets a 404 that names it.
  const std::vector<Expect> expected = {
      {"/api/items/special", 503, "busy"},
      {"/api/items/special", 429, ""},
      {"/api/items/special", 200, "exact"},
      {"/api/items/42", 200, "prefix"},
      {"/api/unknown", 404, "\"path\":\"/api/unknown\""},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.path);
    auto reply = get(backend.url(e.path));
    const Answer a = waitForAnswer(reply.get());
    ASSERT_TRUE(a.finished);
    EXPECT_EQ(a.status, e.status);
    EXPECT_TRUE(a.body.contains(e.bodyContains)) << a.body.constData();
  }
  // Answers from the queue are logged like those from a route: 503, 429 and 200 make three.
  EXPECT_EQ(backend.requestsTo("/api/items/special").size(), 3);
  backend.clearLog();
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(FakeBackendTest, DelayedRepliesFollowTheFakeClockAndSilentOnesNeverCome) {
  ScopedBackendSettings settings(backend);
  ScopedFakeClock clock;
  backend.on("GET", "/slow", FakeReply::json(QJsonObject{{"ok", true}}).after(Millis(30000)));
  backend.on("GET", "/silent", FakeReply::never());

  auto slow = get(backend.url("/slow"));
  auto silent = get(backend.url("/silent"));
  // The request must have reached the backend before the clock moves; otherwise its 30 seconds
  // would start counting only after the advance and the answer would not come.
  ASSERT_TRUE(backend.waitForRequest("/slow").has_value());
  ASSERT_TRUE(backend.waitForRequest("/silent").has_value());
  QTest::qWait(100);
  EXPECT_FALSE(slow->isFinished());

  clock.advance(Millis(30000));
  const Answer a = waitForAnswer(slow.get());
  EXPECT_EQ(a.status, 200);
  EXPECT_FALSE(silent->isFinished());
  silent->abort();

  // A client that hangs up while its answer is held back.
  auto gone = get(backend.url("/slow"));
  // The log already holds the first request to this path, so the wait is for the second.
  ASSERT_TRUE(backend.waitForRequest("/slow", Millis(5000), 2).has_value());
  gone->abort();
  gone.reset();
  QTest::qWait(50);
  // The held answer falls due with its client already gone. The request that follows shows that
  // the backend still serves others.
  clock.advance(Millis(30000));
  backend.on("GET", "/after", FakeReply::raw(204));
  auto after = get(backend.url("/after"));
  EXPECT_EQ(waitForAnswer(after.get()).status, 204);
}

TEST_F(FakeBackendTest, WebSocketUpgradesReachTheirHandler) {
  ScopedBackendSettings settings(backend);
  // Becomes null if the socket is deleted, so the check further down also shows that the server's
  // end is still alive after the echo.
  QPointer<QWebSocket> serverSide;
  backend.onWebSocket("/hubs/chat", [&](QWebSocket* ws, const RecordedRequest& upgrade) {
    serverSide = ws;
    EXPECT_EQ(upgrade.query.queryItemValue("access_token"), "t0k");
    QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [ws](const QString& m) { ws->sendTextMessage("echo:" + m); });
  });

  QWebSocket client;
  QStringList received;
  QObject::connect(&client, &QWebSocket::textMessageReceived, &client, [&](const QString& m) { received << m; });
  client.open(backend.wsUrl("/hubs/chat?access_token=t0k"));
  (void)QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 10000);
  ASSERT_EQ(client.state(), QAbstractSocket::ConnectedState) << client.errorString().toStdString();
  // The trailing 0x1E is the record separator that ends a SignalR message; the echo must bring it
  // back unchanged.
  client.sendTextMessage("{\"protocol\":\"json\",\"version\":1}\x1e");
  (void)QTest::qWaitFor([&] { return !received.isEmpty(); }, 10000);
  EXPECT_EQ(received, QStringList{"echo:{\"protocol\":\"json\",\"version\":1}\x1e"});
  EXPECT_TRUE(serverSide);
  ASSERT_EQ(backend.requestsTo("/hubs/chat").size(), 1);

  QWebSocket stray;
  QSignalSpy closed(&stray, &QWebSocket::disconnected);
  // No handler is registered for this path, so the backend closes the socket with a policy
  // violation. The spy is set up before opening so that the close cannot be missed.
  stray.open(backend.wsUrl("/hubs/none"));
  EXPECT_TRUE(closed.wait(10000));
  EXPECT_EQ(stray.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
}

}  // namespace
