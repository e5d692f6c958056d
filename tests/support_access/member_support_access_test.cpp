// Which company consents reach the member: the three reads and what each
// failing alone shows, the join per company and its order, the opt-out
// writes and their rereads, and an older load that finishes last.

#include "support_access_world.h"

#include "features/support_consent/presentation/controller/member_support_access_controller.h"
#include "features/support_consent/presentation/screens/member_support_access_screen.h"

#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

namespace {

// Drives the member's support access controller and screen against scripted server answers. A test
// scripts the three reads (companies, consents, objections) through the helpers, then calls load()
// to check the joined rows or openScreen() to check the widgets, which it finds by object name.
// The reads must be scripted first, since both calls wait for the load to end. Scripting a route
// again replaces its standing answer, which is how tests make one read fail or change what a
// reread returns.
class MemberSupportTest : public SupportAccessWorld {
protected:
  void SetUp() override {
    SupportAccessWorld::SetUp();
    pending(QJsonArray{});
    live(QJsonArray{});
  }
  void companies(const QJsonArray& orgs) { backend.on("GET", "/spaces", ok(orgs)); }
  static QJsonObject org(const QString& id, const QString& name) {
    return QJsonObject{{"id", id}, {"kind", "org"}, {"tenantRootId", id}, {"name", name}};
  }
  void consents(const QJsonArray& grants) {
    backend.on("GET", "/support/transparency/my-account", ok(QJsonObject{{"data", QJsonObject{{"tenantGrants", grants}}}}));
  }
  void objections(const QJsonArray& list) { backend.on("GET", "/support/consent/objections", ok(list)); }
  // The default grant reaches the member and delegates one permission. It carries neither an end
  // nor a description of what it delegates, so tests of those texts either rely on their absence
  // or insert the fields themselves.
  static QJsonObject grant(const QString& id, const QString& tenant, bool excluded = false,
                           const QJsonArray& permissions = QJsonArray{"calls.read"}) {
    return QJsonObject{{"grantId", id}, {"tenantRootId", tenant}, {"supportEmail", "ana@support.halvix.test"},
                       {"delegatedPermissions", permissions}, {"excludedByYourObjection", excluded}};
  }
  void everythingEmpty() {
    companies(QJsonArray{});
    consents(QJsonArray{});
    objections(QJsonArray{});
  }
  // Runs one load on a fresh controller without a screen. The fixture keeps ownership, so the
  // reference dies with the next call.
  MemberSupportAccessController& load() {
    controller = std::make_unique<MemberSupportAccessController>();
    EXPECT_TRUE(runTask(controller->load(), Millis(10000)));
    return *controller;
  }
  // Waits for isLoaded(), which means the reads have ended, not that they succeeded: the tests
  // with failing reads pass here too. A second call replaces the screen, so widget pointers found
  // earlier must not be used after it.
  MemberSupportAccessScreen* openScreen() {
    screen = std::make_unique<MemberSupportAccessScreen>();
    screen->resize(600, 1200);
    screen->show();
    EXPECT_TRUE(drive([this] { return screen->controller()->isLoaded(); }));
    return screen.get();
  }
  // Gives null before a screen exists, and also when the name belongs to a widget that is not a T.
  // Where several cards share a name, this is the first match, so per-company widgets carry the
  // company's id in theirs.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return screen ? screen->findChild<T*>(name) : nullptr;
  }

  // Filled by load() or by the test itself. A screen brings its own controller, so tests of a
  // screen must ask screen->controller(); this pointer is null there.
  std::unique_ptr<MemberSupportAccessController> controller;
  std::unique_ptr<MemberSupportAccessScreen> screen;
};

TEST_F(MemberSupportTest, NothingCoversYouOnlyWhenAllThreeWereRead) {
  everythingEmpty();
  openScreen();
  EXPECT_NE(find("member-support-none"), nullptr);
  EXPECT_EQ(find("member-support-partial"), nullptr);

  struct Case {
    const char* failing;
    QString path;
  };
  const std::vector<Case> cases{{"companies", "/spaces"},
                                {"consents", "/support/transparency/my-account"},
                                {"objections", "/support/consent/objections"}};
  // Each round breaks one read and leaves the other two readable. An empty list that was read and
  // a list that could not be read look alike in the rows, so the screen has to tell them apart by
  // the outcomes.
  for (const Case& c : cases) {
    // Puts back good answers for the route that the previous round broke; otherwise the failures
    // would pile up from round to round.
    everythingEmpty();
    companies(QJsonArray{org("t1", "Acme")});
    // Must come after the good answers, because the last one scripted for a route counts. In the
    // companies round it also replaces Acme, so that round has no company at all.
    backend.on("GET", c.path, failure(QStringLiteral("%1 are down").arg(c.failing)));
    openScreen();
    MemberSupportAccessController& s = *screen->controller();
    EXPECT_TRUE(s.anyUnreadable()) << c.failing;
    // In the companies round there are no rows, yet this must stay false: claiming that nothing
    // covers the member needs three successful reads.
    EXPECT_FALSE(s.nothingToShow()) << c.failing;
    EXPECT_NE(find("member-support-partial"), nullptr) << c.failing;
    EXPECT_EQ(find("member-support-none"), nullptr) << c.failing;
    auto* detail = find<QLabel>("member-support-detail");
    ASSERT_NE(detail, nullptr) << c.failing;
    EXPECT_TRUE(detail->text().contains("down")) << c.failing << ": " << detail->text().toStdString();
    const bool consentsRead = s.consentsOutcome() == MemberReadOutcome::read;
    const bool objectionsRead = s.objectionsOutcome() == MemberReadOutcome::read;
    // With companies unread and the other two lists empty, no source names a company, so there is
    // no card to look into.
    if (std::string(c.failing) != "companies") {
      // The company is known, so its card says what it does not know.
      EXPECT_EQ(find("member-support-consents-unknown") != nullptr, !consentsRead) << c.failing;
      // The switch depends on the objections alone: without them its position would be a guess,
      // while unread consents do not take the opt-out away.
      EXPECT_EQ(find("member-support-optout-t1") != nullptr, objectionsRead) << c.failing;
      EXPECT_EQ(find("member-support-objection-unknown") != nullptr, !objectionsRead) << c.failing;
    }
    // True in the consents round alone, where the card must admit that it does not know instead of
    // showing no coverage.
    if (!consentsRead) {
      auto* unknown = find("member-support-consents-unknown");
      ASSERT_NE(unknown, nullptr);
      // The last label is taken as the notice's wording, so adding a label after it would break
      // this check without any change of text.
      EXPECT_EQ(unknown->findChildren<QLabel*>().last()->text(), "We could not find out what reaches you here.");
    }
  }
}

// A company gets a row if any source names it: t-a and t-b have names, t-blank has a blank one,
// t-gone comes from a grant alone and t-z from an objection alone. The companies and grants are
// given out of order, so the expected order cannot come from the input.
TEST_F(MemberSupportTest, RowsJoinTheThreeSourcesNamedFirstThenByName) {
  companies(QJsonArray{org("t-b", "bravo"), org("t-a", "Alpha"), org("t-blank", "   ")});
  consents(QJsonArray{grant("g1", "t-b"), grant("g2", "t-gone", false), grant("g3", "t-a", true), grant("g4", "t-a")});
  // The objection with an empty company id must add no row: five ids are expected, not six.
  objections(QJsonArray{QJsonObject{{"tenantRootId", "t-a"}, {"createdUtc", "2026-03-02T09:00:00Z"}},
                        QJsonObject{{"tenantRootId", "t-z"}}, QJsonObject{{"tenantRootId", ""}}});
  const QList<MemberCompanyConsent> rows = load().rows();
  QStringList order;
  for (const MemberCompanyConsent& r : rows) order.append(r.tenantRootId);
  // Alpha and bravo lead because they have names. The other three show their ids as names and are
  // sorted by them: t-blank, t-gone, t-z.
  EXPECT_EQ(order, (QStringList{"t-a", "t-b", "t-blank", "t-gone", "t-z"}));
  EXPECT_TRUE(rows[0].named);
  EXPECT_EQ(rows[0].grants.size(), 2);
  // Of t-a's two grants, g3 is excluded by the member's objection and g4 is not. The row keeps
  // both, but counts g4 alone as coverage.
  EXPECT_EQ(rows[0].coveringMe().size(), 1) << "an excluded grant does not reach the member";
  ASSERT_TRUE(rows[0].objection);
  EXPECT_FALSE(rows[2].named);
  EXPECT_EQ(rows[2].name, "t-blank") << "a blank name shows the id";
  EXPECT_FALSE(rows[3].named);
  // t-z's objection came without a date. The objection still stands and its date stays unset.
  EXPECT_FALSE(rows[4].objection->createdUtc);
  EXPECT_FALSE(controller->nothingToShow());
}

TEST_F(MemberSupportTest, CompanyCardShowsCoverageDisclosuresAndWording) {
  companies(QJsonArray{org("t1", "Acme")});
  // Delegates two permissions but describes just calls.read below, so agents.read has to appear as
  // undescribed instead of being left out.
  QJsonObject g = grant("g1", "t1", false, QJsonArray{"calls.read", "agents.read"});
  g.insert("delegatedAuthorities",
           QJsonArray{QJsonObject{{"permission", "calls.read"}, {"title", "<b>Call history</b>"},
                                  {"whatSupportMaySee", "Who you called"}, {"whatStaysHidden", "What was said"},
                                  {"limitedBandMayUseIt", true}, {"limitedBandTier", "t1"}}});
  // g2 is excluded and delegates nothing, so it brings both of those notices onto the card and
  // must not raise the count of consents that reach the member above 1.
  consents(QJsonArray{g, grant("g2", "t1", true, QJsonArray{})});
  objections(QJsonArray{});
  openScreen();
  auto* covered = find("member-support-covered");
  ASSERT_NE(covered, nullptr);
  EXPECT_EQ(covered->findChildren<QLabel*>().last()->text(), "1 consent reaches you right now");
  auto* heading = find<QLabel>("tenant-consent-heading");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text(), "<b>Call history</b>");
  // The tags must show as typed. With Qt's automatic text format the label would render this title
  // as bold, and the text check above would still pass.
  EXPECT_EQ(heading->textFormat(), Qt::PlainText) << "a company's wording is never markup";
  EXPECT_NE(find("member-support-undescribed-agents.read"), nullptr);
  EXPECT_NE(find("member-support-delegates-nothing"), nullptr);
  EXPECT_NE(find("tenant-consent-excluded"), nullptr);
  EXPECT_EQ(find<QLabel>("tenant-consent-end")->text(), "Halvix did not say when this stops working.");
}

TEST_F(MemberSupportTest, OptOutWritesThenRereadsAndRefusesASecondToggle) {
  companies(QJsonArray{org("t1", "Acme"), org("t2", "Globex")});
  consents(QJsonArray{grant("g1", "t1")});
  objections(QJsonArray{});
  // The delay keeps the POST in flight long enough to try a second toggle meanwhile.
  backend.on("POST", "/support/consent/objections", FakeReply::json(QJsonObject{{"success", true}}).after(Millis(500)));
  backend.on("DELETE", "/support/consent/objections", failure("Objection store offline", 503));
  load();

  // Empty until the write ends, so waiting for a value tells a finished write from a refused one,
  // which gives false. Sharing it keeps it alive for the coroutine if an assertion leaves the test
  // early.
  auto write = std::make_shared<std::optional<bool>>();
  // The controller and result are passed as arguments because a coroutine copies its parameters
  // into its frame; captures would stay in the lambda object and depend on its lifetime.
  auto run = [](MemberSupportAccessController* c, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
    *out = co_await c->setObjection(true, QStringLiteral("t1"));
  };
  fireAndForget(run(controller.get(), write), "test.write");
  ASSERT_TRUE(backend.waitForRequest("/support/consent/objections", Millis(5000), 2));  // the first read, then the POST
  EXPECT_EQ(controller->writingSpaceId(), "t1");
  const qsizetype sent = backend.requests().size();
  // Asks for another company while t1 is being written: one write blocks the whole controller, not
  // just its own row.
  EXPECT_EQ(runTask(controller->setObjection(true, QStringLiteral("t2"))), std::optional<bool>(false));
  EXPECT_EQ(runTask(controller->setObjection(true, QString())), std::optional<bool>(false));
  EXPECT_EQ(backend.requests().size(), sent) << "a refused toggle sends nothing";

  // Changes the GET answer before the POST is answered, so the reread after the write finds t1's
  // objection. The rows can show it only if that reread happens.
  objections(QJsonArray{QJsonObject{{"tenantRootId", "t1"}}});
  ASSERT_TRUE(drive([&] { return write->has_value(); }));
  EXPECT_TRUE(**write);
  const auto posts = backend.requestsTo("/support/consent/objections");
  // The requests to this path are, by index, 0 the first GET, 1 the POST, 2 the reread and 3 the
  // later DELETE.
  const RecordedRequest& post = posts[1];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.query.queryItemValue("spaceId"), "t1");
  EXPECT_TRUE(post.body.isEmpty());
  EXPECT_TRUE(controller->writingSpaceId().isEmpty());
  EXPECT_TRUE(controller->rows()[0].objection.has_value()) << "the rows were reread after the write";

  // A failed write also gives false, but unlike a refused toggle it was sent and leaves an error
  // tied to its company.
  EXPECT_EQ(runTask(controller->setObjection(false, QStringLiteral("t1"))), std::optional<bool>(false));
  const RecordedRequest del = backend.requestsTo("/support/consent/objections").at(3);
  EXPECT_EQ(del.method, "DELETE");
  EXPECT_EQ(del.query.queryItemValue("spaceId"), "t1");
  EXPECT_TRUE(del.body.isEmpty());
  EXPECT_EQ(controller->writeError(), "Objection store offline");
  EXPECT_EQ(controller->writeErrorSpaceId(), "t1");
  controller->clearWriteError();
  EXPECT_TRUE(controller->writeError().isEmpty());
  EXPECT_TRUE(controller->writeErrorSpaceId().isEmpty());
}

TEST_F(MemberSupportTest, FailedWriteShowsItsBannerWhichCloses) {
  companies(QJsonArray{org("t1", "Acme")});
  consents(QJsonArray{});
  objections(QJsonArray{});
  backend.on("POST", "/support/consent/objections", failure("Not allowed here", 403));
  openScreen();
  auto* toggle = find<HalvixSwitch>("member-support-optout-t1");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->value());
  toggle->tap();
  // The tap only starts the write. Waiting for both the banner and the empty writing id makes sure
  // that the checks below see the settled state.
  ASSERT_TRUE(drive([this] { return find("member-support-write-failed") != nullptr && screen->controller()->writingSpaceId().isEmpty(); }));
  auto* banner = find<HalvixBanner>("member-support-write-failed");
  EXPECT_EQ(banner->findChildren<QLabel*>().last()->text(), "Nothing changed: Not allowed here");
  ASSERT_NE(banner->closeButton(), nullptr);
  screen->controller()->clearWriteError();
  // No turn of the event loop comes before this check, so the banner must leave the widget tree at
  // once; one merely marked with deleteLater would still be found.
  EXPECT_EQ(find("member-support-write-failed"), nullptr);
  EXPECT_FALSE(find<HalvixSwitch>("member-support-optout-t1")->value()) << "the switch shows the server's truth";
}

TEST_F(MemberSupportTest, CardsFarBelowAreBuiltWhenScrolledTo) {
  QJsonArray orgs;
  QJsonArray grants;
  for (int i = 0; i < 12; ++i) {
    // Padded to two digits so that sorting by name follows the index: unpadded, t10 and t11 would
    // come before t2, and the last card would not be t11.
    const QString id = QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
    orgs.append(org(id, QStringLiteral("Company %1").arg(id)));
    grants.append(grant(QStringLiteral("g%1").arg(i), id));
  }
  companies(orgs);
  consents(grants);
  objections(QJsonArray{});
  // Built here instead of with openScreen(), whose taller window would show more cards at once.
  screen = std::make_unique<MemberSupportAccessScreen>();
  screen->resize(600, 800);
  screen->show();
  ASSERT_TRUE(drive([this] { return screen->controller()->isLoaded() && find("member-support-company-t00"); }));
  // Gives late building a chance to happen first, so that the missing card below is not just one
  // that was about to come.
  settle();
  EXPECT_EQ(find("member-support-company-t11"), nullptr) << "a card far below the fold is built ahead of need";
  auto* list = find<QScrollArea>("member-support-list");
  ASSERT_NE(list, nullptr);
  // Scrolls to the end again on each try, since the maximum can move as cards are built.
  ASSERT_TRUE(drive([&] {
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    return find("member-support-company-t11") != nullptr;
  }));
  auto* toggle = find<HalvixSwitch>("member-support-optout-t11");
  ASSERT_NE(toggle, nullptr);

  // Opting out far down the page keeps the member where they were.
  backend.on("POST", "/support/consent/objections", ok());
  objections(QJsonArray{QJsonObject{{"tenantRootId", "t11"}}});
  const int at = list->verticalScrollBar()->value();
  // At the top the check of the kept position below would prove little, so the page must really be
  // scrolled.
  ASSERT_GT(at, 0);
  toggle->tap();
  ASSERT_TRUE(drive([this] { return screen->controller()->writingSpaceId().isEmpty(); }));
  // The rebuilt card near the place kept is built again within a few turns of the loop.
  ASSERT_TRUE(drive([this] { return find<HalvixSwitch>("member-support-optout-t11") != nullptr; }, 3000))
      << list->verticalScrollBar()->value() << " of " << list->verticalScrollBar()->maximum();
  // Allows for cards changing height in the rebuild: from 1000 the position may fall to 501, but a
  // jump back to the top fails.
  EXPECT_GT(list->verticalScrollBar()->value(), at / 2) << at;
  EXPECT_TRUE(find<HalvixSwitch>("member-support-optout-t11")->value());
}

TEST_F(MemberSupportTest, AnOlderLoadFinishingLastChangesNothing) {
  companies(QJsonArray{org("t1", "Acme")});
  objections(QJsonArray{});
  // A queued answer is used up by one request and goes before the standing one, so the first load
  // gets "old" after 3 s and the second gets "new" at once.
  backend.enqueue("GET", "/support/transparency/my-account",
                  ok(QJsonObject{{"tenantGrants", QJsonArray{grant("old", "t1")}}}).after(Millis(3000)));
  consents(QJsonArray{grant("new", "t1")});
  controller = std::make_unique<MemberSupportAccessController>();
  auto olderDone = std::make_shared<bool>(false);
  auto older = [](MemberSupportAccessController* c, std::shared_ptr<bool> done) -> QCoro::Task<> {
    co_await c->load();
    *done = true;
  };
  fireAndForget(older(controller.get(), olderDone), "test.older");
  // The older load must have taken the queued answer before the newer one asks, or the two would
  // swap answers.
  ASSERT_TRUE(backend.waitForRequest("/support/transparency/my-account"));
  ASSERT_TRUE(runTask(controller->load(), Millis(10000)));
  ASSERT_EQ(controller->rows().size(), 1);
  EXPECT_EQ(controller->rows()[0].grants.value(0).grantId, "new");
  int notices = 0;
  // Connected after the newer load has ended, so its own notices are not counted and any notice
  // from here on comes from the stale one.
  QObject::connect(controller.get(), &ChangeNotifier::changed, controller.get(), [&] { ++notices; });
  // Releases the held answer. The older load still runs to its end, but must neither store its
  // rows nor announce a change.
  clock.advance(Millis(3000));
  ASSERT_TRUE(drive([&] { return *olderDone; }));
  EXPECT_EQ(controller->rows()[0].grants.value(0).grantId, "new");
  EXPECT_EQ(notices, 0);
}

}  // namespace
