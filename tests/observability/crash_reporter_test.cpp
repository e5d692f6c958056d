/*
 * Follows an error from the reporting call to the place it is sent. One fixture keeps events in
 * memory and checks tags, filtering, breadcrumbs and masking. The other starts a reporter with a
 * real endpoint and checks the HTTP transport against local servers, including slow and closed
 * ones. The last tests kill child processes with fatal signals and check that the report left on
 * disk is sent at the next start. The endpoint is given twice, as a build setting and as a start
 * option.
 */
#include "core/config/build_settings.h"
#include "core/observability/app_errors.h"
#include "core/observability/crash_reporter.h"
#include "core/observability/crash_transport_http.h"
#include "core/observability/native_crash_reports.h"
#include "core/runtime/service_owner.h"
#include "platform/platform_name.h"
#include "support/fake_backend.h"
#include "support/memory_crash_transport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <csignal>
#include <cstdlib>
#include <utility>

// Events stay in m_crash->events in the order they were reported. The two tags set here belong to
// the reporter, not to a report, and must still turn up on the events.
class AppErrorsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_crash = MemoryCrashTransport::install();
    CrashReporter::instance().setTag("flavor", "app");
    CrashReporter::instance().setTag("coverage_platform", PlatformName::word);
  }
  void TearDown() override {
    BuildSettings::instance().setOverrides({});
  }
  std::shared_ptr<MemoryCrashTransport> m_crash;
};

TEST_F(AppErrorsTest, ReportCarriesTheSiteTagsAndExtra) {
  AppErrorReport options;
  options.stack = "frame";
  options.level = "warning";
  options.tags = {{"feature", "devices"}};
  // Extras are copied to the tags as text, which is why the number 3 is expected as "3" below.
  options.extra = {{"count", 3}};
  AppErrors::report("null device", "device.toggleSocket", options);
  ASSERT_EQ(m_crash->events.size(), 1);
  const auto& e = m_crash->events[0];
  EXPECT_EQ(e.level, "warning");
  EXPECT_EQ(e.tags.value("app_reported"), "true");
  EXPECT_EQ(e.tags.value("where"), "device.toggleSocket");
  EXPECT_EQ(e.tags.value("feature"), "devices");
  EXPECT_EQ(e.tags.value("count"), "3");
  EXPECT_EQ(e.tags.value("flavor"), "app");
  EXPECT_EQ(e.tags.value("coverage_platform"), PlatformName::word);
  EXPECT_EQ(e.exceptions.value(0).stack, "frame");
}

// A caller's extras (and tags) named like the tags the noise filter reads
// cannot turn its site into another or a report into an automatic event.
TEST_F(AppErrorsTest, ExtrasKeepTheTagsTheFilterReads) {
  AppErrorReport options;
  // If these tags won over the site argument, the filter would see a diagnostics site and drop the
  // time-out, leaving one event instead of two.
  options.tags = {{"where", "diagnostics.ship"}, {"app_reported", "false"}};
  // The address stays out of the tags because the filter reads "url" there to spot gateway noise.
  // An extra with an ordinary name, like the count, is still copied.
  options.extra = {{"where", "diagnostics.ship"}, {"app_reported", false}, {"url", "https://x.test/api/agent/run"},
                   {"count", 2}};
  AppErrors::report("Socket operation timed out", "api.transport", options);
  AppErrors::message("slow answer", "api.budget", "warning", {{"where", "diagnostics.ship"}});
  ASSERT_EQ(m_crash->events.size(), 2) << "the time-out stays an app-reported event of api.transport";
  for (const auto& e : m_crash->events) {
    EXPECT_EQ(e.tags.value("app_reported"), "true");
    EXPECT_NE(e.tags.value("where"), "diagnostics.ship");
  }
  EXPECT_EQ(m_crash->events[0].tags.value("where"), "api.transport");
  EXPECT_FALSE(m_crash->events[0].tags.contains("url"));
  EXPECT_EQ(m_crash->events[0].tags.value("count"), "2");
  EXPECT_EQ(m_crash->events[0].extra.value("url").toString(), "https://x.test/api/agent/run") << "still sent as extra";
}

TEST_F(AppErrorsTest, TimeOutsAreSentUnlessAlsoConnectionFailuresOrSelfReferential) {
  struct Case {
    const char* error;
    const char* site;
    bool sent;
  };
  const Case cases[] = {
      {"Socket operation timed out", "api.transport", true},
      {"Socket operation timed out: Connection refused", "api.transport", false},
      {"Socket operation timed out", "diagnostics.ship", false},
      {"ApiException(0): Host unreachable", "api.transport", false},
  };
  for (const auto& c : cases) {
    // Emptied per case, so that the size below counts this report alone.
    m_crash->events.clear();
    AppErrors::report(c.error, c.site);
    EXPECT_EQ(m_crash->events.size(), c.sent ? 1 : 0) << c.error << " @ " << c.site;
  }
}

TEST_F(AppErrorsTest, BlankTextsAndAnEmptyEndpointSendNothing) {
  AppErrors::message("   ", "ui.snackbar");
  AppErrors::breadcrumb("  ", "ui");
  EXPECT_TRUE(m_crash->events.isEmpty());

  // The reporter is already running here; emptying the setting must silence the calls that follow
  // without a restart.
  BuildSettings::instance().setOverrides({{"crashReportEndpoint", ""}});
  AppErrors::report("real failure", "x");
  AppErrors::message("real failure", "x");
  // Counted after the two reports, so the comparison below covers the breadcrumb call alone.
  const auto crumbs = CrashReporter::instance().breadcrumbs().size();
  AppErrors::breadcrumb("hello", "ui");
  EXPECT_TRUE(m_crash->events.isEmpty());
  EXPECT_EQ(CrashReporter::instance().breadcrumbs().size(), crumbs);
}

TEST_F(AppErrorsTest, BreadcrumbsAreARingOfTwoHundredAttachedToEvents) {
  // With room for 200, the first 50 of 250 fall out, so steps 0 to 49 are gone and step 50 is the
  // oldest left.
  for (int i = 0; i < 250; ++i) AppErrors::breadcrumb(QString("step %1").arg(i), "test", {{"i", i}});
  const auto crumbs = CrashReporter::instance().breadcrumbs();
  ASSERT_EQ(crumbs.size(), 200);
  EXPECT_EQ(crumbs.first().message, "step 50");
  EXPECT_EQ(crumbs.last().message, "step 249");
  EXPECT_EQ(crumbs.last().data.value("i").toString(), "249");
  AppErrors::message("Upload failed", "ui.snackbar", "warning", {{"file", "a.png"}});
  ASSERT_EQ(m_crash->events.size(), 1);
  EXPECT_EQ(m_crash->events[0].breadcrumbs.size(), 200);
  EXPECT_EQ(m_crash->events[0].tags.value("file"), "a.png");
}

TEST_F(AppErrorsTest, TheSentBodyHasNoSecrets) {
  AppErrorReport options;
  options.extra = {{"refresh_token", "rt-secret"}};
  // Secrets are planted in three places: an extra, a breadcrumb and the error text. The breadcrumb
  // has to come before the report, as events carry the breadcrumbs recorded so far.
  AppErrors::breadcrumb("request with Bearer abc.def.ghi", "api");
  AppErrors::report(R"(failed {"password":"pw-secret"})", "auth.login", options);
  ASSERT_EQ(m_crash->events.size(), 1);
  // Searching the serialised event covers tags, extras, breadcrumbs and exceptions at once,
  // wherever a secret might end up.
  const QByteArray body = QJsonDocument(m_crash->events[0].toJson()).toJson();
  for (const char* secret : {"rt-secret", "pw-secret", "abc.def.ghi"}) EXPECT_FALSE(body.contains(secret)) << secret;
}

class CrashTransportTest : public ::testing::Test {
protected:
  // Destroying the reporter first makes the next instance() create a new one, so no state of an
  // earlier endpoint carries over. An empty endpoint is allowed and stands for having nowhere to
  // send to.
  void startWith(const QString& endpoint) {
    AppRoot::current().destroy<CrashReporter>();  // a reporter of its own
    BuildSettings::instance().setOverrides({{"crashReportEndpoint", endpoint}});
    CrashReportOptions options;
    options.endpoint = endpoint;
    CrashReporter::instance().start(options, {});
  }
};

TEST_F(CrashTransportTest, ASlowOrDeadEndpointNeverBlocksOrThrows) {
  QTcpServer silent;  // accepts and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QList<QTcpSocket*> held;
  // Connections are taken but never read or answered, so the requests stay open and keep their
  // places in flight.
  QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
    while (auto* s = silent.nextPendingConnection()) held << s;
  });
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 closedPort = closed.serverPort();
  // The port was free a moment ago and nobody listens on it now, so connecting to it should fail
  // quickly, in contrast to the silent server.
  closed.close();

  for (const QString& endpoint : {QString("http://127.0.0.1:%1/ingest").arg(silent.serverPort()),
                                 QString("http://127.0.0.1:%1/ingest").arg(closedPort)}) {
    startWith(endpoint);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 200; ++i) {
      EXPECT_NO_THROW(AppErrors::report(QString("failure %1").arg(i), "test.slow"));
    }
    // That is 10 ms per report on average, which leaves no room for waiting on the network inside
    // report().
    EXPECT_LT(timer.elapsed(), 2000) << endpoint.toStdString();
    // Without running the event loop no request would get out, and the limit checked at the end
    // would hold for lack of connections.
    QTest::qWait(200);  // let the requests go out and fail or hang
  }
  // Hanging requests do not finish, so the connections held show how many were let out at once,
  // although 200 errors were reported.
  EXPECT_LE(held.size(), HttpCrashTransport::maxInFlight);
}

TEST_F(CrashTransportTest, EventsArePostedAsJsonToTheEndpoint) {
  FakeBackend backend;
  ScopedBackendSettings settings(backend);
  backend.on("POST", "/crash/1", FakeReply::json(QJsonObject{{"id", "x"}}));
  QUrl endpoint = backend.url("/crash/1");
  // The user part of the address is the key; it must arrive in the X-Crash-Report-Key header.
  endpoint.setUserName("0123456789abcdef0123456789abcdef");
  startWith(endpoint.toString());
  AppErrors::report("something broke", "devices.load");
  const auto request = backend.waitForRequest("/crash/1", Millis(15000));
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->header("X-Crash-Report-Key"), "0123456789abcdef0123456789abcdef");
  const QJsonObject body = request->json();
  EXPECT_EQ(body.value("tags").toObject().value("where").toString(), "devices.load");
  EXPECT_EQ(body.value("exception").toObject().value("values").toArray().at(0).toObject().value("value").toString(),
            "something broke");
  EXPECT_EQ(body.value("event_id").toString().size(), 32);
}

TEST_F(CrashTransportTest, AnInsecureRemoteEndpointIsRefused) {
  startWith("http://crash.example.com/ingest");
  EXPECT_FALSE(CrashReporter::instance().isEnabled());
  EXPECT_EQ(CrashReporter::instance().captureMessage("x", "error", {}), CrashReporter::emptyEventId);
}

// A fatal signal raised by the last of the exit handlers, after every
// static of the program is gone, is still reported.
TEST_F(CrashTransportTest, AFatalSignalDuringExitLeavesAReport) {
  QTemporaryDir root;
  const QString folder = root.filePath(QStringLiteral("exit"));
  // The block runs in a child process, so the signal ends that one and not the test. Exit handlers
  // run in reverse order of registration, so the one that raises, registered first, runs after
  // those added later. std::exit does not destroy local variables, so the child leaves the
  // temporary folder in place for the check below.
  EXPECT_EXIT(
      {
        std::atexit([] { std::raise(SIGSEGV); });
        NativeCrashReports::installHandler(folder, QStringLiteral("1.2.3+4"));
        std::exit(0);
      },
      testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.report")}, QDir::Files).size(), 1);
}

// A run that dies of a fatal signal (a child process that raises it) leaves
// a report; the next start sends it to the endpoint once, as a fatal event
// that was not handled, and the report goes once the endpoint took it.
// Without an endpoint it waits.
TEST_F(CrashTransportTest, AFatalSignalReachesTheEndpointAtTheNextStart) {
  FakeBackend backend;
  ScopedBackendSettings settings(backend);
  backend.on("POST", "/crash/1", FakeReply::json(QJsonObject{{"id", "x"}}));
  QUrl endpoint = backend.url("/crash/1");
  endpoint.setUserName("0123456789abcdef0123456789abcdef");
  QTemporaryDir root;
  const std::pair<int, const char*> fatalSignals[] = {{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}};
  for (const auto& [number, name] : fatalSignals) {
    SCOPED_TRACE(name);
    // A folder per signal keeps the reports of one round out of the counts of the next.
    const QString folder = root.filePath(QString::fromLatin1(name));
    const auto reports = [&] { return QDir(folder).entryList({QStringLiteral("*.report")}, QDir::Files); };
    EXPECT_EXIT(
        {
          NativeCrashReports::installHandler(folder, QStringLiteral("1.2.3+4"));
          std::raise(number);
        },
        testing::KilledBySignal(number), "");
    ASSERT_EQ(reports().size(), 1);
    // In Qt's permission flags 0x0077 covers group and others. 0x6600 gives 0 and passes, while
    // 0x6644 would leave 0x0044 and fail.
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(reports().first())).permissions() & 0x0077, 0) << "the user's alone";

    startWith(QString());
    EXPECT_EQ(NativeCrashReports::sendPending(folder), 0);
    EXPECT_EQ(reports().size(), 1) << "kept until there is somewhere to send it";

    startWith(endpoint.toString());
    // Drops the requests of the previous signal, so that the count at the end of the round is
    // about this report alone.
    backend.clearLog();
    // The result counts reports handed over, not delivered. The file goes later, once the endpoint
    // has answered, hence the wait further down.
    EXPECT_EQ(NativeCrashReports::sendPending(folder), 1);
    const auto request = backend.waitForRequest("/crash/1", Millis(15000));
    ASSERT_TRUE(request.has_value());
    const QJsonObject body = request->json();
    EXPECT_EQ(body.value("level").toString(), "fatal");
    const QJsonObject thrown = body.value("exception").toObject().value("values").toArray().at(0).toObject();
    EXPECT_EQ(thrown.value("type").toString(), name);
    EXPECT_EQ(thrown.value("mechanism").toObject().value("type").toString(), "signalhandler");
    // The default of true makes a missing field fail as well: "handled" must be there and be
    // false.
    EXPECT_FALSE(thrown.value("mechanism").toObject().value("handled").toBool(true));
    EXPECT_FALSE(thrown.value("stacktrace").toObject().value("raw").toString().trimmed().isEmpty());
    EXPECT_EQ(body.value("tags").toObject().value("release").toString(), "1.2.3+4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports().isEmpty(); }, 5000)) << "the report goes once sent";
    // Gives a second sending time to show up before the requests are counted.
    QTest::qWait(50);
    EXPECT_EQ(backend.requestsTo("/crash/1").size(), 1);
  }
}
