// Nothing typed is lost when the client is killed: a writer child (this test
// binary again, against this process's backend and hub) sends a text while
// the hub is down or starts an upload, and is killed with SIGKILL. A queued
// text is sent exactly once by the next start; an upload cut off shows as a
// failed row with retry when its conversation is read back, never as sent.

#include "chat_db/chat_db_fixture.h"
#include "messages_compose/thread_row_list.h"

#include "core/config/app_paths.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/chat_outbox.h"
#include "features/messages/data/dm_unsent_rows.h"
#include "features/messages/presentation/controller/dm_attachment_sender.h"
#include "features/messages/presentation/controller/dm_send_controller.h"
#include "support/fake_hub.h"
#include "support/test_ca.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdio>

namespace {

constexpr const char* rootVariable = "HALVIX_COMPOSE_WRITER_ROOT";
constexpr const char* apiVariable = "HALVIX_COMPOSE_WRITER_API";
constexpr const char* caVariable = "HALVIX_COMPOSE_WRITER_CA";
constexpr const char* modeVariable = "HALVIX_COMPOSE_WRITER_MODE";

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

class ComposeKillTest : public ChatDbTest {
protected:
  QJsonObject extraSettings() const override {
    const QString api = qEnvironmentVariable(apiVariable);
    if (api.isEmpty()) return {};
    return {{"apiBaseUrl", api}, {"extraCaCertificates", qEnvironmentVariable(caVariable)}};
  }

  // Starts the writer in `mode` and waits for `line` (or its end).
  bool runWriter(QProcess& process, const QString& root, const QString& mode, const QString& line) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(rootVariable, root);
    environment.insert(apiVariable, backend.baseUrl().toString());
    environment.insert(caVariable, TestCa::instance().caCertPath());
    environment.insert(modeVariable, mode);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ComposeKillTest.WriterChild", "--gtest_brief=1"});
    if (!process.waitForStarted()) return false;
    QByteArray output;
    return QTest::qWaitFor(
        [&] {
          output += process.readAllStandardOutput();
          return QString::fromUtf8(output).split(u'\n').contains(line) || process.state() == QProcess::NotRunning;
        },
        60000) && QString::fromUtf8(output).split(u'\n').contains(line);
  }
};

}  // namespace

// Runs only as the child of the tests below.
TEST_F(ComposeKillTest, WriterChild) {
  const QString root = qEnvironmentVariable(rootVariable);
  if (root.isEmpty()) GTEST_SKIP() << "started by the kill tests";
  AppPaths::setRoot(root);
  signIn("me");
  const QString mode = qEnvironmentVariable(modeVariable);
  ThreadRowList rows;
  DmSendController sender("me");
  DmAttachmentSender attachments("me");
  sender.setPorts({[](const QString&) {}, [] { return false; }, {}});
  sender.openConversation("peer", &rows);
  attachments.openConversation("peer", &rows);
  if (mode == "text") {
    sender.setText("survives");
    taskResult(sender.send(), Millis(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !taskResult(ChatLocalDb::outboxAll("me")).isEmpty(); }, 10000));
    say("queued");
  } else if (mode == "upload") {
    // An upload that never ends until the process does.
    attachments.setPorts({[](const QString&) {}, [](AttachmentUpload) -> QCoro::Task<ChatAttachment> {
                            co_await delay(Millis(3600 * 1000));
                            co_return ChatAttachment{};
                          }});
    QDir().mkpath(root);
    const QString file = QDir(root).filePath("report.pdf");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pdf");
    f.close();
    auto sending = startVoid(attachments.sendRequest({{MediaSendItem::fromPath(file, ChatAttachmentKind::file)}, "", {}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return taskResult(ChatLocalDb::getMessages("me", "peer")).size() == 1; }, 10000));
    say("uploading");
  } else {
    // A later start: the hub comes up and the outbox goes out.
    taskResult(DMSSignalRService::instance().connect(), Millis(20000));
    ASSERT_TRUE(QTest::qWaitFor([] { return taskResult(ChatLocalDb::outboxAll("me")).isEmpty(); }, 30000));
    QTest::qWait(200);
    say("done");
    return;
  }
  QTest::qWait(60000);
}

TEST_F(ComposeKillTest, AQueuedTextSurvivesAKillAndIsSentOnceAfterTheRestart) {
  FakeHub hub{backend, QStringLiteral("/ConnectionsChatHub")};
  QStringList taken;
  hub.onInvoke("SendMessage", [&](const QJsonArray& args) {
    taken << args[1].toString();
    return HubAnswer::ok();
  });
  hub.onInvoke("GetMessagesSince", HubAnswer::ok(QJsonArray{}));
  const QString root = dir.filePath("writer");

  hub.setHandshakeError("down");
  QProcess first;
  ASSERT_TRUE(runWriter(first, root, "text", "queued"));
  first.kill();
  ASSERT_TRUE(first.waitForFinished(10000));
  EXPECT_TRUE(taken.isEmpty());

  hub.setHandshakeError({});
  QProcess second;
  ASSERT_TRUE(runWriter(second, root, "resume", "done"));
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(taken, QStringList{"survives"});
}

TEST_F(ComposeKillTest, AnUploadCutOffByAKillReadsBackAsFailedWithItsFile) {
  const QString root = dir.filePath("writer");
  QProcess writer;
  ASSERT_TRUE(runWriter(writer, root, "upload", "uploading"));
  writer.kill();
  ASSERT_TRUE(writer.waitForFinished(10000));

  AppPaths::setRoot(root);
  signIn("me");
  QVariantList stored = taskResult(ChatLocalDb::getMessages("me", "peer"));
  ASSERT_EQ(stored.size(), 1);
  dmMarkUnsentMediaFailed(stored, "me");
  const QVariantMap row = stored.first().toMap();
  EXPECT_EQ(ThreadRowList::value(row, "sendStatus"), "failed");
  EXPECT_TRUE(ThreadRowList::value(row.value("attachment").toMap(), "localPath").endsWith("report.pdf"))
      << "the retry can take the file again";
}
