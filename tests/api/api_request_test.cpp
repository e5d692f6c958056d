// How one request goes out: URL, query, headers, method and body, HTTPS,
// deadlines, the advertised budget and rate limits.

#include "support/test_world.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "core/shared/services/api/api_route_budget.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/api/shared_network.h"
#include "support/run_task.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Scripts routes on the fixture's backend, sends requests at them and checks what the backend
// recorded, what the caller got back and what was shown or reported. Most tests go through call(),
// which runs the whole client; the connection tests use PinnedHttpClient directly. Deadlines and
// connection ages follow the fake clock, so a test advances it instead of waiting, while short
// real waits give the event loop time to deliver results.
class RequestTest : public ApiWorld {};

// Leaves the other fields of HttpOutgoing at their defaults; the routes these tests script for it
// are GET routes. Without a handle the test has no means to abort the exchange from outside. The
// caller keeps its own shared_ptr copy and can abort after the request has been handed over.
HttpOutgoing outgoingTo(const QUrl& url, std::shared_ptr<HttpAbortHandle> abort = nullptr) {
  HttpOutgoing outgoing;
  outgoing.url = url;
  outgoing.abortHandle = std::move(abort);
  return outgoing;
}

// exchange() hands a failure back in its result, where send() throws it;
// both come to the same thing, and an answer of any status is an answer.
TEST_F(RequestTest, AnExchangeHandsBackTheFailureSendThrows) {
  backend.on("GET", "/tile", FakeReply::json(QJsonObject{{"success", false}}, 404));
  // One handle serves both the exchange and the send of its row, so it has to stay aborted across
  // the two calls.
  auto abortedBefore = std::make_shared<HttpAbortHandle>();
  abortedBefore->abort();
  struct Case {
    const char* name;
    QUrl url;
    std::shared_ptr<HttpAbortHandle> abort;
    std::optional<int> status;  // set: an answer; unset: a failure
    QString failure;            // empty: any text
  };
  // The plain HTTP row aims at a port where nothing listens, so its exact text shows that the
  // scheme decided the outcome and not a failed connection. The last row leaves its text open and
  // still requires send to give the same one.
  const std::vector<Case> cases{
      {"a refusal is an answer", backend.url("/tile"), nullptr, 404, {}},
      {"aborted before it went out", backend.url("/tile"), abortedBefore, std::nullopt, "Aborted"},
      {"plain HTTP", QUrl("http://127.0.0.1:1/tile"), nullptr, std::nullopt, "HTTPS is required"},
      {"nobody listening", QUrl("https://127.0.0.1:1/tile"), nullptr, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PinnedHttpClient client;
    const HttpExchangeResult result = taskResult(client.exchange(outgoingTo(c.url, c.abort)));
    // Comparing the two flags for inequality demands exactly one of them: a result with both an
    // answer and a failure, or with neither, stops the test here.
    ASSERT_NE(result.answer.has_value(), result.failure.has_value());
    if (c.status) {
      ASSERT_TRUE(result.answer);
      EXPECT_EQ(result.answer->status, *c.status);
      // Rows with an answer end here; the comparison with send below concerns failures.
      continue;
    }
    ASSERT_TRUE(result.failure);
    if (!c.failure.isEmpty()) {
      EXPECT_EQ(result.failure->text(), c.failure);
    }
    // The same client sends the request again, so kind and text can be compared between the
    // returned failure and the thrown one.
    try {
      (void)taskResult(client.send(outgoingTo(c.url, c.abort)));
      ADD_FAILURE() << "send did not throw";
    } catch (const HttpTransportError& e) {
      EXPECT_EQ(e.kind(), result.failure->kind());
      EXPECT_EQ(e.text(), result.failure->text());
    }
  }
}

TEST_F(RequestTest, AnExchangeAbortedOnTheWayEndsAsAbortedWithoutAnAnswer) {
  // The route stays silent, so nothing but the abort below can end the exchange.
  backend.on("GET", "/slow", FakeReply::never());
  auto abort = std::make_shared<HttpAbortHandle>();
  PinnedHttpClient client;
  const Started<HttpExchangeResult> pending = start(client.exchange(outgoingTo(backend.url("/slow"), abort)));
  // Waiting until the backend has seen the request puts the abort in the middle of the exchange;
  // without it the test could repeat the case of a handle aborted before sending.
  ASSERT_TRUE(backend.waitForRequest("/slow", Millis(5000)));
  EXPECT_FALSE(pending.done());
  abort->abort();
  // The limit is real time: an abort that went unnoticed fails the test after five seconds instead
  // of hanging it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pending.done(); }, 5000));
  EXPECT_FALSE(pending.value().answer);
  ASSERT_TRUE(pending.value().failure);
  EXPECT_EQ(pending.value().failure->text(), "Aborted");
}

// Connections a few minutes old are let go at the next moment nothing runs on
// them, never under a running exchange; what comes next opens a new one.
TEST_F(RequestTest, OldConnectionsAreLetGoOnlyWhileNothingRunsOnThem) {
  backend.on("GET", "/ping", FakeReply::json(QJsonObject{{"success", true}}));
  backend.on("GET", "/slow", FakeReply::json(QJsonObject{{"success", true}}).after(Millis(3000)));
  PinnedHttpClient client;
  // A kept connection keeps its source port, so the port the backend saw tells connections apart:
  // an equal port means reuse, an unseen one a new connection.
  QSet<quint16> used;
  // Makes one exchange and returns the source port it came from. The newest log entry is the ping
  // even while the slow request is open, since that one was logged earlier.
  const auto ping = [&] {
    const HttpExchangeResult result = taskResult(client.exchange(outgoingTo(backend.url("/ping"))));
    EXPECT_TRUE(result.answer);
    QTest::qWait(20);  // the manager hears the end on the next turn of the loop
    return backend.requests().last().clientPort;
  };
  const quint16 first = ping();
  EXPECT_EQ(ping(), first);  // young connections are kept
  used << first;

  // Three minutes make the first connection old enough to be let go. No exchange is running at
  // this point, so the slow request may go out on a new connection; its port is noted either way.
  clock.advance(std::chrono::minutes(3));
  Started<HttpExchangeResult> slow = start(client.exchange(outgoingTo(backend.url("/slow"))));
  ASSERT_TRUE(backend.waitForRequest("/slow"));
  used << backend.requests().last().clientPort;
  used << ping();  // ends while the slow one still runs: nothing is let go
  // Guards the premise: had the slow exchange already ended, the ping above would not have run
  // beside it and the test would prove nothing about a busy connection.
  ASSERT_FALSE(slow.done());
  ASSERT_TRUE(driveUntil(clock, [&] { return slow.done(); }));
  ASSERT_TRUE(slow.value().answer) << slow.value().failure->text().toStdString();
  EXPECT_EQ(slow.value().answer->status, 200);
  // Gives the manager its turn to notice the end of the slow exchange, as in ping; until then the
  // old connections still count as busy.
  QTest::qWait(20);

  const quint16 renewed = ping();
  // The port must differ from the first one, the slow request's and that of the ping beside it, so
  // none of the old connections survived the idle moment.
  EXPECT_FALSE(used.contains(renewed)) << renewed;
  EXPECT_EQ(ping(), renewed);  // and the new one is kept again
}

TEST_F(RequestTest, QueryFromPathAndMapMergeInOrder) {
  backend.on("GET", "/items", FakeReply::json(QJsonObject{{"success", true}}));
  ApiRequestOptions options;
  options.authenticated = false;
  // Traced against the path's a=1&b=&c=3: a stays, the blank b from the path is dropped, c takes 9
  // from the map but keeps its place, d goes out blank because the map asks for it, e is unset and
  // left out, and q comes last.
  options.query = {{"c", QString("9")}, {"d", QString("")}, {"e", std::nullopt}, {"q", QString("a&b=c+d")}};
  ASSERT_TRUE(call("/items?a=1&b=&c=3", options).response);

  const auto log = backend.requestsTo("/items");
  ASSERT_EQ(log.size(), 1);
  QStringList keys;
  // Decoding happens after the query was split into items, so an ampersand sent unescaped would
  // have cut the value of q in two and changed the list.
  for (const auto& [k, v] : log[0].query.queryItems(QUrl::FullyDecoded)) keys << k + "=" + v;
  EXPECT_EQ(keys, (QStringList{"a=1", "c=9", "d=", "q=a&b=c+d"}));
}

TEST_F(RequestTest, PathWithoutSlashAndEncodedIdStayOneSegment) {
  // The route is scripted in its encoded form. Had the client decoded %2F on the way, the path
  // would be /Devices/a/b, with one segment more.
  backend.on("GET", "/Devices/a%2Fb", FakeReply::json(QJsonObject{{"id", "a/b"}}));
  ApiRequestOptions options;
  options.authenticated = false;
  const QString id = QString::fromLatin1(QUrl::toPercentEncoding("a/b"));
  const ApiOutcome out = call("Devices/" + id, options);
  ASSERT_TRUE(out.response) << out.message;
  // The answer has no data member around its fields, and id is still found in data: a bare object
  // is taken as the data itself.
  EXPECT_EQ(out.response->data->value("id").toString(), "a/b");
}

// A method is sent in upper case, so patch becomes PATCH, and one the client does not support,
// here OPTIONS, goes out as GET without its body. Text bodies are sent as they are, without JSON
// quotes; other values are written as compact JSON.
TEST_F(RequestTest, MethodsAndBodies) {
  struct Case {
    QString method;
    std::optional<ApiBody> body;
    QString sentMethod;
    QByteArray sentBody;
  };
  const std::vector<Case> cases{
      {"patch", ApiBody(QJsonObject{{"name", "lamp"}}), "PATCH", R"({"name":"lamp"})"},
      {"POST", ApiBody(QString("raw text")), "POST", "raw text"},
      {"PUT", ApiBody(QJsonValue(30.5)), "PUT", "30.5"},
      {"DELETE", ApiBody(QJsonArray{1, 2}), "DELETE", "[1,2]"},
      {"OPTIONS", ApiBody(QJsonObject{{"x", 1}}), "GET", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method.toStdString());
    // The rows share one path, so the log must be emptied for the count of one request below to
    // hold.
    backend.clearLog();
    // Scripted under the method expected on the wire, so a request sent with another one does not
    // meet this reply.
    backend.on(c.sentMethod, "/thing", FakeReply::json(QJsonObject{{"success", true}}));
    ApiRequestOptions options;
    options.authenticated = false;
    options.method = c.method;
    options.body = c.body;
    ASSERT_TRUE(call("/thing", options).response);
    const auto log = backend.requestsTo("/thing");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].method, c.sentMethod);
    EXPECT_EQ(log[0].body, c.sentBody);
  }
}

TEST_F(RequestTest, HeadersCarryCorrelationIdTokenAndCallerOverrides) {
  signIn("u1", "access-1");
  backend.on("GET", "/me", FakeReply::json(QJsonObject{{"success", true}}));
  ApiRequestOptions options;
  // Header names match regardless of case: the lower-case content-type replaces the client's own
  // application/json instead of going out beside it.
  options.headers = {{"content-type", "text/plain"}, {"X-Extra", "1"}};
  ASSERT_TRUE(call("/me", options).response);
  // A second call without options shows the default content type and, further down, that the
  // correlation id belongs to the run and not to a single request.
  const ApiOutcome second = call("/me");
  ASSERT_TRUE(second.response) << second.thrownType << ": " << second.message;

  const auto log = backend.requestsTo("/me");
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0].header("Authorization"), "Bearer access-1");
  EXPECT_EQ(log[0].header("Content-Type"), "text/plain");
  EXPECT_EQ(log[0].header("X-Extra"), "1");
  EXPECT_EQ(log[1].header("Content-Type"), "application/json");
  const QByteArray runId = log[0].header("X-Correlation-Id");
  EXPECT_TRUE(QRegularExpression("^run-\\d+-[0-9a-f]{10}$").match(QString::fromLatin1(runId)).hasMatch()) << runId.toStdString();
  EXPECT_EQ(log[1].header("X-Correlation-Id"), runId);

  // The session is still signed in here, so the missing Authorization header comes from the option
  // and not from a missing token.
  ApiRequestOptions anonymous;
  anonymous.authenticated = false;
  ASSERT_TRUE(call("/me", anonymous).response);
  EXPECT_FALSE(backend.requestsTo("/me").last().hasHeader("Authorization"));
}

TEST_F(RequestTest, AuthenticatedRequestsDoNotFollowRedirects) {
  signIn("u1", "access-1");
  // The target is a working route on the same backend. A client that followed the redirect would
  // return success and leave an entry for /elsewhere, and both are ruled out below.
  backend.on("GET", "/moved", FakeReply::raw(302).withHeader("Location", backend.url("/elsewhere").toString().toUtf8()));
  backend.on("GET", "/elsewhere", FakeReply::json(QJsonObject{{"success", true}}));
  const ApiOutcome out = call("/moved");
  EXPECT_EQ(out.thrownType, "ApiException");
  EXPECT_EQ(out.status, 302);
  EXPECT_TRUE(backend.requestsTo("/elsewhere").isEmpty());
}

TEST_F(RequestTest, NonHttpsBaseIsRefusedBeforeSending) {
  // The address is the backend's real port with the wrong scheme, so a request that slipped
  // through could show up in its log. The reset comes after the override so that the new base URL
  // is picked up.
  BuildSettings::instance().setOverrides(QJsonObject{{"apiBaseUrl", "http://127.0.0.1:" + QString::number(backend.port())}});
  AppEnv::reset();
  ApiRequestOptions options;
  options.authenticated = false;
  const ApiOutcome out = call("/anything?token=abc", options);
  EXPECT_EQ(out.thrownType, "ApiException");
  // No status at all marks a request that was never sent; a transport failure carries status 0
  // instead. The message below also stops at the path, so the token in the query does not leak
  // into it.
  EXPECT_EQ(out.status, std::nullopt);
  EXPECT_EQ(out.message, "Insecure API URL: http://127.0.0.1:" + QString::number(backend.port()) +
                             "/anything. HTTPS is required for messaging.");
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(RequestTest, UntrustedCertificateIsATransportFailure) {
  // Without the test authority the platform validation refuses the server.
  QSslConfiguration systemOnly = QSslConfiguration::defaultConfiguration();
  systemOnly.setCaCertificates(QSslConfiguration::systemCaCertificates());
  QSslConfiguration::setDefaultConfiguration(systemOnly);
  // Has to follow the new default configuration: a connection still open from earlier was accepted
  // under the old one and could carry the request without a new handshake.
  SharedNetwork::manager().clearConnectionCache();
  ApiRequestOptions options;
  options.authenticated = false;
  const ApiOutcome out = call("/anything", options);
  EXPECT_EQ(out.thrownType, "ApiException");
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.message, "Network error");
  EXPECT_EQ(messages, QStringList{"Couldn't reach the server — please try again"});
}

TEST_F(RequestTest, DeadlineCoversTheWholeExchangeByPath) {
  struct Case {
    QString path;
    Millis stillWaitingAt;
    Millis failedBy;
  };
  // The ordinary path has 12 seconds and the agent path 25. Each row checks 100 ms before its
  // limit and then exactly at it.
  const std::vector<Case> cases{{"/slow", Millis(11900), Millis(12000)}, {"/api/agent/run", Millis(24900), Millis(25000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    backend.on("GET", c.path, FakeReply::never());
    ApiRequestOptions options;
    options.authenticated = false;
    PendingCall pending(ApiClient::request(c.path, options));
    // The clock may move only once the request is on its way, otherwise the test would not cover
    // waiting for the answer.
    ASSERT_TRUE(backend.waitForRequest(c.path));
    clock.advance(c.stillWaitingAt);
    // A deadline firing too early needs a turn of the event loop to reach the caller; without the
    // wait the check below could pass by accident.
    QTest::qWait(20);
    EXPECT_FALSE(pending.finished());
    clock.advance(c.failedBy - c.stillWaitingAt);
    const ApiOutcome& out = pending.wait();
    EXPECT_EQ(out.thrownType, "ApiException");
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.message, "Network error");
    clock.advance(Millis(7000));  // next case gets its own snack bar
  }
  EXPECT_EQ(messages.value(0), "Server is taking too long — please try again");
  const auto reports = crashes->at("api.transport");
  ASSERT_FALSE(reports.isEmpty());
  EXPECT_EQ(reports[0].tags.value("transport_kind"), "timeout");
  // The first report belongs to the /slow row, hence 12 and not 25.
  EXPECT_EQ(reports[0].extra.value("timeoutSeconds").toInt(), 12);
}

TEST(RouteBudget, TimeoutsAndAdvertisedBudgets) {
  // The route is recognised whatever its letter case, and a query string after it does not get in
  // the way.
  EXPECT_EQ(apiTimeoutForPath("/devices"), Millis(12000));
  EXPECT_EQ(apiTimeoutForPath("/API/Agent/x"), Millis(25000));
  EXPECT_EQ(apiTimeoutForPath("/v1/aiprovider/TEST?x=1"), Millis(25000));
  struct Case {
    const char* header;
    std::optional<bool> fits;
  };
  // A budget has to leave room within the client's wait: against 12 seconds, 7 fits but 10 does
  // not, although it is smaller. Unset, as opposed to false, means the header held no positive
  // whole number to compare.
  const std::vector<Case> cases{{nullptr, std::nullopt}, {" 7 ", true}, {"10", false}, {"0", std::nullopt},
                                {"-3", std::nullopt},    {"abc", std::nullopt}, {"1.5", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header ? c.header : "absent");
    EXPECT_EQ(advertisedBudgetFits("/devices", c.header ? std::optional<QString>(c.header) : std::nullopt), c.fits);
  }
  EXPECT_EQ(advertisedBudgetFits("/api/agent/x", QString("20")), true);
}

TEST_F(RequestTest, BudgetDriftIsReportedOncePerPath) {
  backend.on("GET", "/tight", FakeReply::json(QJsonObject{{"success", true}}).withHeader("x-server-timeout-budget-seconds", "10"));
  backend.on("GET", "/roomy", FakeReply::json(QJsonObject{{"success", true}}).withHeader("x-server-timeout-budget-seconds", "7"));
  ApiRequestOptions options;
  options.authenticated = false;
  // Two rounds over both routes must leave a single report: the second /tight is a repeat, and
  // /roomy stays silent because 7 seconds fit into 12.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(call("/tight", options).response);
    ASSERT_TRUE(call("/roomy", options).response);
  }
  const auto drift = crashes->at("api.timeout_budget_drift");
  ASSERT_EQ(drift.size(), 1);
  EXPECT_EQ(drift[0].message, "Timeout budget drift: the server may now spend 10s on /tight but this client only waits 12s");
}

TEST_F(RequestTest, RateLimitRetryAfterForms) {
  struct Case {
    const char* name;
    std::optional<QByteArray> header;
    int seconds;
  };
  // Read once for the whole table. The fake clock stands still while the rows run, so a date 90
  // seconds ahead is still 90 seconds ahead when its row is reached.
  const QDateTime now = clock.nowUtc();
  // Without a usable value the wait is 30 seconds, and results are held between 0 and 3600: 7200
  // becomes 3600 and -5 becomes 0. Dates count as the distance from now under the same limits.
  const std::vector<Case> cases{
      {"absent", std::nullopt, 30},
      {"seconds", QByteArray("45"), 45},
      {"clamped high", QByteArray("7200"), 3600},
      {"negative", QByteArray("-5"), 0},
      {"blank", QByteArray("  "), 30},
      {"HTTP date", QByteArray("Wed, 21 Oct 2026 07:28:00 GMT"), 30},
      {"ISO date with zone", now.addSecs(90).toString(Qt::ISODate).toUtf8(), 90},
      {"ISO date in the past", now.addSecs(-90).toString(Qt::ISODate).toUtf8(), 0},
      {"ISO date beyond an hour", now.addDays(1).toString(Qt::ISODate).toUtf8(), 3600},
      {"ISO date without zone is local time", now.toLocalTime().addSecs(120).toString("yyyy-MM-ddTHH:mm:ss").toUtf8(), 120},
  };
  ApiRequestOptions options;
  options.authenticated = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReply reply = FakeReply::json(QJsonObject{{"success", false}}, 429);
    if (c.header) reply = reply.withHeader("Retry-After", *c.header);
    // Scripting the route again replaces the reply of the previous row.
    backend.on("POST", "/login", reply);
    options.method = "POST";
    const ApiOutcome out = call("/login", options);
    EXPECT_EQ(out.thrownType, "RateLimitedException");
    EXPECT_EQ(out.retryAfterSeconds, c.seconds);
    EXPECT_EQ(out.message, "Too many attempts");
  }
  // A message in the body takes precedence over the stock text. options still carries POST from
  // the loop, which these last calls rely on.
  backend.on("POST", "/login", FakeReply::json(QJsonObject{{"success", false}, {"message", "Wait a bit"}}, 429));
  EXPECT_EQ(call("/login", options).message, "Wait a bit");
  // Neither byte can occur in UTF-8, so the body cannot be decoded; the status alone must still
  // produce the rate limit exception with its stock text.
  backend.on("POST", "/login", FakeReply::raw(429, "\xff\xfe", "text/plain; charset=utf-8"));
  const ApiOutcome unreadable = call("/login", options);
  EXPECT_EQ(unreadable.thrownType, "RateLimitedException");
  EXPECT_EQ(unreadable.message, "Too many attempts");
  EXPECT_TRUE(crashes->at("api.http").isEmpty());
}

TEST_F(RequestTest, ServerErrorsAreReportedAndAuthFailuresThrottled) {
  backend.on("GET", "/boom", FakeReply::json(QJsonObject{{"success", false}, {"message", "db down"}}, 500));
  backend.on("GET", "/denied", FakeReply::json(QJsonObject{{"success", false}}, 403));
  signIn();
  // Three rounds separate the two policies: server errors are reported each time, giving 3, while
  // repeated 403 answers collapse into 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(call("/boom").status, 500);
    EXPECT_EQ(call("/denied").status, 403);
  }
  auto reports = crashes->at("api.http");
  QStringList texts;
  // A report holds its text either as a message or in its first exception, so both places are
  // read.
  for (const auto& r : reports) texts << (r.exceptions.isEmpty() ? r.message : r.exceptions[0].value);
  EXPECT_EQ(texts.count("API 500 on /boom: db down"), 3);
  EXPECT_EQ(texts.count("API 403 forbidden"), 1);

  // Thirty seconds on, the throttle has run out and the next 403 is reported again, which makes
  // two in total.
  clock.advance(Millis(30000));
  EXPECT_EQ(call("/denied").status, 403);
  reports = crashes->at("api.http");
  int forbidden = 0;
  for (const auto& r : reports)
    if (!r.exceptions.isEmpty() && r.exceptions[0].value == "API 403 forbidden") ++forbidden;
  EXPECT_EQ(forbidden, 2);

  ApiRequestOptions quiet;
  quiet.reportFailures = false;
  // Counts events under every key, so a failure reported somewhere other than api.http would be
  // noticed too.
  const auto before = crashes->events.size();
  EXPECT_EQ(call("/boom", quiet).status, 500);
  EXPECT_EQ(crashes->events.size(), before);
}

}  // namespace
