// The connected apps page: loading, empty and failed states, the device and
// scope chips, local last-use dates, and revoking (confirmed, cancelled,
// failing).

#include "connectors_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "features/settings/presentation/controller/connected_apps_controller.h"
#include "features/settings/presentation/screens/connected_apps_screen.h"

#include <QLabel>

namespace {

// Opens ConnectedAppsScreen on canned /oauth/grants replies and checks what a reader sees on it.
// open() builds a new page and returns once its load has ended, so a test registers the reply
// first. The cards are then found by object name, which contains the grant's id. A revoke runs
// from the card's button through a confirm panel to the backend, and its outcome is read from the
// snack messages and the card.
class ConnectedAppsTest : public ConnectorsWorld {
protected:
  // The page is destroyed before the base class tears its world down. Left to the member's own
  // destructor it would go only after TearDown, later than what it works with.
  void TearDown() override {
    page.reset();
    ConnectorsWorld::TearDown();
  }
  // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well.
  void open() {
    page = std::make_unique<ConnectedAppsScreen>();
    page->resize(600, 1000);
    page->show();
    ASSERT_TRUE(drive([&] { return !page->controller()->loading(); }));
    settle();
  }
  // Gives the chips' accessible names in card order, with a star after a selected one. A card that
  // is not visible gives an empty list.
  QStringList chips(const QString& id) const {
    QStringList out;
    QWidget* card = visible(page.get(), "connected-app-" + id);
    if (!card) return out;
    for (HalvixChip* chip : card->findChildren<HalvixChip*>())
      out.append(chip->accessibleState().name + (chip->isSelected() ? "*" : ""));
    return out;
  }
  std::unique_ptr<ConnectedAppsScreen> page;
};

TEST_F(ConnectedAppsTest, GrantsShowTheirDevicesScopesAndLocalLastUse) {
  // Tehran is 3:30 ahead of UTC, so 09:05Z must read as 12:35 PM. The zone is set before the page
  // formats dates and is unset at the end of the test.
  qputenv("TZ", "Asia/Tehran");
  // The grants vary one point after another: a full one, one without a name but with two devices,
  // one with capitalised keys and null devices, and two without a usable id, which must be
  // dropped.
  const QJsonArray grants{
      QJsonObject{{"id", "g1"}, {"clientName", "Desk"}, {"scopes", QJsonArray{"devices:read", "notes:write", "read"}},
                  {"deviceIds", QJsonArray{}}, {"lastUsedDate", "2026-01-15T09:05:00Z"}},
      QJsonObject{{"id", "g2"}, {"deviceIds", QJsonArray{"d1", "d2"}}, {"lastUsedDate", "yesterday"}},
      QJsonObject{{"Id", "g3"}, {"ClientName", "Notes"}, {"DeviceIds", QJsonValue()}},
      QJsonObject{{"clientName", "No id"}},
      QJsonObject{{"id", ""}, {"clientName", "Empty id"}}};
  backend.on("GET", "/oauth/grants", ok(QJsonObject{{"grants", grants}}));
  runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QStringLiteral("en"))));
  ASSERT_NO_FATAL_FAILURE(open());
  QStringList ids;
  for (const ConnectedApp& app : page->controller()->apps()) ids.append(app.id);
  EXPECT_EQ(ids, (QStringList{"g1", "g2", "g3"}));
  // A scope reads as what it lets the app do; one without words stays as sent.
  EXPECT_EQ(chips("g1"), (QStringList{"Full device access*", "See your devices", "Change your notes", "read"}));
  // Named devices replace the selected full-access chip with a plain count.
  EXPECT_EQ(chips("g2"), (QStringList{"2 devices"}));
  // A null device list means the same as the empty one of g1: no limit to certain devices.
  EXPECT_EQ(chips("g3"), (QStringList{"Full device access*"}));
  const auto lastUsed = [&](const QString& id) {
    auto* l = visible<QLabel>(visible(page.get(), "connected-app-" + id), "connected-app-last-used");
    return l ? l->text() : QString();
  };
  // The date sits between two Unicode isolate marks, which keep its left-to-right order inside
  // right-to-left text.
  EXPECT_EQ(lastUsed("g1"), "Last used \u20661/15/26 12:35 PM\u2069") << "local time, as the reader writes it";
  // A value that is not a date is shown as it was sent; a missing one becomes a dash.
  EXPECT_EQ(lastUsed("g2"), "Last used yesterday");
  EXPECT_EQ(lastUsed("g3"), "Last used —");
  auto* name = visible<QLabel>(visible(page.get(), "connected-app-g2"), "connected-app-name");
  EXPECT_EQ(name->text(), "g2") << "no client name: the id";
  // With plain text, markup in a name is shown as characters and not rendered.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  runTask(LocaleController::instance().setLocale(std::nullopt));
  qunsetenv("TZ");
}

TEST_F(ConnectedAppsTest, EmptyFailedAndRetriedStates) {
  struct Case {
    FakeReply reply;
    const char* shown;
  };
  // A list under the capitalised Grants reads as no grants, although capitalised keys inside a
  // grant are accepted. Text in place of a list also counts as empty, not as an error.
  const std::vector<Case> cases{{ok(QJsonObject{{"Grants", QJsonArray{QJsonObject{{"id", "g1"}}}}}), "connected-apps-empty"},
                                {ok(QJsonObject{{"grants", "none"}}), "connected-apps-empty"},
                                {failure(), "connected-apps-error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    backend.on("GET", "/oauth/grants", c.reply);
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(visible(page.get(), QString::fromLatin1(c.shown)));
  }
  // The failed case has to be the last in the table, because its page is still open and offers the
  // retry button. The new reply is a bare list, which is read too.
  backend.on("GET", "/oauth/grants", ok(QJsonArray{QJsonObject{{"id", "g1"}, {"clientName", "Desk"}}}));
  click(visible(page.get(), "connected-apps-retry"));
  ASSERT_TRUE(drive([&] { return visible(page.get(), "connected-app-g1") != nullptr; }));
}

TEST_F(ConnectedAppsTest, RevokingAsksThenRemovesOrSaysItFailed) {
  // The slash in g/1 stays as it is in widget names but must travel as %2F in the path.
  backend.on("GET", "/oauth/grants",
             ok(QJsonObject{{"grants", QJsonArray{QJsonObject{{"id", "g/1"}, {"clientName", "Desk"}},
                                                  QJsonObject{{"id", "g2"}, {"clientName", "Notes"}}}}}));
  ASSERT_NO_FATAL_FAILURE(open());
  // Only presses the button; the request waits for the answer to the panel, which dismissing it
  // leaves unsent.
  const auto revoke = [&](const QString& id) {
    click(visible(visible(page.get(), "connected-app-" + id), "connected-app-revoke"));
    settle();
  };
  revoke("g2");
  EXPECT_EQ(panels.title(), "Revoke access");
  EXPECT_EQ(visible<QLabel>(panel(), "connected-apps-revoke-text")->text(),
            "Revoke access for \"Notes\"? It will be disconnected immediately.");
  panels.dismiss();
  settle();
  EXPECT_EQ(count("POST", "/oauth/grants/g2/revoke"), 0);

  backend.on("POST", "/oauth/grants/g2/revoke", FakeReply::json(QJsonObject{{"success", false}}));
  revoke("g2");
  answer(QVariant(true));
  ASSERT_TRUE(drive([&] { return !panels.snacks.isEmpty(); }));
  EXPECT_EQ(panels.snacks.last(), "Could not revoke. Try again.");
  settle();
  // After a failure the button can be used again.
  EXPECT_TRUE(visible<HalvixButton>(visible(page.get(), "connected-app-g2"), "connected-app-revoke")->isEnabled());

  // The answer is held back for 1000 ms of test time, so the running state can be seen before it
  // arrives.
  backend.on("POST", "/oauth/grants/g%2F1/revoke", ok().after(Millis(1000)));
  revoke("g/1");
  answer(QVariant(true));
  settle();
  auto* running = visible<HalvixButton>(visible(page.get(), "connected-app-g/1"), "connected-app-revoke");
  EXPECT_EQ(running->label(), "Revoking…");
  EXPECT_TRUE(visible<HalvixButton>(visible(page.get(), "connected-app-g2"), "connected-app-revoke")->isEnabled());
  // The list is changed before the clock moves on, so a reload after the revoke does not bring the
  // removed card back.
  backend.on("GET", "/oauth/grants", ok(QJsonObject{{"grants", QJsonArray{QJsonObject{{"id", "g2"}, {"clientName", "Notes"}}}}}));
  clock.advance(Millis(1200));
  // The first snack is the earlier failure, so the success is the second.
  ASSERT_TRUE(drive([&] { return panels.snacks.size() == 2; }));
  EXPECT_EQ(panels.snacks.last(), "Revoked access for Desk.");
  ASSERT_TRUE(drive([&] { return visible(page.get(), "connected-app-g/1") == nullptr; }));
}

}  // namespace
