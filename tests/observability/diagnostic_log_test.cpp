/*
 * Tests the diagnostic log against a fake backend and a temporary folder. Records are buffered as
 * lines of JSON, moved through a sending file when flushed, and posted in batches; what the
 * backend refuses goes back to the buffer. The fixture starts offline, so records stay in the file
 * until a test changes the connectivity mode, and that change can itself start a flush or add a
 * record. Some work is started without a task to await, so tests use settle() or poll the file
 * before they count. Destroying the service and calling init() again plays the part of a restart.
 */
#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/service_owner.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "platform/platform_name.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/memory_crash_transport.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

namespace {
// A file that cannot be opened gives an empty list, so "no records" also covers a file that is not
// there. Blank lines are skipped, but a line that is not valid JSON still counts, as an empty
// object.
QList<QJsonObject> fileRecords(const QString& path) {
  QList<QJsonObject> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const auto& line : f.readAll().split('\n')) {
    if (!line.trimmed().isEmpty()) out << QJsonDocument::fromJson(line).object();
  }
  return out;
}

// Adds up the records over the requests, so the result does not depend on how they were split into
// batches.
int loggedRecords(const FakeBackend& backend) {
  int n = 0;
  for (const auto& r : backend.requestsTo("/ClientLogs/ingest")) n += r.json().value("logs").toArray().size();
  return n;
}
}  // namespace

class DiagnosticLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    AppPaths::setRoot(m_dir.path());
    Preferences::setInstance(std::make_unique<Preferences>(m_dir.filePath("prefs.json")));
    FakeSecureStore::install();
    m_settings = std::make_unique<ScopedBackendSettings>(m_backend);
    AppEnv::reset();
    m_backend.on("POST", "/ClientLogs/ingest", FakeReply::json(QJsonObject{{"ok", true}}));
    // Offline from the start, so that nothing is sent before a test asks for it.
    setMode(ConnMode::offline);
  }
  // The services go before the backend and the folders.
  ~DiagnosticLogTest() override { AppRoot::current().close(); }
  static void setMode(ConnMode mode) { ConnectivityController::instance().setValue(mode); }
  DiagnosticLogService& diag() { return DiagnosticLogService::instance(); }
  QString bufferPath() const {
    return QDir(AppPaths::supportDir()).filePath("diagnostics/offline_logs.jsonl");
  }
  // Lets flushes started without waiting run to their end.
  void settle() {
    // A flush that was only scheduled does not show in isFlushing() yet. The short wait lets it
    // begin, as otherwise the check could succeed before there was anything to wait for.
    QTest::qWait(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !diag().isFlushing(); }, 10000));
  }

  // Members are destroyed in reverse order: the settings go before the backend they were made
  // from, and the folder goes last.
  QTemporaryDir m_dir;
  FakeBackend m_backend;
  std::unique_ptr<ScopedBackendSettings> m_settings;
};

TEST_F(DiagnosticLogTest, OfflineRecordsWaitInTheFileAndAreShippedWhenOnline) {
  taskResult(diag().init());
  // One secret sits in the message as key=value and one in the extras under a telling key; neither
  // may reach the disk.
  taskResult(diag().logAnomaly("warn", "session fell back, token=abc123", "auth.account_fallback", {{"password", "pw"}}));
  auto records = fileRecords(bufferPath());
  ASSERT_EQ(records.size(), 1);
  const auto& r = records[0];
  // Reading with a default of true means a missing flag fails too, so the record must carry it
  // explicitly as false.
  EXPECT_EQ(r.value("_sentryHandled").toBool(true), false);
  EXPECT_EQ(r.value("capturedOffline").toBool(), true);
  EXPECT_EQ(r.value("source").toString(), "app");
  EXPECT_EQ(r.value("tag").toString(), "auth.account_fallback");
  EXPECT_EQ(r.value("platform").toString(), PlatformName::word);
  EXPECT_FALSE(r.value("message").toString().contains("abc123"));
  EXPECT_FALSE(QJsonDocument(r).toJson().contains("\"pw\""));
  EXPECT_TRUE(m_backend.requestsTo("/ClientLogs/ingest").isEmpty());

  // The change of mode alone has to set off the flush; the test does not ask for one.
  setMode(ConnMode::online);
  ASSERT_TRUE(m_backend.waitForRequest("/ClientLogs/ingest", Millis(15000)).has_value());
  settle();
  const auto sent = m_backend.requestsTo("/ClientLogs/ingest").first().json().value("logs").toArray();
  ASSERT_EQ(sent.size(), 1);
  // The flag is bookkeeping for the file and is removed before the record is posted.
  EXPECT_FALSE(sent[0].toObject().contains("_sentryHandled"));
  EXPECT_TRUE(fileRecords(bufferPath()).isEmpty());
  // Both files are checked, since a record left in the sending file would be recovered at the next
  // init() and posted again.
  EXPECT_FALSE(QFile::exists(diag().sendingFilePath()));
}

TEST_F(DiagnosticLogTest, BufferedRecordsSurviveARestart) {
  taskResult(diag().init());
  for (int i = 0; i < 3; ++i) taskResult(diag().logAnomaly("info", QString("m%1").arg(i), "connectivity"));
  ASSERT_EQ(fileRecords(bufferPath()).size(), 3);

  // The new instance knows nothing but what the file holds. The mode is online before its init(),
  // so the flush has to come from init() and not from a later change of mode.
  AppRoot::current().destroy<DiagnosticLogService>();  // the next run
  setMode(ConnMode::online);
  taskResult(diag().init());
  ASSERT_TRUE(m_backend.waitForRequest("/ClientLogs/ingest", Millis(15000)).has_value());
  settle();
  EXPECT_EQ(loggedRecords(m_backend), 3);
  EXPECT_TRUE(fileRecords(bufferPath()).isEmpty());
}

TEST_F(DiagnosticLogTest, ALeftoverOfAnInterruptedFlushIsRecoveredAtInit) {
  // No service has run yet in this test, so the folder has to be made here for the file to open.
  QDir().mkpath(QDir(AppPaths::supportDir()).filePath("diagnostics"));
  QFile leftover(QDir(AppPaths::supportDir()).filePath("diagnostics/offline_logs.sending.jsonl"));
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  // The line break is a separate ordinary literal, because a raw string would keep the backslash
  // and the n as two characters.
  leftover.write(R"({"source":"app","level":"error","tag":"x","message":"from the last run"})" "\n");
  // Closing writes the data out, so that init() finds the whole line. Being offline, it can then
  // move the record to the buffer but not post it.
  leftover.close();
  taskResult(diag().init());
  EXPECT_FALSE(leftover.exists());
  const auto records = fileRecords(bufferPath());
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].value("message").toString(), "from the last run");
}

TEST_F(DiagnosticLogTest, RecordsAreShippedInBatchesOfAHundred) {
  taskResult(diag().init());
  for (int i = 0; i < 250; ++i) taskResult(diag().logAnomaly("info", QString("m%1").arg(i), "batch"));
  setMode(ConnMode::online);
  // Waits for the third request, since 250 records make batches of 100, 100 and 50.
  ASSERT_TRUE(m_backend.waitForRequest("/ClientLogs/ingest", Millis(15000), 3).has_value());
  settle();
  QList<int> sizes;
  for (const auto& r : m_backend.requestsTo("/ClientLogs/ingest")) sizes << r.json().value("logs").toArray().size();
  EXPECT_EQ(sizes, (QList<int>{100, 100, 50}));
  const auto first = m_backend.requestsTo("/ClientLogs/ingest").first();
  // The first record of the first batch is the oldest, so batches are taken from the front of the
  // file.
  EXPECT_EQ(first.json().value("logs").toArray().at(0).toObject().value("message").toString(), "m0");
  EXPECT_EQ(first.header("Content-Type"), "application/json");
  EXPECT_FALSE(first.hasHeader("Authorization"));
}

TEST_F(DiagnosticLogTest, ABatchTheBackendRefusesStaysBuffered) {
  // Takes the place of the fixture's successful answer for the same route.
  m_backend.on("POST", "/ClientLogs/ingest", FakeReply::json(QJsonObject{}, 500));
  taskResult(diag().init());
  for (int i = 0; i < 5; ++i) taskResult(diag().logAnomaly("info", QString("m%1").arg(i), "kept"));
  setMode(ConnMode::online);
  ASSERT_TRUE(m_backend.waitForRequest("/ClientLogs/ingest", Millis(15000)).has_value());
  settle();
  // All five are back in the buffer and the sending file is gone, so a refused batch is neither
  // lost nor kept twice.
  EXPECT_EQ(fileRecords(bufferPath()).size(), 5);
  EXPECT_FALSE(QFile::exists(diag().sendingFilePath()));
}

TEST_F(DiagnosticLogTest, RecordsAreOfferedToTheCrashReportServiceFirst) {
  auto crash = MemoryCrashTransport::install();
  // The old settings object has to end before the new one is made. With a plain assignment it
  // would be destroyed after the new one was constructed, and whatever it undoes would hit the new
  // settings.
  m_settings.reset();
  m_settings = std::make_unique<ScopedBackendSettings>(
      m_backend, QJsonObject{{"crashReportEndpoint", "https://key@crash.test/1"}});
  AppEnv::reset();
  setMode(ConnMode::online);
  taskResult(diag().init());
  // Lets a flush started by init() finish, so that the requests checked below belong to the record
  // alone.
  settle();
  taskResult(diag().logAnomaly("warn", "auth:refresh.failed", "auth.refresh.failed"));
  ASSERT_EQ(crash->events.size(), 1);
  const auto& e = crash->events[0];
  EXPECT_EQ(e.tags.value("diag_tag"), "auth.refresh.failed");
  EXPECT_EQ(e.level, "warning");
  // Made up of the source and the tag but not the message, so records that differ only in wording
  // share a fingerprint.
  EXPECT_EQ(e.fingerprint, (QStringList{"diag", "app", "auth.refresh.failed"}));
  EXPECT_TRUE(e.contexts.contains("diagnostic"));
  // The crash-report service took the record, so the backend must not get it as well.
  EXPECT_TRUE(m_backend.requestsTo("/ClientLogs/ingest").isEmpty());

  // An uncaught error is not offered to it: the error hooks report those.
  diag().captureError("boom", "frame 1");
  // captureError gives no task to await, so its delivery is observed at the backend.
  ASSERT_TRUE(m_backend.waitForRequest("/ClientLogs/ingest", Millis(15000)).has_value());
  settle();
  EXPECT_EQ(crash->events.size(), 1);
  const auto logs = m_backend.requestsTo("/ClientLogs/ingest").first().json().value("logs").toArray();
  EXPECT_EQ(logs.at(0).toObject().value("level").toString(), "fatal");
  EXPECT_EQ(logs.at(0).toObject().value("tag").toString(), "uncaught");
}

TEST_F(DiagnosticLogTest, AnUncaughtErrorIsOnDiskBeforeAnythingIsAwaited) {
  taskResult(diag().init());
  // The file is read straight after this call without running the event loop, so the write has to
  // be done before captureError returns.
  diag().captureError("terminate called", "main");
  const auto records = fileRecords(bufferPath());
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].value("level").toString(), "fatal");
  EXPECT_EQ(records[0].value("tag").toString(), "uncaught");
  EXPECT_EQ(records[0].value("_sentryHandled").toBool(true), false);  // no endpoint set
}

TEST_F(DiagnosticLogTest, TheFileIsHeldNearItsSizeBound) {
  struct Case {
    const char* name;
    int lines;
    int lineBytes;
    int expectedLines;
    bool firstKept;
  };
  // Trimming needs both bounds exceeded, counting the record appended below. 1000 lines take about
  // 1,083,890 bytes, over 1,048,576, and the append makes 1001 lines, so the file is cut. 999
  // lines are also over 1 MiB but end at exactly 1000, which is allowed. 1501 short lines stay far
  // below the size bound.
  const Case cases[] = {
      {"over 1 MiB and over 1000 lines: down to the low mark", 1000, 1100, DiagnosticLogService::trimLowMarkLines, false},
      {"over 1 MiB with 1000 lines", 999, 1100, 1000, true},
      {"many lines under 1 MiB", 1500, 100, 1501, true},
  };
  for (const auto& c : cases) {
    // The service goes before the file is rewritten, so that the next init() counts lines and
    // bytes afresh.
    AppRoot::current().destroy<DiagnosticLogService>();  // a run that finds this file
    QDir().mkpath(QFileInfo(bufferPath()).absolutePath());
    QFile f(bufferPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int i = 0; i < c.lines; ++i) {
      // The 40 bytes taken off roughly make up for the JSON around the text and the line number; a
      // line comes out at about 1,083 bytes for 1100.
      QJsonObject r{{"message", QString("line %1 ").arg(i) + QString(c.lineBytes - 40, 'x')}};
      f.write(QJsonDocument(r).toJson(QJsonDocument::Compact) + '\n');
    }
    f.close();
    taskResult(diag().init());
    taskResult(diag().logAnomaly("info", "appended", "trim"));
    const auto records = fileRecords(bufferPath());
    EXPECT_EQ(records.size(), c.expectedLines) << c.name;
    // The counters are kept in memory, so they must match the file after loading, appending and
    // trimming alike.
    EXPECT_EQ(diag().bufferedLines(), c.expectedLines) << c.name;
    EXPECT_EQ(diag().bufferedBytes(), QFileInfo(bufferPath()).size()) << c.name;
    // Trimming removes lines from the front: the oldest go first and the record just appended
    // stays.
    EXPECT_EQ(records.first().value("message").toString().startsWith("line 0 "), c.firstKept) << c.name;
    EXPECT_EQ(records.last().value("message").toString(), "appended") << c.name;
  }
}

TEST_F(DiagnosticLogTest, ATornLastLineLosesOnlyItself) {
  QDir().mkpath(QFileInfo(bufferPath()).absolutePath());
  QFile f(bufferPath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"source":"app","message":"whole"})" "\n" R"({"source":"app","mess)");  // killed mid-append
  f.close();
  taskResult(diag().init());
  // The append has to start on a new line. Written straight after the fragment, "next" would
  // become part of a line that cannot be parsed and be lost with it.
  taskResult(diag().logAnomaly("info", "next", "torn"));
  QStringList messages;
  for (const auto& r : fileRecords(bufferPath())) messages << r.value("message").toString();
  EXPECT_EQ(messages, (QStringList{"whole", "", "next"}));  // the fragment reads as an empty object
  EXPECT_EQ(diag().bufferedLines(), 3);
}

TEST_F(DiagnosticLogTest, RecordsAreHeldBackOnlyWhenKnownOffline) {
  taskResult(diag().init());
  setMode(ConnMode::localOnly);
  taskResult(diag().logAnomaly("warn", "tried at once", "mode"));
  // With localOnly the record is tried during the call itself and the backend takes it, so nothing
  // stays in the file.
  EXPECT_EQ(loggedRecords(m_backend), 1);
  EXPECT_TRUE(fileRecords(bufferPath()).isEmpty());
  setMode(ConnMode::offline);
  taskResult(diag().logAnomaly("warn", "held back", "mode"));
  settle();
  EXPECT_EQ(loggedRecords(m_backend), 1);
  EXPECT_EQ(fileRecords(bufferPath()).size(), 2);  // with the connectivity record
}

TEST_F(DiagnosticLogTest, ConnectivityChangesAreLoggedFromTheSecondNotice) {
  taskResult(diag().init());
  // The first mode seen after init() has no predecessor to compare with, so it merely becomes the
  // "from" of the next change.
  setMode(ConnMode::localOnly);  // the first notice: nothing logged
  EXPECT_TRUE(fileRecords(bufferPath()).isEmpty());
  setMode(ConnMode::offline);
  // The record is written in reaction to the change of mode, with no task to await, so the file is
  // polled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fileRecords(bufferPath()).isEmpty(); }, 2000));
  const auto records = fileRecords(bufferPath());
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].value("tag").toString(), "connectivity");
  EXPECT_EQ(records[0].value("extra").toObject().value("from").toString(), "localOnly");
  EXPECT_EQ(records[0].value("extra").toObject().value("to").toString(), "offline");
}

// Losing the servers is written to the log's own file, also with a
// crash-report endpoint set (that service is out of reach too) and when the
// backend does not take the record.
TEST_F(DiagnosticLogTest, LosingTheServersIsRecordedInTheFile) {
  // Starts from the fixture's values, so that the backend's address stays in place next to the
  // added endpoint.
  QJsonObject settings = m_settings->values();
  settings.insert("crashReportEndpoint", "https://0123456789abcdef0123456789abcdef@crash.test.invalid/1");
  BuildSettings::instance().setOverrides(settings);
  const auto crashes = std::make_shared<MemoryCrashTransport>();
  // Set before start(), so that the reporter is enabled by its endpoint while its events land in
  // memory.
  CrashReporter::instance().setTransport(crashes);
  CrashReportOptions options;
  options.endpoint = settings.value("crashReportEndpoint").toString();
  CrashReporter::instance().start(options, {});
  // A refusal sends records back to the file, so they can be found there even though localOnly
  // lets them be tried.
  m_backend.on("POST", "/ClientLogs/ingest", FakeReply::json(QJsonObject{{"ok", false}}, 503));
  taskResult(diag().init());
  setMode(ConnMode::online);  // the first notice
  for (const auto& [mode, message] : {std::pair{ConnMode::localOnly, "Cloud/server unreachable — fell back to LAN-only"},
                                      std::pair{ConnMode::offline, "Network lost — app went OFFLINE (no cloud, no LAN)"}}) {
    setMode(mode);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // Read afresh at each poll. The newest record is compared, because the refused one of
          // the earlier change may still be in front of it, and the file can be empty for a moment
          // while a flush is under way.
          const auto records = fileRecords(bufferPath());
          return !records.isEmpty() && records.last().value("message").toString() == QString::fromUtf8(message);
        },
        5000))
        << message;
    const QJsonObject record = fileRecords(bufferPath()).last();
    EXPECT_EQ(record.value("tag").toString(), "connectivity");
    EXPECT_EQ(record.value("extra").toObject().value("to").toString(), connModeName(mode));
  }
  // The crash-report service is enabled here, so connectivity records must have been kept from it
  // on purpose.
  for (const CrashEvent& e : crashes->events) EXPECT_NE(e.tags.value("diag_tag"), "connectivity");
  BuildSettings::instance().setOverrides(m_settings->values());
}

TEST_F(DiagnosticLogTest, TelemetryAnomaliesReachTheLogOthersStayBreadcrumbs) {
  taskResult(diag().init());
  // A 401 is an ordinary wrong password and stays a breadcrumb. The 500 and the exception are
  // anomalies, so two records are expected from three calls.
  AuthTelemetry::loginFailure("api_error", "password", 401);
  AuthTelemetry::loginFailure("api_error", "password", 500);
  AuthTelemetry::loginFailure("exception", "passkey");
  // Polling for at least two ends the wait even when there are too many, and the exact check below
  // then reports it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fileRecords(bufferPath()).size() >= 2; }, 2000));
  const auto records = fileRecords(bufferPath());
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].value("tag").toString(), "auth.login.failure");
  EXPECT_EQ(records[0].value("message").toString(), "auth:login.failure");
  EXPECT_EQ(records[0].value("extra").toObject().value("status").toString(), "500");
  // The third call gave no status, so the key is absent rather than holding a placeholder.
  EXPECT_FALSE(records[1].value("extra").toObject().contains("status"));
}

TEST_F(DiagnosticLogTest, ARecordNamesTheAccountItWasWrittenUnder) {
  // Offline, so nothing is flushed between the records: the user they name
  // must come from the account live when each was written.
  taskResult(diag().init());
  // The added number grows from 1 to 3, so the sessions get different epochs even if epoch()
  // itself stays the same.
  AccountSession::begin(AuthStorage::epoch() + 1, "user-a");
  taskResult(diag().logAnomaly("info", "as a", "connectivity"));
  AccountSession::begin(AuthStorage::epoch() + 2, "user-b");
  taskResult(diag().logAnomaly("info", "as b", "connectivity"));
  // An empty user id means signed out. The record then has no userId field at all, not an empty
  // one.
  AccountSession::begin(AuthStorage::epoch() + 3, QString());
  taskResult(diag().logAnomaly("info", "signed out", "connectivity"));

  const auto records = fileRecords(bufferPath());
  ASSERT_EQ(records.size(), 3);
  EXPECT_EQ(records[0].value("userId").toString(), "user-a");
  EXPECT_EQ(records[1].value("userId").toString(), "user-b");
  EXPECT_FALSE(records[2].contains("userId"));
}
