// The servers tab: the moves offered from each state, who may change
// servers, preview changes, the registration form's checks, refusals and
// their rollback, a server gone by a reload, and an empty fleet.

#include "company_tab_world.h"
#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "features/company/presentation/widgets/company_servers_tab.h"
#include "l10n/keys/ext.h"

#include <QComboBox>
#include <QDateTime>
#include <QTimeZone>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace {

class CompanyServersTest : public CompanyTabWorld {
protected:
  // Reads the controller's list, not the widgets, and returns a copy that stays valid when a
  // reload replaces the list. An unknown id gives nullopt, so check it before using "->" where the
  // server may be gone.
  std::optional<CompanyServer> server(const QString& id) const {
    for (const CompanyServer& s : controller->servers())
      if (s.id == id) return s;
    return std::nullopt;
  }
  // Null when the server has no drop-down, which is what a role without the right to change
  // servers is expected to get.
  HalvixDropdown* stateBox(const QString& id) const { return find<HalvixDropdown>("company-server-state-" + id); }
  // Fills in the registration sheet and presses its button.
  static ScriptedPanels::Step fillSheet(QString label, QString endpoint, QString capacity) {
    // The texts are captured by value because the step runs later, when the tab presents its
    // sheet. They and the panel are used only before the wait, since a lambda coroutine's captures
    // live in the lambda and not in the coroutine's own frame.
    return [=](QWidget* panel) -> QCoro::Task<QVariant> {
      auto set = [panel](const char* name, const QString& text) {
        panel->findChild<HalvixTextField*>(QString::fromLatin1(name))->setText(text);
      };
      set("company-server-label-input", label);
      set("company-server-endpoint-input", endpoint);
      set("company-server-capacity-input", capacity);
      panel->findChild<HalvixButton*>("company-server-register")->activate();
      // Keeps the sheet open for a while after the press, so the check's message or the request
      // can happen before the sheet is dismissed.
      co_await QCoro::sleepFor(std::chrono::milliseconds(300));
      co_return QVariant();  // still open: dismissed here
    };
  }
};

TEST_F(CompanyServersTest, EachStateOffersItselfThenItsNextStatesInOrder) {
  // The items are the current state followed by one line for each entry of next, in the same
  // order. For registered, next holds provisioning and suspended, so index 1 moves to provisioning
  // and index 2 to suspended.
  struct Case {
    ServerState state;
    QList<ServerState> next;
    QStringList items;
  } cases[] = {
      {ServerState::registered, {ServerState::provisioning, ServerState::suspended},
       {"Registered (current)", "Move to Provisioning", "Move to Suspended"}},
      {ServerState::provisioning, {ServerState::active, ServerState::suspended},
       {"Provisioning (current)", "Move to Active", "Move to Suspended"}},
      {ServerState::active, {ServerState::suspended}, {"Active (current)", "Move to Suspended"}},
      {ServerState::suspended, {ServerState::provisioning, ServerState::active},
       {"Suspended (current)", "Move to Provisioning", "Move to Active"}},
  };
  joinAs("owner");
  for (const Case& k : cases) {
    CompanyRuntimeFake::Company* c = fake->company("c1");
    // Reading a JSON array gives a copy, so the changed object has to be put back with replace()
    // or the fake would keep the old state.
    QJsonObject s = c->servers.at(1).toObject();
    s.insert("state", CompanyWire::name(k.state));
    c->servers.replace(1, s);
    // The state was changed behind the controller's back, so it has to load again before the tab
    // is shown.
    load();
    show<CompanyServersTab>();
    SCOPED_TRACE(CompanyWire::name(k.state).toStdString());
    EXPECT_EQ(CompanyServersTab::nextStates(k.state), k.next);
    EXPECT_EQ(items(stateBox("c1-srv-b")), k.items);
  }
  // Choosing the current state sends nothing.
  choose(stateBox("c1-srv-b"), 0);
  settle();
  EXPECT_TRUE(writes().isEmpty());
}

TEST_F(CompanyServersTest, ViewersAndOperatorsReadOnlyAndTheBackendRefusesThemAnyway) {
  for (const char* role : {"viewer", "operator"}) {
    SCOPED_TRACE(role);
    // Each role starts with a new fake, so the membership joined in the previous round doesn't
    // carry over. The user has to be added again for the same reason.
    fake = std::make_unique<CompanyRuntimeFake>(backend);
    fake->addUser("u1");
    joinAs(role);
    load();
    auto& servers = show<CompanyServersTab>();
    EXPECT_FALSE(servers.canManage());
    // The server and the fleet figures stay visible to these roles. Only the drop-down and the add
    // button are left out.
    EXPECT_TRUE(find("company-server-c1-srv-a"));
    EXPECT_TRUE(find("company-fleet"));
    EXPECT_FALSE(stateBox("c1-srv-a"));
    EXPECT_FALSE(find("company-add-server"));
    // A write made anyway is refused and undone.
    EXPECT_EQ(run(controller->setServerState("c1-srv-b", ServerState::active)),
              "You do not have permission to do that.");
    EXPECT_EQ(server("c1-srv-b")->state, ServerState::registered);
    EXPECT_EQ(run(controller->addServer("x", "10.0.0.9:1", "", 2)), "You do not have permission to do that.");
    // Both sides are counted: the controller must not keep a server that was refused, and the fake
    // must not have stored it.
    EXPECT_EQ(controller->servers().size(), 2);
    EXPECT_EQ(fake->company("c1")->servers.size(), 2);
  }
}

TEST_F(CompanyServersTest, PreviewChangesStayOnThisDevice) {
  load();  // no company service: the sample company, owned
  ASSERT_EQ(controller->source(), CompanyDataSource::preview);
  show<CompanyServersTab>();
  // Index 0 is the current state, so index 1 is the first move offered.
  choose(stateBox("s2"), 1);  // provisioning → active
  settle();
  EXPECT_EQ(server("s2")->state, ServerState::active);
  EXPECT_EQ(items(stateBox("s2")), (QStringList{"Active (current)", "Move to Suspended"}));

  // The id of a server added in preview is made from the clock in milliseconds, so the clock is
  // set to a known time to make the id below predictable.
  clock.setNowUtc(QDateTime::fromMSecsSinceEpoch(1767139200000, QTimeZone::utc()));
  // The blank label becomes "server", the endpoint loses its outer spaces and the empty region
  // becomes no region at all. A nullopt result means there is no error sentence to show.
  EXPECT_EQ(run(controller->addServer("  ", " 10.0.0.9:8093 ", "", 4)), std::nullopt);
  const CompanyServer added = controller->servers().last();
  EXPECT_EQ(added.id, "preview-1767139200000");
  EXPECT_EQ(added.label, "server");
  EXPECT_EQ(added.endpoint, "10.0.0.9:8093");
  EXPECT_EQ(added.region, std::nullopt);
  EXPECT_EQ(added.capacity, 4);
  EXPECT_EQ(added.state, ServerState::registered);
  // Covers both the state change and the new server: the controller holds them, but no request was
  // made.
  EXPECT_TRUE(writes().isEmpty());
}

TEST_F(CompanyServersTest, TheSheetChecksTheFormBeforeAnyRequest) {
  joinAs("owner");
  load();
  show<CompanyServersTab>();
  // Each case breaks one rule and keeps the other, so the sentence shows which check refused the
  // form. Text that isn't a number and an empty field are treated like 0, below the smallest
  // capacity of 1.
  struct Case {
    const char* endpoint;
    const char* capacity;
    QString sentence;
  } refused[] = {
      {"   ", "10", "Endpoint (host:port) is required."},
      {"10.0.0.9:8093", "0", "Capacity must be at least 1."},
      {"10.0.0.9:8093", "ten", "Capacity must be at least 1."},
      {"10.0.0.9:8093", "", "Capacity must be at least 1."},
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.capacity);
    // Cleared in each round, because a sentence left from the round before would satisfy the wait
    // below too early.
    presenter.shown.clear();
    panels.steps.push_back(fillSheet("Edge", k.endpoint, k.capacity));
    find<HalvixButton>("company-add-server")->activate();
    // Waits for both: the step must have been taken from the queue, and a message must have been
    // shown.
    ASSERT_TRUE(waitFor([&] { return panels.steps.empty() && !presenter.shown.empty(); }));
    // Longer than the 300 ms the step keeps its sheet open, so the old sheet can go before the
    // next round opens another.
    settle(400);
    EXPECT_EQ(presenter.lastText(), k.sentence);
  }
  EXPECT_TRUE(writes().isEmpty());

  // " 3 " is three, and the region is the one shown first.
  presenter.shown.clear();
  panels.steps.push_back(fillSheet("", " 10.0.0.9:8093 ", " 3 "));
  find<HalvixButton>("company-add-server")->activate();
  ASSERT_TRUE(waitFor([&] { return presenter.lastText() == "Server registered."; }));
  EXPECT_EQ(writes(), QStringList{"POST /api/agent/api/servers"});
  // The body shows what the sheet makes of its input: the empty label becomes "server", the
  // endpoint is trimmed, " 3 " is sent as the number 3, and the region is sent although the step
  // never touched it.
  EXPECT_EQ(backend.requestsTo("/api/agent/api/servers").last().body,
            R"({"label":"server","endpoint":"10.0.0.9:8093","region":"United Kingdom","capacity":3})");
  EXPECT_EQ(controller->servers().size(), 3);
  EXPECT_EQ(controller->servers().last().capacity, 3);

  // While the registration is under way a second press sends nothing more.
  backend.enqueue("POST", "/api/agent/api/servers",
                  FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"id", "srv-late"}}}})
                      .after(Millis(2000)));
  panels.steps.push_back([](QWidget* panel) -> QCoro::Task<QVariant> {
    panel->findChild<HalvixTextField*>("company-server-endpoint-input")->setText("10.0.0.10:8093");
    auto* submit = panel->findChild<HalvixButton*>("company-server-register");
    submit->activate();
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    // The changed label proves the first press has been taken and is still waiting, so the next
    // press is a true second one.
    EXPECT_EQ(submit->label(), "Registering…");
    submit->activate();
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    co_return QVariant();
  });
  find<HalvixButton>("company-add-server")->activate();
  ASSERT_TRUE(waitFor([&] { return server("srv-late").has_value(); }));
  // One of the two is the earlier registration with capacity 3. If the second press had sent a
  // request, there would be three.
  EXPECT_EQ(writes(), (QStringList{"POST /api/agent/api/servers", "POST /api/agent/api/servers"}));
  EXPECT_TRUE(find("company-server-" + controller->servers().last().id));
}

// The sheet's ten servers' worth of capacity is written as the reader
// writes numbers, and read back as ten.
TEST_F(CompanyServersTest, TheSheetsCapacityIsInTheReadersDigits) {
  // The locale controller is shared by the whole process. Resetting it in a destructor also works
  // when an ASSERT leaves the test early, so later tests don't run in Persian.
  struct LocaleBack {
    ~LocaleBack() { runTask(LocaleController::instance().setLocale(std::nullopt)); }
  } localeBack;
  // Set before the tab is shown, so the tab and its sheet are built in this locale from the start.
  runTask(LocaleController::instance().setLocale(AppLocale("fa")));
  joinAs("owner");
  load();
  show<CompanyServersTab>();
  // Filled in by the step while the sheet is open and compared after it has gone, since the
  // sheet's widgets can't be read then.
  QString shown, hint;
  panels.steps.push_back([&](QWidget* panel) -> QCoro::Task<QVariant> {
    auto* capacity = panel->findChild<HalvixTextField*>("company-server-capacity-input");
    shown = capacity->text();
    // If the editor isn't a QLineEdit the hint stays empty, and the comparison below fails instead
    // of being skipped.
    if (auto* line = qobject_cast<QLineEdit*>(capacity->editor())) hint = line->placeholderText();
    // Only the endpoint is filled in. The capacity keeps its prefilled text, so registering has to
    // read the Persian digits back: "۱۰" must arrive as 10.
    panel->findChild<HalvixTextField*>("company-server-endpoint-input")->setText("10.0.0.9:8093");
    panel->findChild<HalvixButton*>("company-server-register")->activate();
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    co_return QVariant();
  });
  find<HalvixButton>("company-add-server")->activate();
  ASSERT_TRUE(waitFor([&] { return controller->servers().size() == 3; }));
  EXPECT_EQ(shown, QString::fromUtf8("۱۰"));
  EXPECT_EQ(hint, QString::fromUtf8("۱۰"));
  EXPECT_EQ(controller->servers().last().capacity, 10);
}

TEST_F(CompanyServersTest, ARefusalPutsTheOldStateBackWithItsSentence) {
  joinAs("owner");
  load();
  show<CompanyServersTab>();
  // The refusal is held back for a second of the clock, which leaves time to see the new state
  // before the answer arrives.
  backend.enqueue("PUT", "/api/agent/api/servers/c1-srv-b/state",
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, 403).after(Millis(1000)));
  choose(stateBox("c1-srv-b"), 1);
  // Short enough to stay well before the delayed answer. The drop-down's choice is already in the
  // controller here and is undone only when the refusal comes.
  settle(50);
  EXPECT_EQ(server("c1-srv-b")->state, ServerState::provisioning) << "shown at once";
  ASSERT_TRUE(waitFor([&] { return !presenter.shown.empty(); }));
  EXPECT_EQ(presenter.lastText(), "You do not have permission to do that.");
  EXPECT_EQ(server("c1-srv-b")->state, ServerState::registered);
  EXPECT_EQ(items(stateBox("c1-srv-b")).first(), "Registered (current)");
}

TEST_F(CompanyServersTest, AServerGoneByAReloadIsNotPutBack) {
  // In both cases the server vanishes while its write is under way. An accepted write ends without
  // a sentence, a failed one with "Could not save the change.", and neither the answer nor the
  // undoing of the change may bring the server back.
  struct Case {
    const char* name;
    FakeReply answer;
    std::optional<QString> sentence;
  } cases[] = {
      {"answer",
       FakeReply::json(QJsonObject{{"success", true},
                                   {"data", QJsonObject{{"id", "c1-srv-b"}, {"state", "provisioning"}}}}),
       std::nullopt},
      {"rollback", FakeReply::json(QJsonObject{{"success", false}}, 500), QString("Could not save the change.")},
  };
  joinAs("owner");
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    CompanyRuntimeFake::Company* c = fake->company("c1");
    // Puts the second server back, because the previous round removed it from the fake.
    c->servers = QJsonArray{c->servers.at(0),
                            QJsonObject{{"id", "c1-srv-b"}, {"endpoint", "10.1.0.3:8093"}, {"state", "registered"}}};
    load();
    backend.enqueue("PUT", "/api/agent/api/servers/c1-srv-b/state", k.answer.after(Millis(3000)));
    // Shared with the coroutine below, so the result and the flag live as long as either side
    // needs them.
    auto out = std::make_shared<std::optional<QString>>();
    auto done = std::make_shared<bool>(false);
    // Takes parameters instead of captures: a coroutine copies its parameters into its own frame,
    // whereas captures would last only as long as the lambda itself.
    auto write = [](CompanyController* ctl, std::shared_ptr<std::optional<QString>> o,
                    std::shared_ptr<bool> d) -> QCoro::Task<> {
      *o = co_await ctl->setServerState(QStringLiteral("c1-srv-b"), ServerState::provisioning);
      *d = true;
    };
    // A QCoro task starts running when it is called, so the write is already under way when the
    // next line removes the server. The task is kept in a variable while it waits for its answer.
    auto running = write(controller.get(), out, done);
    c->servers.removeAt(1);  // gone from the backend, and from the next load
    // The whole reload finishes while the write still waits, so the list without the server is in
    // place before the answer comes.
    ASSERT_TRUE(finish(controller->load()));
    EXPECT_FALSE(server("c1-srv-b"));
    // Only the answer, three seconds of the clock away, is left: the clock
    // goes there in larger steps.
    ASSERT_TRUE(driveUntil(clock, [&] { return *done; }, kDriveLimitMs, Millis(50)));
    // The caller still learns how the write ended, although there is no longer a server to update
    // or restore.
    EXPECT_EQ(*out, k.sentence);
    EXPECT_FALSE(server("c1-srv-b"));
    EXPECT_EQ(controller->servers().size(), 1);
  }
}

TEST_F(CompanyServersTest, AnEmptyFleetReadsNoneOfNone) {
  joinAs("owner");
  fake->company("c1")->servers = QJsonArray{};
  load();
  show<CompanyServersTab>();
  auto* active = find("company-fleet-active");
  // Stops the test here if the tile is missing, since the next line uses the pointer.
  ASSERT_TRUE(active);
  EXPECT_EQ(active->findChild<QLabel*>("company-fleet-value")->text(), "0 / 0");
  // With no servers there is no total to divide by, so the bar's fraction has to be a plain 0.
  EXPECT_EQ(find("company-fleet-bar")->property("fraction").toDouble(), 0.0);
  EXPECT_TRUE(find("company-servers-empty"));
  EXPECT_EQ(find<QLabel>("company-servers-count")->text(), "SERVERS · 0");
}

// The tab with a state drop-down open: the list is a window of its own, so
// it is painted onto the tab's picture where it stands.
QWidget* serversWithMenuOpen(CompanyController* controller, QSize size) {
  // Returns a label holding a finished picture, not the live tab. The tab belongs to this function
  // and is destroyed when it returns, so nothing in the result may point back to it.
  auto tab = std::make_unique<CompanyServersTab>(controller);
  tab->resize(size);
  tab->show();
  QTest::qWait(50);
  auto* box = tab->findChild<HalvixDropdown*>("company-server-state-s2");
  // Taken before the list opens. If the drop-down for s2 isn't found, this picture is returned
  // without a list.
  QImage picture = tab->grab().toImage();
  if (box) {
    box->combo()->showPopup();
    QTest::qWait(100);
    // The view sits inside the popup, and its window is the popup itself, frame included.
    QWidget* popup = box->combo()->view()->window();
    const QImage list = popup->grab().toImage();
    QPainter p(&picture);
    // The popup's corner is taken to screen coordinates and then to the tab's, because the two are
    // separate windows with no common parent to map through.
    p.drawImage(tab->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))) * picture.devicePixelRatio(), list);
    p.end();
    // Closed before the tab is destroyed at the end of the function.
    box->combo()->hidePopup();
  }
  auto* shot = new QLabel;
  shot->setPixmap(QPixmap::fromImage(picture));
  shot->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return shot;
}

TEST_F(CompanyServersTest, Shots) {
  // No company is joined first, so the sample fleet is loaded. The menu picture depends on that,
  // because it looks for the server s2.
  load();  // the sample company: two servers, owned
  LookShots shots(clock);
  const QSize size(720, 900);
  shots.take("company", "servers_state_menu", [&] { return serversWithMenuOpen(controller.get(), size); }, size);
  shots.take("company", "servers_add_sheet", [&]() -> QWidget* {
    // The sheet is built directly, without the tab or a presenter. Its callback does nothing,
    // since the form is only pictured and never submitted.
    QWidget* form = CompanyServersTab::buildAddServerSheet(controller.get(), [](bool) {});
    return HalvixBottomSheet::buildPanel(form, AppLocalizations::of(form).text(tx::extCompanyRegisterServer), true, 900);
  }, QSize(480, 720),
             {.parts = {"halvix-overlay-title", "company-server-label-input", "company-server-endpoint-input", "company-server-region-input", "company-server-register"}});
  shots.end();
}

}  // namespace
