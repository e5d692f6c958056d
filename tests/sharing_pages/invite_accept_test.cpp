// The invitation page: which of the eight failures a preview or an accept
// error shows (with the server's words only for an unknown one), what a
// device and a company invitation say, where accepting leads, a preview
// read once and then offline, tokens no link could carry, and an
// invitation opened from the sharing page by its pasted link or its code.

#include "sharing_pages_world.h"

#include "core/shared/services/storage/offline_copy_store.h"
#include "features/sharing/access/sharing_access_api.h"
#include "features/sharing/access/sharing_records.h"
#include "features/sharing/presentation/controller/invitation_controller.h"
#include "features/sharing/presentation/screens/invitation_accept_screen.h"
#include "support/fake_network_links.h"
#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/observability/app_errors.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>

namespace {

// Every line the program logs while a test watches.
QStringList& inviteLogLines() {
  // A Qt message handler is a plain function and can't capture anything, so its lines go to this
  // static list. The list lasts for the whole process, and a test clears it before watching.
  static QStringList lines;
  return lines;
}
// While installed, this takes the place of the usual handler, so messages are collected here and
// not printed.
void keepInviteLog(QtMsgType, const QMessageLogContext&, const QString& message) { inviteLogLines() << message; }

// The reply is a success even when the invitation can't be accepted: the failure is in acceptable
// and reason, and the page has to read it from there.
FakeReply preview(bool acceptable, const QString& reason) {
  return FakeReply::json(QJsonObject{{"success", true},
                                     {"data", QJsonObject{{"kind", "device"},
                                                          {"proposedAccessLevel", "view"},
                                                          {"resourceRefs", QJsonArray{"d1"}},
                                                          {"acceptable", acceptable},
                                                          {"reason", reason}}}});
}

FakeReply inviteRefusal(int status, const QString& message) {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
}

// Launches the whole app for each test, so pages open through the real navigator and the route
// stack can be checked.
class InviteAcceptTest : public SharingPagesWorld {
protected:
  void SetUp() override {
    SharingPagesWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(launch());
  }
  // Opens the link's page and waits for the preview.
  bool openInvite(const QString& token) {
    // Pushes a new page on each call and leaves earlier ones under it. A test that opens several
    // invitations has them all on the stack.
    app->navigator()->pushNamed(QStringLiteral("/dashboard/invite/") + token);
    settle();
    // Both conditions are needed: before the page is built there is no loading mark either, so its
    // absence alone would end the wait too soon.
    return waitFor([&] { return find("invite-screen") != nullptr && find("invite-loading") == nullptr; });
  }
  // The failure shown, by its name, or empty.
  QString failureShown() const {
    QWidget* holder = find("invite-failure");
    if (!holder) return {};
    // The failure's name is the tail of a widget's object name after the 15 characters of the
    // prefix, so invite-failure-not-found gives not-found. The title, message and detail share
    // that prefix and have to be passed over.
    for (QWidget* w : holder->findChildren<QWidget*>())
      if (w->objectName().startsWith("invite-failure-") && w->objectName() != "invite-failure-title" &&
          w->objectName() != "invite-failure-message" && w->objectName() != "invite-failure-detail")
        return w->objectName().mid(15);
    return {};
  }
  // Route names from the bottom up, so first() is the page the app started on and last() the one
  // in front.
  QStringList stack() const {
    QStringList out;
    for (const Route* r : app->navigator()->routes()) out << r->name();
    return out;
  }
};

TEST_F(InviteAcceptTest, APreviewThatCannotBeAcceptedShowsItsFailure) {
  struct Case {
    const char* token;
    FakeReply reply;
    const char* shown;
    const char* title;
    const char* detail;
  };
  // Reasons are matched without regard to letter case. A reason the page doesn't know, such as
  // Revoked, becomes unknown. A 404 reads as not-found and its message is dropped, while the 500
  // keeps the server's words as the detail.
  const Case cases[] = {
      {"p-1", preview(false, "NotFound"), "not-found", "Invitation unavailable", ""},
      {"p-2", preview(false, "notpending"), "not-pending", "This invitation is no longer open", ""},
      {"p-3", preview(false, "Expired"), "expired", "This invitation has expired", ""},
      {"p-4", preview(false, "EXHAUSTED"), "exhausted", "This invitation has already been used", ""},
      {"p-5", preview(false, "none"), "unknown", "Invitation unavailable", ""},
      {"p-6", preview(false, "Revoked"), "unknown", "Invitation unavailable", ""},
      {"p-7", inviteRefusal(404, "Nothing here"), "not-found", "Invitation unavailable", ""},
      {"p-8", inviteRefusal(500, "Database is napping"), "unknown", "Invitation unavailable", "Database is napping"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    backend.on("GET", QStringLiteral("/invitations/") + c.token, c.reply);
    ASSERT_TRUE(openInvite(c.token));
    // Not-found and unknown share one title, so the failure's name is checked as well to tell them
    // apart.
    EXPECT_EQ(failureShown(), c.shown);
    EXPECT_EQ(text("invite-failure-title"), c.title);
    EXPECT_EQ(text("invite-failure-detail"), c.detail);
    // A preview that failed must not leave a button to accept with.
    EXPECT_EQ(find("invite-accept"), nullptr);
  }
}

TEST_F(InviteAcceptTest, AnAcceptErrorIsReadFromItsWordsThenItsStatus) {
  struct Case {
    int status;
    const char* message;
    const char* shown;
    bool detail;
  };
  // Known phrases decide first, then a known word in brackets, both in any letter case. The word
  // (later) is not known, so the status decides: 404 gives not-found, and 409 gives unknown with
  // the message as detail.
  const Case cases[] = {
      {400, "This invitation CAN NO LONGER BE ACCEPTED", "not-honoured", false},
      {400, "You cannot accept your own invitation", "own", false},
      {409, "The invitation names no space", "no-space", false},
      {409, "Invitation cannot be accepted (expired)", "expired", false},
      {409, "Invitation cannot be accepted (Exhausted)", "exhausted", false},
      {404, "Invitation cannot be accepted (later)", "not-found", false},
      {409, "Invitation cannot be accepted (later)", "unknown", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case gets its own token, a-1, a-2 and so on, so no page meets an invitation used by an
    // earlier case.
    const QString token = QStringLiteral("a-%1").arg(++n);
    // The invitation itself is valid, so the preview succeeds and the accept button is there. The
    // refusal comes with the accept alone.
    fake.addInvitation(token, "guest", {"g1"});
    backend.enqueue("POST", "/invitations/" + token + "/accept", inviteRefusal(c.status, c.message));
    ASSERT_TRUE(openInvite(token));
    click("invite-accept");
    ASSERT_TRUE(waitFor([&] { return find("invite-failure") != nullptr; }));
    EXPECT_EQ(failureShown(), c.shown);
    // The server's words appear for the unknown failure alone. The others have texts of their own,
    // and the detail stays empty.
    EXPECT_EQ(text("invite-failure-detail"), c.detail ? QString(c.message) : QString());
    EXPECT_EQ(stack().last(), "/dashboard/invite/" + token) << "the page stays to say why";
  }
}

TEST_F(InviteAcceptTest, DeviceAndCompanyInvitationsSayWhatAcceptingGivesAndLeadOnToTheirPage) {
  const QDateTime until = QDateTime(QDate(2031, 5, 6), QTime(20, 15, 42), Qt::UTC);
  fake.addInvitation("three", "guest", {"g1", "g2", "g3"}, "view", "device", until);
  fake.addInvitation("one", "guest", {"g1"}, "control");
  // The kind is written with capitals and spaces on purpose, and it must still be read as a
  // company invitation.
  fake.addInvitation("org", "guest", {}, "view", " ORG ");

  // Together with the next one this covers both wordings of the level, and one device against
  // several.
  ASSERT_TRUE(openInvite("one"));
  EXPECT_EQ(text("invite-body"), "Accept to get full control access to 1 device.");
  ASSERT_TRUE(openInvite("three"));
  EXPECT_EQ(text("invite-title"), "You've been invited");
  EXPECT_EQ(text("invite-body"), "Accept to get view only access to 3 devices.");
  // 20:15:42 UTC is 23:45:42 in Tehran.
  EXPECT_EQ(text("invite-expires"), "This invitation expires 5/6/31 11:45:42 PM");
  // The bottom page is remembered because accepting rebuilds what lies above it.
  const QString first = stack().first();
  click("invite-accept");
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard/sharing"; }));
  // Two invitation pages were open, and both are gone: going back from the sharing page must not
  // lead to an invitation already accepted.
  EXPECT_EQ(stack(), (QStringList{first, "/dashboard/sharing"}));
  EXPECT_TRUE(snacks.texts().contains("Invitation accepted — the devices are now shared with you."));

  // Counted before the page opens, so the comparison at the end shows a fresh read of the spaces.
  const int spacesBefore = backend.requestsTo("/orgs").size();
  ASSERT_TRUE(openInvite("org"));
  EXPECT_EQ(text("invite-title"), "You have been invited to join a company");
  EXPECT_EQ(text("invite-body"), "Accepting adds you to the company. Your role is set by the company when you join.");
  click("invite-accept");
  ASSERT_TRUE(waitFor([&] { return snacks.texts().contains("You have joined the company."); }));
  // The sharing page from the first part has been removed as well. Joining a company leads to the
  // dashboard.
  ASSERT_TRUE(waitFor([&] { return stack() == QStringList({first, "/dashboard"}); }));
  EXPECT_GT(backend.requestsTo("/orgs").size(), spacesBefore) << "the spaces were read again before the dashboard";
}

TEST_F(InviteAcceptTest, APreviewIsNeverKeptForOfflineUse) {
  fake.addInvitation("keep-out-tok", "guest", {"g1"});
  // The preview has to be read once with the network up, or there would be nothing that could have
  // been kept.
  ASSERT_TRUE(openInvite("keep-out-tok"));
  ASSERT_NE(find("invite-view"), nullptr);
  app->navigator()->pop();
  settle();

  // The network goes: nothing listens on the backend's port any more.
  FakeNetworkLinks links({NetworkLink::none});
  QJsonObject values = settings->values();
  // The link state alone would not stop a request to the fake backend, so the base URL is pointed
  // at a dead port too.
  values.insert("apiBaseUrl", "https://127.0.0.1:1");
  BuildSettings::instance().setOverrides(values);
  // The environment has to be read again after the override, or requests would still use the old
  // base URL.
  AppEnv::reset();
  ASSERT_TRUE(openInvite("keep-out-tok"));
  EXPECT_NE(find("invite-failure"), nullptr) << "no old preview served";
  EXPECT_EQ(find("invite-view"), nullptr);
  // Looks at the keys as well as the page, since a stored copy could exist without being shown.
  for (const QString& key : OfflineCopyStore::instance().keysWithPrefix(QString()))
    EXPECT_FALSE(key.contains("keep-out-tok")) << key.toStdString();
  QFile prefs(prefsPath());
  // The preferences file may not exist, which is fine here: then nothing was written to it.
  if (prefs.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(prefs.readAll().contains("keep-out-tok"));
  }
  // These settings are shared by the whole process. Without putting them back, later tests would
  // talk to the dead port.
  BuildSettings::instance().setOverrides(settings->values());
  AppEnv::reset();
}

TEST_F(InviteAcceptTest, ACraftedTokenIsNeverSentNotEvenToAccept) {
  backend.clearLog();
  // Each of these would change the request's path if it were put into it as it stands: a slash
  // adds a segment, a question mark starts a query, and %2e%2e decodes to two dots.
  for (const QString& token : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a?b"),
                               QStringLiteral("%2e%2e"), QString()}) {
    SCOPED_TRACE(token.toStdString());
    // Uses the controller directly, so the token reaches it without any earlier check by a route.
    InvitationController page(token);
    taskResult(page.load());
    EXPECT_EQ(page.failure(), InviteFailure::notFound);
    // Accepting has to check the token by itself, as it is called here in spite of the failed
    // load. It gives no outcome and leaves the failure as it was.
    EXPECT_EQ(taskResult(page.accept()), InvitationController::Outcome::none);
    EXPECT_EQ(page.failure(), InviteFailure::notFound);
    EXPECT_FALSE(page.busy());
  }
  // Looks through all recorded requests by prefix, since a token with dots or slashes could have
  // ended up under a different path.
  for (const RecordedRequest& r : backend.requests())
    if (r.path.startsWith("/invitations")) ADD_FAILURE() << r.method.toStdString() << " " << r.path.toStdString();
}

TEST_F(InviteAcceptTest, APastedLinkOrATypedCodeOnTheSharingPageOpensAndRedeemsItsInvitation) {
  fake.addInvitation("recv-link", "guest", {"g1"});
  // The code the guest hands over when inviting by code.
  fake.addDevice("g2", "Guest heater", "guest");
  // The invitation is created as the guest through the real API. The fake has to act as the owner
  // again before the page opens, or the guest would be accepting their own invitation.
  actingAs = "guest";
  const Invitation byCode = taskResult(SharingAccessApi::createInvitation("code", {"g1", "g2"}, std::nullopt, "control"));
  actingAs = "owner";
  ASSERT_EQ(byCode.code.size(), 6);
  app->navigator()->pushNamed("/dashboard/sharing");
  settle();
  // The field is looked up on each use, because navigation may rebuild the page and a kept pointer
  // would then dangle.
  const auto field = [&] { return find<HalvixTextField>("sharing-received-invitation"); };
  ASSERT_TRUE(waitFor([&] { return field() != nullptr; }));
  const QString first = stack().first();
  const auto editor = [&] { return qobject_cast<QLineEdit*>(field()->editor()); };
  inviteLogLines().clear();
  // The earlier handler is kept so that it can be put back before the log is judged.
  const QtMessageHandler previousLog = qInstallMessageHandler(keepInviteLog);

  // Copied text often brings a space or a line break along, so the pasted link has both and must
  // still open.
  QGuiApplication::clipboard()->setText(" halvix://invite/recv-link\n");
  editor()->setFocus();
  QTest::keySequence(editor(), QKeySequence::Paste);
  click("sharing-received-invitation-open");
  ASSERT_TRUE(waitFor([&] { return find("invite-view") != nullptr; }));
  // The link leads to the page inside the app, on top of the sharing page, so going back returns
  // there.
  EXPECT_EQ(stack(), (QStringList{first, "/dashboard/sharing", "/dashboard/invite/recv-link"}));
  EXPECT_EQ(text("invite-body"), "Accept to get view only access to 1 device.");
  app->navigator()->pop();
  settle();
  ASSERT_TRUE(waitFor([&] { return field() != nullptr; }));
  EXPECT_EQ(field()->text(), "") << "the link is not kept once opened";

  QTest::keyClicks(editor(), byCode.code);
  // Return has to submit the field just as the button did for the link.
  QTest::keyClick(editor(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(waitFor([&] { return find("invite-view") != nullptr; }));
  // The route carries the code as it was typed, in the place where a link has its token.
  EXPECT_EQ(stack().last(), "/dashboard/invite/" + byCode.code);
  EXPECT_EQ(text("invite-body"), "Accept to get full control access to 2 devices.");
  click("invite-accept");
  // The status is asked for by token although the page was opened by code: both must lead to the
  // same invitation.
  ASSERT_TRUE(waitFor([&] { return fake.invitationStatus(byCode.token) == "accepted"; }));
  EXPECT_EQ(fake.invitationUsers(byCode.token), QStringList{"owner"});
  // Brings the sharing page back to the front if it isn't there. It relies on that page still
  // being on the stack.
  while (stack().last() != "/dashboard/sharing") {
    app->navigator()->pop();
    settle();
  }
  ASSERT_TRUE(waitFor([&] { return field() != nullptr; }));

  // Nothing that is not a usable token of an invitation link is sent.
  backend.clearLog();
  for (const char* crafted : {"halvix://invite/..%2Fadmin", "halvix://invite/recv-code/../x", "recv code",
                              "https://elsewhere.example/invite/recv-code", "a?b", "halvix://invite/%2e%2e",
                              "halvix://verify/recv-code", "/dashboard/invite/"}) {
    SCOPED_TRACE(crafted);
    // A refused entry stays in the field, so it is cleared before the next one is typed.
    editor()->clear();
    QTest::keyClicks(editor(), crafted);
    click("sharing-received-invitation-open");
    EXPECT_EQ(text("halvix-field-message", field()),
              "This is not an invitation link or code. Check that you copied all of it.");
    // A refused entry must not open a page either, not even one that would then show a failure.
    EXPECT_EQ(stack().last(), "/dashboard/sharing");
  }
  for (const RecordedRequest& r : backend.requests())
    if (r.path.startsWith("/invitations")) ADD_FAILURE() << r.method.toStdString() << " " << r.path.toStdString();
  QTest::keyClick(editor(), Qt::Key_A);
  EXPECT_EQ(text("halvix-field-message", field()), "") << "typing again clears the refusal";

  // The tokens opened stay out of the log and of every report.
  AppErrors::message(QStringLiteral("probe"), QStringLiteral("sharing.test"));
  // Gives the report made just above time to reach the crash store before it is searched.
  settle();
  qInstallMessageHandler(previousLog);
  const QString logged = inviteLogLines().join('\n');
  // Shows that the navigation was really logged, without which the checks for missing tokens would
  // pass on an empty log.
  EXPECT_TRUE(logged.contains("[Nav] push /dashboard/invite/"));
  EXPECT_FALSE(logged.contains("recv-link")) << logged.toStdString();
  EXPECT_FALSE(logged.contains("recv-code")) << logged.toStdString();
  // The code is looked for just in lines that mention an invite, as six characters could turn up
  // elsewhere by chance.
  for (const QString& line : inviteLogLines()) {
    if (line.contains("invite")) {
      EXPECT_FALSE(line.contains(byCode.code)) << line.toStdString();
    }
  }
  QByteArray reports;
  for (const auto& e : crashes->events) reports += QJsonDocument(e.toJson()).toJson();
  // The probe guarantees at least one report, so the searches below have something to look
  // through.
  EXPECT_FALSE(reports.isEmpty());
  EXPECT_FALSE(reports.contains("recv-link"));
  EXPECT_FALSE(reports.contains("recv-code"));
}

TEST_F(InviteAcceptTest, AnEnteredLinkOrCodeGivesItsTokenInEveryShapeALinkComesIn) {
  // The scheme may be in any letter case, and %2D is decoded to a dash, giving tok-1. A plain http
  // link, a further path segment, an encoded slash and an empty token give nothing.
  const struct {
    const char* entered;
    std::optional<QString> token;
  } cases[] = {
      {"tok-1", QString("tok-1")},
      {"  tok-1 ", QString("tok-1")},
      {"HALVIX://invite/tok-1", QString("tok-1")},
      {"halvix://invite?token=tok-1", QString("tok-1")},
      {"halvix://invite/tok%2D1", QString("tok-1")},
      {"https://www.halvix.com/dashboard/invite/tok-1?from=mail", QString("tok-1")},
      {"https://halvix.com/invite/tok-1", QString("tok-1")},
      {"/dashboard/invite/tok-1", QString("tok-1")},
      {"http://halvix.com/invite/tok-1", std::nullopt},
      {"https://halvix.com/dashboard/invite/tok-1/accept", std::nullopt},
      {"halvix://invite/a%2Fb", std::nullopt},
      {"halvix://invite/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entered);
    EXPECT_EQ(InviteToken::fromEntered(c.entered), c.token);
  }
}

TEST_F(InviteAcceptTest, Shots) {
  LookShots looks(clock);
  // Both loops of failures share this list of parts, so a picture in which one of them is missing
  // doesn't pass for a good one.
  const Shows failure{.parts = {"app-bar-title", "invite-failure", "invite-failure-title", "invite-failure-message"}};
  const struct {
    const char* name;
    const char* reason;
  } failures[] = {{"notfound", "NotFound"}, {"notpending", "NotPending"}, {"expired", "Expired"},
                  {"exhausted", "Exhausted"}};
  for (const auto& f : failures) {
    const QString token = QStringLiteral("shot-") + f.name;
    // These four failures come with the preview, so loading the page is enough to show them.
    backend.on("GET", "/invitations/" + token, preview(false, f.reason));
    looks.take("sharing_pages", QStringLiteral("invite_failure_") + f.name, [&] {
      auto* page = new InvitationAcceptScreen(token);
      (void)driveUntil(clock, [&] { return !page->controller()->loading(); }, 3000);
      return page;
    }, QSize(520, 640), failure);
  }
  // These four come from accepting, so the page must first load a valid invitation and then be
  // refused.
  const struct {
    const char* name;
    int status;
    const char* message;
  } refused[] = {{"own", 400, "You cannot accept your own invitation"},
                 {"nospace", 409, "The invitation names no space"},
                 {"nothonoured", 409, "It can no longer be accepted"},
                 {"unknown", 409, "Invitation cannot be accepted (later)"}};
  for (const auto& f : refused) {
    const QString token = QStringLiteral("shot-") + f.name;
    fake.addInvitation(token, "guest", {"g1"});
    looks.take("sharing_pages", QStringLiteral("invite_failure_") + f.name, [&] {
      // The refusal is queued inside the builder, next to the accept that uses it up, so a page
      // built again gets its own reply.
      backend.enqueue("POST", "/invitations/" + token + "/accept", inviteRefusal(f.status, f.message));
      auto* page = new InvitationAcceptScreen(token);
      (void)driveUntil(clock, [&] { return !page->controller()->loading(); }, 3000);
      (void)taskResult(page->controller()->accept());
      return page;
    }, QSize(520, 640), failure);
  }
  // The backend tells an expired invitation by its own clock, not the app's.
  fake.addInvitation("shot-device", "guest", {"g1", "g2"}, "view", "device", QDateTime::currentDateTimeUtc().addDays(3));
  // Given no devices, as the company page speaks of joining and not of what is shared.
  fake.addInvitation("shot-company", "guest", {}, "view", "org");
  for (const char* name : {"device", "company"}) {
    const QString token = QStringLiteral("shot-") + name;
    looks.take("sharing_pages", QStringLiteral("invite_") + name, [&] {
      auto* page = new InvitationAcceptScreen(token);
      (void)driveUntil(clock, [&] { return !page->controller()->loading(); }, 3000);
      return page;
    }, QSize(520, 640), {.parts = {"invite-title", "invite-body", "invite-accept", "invite-decline"}});
  }
}

}  // namespace
