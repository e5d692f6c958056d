// The access pages in the running app, found by object name: the requests
// inbox and its actions, the audit for an administrator and for anyone
// else, invitation links, and homes with their members.

#include "sharing_access_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/i18n/locale_controller.h"
#include "core/observability/app_errors.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/utils/clock_text.h"
#include "core/theme/app_theme.h"
#include "features/sharing/presentation/controller/access_audit_controller.h"
#include "features/sharing/presentation/controller/access_requests_controller.h"
#include "features/sharing/presentation/controller/home_family_controller.h"
#include "features/sharing/presentation/screens/access_audit_screen.h"
#include "features/sharing/presentation/screens/access_requests_screen.h"
#include "features/sharing/presentation/screens/home_family_screen.h"
#include "features/sharing/presentation/screens/invitation_accept_screen.h"
#include "features/sharing/presentation/widgets/audit_ledger_view.h"
#include "shell/links/app_link_service.h"
#include "shell/navigation/my_app.h"
#include "support/recording_presenter.h"

#include <QAccessible>
#include <QComboBox>
#include <QMenu>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

class AccessPagesTest : public SharingAccessWorld {
protected:
  void SetUp() override {
    SharingAccessWorld::SetUp();
    snacks.panels = &HalvixOverlayPresenter::instance();
    HalvixOverlayPresenter::setInstance(&snacks);
    HalvixMotion::setReduced(true);
  }
  void TearDown() override {
    app.reset();
    HalvixMotion::setReduced(false);
    HalvixOverlayPresenter::setInstance(nullptr);
    SharingAccessWorld::TearDown();
  }

  void launch() {
    app = std::make_unique<MyApp>();
    app->resize(900, 1300);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
  }
  void open(const QString& route) {
    if (!app) {
      ASSERT_NO_FATAL_FAILURE(launch());
    }
    app->navigator()->pushNamed(route);
    settle();
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    if (!app) return nullptr;
    const auto all = app->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return nullptr;
  }
  void settle() {
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }
  void click(const QString& name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  void type(const QString& field, const QString& text) {
    auto* f = find<HalvixTextField>(field);
    ASSERT_TRUE(f) << field.toStdString();
    auto* edit = qobject_cast<QLineEdit*>(f->editor());
    ASSERT_TRUE(edit);
    edit->clear();
    QTest::keyClicks(edit, text);
    settle();
  }
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    return label ? label->text() : QString();
  }
  QString segmentLabel(const QString& name, int index) const {
    (void)index;
    auto* s = find<HalvixSegmented>(name);
    return s ? s->accessibleName() : QString();
  }
  // `show` puts the view up in each look; `hide` takes it down again before
  // the look changes (a sheet must not be open across a language change).
  void shots(const QString& name, const std::function<void()>& show = {}, const std::function<void()>& hide = {}) {
    struct Look {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    };
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("access"));
    QDir().mkpath(dir.path());
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::light, "rtl"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      settle();
      if (show) show();
      settle();
      EXPECT_TRUE(app->grab().save(dir.filePath(name + "_" + look.suffix + ".png")));
      if (hide) hide();
      settle();
    }
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }

  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};

// ---- access requests -------------------------------------------------------

TEST_F(AccessPagesTest, InboxCountsPendingOnlyAndApproveReloadsWithTheBackendsAnswer) {
  const QString pending = fake.addRequest("guest", "d1", "control");
  const QString approved = fake.addRequest("guest", "d1", "view", "approved");
  fake.addDevice("d2", "Garage", "guest");
  const QString declined = fake.addTransfer("guest", "owner", "d2", "declined");
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/access-requests"));
  auto* screen = find<AccessRequestsScreen>("access-requests-screen");
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->loading(); }));
  settle();
  EXPECT_EQ(screen->controller()->inboxCount(), 1);
  EXPECT_NE(find("access-approve-" + pending), nullptr);
  EXPECT_EQ(find("access-approve-" + approved), nullptr) << "a decided request has no buttons";
  EXPECT_EQ(find("access-accept-" + declined), nullptr);
  EXPECT_EQ(find<HalvixChip>("access-status-" + approved)->accessibleName(), "Accepted");
  EXPECT_EQ(find<HalvixChip>("access-status-" + declined)->accessibleName(), "Declined");
  EXPECT_EQ(find<HalvixChip>("access-status-" + pending)->accessibleName(), "Pending");
  shots("requests");

  click("access-approve-" + pending);
  ASSERT_TRUE(waitFor([&] { return snacks.texts().contains("Access approved."); }));
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->loading() && !screen->controller()->busy(); }));
  EXPECT_EQ(fake.requestStatus(pending), "approved");
  EXPECT_EQ(screen->controller()->inboxCount(), 0);
  EXPECT_EQ(backend.requestsTo("/access/requests/incoming").size(), 2) << "reloaded after the action";
}

// Two requests and a transfer wait: each answer's button says whose request
// or which transfer it answers, so a reader tells the rows' buttons apart.
TEST_F(AccessPagesTest, EachAnswerSaysWhoAndWhatItAnswers) {
  fake.setEmail("friend", "friend@example.com");
  fake.addDevice("d2", "Garage", "guest");
  const QString fromGuest = fake.addRequest("guest", "d1", "control");
  const QString fromFriend = fake.addRequest("friend", "d1", "view");
  const QString transfer = fake.addTransfer("guest", "owner", "d2");
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/access-requests"));
  auto* screen = find<AccessRequestsScreen>("access-requests-screen");
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->loading() && find("access-approve-" + fromFriend); }));
  settle();
  const auto nameOf = [&](const QString& key) {
    QWidget* w = find(key);
    return w ? QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) : QString();
  };
  for (const QString& key : {"access-approve-" + fromGuest, "access-reject-" + fromGuest}) {
    EXPECT_TRUE(nameOf(key).contains("guest@example.com")) << nameOf(key).toStdString();
    EXPECT_TRUE(nameOf(key).contains("Front door")) << nameOf(key).toStdString();
  }
  EXPECT_TRUE(nameOf("access-approve-" + fromGuest).startsWith("Approve")) << nameOf("access-approve-" + fromGuest).toStdString();
  EXPECT_TRUE(nameOf("access-approve-" + fromFriend).contains("friend@example.com"));
  EXPECT_NE(nameOf("access-approve-" + fromGuest), nameOf("access-approve-" + fromFriend));
  for (const QString& key : {"access-accept-" + transfer, "access-decline-" + transfer})
    EXPECT_TRUE(nameOf(key).contains("Garage")) << nameOf(key).toStdString();
  EXPECT_NE(nameOf("access-accept-" + transfer), nameOf("access-decline-" + transfer));
}

TEST_F(AccessPagesTest, ARequesterApprovingItsOwnRequestSeesTheRefusalAndNoReload) {
  const QString id = fake.addRequest("guest", "d1", "view");
  signInAs("guest");
  // The page shows what the backend lists; the guest gets its own request as if it were incoming.
  backend.setFilter([&](const RecordedRequest& r) -> std::optional<FakeReply> {
    if (r.path != "/access/requests/incoming") return std::nullopt;
    return FakeReply::json(QJsonObject{{"success", true},
                                       {"data", QJsonArray{QJsonObject{{"id", id}, {"status", "pending"}}}}});
  });
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/access-requests"));
  ASSERT_TRUE(waitFor([&] { return find("access-approve-" + id) != nullptr; }));
  click("access-approve-" + id);
  ASSERT_TRUE(waitFor([&] { return snacks.texts().contains("Only the device owner can decide on this request"); }));
  EXPECT_EQ(fake.requestStatus(id), "pending");
  EXPECT_EQ(backend.requestsTo("/access/requests/incoming").size(), 1);
}

TEST_F(AccessPagesTest, AFailingReadIsNamedInABannerAndTheOtherListsStillShow) {
  fake.addEmergency("owner", "guest", "d1", "Water leak", QDateTime::currentDateTimeUtc().addSecs(3600));
  backend.setFilter([](const RecordedRequest& r) -> std::optional<FakeReply> {
    if (r.path == "/access/requests/incoming") return FakeReply::json(QJsonObject{{"message", "down"}}, 500);
    return std::nullopt;
  });
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/access-requests"));
  ASSERT_TRUE(waitFor([&] { return find("access-failed-lists") != nullptr; }));
  auto* banner = find<HalvixBanner>("access-failed-lists");
  QStringList shown;
  for (QLabel* l : banner->findChildren<QLabel*>()) shown << l->text();
  EXPECT_TRUE(shown.join(" ").contains("Requests for your devices")) << shown.join("|").toStdString();

  auto* screen = find<AccessRequestsScreen>("access-requests-screen");
  screen->controller()->setTab("sent");
  settle();
  EXPECT_NE(find("access-revoke-guest-d1"), nullptr);
  EXPECT_NE(find("access-no-requests"), nullptr);
}

TEST_F(AccessPagesTest, TheRequestSheetRefusesABlankDeviceIdAndSendsAFilledOne) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/access-requests"));
  auto* screen = find<AccessRequestsScreen>("access-requests-screen");
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->loading(); }));
  screen->controller()->setTab("sent");
  settle();
  const auto openSheet = [&] {
    click("access-request-open");
    ASSERT_TRUE(waitFor([&] { return find("access-request-sheet") != nullptr; }));
  };
  const auto closeSheet = [&] {
    app->navigator()->pop();
    ASSERT_TRUE(waitFor([&] { return find("access-request-sheet") == nullptr; }));
  };
  shots("request_sheet", openSheet, closeSheet);
  openSheet();
  type("access-request-device", "   ");
  click("access-request-send");
  EXPECT_TRUE(snacks.texts().contains("Enter the device ID you want access to."));
  const QList<RecordedRequest> sent = accessRequests();  // one copy: begin and end of the same list
  EXPECT_TRUE(backend.requestsTo("/access/requests").isEmpty() ||
              std::none_of(sent.begin(), sent.end(), [](const RecordedRequest& r) { return r.method == "POST"; }));
  type("access-request-device", "d1");
  click("access-request-send");
  ASSERT_TRUE(waitFor([&] { return snacks.texts().contains("Request sent to the device owner."); }));
  ASSERT_TRUE(waitFor([&] { return find("access-request-sheet") == nullptr; }));
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->outgoingRequests().isEmpty(); }));
}

// ---- audit ---------------------------------------------------------------------

TEST_F(AccessPagesTest, AnAdministratorSeesTheLedgerAtOnceAndQueriesInUtc) {
  const AccessZone tehran("Asia/Tehran");  // UTC+03:30 all year
  signInAs("owner", QStringLiteral("Super-Administrator"));
  fake.addAdmin("owner");
  fake.addAuditEntry(QJsonObject{{"subject", "guest"}, {"action", "control"}, {"resourceType", "device"},
                                 {"resourceId", "d1"}, {"effect", "Allow"}, {"reason", "Shared"}, {"atUtc", "2026-03-01T08:00:00Z"}});
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/access-audit"));
  auto* screen = find<AccessAuditScreen>("access-audit-screen");
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return screen->ledger() != nullptr; }));
  const QString row = screen->ledger()->model()->index(0, 0).data().toString();
  // The moment in the reader's date and clock form, in local time.
  const QString at = ClockText::dateTime(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
  EXPECT_EQ(row, "guest, Allow, control  ·  device · d1, " + at + ", Shared");
  shots("audit_admin");

  AccessAuditController* ctl = screen->controller();
  const QDate today = clock.nowUtc().toLocalTime().date();
  EXPECT_EQ(AccessAuditController::firstPickableDay(), QDate(today.year() - 3, 1, 1));
  EXPECT_EQ(AccessAuditController::lastPickableDay(), QDate(today.year() + 1, 1, 1));
  ctl->setSinceDay(QDate(2026, 3, 5));
  ctl->setUntilDay(QDate(2026, 3, 5));
  type("audit-subject", "nobody");
  click("audit-query");
  ASSERT_TRUE(waitFor([&] { return !ctl->querying() && find("audit-note") != nullptr; }));
  const RecordedRequest q = backend.requestsTo("/access/audit").last();
  EXPECT_EQ(q.query.queryItemValue("sinceUtc", QUrl::FullyDecoded), "2026-03-04T20:30:00.000Z");
  EXPECT_EQ(q.query.queryItemValue("to", QUrl::FullyDecoded), "2026-03-05T20:29:59.000Z");
  EXPECT_EQ(q.query.queryItemValue("subject", QUrl::FullyDecoded), "nobody");
  EXPECT_EQ(text("audit-note"), "No audit entries match your filters.");

  click("audit-reset");
  ASSERT_TRUE(waitFor([&] { return screen->ledger() != nullptr; }));
  EXPECT_TRUE(backend.requestsTo("/access/audit").last().query.isEmpty());
  EXPECT_FALSE(ctl->since());

  // A start after the end is not taken; the page says why beside the days.
  ctl->setUntilDay(QDate(2026, 3, 5));
  ctl->setSinceDay(QDate(2026, 3, 6));
  EXPECT_FALSE(ctl->since());
  ASSERT_TRUE(waitFor([&] { return find("audit-dates-refused") != nullptr; }));
  EXPECT_EQ(text("audit-dates-refused"), "The start day must be on or before the end day. Pick another day.");
  ctl->setSinceDay(QDate(2026, 3, 1));
  ASSERT_TRUE(waitFor([&] { return find("audit-dates-refused") == nullptr; })) << "a good pick clears it";
  ctl->setUntilDay(QDate(2026, 2, 28));
  EXPECT_EQ(ctl->until()->date(), QDate(2026, 3, 5)) << "an end before the start is not taken either";
  EXPECT_TRUE(ctl->rangeRefused());
  click("audit-reset");
  ASSERT_TRUE(waitFor([&] { return !ctl->querying(); }));

  type("audit-sim-subject", "owner");
  type("audit-sim-device", "d1");
  type("audit-sim-action", " ");
  click("audit-simulate");
  EXPECT_EQ(ctl->simError(), QString("Subject, action and device id are all required"));
  click("audit-sim-chip-view");
  click("audit-simulate");
  ASSERT_TRUE(waitFor([&] { return find("audit-sim-result") != nullptr; }));
  EXPECT_EQ(text("audit-sim-reason"), "Owner of the device");
  EXPECT_EQ(text("audit-sim-obligation"), "• audit-log");
}

TEST_F(AccessPagesTest, AnyOtherRoleSeesAdminsOnlyAndBackToSharingReplacesThePage) {
  signInAs("owner", QStringLiteral("super-administrator"));
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/access-audit"));
  ASSERT_TRUE(waitFor([&] { return find("audit-admins-only") != nullptr; }));
  EXPECT_TRUE(backend.requestsTo("/access/audit").isEmpty());
  shots("audit_admins_only");
  const int depth = app->navigator()->routes().size();
  click("audit-back-to-sharing");
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard/sharing"; }));
  EXPECT_EQ(app->navigator()->routes().size(), depth);
}

TEST_F(AccessPagesTest, AnAdministratorTheBackendRefusesSeesTheNotPermittedLine) {
  signInAs("owner", QStringLiteral("Basic-Administrator"));
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/access-audit"));
  ASSERT_TRUE(waitFor([&] { return find("audit-note") != nullptr; }));
  EXPECT_EQ(text("audit-note"), "The access audit ledger is restricted to administrators.");
}

// ---- invitations -----------------------------------------------------------------

TEST_F(AccessPagesTest, InvitationLinksOpenTheirViewAndAcceptOrDeclineReachTheBackend) {
  fake.addInvitation("open-1", "guest", {"d9", "d8"}, "view", "device", QDateTime::currentDateTimeUtc().addDays(2));
  fake.addInvitation("old-1", "guest", {"d9"}, "view", "device", QDateTime::currentDateTimeUtc().addDays(-1));
  fake.addInvitation("gone-1", "guest", {"d9"});
  fake.withdrawInvitation("gone-1");
  fake.addInvitation("decl-1", "guest", {"d9"});
  ASSERT_NO_FATAL_FAILURE(launch());
  const auto link = [&](const QString& token) {
    runTask(AppLinkService::instance().handleUri(QUrl(QStringLiteral("halvix://invite/") + token)));
    settle();
    return waitFor([&] { return find("invite-screen") != nullptr && find("invite-loading") == nullptr; });
  };
  struct Case {
    const char* token;
    const char* shown;
  };
  for (const Case& c : {Case{"old-1", "invite-failure-expired"}, Case{"gone-1", "invite-failure-not-pending"},
                        Case{"nope-1", "invite-failure-not-found"}, Case{"open-1", "invite-view"}}) {
    SCOPED_TRACE(c.token);
    ASSERT_TRUE(link(c.token));
    EXPECT_NE(find(c.shown), nullptr);
  }
  shots("invitation");
  click("invite-accept");
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard/sharing"; }));
  EXPECT_EQ(fake.invitationStatus("open-1"), "accepted");

  ASSERT_TRUE(link("decl-1"));
  click("invite-decline");
  ASSERT_TRUE(waitFor([&] { return snacks.texts().contains("Invitation declined."); }));
  EXPECT_EQ(fake.invitationStatus("decl-1"), "declined");

  // Nothing of a token reaches a report: a report now carries the breadcrumbs.
  AppErrors::message(QStringLiteral("probe"), QStringLiteral("access.test"));
  settle();
  QByteArray reports;
  for (const auto& e : crashes->events) reports += QJsonDocument(e.toJson()).toJson();
  EXPECT_FALSE(reports.contains("open-1"));
  EXPECT_FALSE(reports.contains("decl-1"));
  EXPECT_TRUE(reports.contains("«redacted»"));
}

TEST_F(AccessPagesTest, CraftedTokensShowNotFoundWithoutARequest) {
  ASSERT_NO_FATAL_FAILURE(launch());
  backend.clearLog();
  for (const QString& token : {QStringLiteral("x/../../access/requests/1/approve?"), QStringLiteral(".."),
                               QStringLiteral("%2F"), QString(300, QLatin1Char('a')), QStringLiteral("ab\u202Ecd")}) {
    SCOPED_TRACE(token.toStdString());
    app->navigator()->pushNamed(QStringLiteral("/dashboard/invite/") + QString::fromLatin1(QUrl::toPercentEncoding(token)));
    settle();
    if (find("invite-screen")) {
      ASSERT_TRUE(waitFor([&] { return find("invite-loading") == nullptr; }));
      EXPECT_NE(find("invite-failure-not-found"), nullptr);
    }
    runTask(AppLinkService::instance().handleUri(QUrl(QStringLiteral("halvix://invite/") +
                                                      QString::fromLatin1(QUrl::toPercentEncoding(token)))));
    settle();
  }
  for (const RecordedRequest& r : accessRequests()) ADD_FAILURE() << r.method.toStdString() << " " << r.path.toStdString();
}

TEST_F(AccessPagesTest, ACompanyInvitationRefreshesTheSpacesAndOpensTheDashboard) {
  fake.addInvitation("org-1", "guest", {}, "view", "org");
  ASSERT_NO_FATAL_FAILURE(launch());
  const int orgsBefore = backend.requestsTo("/orgs").size();
  app->navigator()->pushNamed("/dashboard/invite/org-1");
  ASSERT_TRUE(waitFor([&] { return find("invite-accept") != nullptr; }));
  EXPECT_EQ(text("invite-title"), "You have been invited to join a company");
  click("invite-accept");
  ASSERT_TRUE(waitFor([&] { return snacks.texts().contains("You have joined the company."); }));
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard"; }));
  EXPECT_GT(backend.requestsTo("/orgs").size(), orgsBefore);
  EXPECT_EQ(app->navigator()->routes().size(), 2) << "the first page stays under the dashboard";
}

// ---- homes ---------------------------------------------------------------------

TEST_F(AccessPagesTest, HomesAreCreatedOpenedAndTheirMembersChanged) {
  const QString flat = fake.addHome("Flat", "owner");
  fake.addMember(flat, "kid", "child", "kid@example.com");
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/home-family"));
  auto* screen = find<HomeFamilyScreen>("home-family-screen");
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->loading(); }));
  settle();

  click("home-create");
  EXPECT_TRUE(snacks.texts().contains("Enter a name for the home."));
  const QList<RecordedRequest> sent = accessRequests();  // one copy: begin and end of the same list
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const RecordedRequest& r) { return r.method == "POST"; }));
  type("home-name", "Cabin");
  click("home-create");
  ASSERT_TRUE(waitFor([&] { return screen->controller()->homes().size() == 2 && !screen->controller()->busy(); }));

  click("home-card-" + flat);
  ASSERT_TRUE(waitFor([&] { return find("member-row-kid") != nullptr; }));
  click("member-role-kid");
  ASSERT_TRUE(waitFor([&] { return find<QMenu>("member-role-menu-kid") != nullptr; }));
  QMenu* menu = find<QMenu>("member-role-menu-kid");
  menu->findChild<QAction*>("member-role-item-guest")->trigger();
  menu->close();
  ASSERT_TRUE(waitFor([&] { return fake.membersJson(flat)[1].toObject().value("role").toString() == "guest"; }));
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->busy(); }));

  const QString cabin = screen->controller()->homes().at(1).id;
  click("home-card-" + cabin);
  ASSERT_TRUE(waitFor([&] { return find("home-no-members-" + cabin) == nullptr && screen->controller()->membersOf(cabin); }));
  settle();
  shots("home_open");

  // A failing reload after a removal keeps the list and says why.
  backend.setFilter([&](const RecordedRequest& r) -> std::optional<FakeReply> {
    if (r.method == "GET" && r.path == "/homes/" + flat + "/members")
      return FakeReply::json(QJsonObject{{"message", "Members are unavailable"}}, 503);
    return std::nullopt;
  });
  click("member-remove-kid");
  ASSERT_TRUE(waitFor([&] { return snacks.texts().contains("Members are unavailable"); }));
  EXPECT_EQ(fake.membersJson(flat).size(), 1);
  EXPECT_EQ(screen->controller()->membersOf(flat)->size(), 2) << "the list shown stays";
  backend.setFilter({});

  // A guest's change is the backend's to refuse.
  fake.addMember(flat, "visitor", "guest");
  signInAs("visitor");
  const QString text = [&] {
    // Named values: g++ 12 destroys a temporary handed to a coroutine twice.
    const HomeMember owner = HomeMember::fromMap(QJsonObject{{"userId", "owner"}});
    const QString role = QStringLiteral("parent");
    taskResult(screen->controller()->changeRole(flat, owner, role));
    return snacks.lastText();
  }();
  EXPECT_EQ(text, "Only the home's owner or a parent can change its members");
}

TEST_F(AccessPagesTest, TheAddMemberSheetPostsAndTheCardReloads) {
  const QString flat = fake.addHome("Flat", "owner");
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/home-family"));
  auto* screen = find<HomeFamilyScreen>("home-family-screen");
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->loading(); }));
  settle();
  click("home-card-" + flat);
  ASSERT_TRUE(waitFor([&] { return find("member-row-owner") != nullptr; }));
  const auto openSheet = [&] {
    click("home-add-member");
    ASSERT_TRUE(waitFor([&] { return find("home-add-member-sheet") != nullptr; }));
  };
  const auto closeSheet = [&] {
    app->navigator()->pop();
    ASSERT_TRUE(waitFor([&] { return find("home-add-member-sheet") == nullptr; }));
  };
  shots("add_member", openSheet, closeSheet);
  EXPECT_EQ(backend.requestsTo("/homes/" + flat + "/members").size(), 1) << "a closed sheet reloads nothing";
  openSheet();
  type("home-member-email", "nan@example.com");
  click("add-member-submit");
  ASSERT_TRUE(waitFor([&] { return find("member-row-nan@example.com") != nullptr; }));
  const RecordedRequest post = backend.requestsTo("/homes/" + flat + "/members").at(1);
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.json().value("email").toString(), "nan@example.com");
  EXPECT_EQ(post.json().value("role").toString(), "guest");
}

TEST_F(AccessPagesTest, TheAiPanelOpensBothPages) {
  ASSERT_NO_FATAL_FAILURE(open("/dashboard/home-family"));
  ASSERT_TRUE(waitFor([&] { return find("home-ai-people") != nullptr; }));
  auto* people = find<HalvixPressable>("home-ai-people");
  people->activate();
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "AiShareControlsScreen"; }));
  app->navigator()->pop();
  settle();
  ASSERT_TRUE(waitFor([&] { return find("home-ai-host") != nullptr; }));
  find<HalvixPressable>("home-ai-host")->activate();
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "AiHostScreen"; }));
}

}  // namespace
