// The sharing page on screen: its sections in order, the usage banner at,
// near and below the plan's cap, the cards of devices shared with the user
// without the sockets their strip already shows, the connection chips that
// fill the invite's address, the person card's rows; and its pictures in
// light, dark and Arabic, the sheets its buttons and menus open among them.

#include "sharing/sharing_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "features/sharing/presentation/screens/sharing_screen.h"
#include "support/look_shots.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

// Owns the page under test. The page is a member of the derived class, so it is destroyed before
// the backend and the clock of SharingWorld that it works with.
class SharingPageTest : public SharingWorld {
protected:
  // Both loads finish before the page is shown, and the events are processed so that the layout
  // has settled when a test measures or clicks. Data a test wants on the first picture has to be
  // in the fake before this call.
  SharingScreen* openPage() {
    screen = std::make_unique<SharingScreen>(false);
    screen->resize(480, 900);
    taskResult(screen->controller()->loadData());
    taskResult(screen->controller()->loadUsage());
    screen->show();
    QCoreApplication::processEvents();
    return screen.get();
  }
  // Searches the live widget tree and gives null when the name is absent or belongs to another
  // type. Needs openPage() first. Tests search again after a change instead of keeping a pointer,
  // as the page may have replaced the widget.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return screen->findChild<T*>(name);
  }
  std::unique_ptr<SharingScreen> screen;
};

TEST_F(SharingPageTest, SectionsComeInOrderAndTheBannerFollowsTheCap) {
  openPage();
  const QStringList order{"sharing-title",           "sharing-usage-banner",     "sharing-invite-section",
                          "sharing-invite-link-section", "sharing-connections-section", "sharing-ai-section",
                          "sharing-people-section",  "sharing-shared-section"};
  // Below any valid position, so a title at 0 still passes. The strict comparison also fails two
  // sections at the same height.
  int lastY = -1;
  for (const QString& name : order) {
    SCOPED_TRACE(name.toStdString());
    QWidget* w = find(name);
    ASSERT_TRUE(w);
    // Measured in the page's coordinates, since a widget's own y() counts from its parent and the
    // sections need not share one.
    const int y = w->mapTo(screen.get(), QPoint(0, 0)).y();
    EXPECT_GT(y, lastY);
    lastY = y;
  }

  struct Case {
    int used, limit;
    const char* tone;
  };
  // 0 of 0 already counts as at the cap. The near tone begins after 3 of 5 and no later than 4 of
  // 5. The last case has no limit, and its null tone means that no banner is expected.
  for (const Case& c : {Case{0, 0, "atCap"}, Case{5, 5, "atCap"}, Case{4, 5, "nearCap"}, Case{3, 5, "normal"},
                        Case{0, -1, nullptr}}) {
    SCOPED_TRACE(testing::Message() << c.used << " of " << c.limit);
    // This changes only the fake; the page learns of it through the load on the next line.
    fake->setUsage(c.used, c.limit);
    taskResult(screen->controller()->loadUsage());
    QWidget* banner = find("sharing-usage-banner");
    if (!c.tone) {
      EXPECT_FALSE(banner);
      continue;
    }
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->property("tone").toString(), c.tone);
    const QString text = find<QLabel>("sharing-usage-text")->text();
    // The backend's "basic" is the plan every page calls Normal.
    EXPECT_TRUE(text.contains("Normal plan")) << text.toStdString();
  }
}

TEST_F(SharingPageTest, SharedWithMeCardsLeaveOutSocketsTheirStripShows) {
  // Replaces the whole strip family, so ext1 and ext2 do not exist in this test. The strip belongs
  // to u2, and only its sockets m1 and m3 are shared by id below.
  fake->setFamily("/Extension/getByUserId", "extensions",
                  QJsonArray{QJsonObject{{"deviceId", "mx"}, {"deviceName", "Mum's strip"}, {"userId", "u2"},
                                         {"sockets", QJsonArray{QJsonObject{{"id", "m1"}, {"name", "Kettle"}},
                                                                QJsonObject{{"id", "m2"}, {"name", "Toaster"}},
                                                                QJsonObject{{"id", "m3"}, {"name", "Radio"}}}}}});
  fake->shareWithMe("m1", "u2", "mum@example.test");
  fake->shareWithMe("m3", "u2", "mum@example.test");
  openPage();
  // The strip gets a card because its owner is another user, though its own id was never passed to
  // shareWithMe().
  EXPECT_TRUE(find("shared-card-mx"));
  EXPECT_FALSE(find("shared-card-m1")) << "shown inside its strip's card";
  QStringList lines;
  for (QLabel* l : find("shared-card-mx")->findChildren<QLabel*>()) lines << l->text();
  // All three sockets are listed, Toaster included, although m2 was not shared by id.
  EXPECT_TRUE(lines.contains("Sockets: Kettle, Toaster, Radio")) << lines.join(" | ").toStdString();
  EXPECT_FALSE(find("shared-card-m3"));
  EXPECT_TRUE(lines.contains("Owner: mum@example.test"));
  QStringList smoke;
  for (QLabel* l : find("shared-card-shared1")->findChildren<QLabel*>()) smoke << l->text();
  EXPECT_TRUE(smoke.contains("Owner: mum@example.test")) << "the owner's id with braces finds its e-mail";
}

TEST_F(SharingPageTest, AChipFillsTheInviteAddressAndTypingFollowsTheChips) {
  openPage();
  EXPECT_FALSE(find("sharing-invite-email"));
  find<HalvixChip>("sharing-connection-c2")->accessibleActivate();
  QCoreApplication::processEvents();
  auto* email = find<HalvixTextField>("sharing-invite-email");
  ASSERT_TRUE(email) << "the chip opens the invite";
  // The address arrives with the blanks the connection has. The chip still counts as selected, so
  // the comparison has to ignore them.
  EXPECT_EQ(email->text(), " ben@example.test ");
  EXPECT_TRUE(find<HalvixChip>("sharing-connection-c2")->isSelected());
  EXPECT_FALSE(find<HalvixChip>("sharing-connection-c1")->isSelected());

  auto* send = find<HalvixButton>("sharing-invite-send");
  EXPECT_FALSE(send->isEnabled()) << "nothing ticked yet";
  find<QCheckBox>("sharing-invite-device-t1")->click();
  // Looked up again, because the tick may have rebuilt the invite and left the earlier pointer
  // dangling.
  send = find<HalvixButton>("sharing-invite-send");
  EXPECT_TRUE(send->isEnabled());
  // Keys go to the inner line edit, as they would for a user. It is cleared first, since typed
  // keys are added to the text already there.
  auto* line = qobject_cast<QLineEdit*>(find<HalvixTextField>("sharing-invite-email")->editor());
  line->clear();
  QTest::keyClicks(line, "ADA@example.test");
  // The typed address is in capitals and still selects Ada's chip, so case is ignored as well.
  // Only one chip may stay selected.
  EXPECT_TRUE(find<HalvixChip>("sharing-connection-c1")->isSelected());
  EXPECT_FALSE(find<HalvixChip>("sharing-connection-c2")->isSelected());

  // The strip's box: none -> all, some -> none.
  auto* strip = find<QCheckBox>("sharing-invite-device-ext1");
  // Starts with nothing ticked, so one click ticks both sockets. Unticking s1 then leaves the
  // strip's box partly checked, and the next click clears s2 too. A stock three-state QCheckBox
  // would go from partly checked to checked instead.
  strip->click();
  EXPECT_TRUE(screen->controller()->inviteChecked("s1") && screen->controller()->inviteChecked("s2"));
  find<QCheckBox>("sharing-invite-device-s1")->click();
  EXPECT_EQ(find<QCheckBox>("sharing-invite-device-ext1")->checkState(), Qt::PartiallyChecked);
  find<QCheckBox>("sharing-invite-device-ext1")->click();
  EXPECT_FALSE(screen->controller()->inviteChecked("s2"));
}

TEST_F(SharingPageTest, APersonCardOpensOntoTheOwnedDevicesAndSaveFollowsTheTicks) {
  openPage();
  EXPECT_FALSE(find("person-device-p1-t1"));
  // The device rows exist only while the card is open, as the check before this line shows.
  find<HalvixPressable>("person-header-p1")->activate();
  QCoreApplication::processEvents();
  auto* t1 = find<QCheckBox>("person-device-p1-t1");
  ASSERT_TRUE(t1);
  EXPECT_TRUE(t1->isChecked());
  EXPECT_FALSE(find("person-device-p1-shared1")) << "only the user's own devices are offered";
  // Counted with findChildren, because find() would stop at the first of the two boxes with the
  // same name.
  EXPECT_EQ(screen->findChildren<QCheckBox*>("person-device-p1-ir1").size(), 2) << "under its hub and with the IR devices";
  // Save depends on a difference from the saved devices. Opening the card makes none; ticking cu1,
  // which p1 does not have, does.
  EXPECT_FALSE(find<HalvixButton>("person-save-p1")->isEnabled());
  find<QCheckBox>("person-device-p1-cu1")->click();
  EXPECT_TRUE(find<HalvixButton>("person-save-p1")->isEnabled());
  for (const char* name : {"person-access-p1", "person-menu-p1", "person-revoke-p1", "person-card-p1"})
    EXPECT_TRUE(find(name)) << name;
}

TEST_F(SharingPageTest, Pictures) {
  // Takes the test's clock, the same one the pages run on.
  LookShots shots(clock);
  const QSize size(480, 1400);
  shots.take("sharing", "page", [this]() -> QWidget* {
    auto* page = new SharingScreen(false);
    taskResult(page->controller()->loadData());
    taskResult(page->controller()->loadUsage());
    // Opened through the controller, because a closed invite has no address field or device boxes,
    // and some of the parts named below are among them.
    page->controller()->setInviteOpen(true);
    return page;
  }, size, {.parts = {"sharing-title", "sharing-usage-text", "sharing-invite-toggle", "sharing-invite-email",
                      "sharing-invite-device-hub1", "sharing-invite-send"}});
  shots.take("sharing", "person_card", [this]() -> QWidget* {
    auto* page = new SharingScreen(false);
    taskResult(page->controller()->loadData());
    page->controller()->toggleUserOpen("p1");
    // Opened along with the person's card, so one picture covers both the AI section and the
    // device rows.
    page->controller()->setAiShareOpen(true);
    return page;
  }, size, {.parts = {"ai-share-send", "person-label-p1", "person-access-p1", "person-revoke-p1", "person-device-p1-hub1",
                      "person-device-p1-s1"}});
  // The four sheets as the page's own buttons and menus open them.
  const auto openedFrom = [this](const std::function<void(SharingScreen*)>& launch, const QString& sheetPart) {
    // Copies both arguments, as the returned function runs after openedFrom() has ended and a
    // reference to a temporary would no longer be valid.
    return [this, launch, sheetPart]() -> QWidget* {
      auto* page = new SharingScreen(false);
      taskResult(page->controller()->loadData());
      page->resize(480, 900);
      // The page is shown and laid out before the launch, so the buttons it looks for are there to
      // be pressed.
      page->show();
      QCoreApplication::processEvents();
      launch(page);
      // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
      // return a widget. If a launch gave up early, the sheet never appears and the failure is
      // reported here.
      EXPECT_TRUE(drive([&] { return page->findChild<QWidget*>(sheetPart) != nullptr; })) << sheetPart.toStdString();
      (void)drive([] { return false; }, 400);  // the sheet slides in
      return page;
    };
  };
  const auto fromMenu = [this](SharingScreen* page, const char* action) {
    // The action is triggered by its object name without opening the menu. The ASSERTs leave only
    // this helper, which is allowed because it returns nothing.
    auto* button = page->findChild<QToolButton*>("person-menu-p1");
    ASSERT_TRUE(button && button->menu());
    for (QAction* a : button->menu()->actions())
      if (a->objectName() == action) a->trigger();
    // Several devices of the user's own: the page asks which one first.
    ASSERT_TRUE(drive([&] { return page->findChild<HalvixPressable*>("sharing-pick-t1") != nullptr; }));
    // Takes t1, so the emergency and transfer sheets are both pictured for the same device.
    page->findChild<HalvixPressable*>("sharing-pick-t1")->activate();
  };
  shots.take("sharing", "sheet_access_controls", openedFrom([](SharingScreen* page) {
    // The access button is pressed with p1's card open, whereas the two menu sheets below are
    // reached with the card closed.
    page->controller()->toggleUserOpen("p1");
    page->findChild<HalvixButton*>("person-access-p1")->activate();
  }, "access-controls-sheet"), QSize(480, 900),
             {.parts = {"access-target", "access-device-ext1", "access-level-ext1", "access-status-ext1", "access-save-schedule",
                        "access-make-permanent"}});
  // The launch refers to fromMenu by reference, which holds because both live until the end of
  // this test.
  shots.take("sharing", "sheet_emergency", openedFrom([&](SharingScreen* page) { fromMenu(page, "emergency"); },
                                                      "emergency-access-sheet"), QSize(480, 900),
             {.parts = {"emergency-device", "emergency-banner", "emergency-minutes-15", "emergency-reason", "emergency-submit"}});
  shots.take("sharing", "sheet_transfer", openedFrom([&](SharingScreen* page) { fromMenu(page, "transfer"); },
                                                     "transfer-ownership-sheet"), QSize(480, 900),
             {.parts = {"transfer-device", "transfer-banner", "transfer-confirm-box", "transfer-submit"}});
  // Starts from a button on the page itself, so no person's card and no device choice comes first.
  shots.take("sharing", "sheet_create_invite", openedFrom([](SharingScreen* page) {
    page->findChild<HalvixButton*>("sharing-create-invitation")->activate();
  }, "invite-sheet"), QSize(480, 900),
             {.parts = {"invite-title", "invite-device-ext1", "invite-level", "invite-expiry", "invite-create"}});
  shots.take("sharing", "received_invitation_refused", [this]() -> QWidget* {
    auto* page = new SharingScreen(false);
    taskResult(page->controller()->loadData());
    taskResult(page->controller()->loadUsage());
    page->show();
    auto* field = page->findChild<HalvixTextField*>("sharing-received-invitation");
    // The typed text begins like an invitation but steps out of that path with two dots. The
    // picture shows how the page looks after it is asked to open it.
    QTest::keyClicks(qobject_cast<QLineEdit*>(field->editor()), "halvix://invite/../admin");
    page->findChild<HalvixButton*>("sharing-received-invitation-open")->activate();
    return page;
  }, QSize(480, 900), {.parts = {"sharing-received-invitation", "sharing-received-invitation-open", "sharing-create-invitation"}});
  // Built straight from a request, with no page, no load and no code asked of the backend. The
  // callback ignores its result, since the picture needs no answer from the dialog.
  shots.take("sharing", "code_dialog", []() -> QWidget* {
    ShareCodeRequest request{"conf-1", 2, "zoe@example.test", "your phone", "Desk strip, Kitchen"};
    return SharingScreen::codeDialogPanel(nullptr, request, [](bool) {});
  }, QSize(480, 360), {.parts = {"halvix-overlay-title", "share-code-field", "share-code-cancel", "share-code-confirm"},
                       .ownTexts = {"Desk strip, Kitchen"}});
}

}  // namespace
