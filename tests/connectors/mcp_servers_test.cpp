// The MCP servers page: the add button only below the maximum, the limit
// line, the status of each card, the create and update bodies as the
// editor sends them, a failing switch reading the list again, and a secret
// that reaches no report, breadcrumb or log.

#include "connectors_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_secret_edit.h"
#include "core/observability/crash_reporter.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "features/settings/presentation/controller/user_mcp_servers_controller.h"
#include "features/settings/presentation/screens/user_mcp_server_editor.h"
#include "features/settings/presentation/screens/user_mcp_servers_screen.h"
#include "l10n/app_localizations.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>

namespace {

// Drives the servers screen and its editor sheet against scripted replies, and checks the cards,
// the request bodies and where a secret ends up. This helper builds one server as the backend
// would send it, with the extra fields replacing the defaults. A test passes such servers to
// serve(), then calls open() to load them into a new screen. The sheet is held by the panel
// harness, so type() and pick() look for their fields in the open panel and need one to be there.
QJsonObject mcpServer(const QString& id, QJsonObject extra = {}) {
  QJsonObject s{{"id", id}, {"name", "Server " + id}, {"url", "https://" + id + ".example/mcp"}, {"toolPrefix", id},
                {"enabled", true}};
  for (auto it = extra.begin(); it != extra.end(); ++it) s.insert(it.key(), it.value());
  return s;
}

// Unlike the access page's fixture, this one scripts no list by itself: a test that opens the page
// calls serve() first. Calling both again shows a changed list on a new screen.
class McpServersTest : public ConnectorsWorld {
protected:
  void TearDown() override {
    page.reset();
    ConnectorsWorld::TearDown();
  }
  // The default maximum of 10 leaves room for the few servers used here, so the add button is
  // there unless a test lowers it.
  void serve(const QJsonArray& servers, int max = 10) {
    backend.on("GET", "/mcp-access/servers", ok(QJsonObject{{"servers", servers}, {"max", max}}));
  }
  void open() {
    page = std::make_unique<UserMcpServersScreen>();
    page->resize(600, 1200);
    page->show();
    ASSERT_TRUE(drive([&] { return !page->controller()->loading(); }));
    settle();
  }
  QWidget* addButton() const { return visible(page.get(), "mcp-servers-add"); }
  // Gives an empty string when the card, the chip or its label is missing, so the comparison in
  // the test fails without a crash.
  QString statusOf(const QString& id) const {
    auto* chip = visible(visible(page.get(), "mcp-server-" + id), "mcp-chip-status");
    auto* label = chip ? chip->findChild<QLabel*>("mcp-chip-label") : nullptr;
    return label ? label->text() : QString();
  }
  // Setting the text of a line edit from code does not emit textEdited, so the signal that typing
  // would cause is sent by hand after the text is set.
  void type(const char* field, const QString& text) {
    auto* f = visible<HalvixTextField>(panel(), QString::fromLatin1(field));
    ASSERT_TRUE(f) << field;
    f->setText(text);
    // A secret field reports what the user typed as its secret, not its masked text.
    if (auto* secret = qobject_cast<HalvixSecretEdit*>(f->editor()))
      Q_EMIT secret->secretEdited(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(f->editor()))
      Q_EMIT edit->textEdited(text);
  }
  // Taps the segment of `control` that stands for `key`.
  void pick(const char* control, const QString& key) {
    auto* seg = visible<HalvixSegmented>(panel(), QString::fromLatin1(control));
    ASSERT_TRUE(seg) << control;
    // The order must match the segments on screen, since the key is turned into a position:
    // "bearer" is index 1, so the second segment is tapped. A control whose name does not end in
    // "auth" is taken to be the approval choice.
    const QStringList order = QString::fromLatin1(control).endsWith("auth") ? QStringList{"none", "bearer", "header"}
                                                                           : QStringList{"always", "writes", "never"};
    const QPoint at = seg->segmentRect(int(order.indexOf(key))).center().toPoint();
    QTest::mousePress(seg, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(seg, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    // The control is looked up again, as the sheet may have been rebuilt after the tap. This also
    // catches a key order that no longer fits the segments.
    ASSERT_EQ(visible<HalvixSegmented>(panel(), QString::fromLatin1(control))->selected(), key);
  }
  std::unique_ptr<UserMcpServersScreen> page;
};

TEST_F(McpServersTest, TheStatusTextOfAServer) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  struct Case {
    QJsonObject fields;
    QString status;
  };
  // The order of precedence is what matters: being off hides even a failed check, a failure shows
  // the server's own text when there is one, and a result that was not sent differs from a false
  // one.
  const std::vector<Case> cases{
      {{{"enabled", false}, {"lastCheckOk", false}, {"lastCheckError", "refused"}}, "Disabled"},
      {{{"lastCheckOk", true}}, "Connected"},
      {{{"lastCheckOk", true}, {"discoveredTools", QJsonArray{"a", "b", "c"}}}, "Connected · 3 tools"},
      {{}, "Not checked yet"},
      {{{"lastCheckOk", false}}, "Could not connect"},
      {{{"lastCheckOk", false}, {"lastCheckError", "TLS handshake failed"}}, "TLS handshake failed"},
  };
  for (const Case& c : cases) {
    const UserMcpServer server = UserMcpServer::fromMap(mcpServer("s", c.fields));
    EXPECT_EQ(server.localizedStatusLabel(t), c.status);
    // Guards toMap against dropping a field the status depends on, such as the check result, its
    // error or the tools.
    EXPECT_EQ(UserMcpServer::fromMap(UserMcpServersController::toMap(server)).localizedStatusLabel(t), c.status)
        << "the copy reads back the same";
  }
}

TEST_F(McpServersTest, TheAddButtonStaysBelowTheMaximumAndCardsShowTheirState) {
  // Two servers against a maximum of 2: the one that is switched off counts as well. Both failed
  // their last check, so they differ in the status and border that being off brings.
  serve(QJsonArray{mcpServer("a", {{"lastCheckOk", false}, {"lastCheckError", "refused"}, {"hasSecret", true}}),
                   mcpServer("b", {{"enabled", false}, {"lastCheckOk", false}})},
        2);
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_FALSE(addButton());
  auto* limit = visible<QLabel>(page.get(), "mcp-servers-limit");
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->text(), "You have reached the limit of 2 connected servers.");
  EXPECT_EQ(statusOf("a"), "refused");
  EXPECT_TRUE(visible(page.get(), "mcp-server-a")->property("inError").toBool());
  EXPECT_TRUE(visible(visible(page.get(), "mcp-server-a"), "mcp-chip-secret"));
  EXPECT_EQ(statusOf("b"), "Disabled");
  EXPECT_FALSE(visible(page.get(), "mcp-server-b")->property("inError").toBool()) << "off: a normal border";

  // One of 2 leaves a place free, so the button returns and the limit line goes.
  serve(QJsonArray{mcpServer("a")}, 2);
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(addButton());
  EXPECT_FALSE(visible(page.get(), "mcp-servers-limit"));
  serve(QJsonArray{});
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(visible(page.get(), "mcp-servers-empty"));
  EXPECT_TRUE(addButton());
}

TEST_F(McpServersTest, TheEditorSendsOnlyTheGivenFields) {
  // The slash in the id has to reach the path as %2F, or the id would split into two path
  // segments. Widget names keep the id as it is.
  serve(QJsonArray{mcpServer("s/1", {{"authKind", "header"}, {"authHeaderName", "X-Key"}, {"hasSecret", true}})});
  ASSERT_NO_FATAL_FAILURE(open());
  backend.on("POST", "/mcp-access/servers", ok(mcpServer("new")));
  backend.on("PUT", "/mcp-access/servers/s%2F1", ok(mcpServer("s/1")));

  // Reports the load error itself, which tells more than the missing button that would follow from
  // it.
  ASSERT_FALSE(page->controller()->error()) << page->controller()->error()->toStdString();
  // A new bearer server without a secret.
  ASSERT_TRUE(addButton());
  click(addButton());
  settle();
  ASSERT_TRUE(panel());
  EXPECT_TRUE(visible(panel(), "mcp-editor-prefix"));
  // The spaces around the name and the address must be gone from the body sent below.
  type("mcp-editor-name", "  Lab  ");
  type("mcp-editor-url", " https://lab.example/mcp ");
  pick("mcp-editor-auth", "bearer");
  EXPECT_FALSE(visible(panel(), "mcp-editor-header")) << "the header name is for the header kind";
  EXPECT_TRUE(visible(panel(), "mcp-editor-secret"));
  click(visible(panel(), "mcp-editor-save"));
  ASSERT_TRUE(drive([&] { return count("POST", "/mcp-access/servers") == 1; }));
  // Neither a prefix nor a secret was typed, so neither key may be present, not even as an empty
  // string. The list is read from this same path, so last() is the POST only as long as no newer
  // read has been sent.
  EXPECT_EQ(QJsonDocument(backend.requestsTo("/mcp-access/servers").last().json()).toJson(QJsonDocument::Compact),
            QJsonDocument(QJsonObject{{"name", "Lab"}, {"url", "https://lab.example/mcp"}, {"authKind", "bearer"},
                                      {"approvalPolicy", "always"}, {"enabled", true}})
                .toJson(QJsonDocument::Compact));
  ASSERT_TRUE(drive([&] { return panel() == nullptr; })) << "saved: the sheet closes";
  // The served list still holds just s/1, so this waits for that card and not for the new server.
  // Its edit button must be back before it can be clicked.
  ASSERT_TRUE(drive([&] { return visible(visible(page.get(), "mcp-server-s/1"), "mcp-server-edit") != nullptr; }));

  // Editing keeps the stored secret unless a new one is typed.
  click(visible(visible(page.get(), "mcp-server-s/1"), "mcp-server-edit"));
  settle();
  EXPECT_FALSE(visible(panel(), "mcp-editor-prefix")) << "the prefix cannot change";
  ASSERT_TRUE(visible<HalvixTextField>(panel(), "mcp-editor-secret"));
  // A stored secret exists, yet the field starts empty; its text is not filled in.
  EXPECT_TRUE(visible<HalvixTextField>(panel(), "mcp-editor-secret")->text().isEmpty());
  pick("mcp-editor-approval", "never");
  click(visible(panel(), "mcp-editor-save"));
  ASSERT_TRUE(drive([&] { return count("PUT", "/mcp-access/servers/s%2F1") == 1; }));
  // Without a typed secret the key is left out, which is how the stored one is kept. The enabled
  // flag is missing too, unlike when creating: the card's switch sends that one separately.
  EXPECT_EQ(backend.requestsTo("/mcp-access/servers/s%2F1").last().json(),
            (QJsonObject{{"name", "Server s/1"}, {"url", "https://s/1.example/mcp"}, {"authKind", "header"},
                         {"authHeaderName", "X-Key"}, {"approvalPolicy", "never"}}));
  ASSERT_TRUE(drive([&] { return panel() == nullptr; }));
  ASSERT_TRUE(drive([&] { return visible(visible(page.get(), "mcp-server-s/1"), "mcp-server-edit") != nullptr; }));

  // A refusal stays in the sheet with the input.
  backend.on("PUT", "/mcp-access/servers/s%2F1",
             FakeReply::json(QJsonObject{{"success", false}, {"message", "URL not reachable"}}, 400));
  // The refusal must be scripted before Save is clicked; the update before this one has already
  // been answered with success.
  click(visible(visible(page.get(), "mcp-server-s/1"), "mcp-server-edit"));
  settle();
  type("mcp-editor-secret", "new-secret");
  click(visible(panel(), "mcp-editor-save"));
  // Looks inside the open panel, so a sheet that closed on the refusal would fail here as well.
  ASSERT_TRUE(drive([&] { return visible(panel(), "mcp-editor-error") != nullptr; }));
  EXPECT_TRUE(visible<QLabel>(panel(), "mcp-editor-error")->text().contains("URL not reachable"));
  EXPECT_EQ(backend.requestsTo("/mcp-access/servers/s%2F1").last().json().value("secret").toString(), "new-secret");
}

TEST_F(McpServersTest, AFailingSwitchReadsTheListAgainAndDisconnectAsksFirst) {
  serve(QJsonArray{mcpServer("a")});
  ASSERT_NO_FATAL_FAILURE(open());
  backend.on("PUT", "/mcp-access/servers/a", failure());
  click(visible(visible(page.get(), "mcp-server-a"), "mcp-server-switch"));
  const std::optional<RecordedRequest> put = backend.waitForRequest("/mcp-access/servers/a");
  ASSERT_TRUE(put.has_value()) << "the switch sent nothing";
  // The switch sends its flag alone, so it cannot overwrite other fields of the server.
  EXPECT_EQ(put->json(), (QJsonObject{{"enabled", false}}));
  // The first read came from open(), so a second one means the failure made the page load the list
  // again.
  ASSERT_TRUE(drive([&] { return backend.requestsTo("/mcp-access/servers").size() >= 2; }));
  ASSERT_TRUE(drive([&] { return !page->controller()->loading(); }));
  settle();
  EXPECT_EQ(panels.snacks, (QStringList{"Could not update Server a."}));
  // The served list was not changed and still says enabled, so the switch returns to that state
  // through the new read.
  EXPECT_TRUE(page->controller()->servers().at(0).enabled) << "the server's state is back";

  backend.on("DELETE", "/mcp-access/servers/a", failure());
  click(visible(visible(page.get(), "mcp-server-a"), "mcp-server-disconnect"));
  settle();
  EXPECT_EQ(panels.title(), "Disconnect Server a?");
  // Closing the question without an answer must count as no: the DELETE count below stays at 0.
  panels.dismiss();
  settle();
  EXPECT_EQ(count("DELETE", "/mcp-access/servers/a"), 0);
  click(visible(visible(page.get(), "mcp-server-a"), "mcp-server-disconnect"));
  settle();
  answer(QVariant(true));
  // The first snack bar is left from the failed switch, so the failed disconnect brings the number
  // to 2.
  ASSERT_TRUE(drive([&] { return panels.snacks.size() == 2; }));
  EXPECT_EQ(panels.snacks.last(), "Could not disconnect Server a.");
}

TEST_F(McpServersTest, ASecretReachesNoReportBreadcrumbOrLog) {
  (void)runTask(DiagnosticLogService::instance().init(), Millis(10000));
  serve(QJsonArray{});
  ASSERT_NO_FATAL_FAILURE(open());
  // A text that occurs nowhere else, so a match can only come from the typed value. It has just
  // letters, digits and hyphens, which JSON writes unescaped, so a plain byte search finds it in
  // JSON too.
  const QString secret = QStringLiteral("mcp-secret-5c4b3a29");
  // The save has to fail, because a failure is what gives the reporting and logging code something
  // to write about.
  backend.on("POST", "/mcp-access/servers", FakeReply::json(QJsonObject{{"success", false}, {"message", "nope"}}, 500));
  click(addButton());
  settle();
  type("mcp-editor-name", "Lab");
  pick("mcp-editor-auth", "header");
  type("mcp-editor-header", "X-Key");
  type("mcp-editor-secret", secret);
  click(visible(panel(), "mcp-editor-save"));
  ASSERT_TRUE(drive([&] { return visible(panel(), "mcp-editor-error") != nullptr; }));
  // Lets work that is still queued after the error finish before the records are searched.
  settle();
  const QByteArray bytes = secret.toUtf8();
  // Proves that the secret was typed and sent; without this the searches below would also pass if
  // it had never left the field.
  EXPECT_TRUE(backend.requestsTo("/mcp-access/servers").last().body.contains(bytes));
  EXPECT_EQ(backend.requestsTo("/mcp-access/servers").last().json().value("authHeaderName").toString(), "X-Key");
  for (const CrashEvent& e : crashes->events) EXPECT_FALSE(QJsonDocument(e.toJson()).toJson().contains(bytes));
  for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs()) {
    EXPECT_FALSE(b.message.contains(secret));
    // Breadcrumb data is searched in its JSON form, so nested values are covered as well as the
    // message.
    EXPECT_FALSE(QJsonDocument(QJsonObject::fromVariantMap(b.data)).toJson().contains(bytes));
  }
  QFile log(DiagnosticLogService::instance().bufferFilePath());
  if (log.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(log.readAll().contains(bytes));
  }
}

}  // namespace
