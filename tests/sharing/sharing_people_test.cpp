// What the user does on the sharing page: ticks for a person with the
// rules of strips, sockets and hubs; saving the whole list, revoking and
// the backend's refusals; the sheets opened with the person's devices; the
// invite by e-mail with its body and its code; sharing the AI with
// connections only.

#include "sharing/sharing_world.h"

#include "features/sharing/presentation/screens/sharing_screen.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "l10n/keys/core.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Runs the page's controller against the fake backend without any screen. The page is loaded once
// in SetUp, so a test that changes the fake afterwards has to call loadData again before the page
// knows of it.
class SharingPeopleTest : public SharingWorld {
protected:
  void SetUp() override {
    SharingWorld::SetUp();
    // The world has to be filled and signed in before this load, which is why the base SetUp comes
    // first. A failed load stops the test here, before people()[0] is read from an empty list.
    taskResult(page.loadData());
    ASSERT_FALSE(page.error());
  }
  // Looks the person up again on every call, so an expectation sees the state after the last tick.
  // It needs a non-empty list and so can't be used once p1 has been revoked.
  const SharedPerson& ada() const { return page.people()[0]; }
  // Returns a copy, so a strip fetched at the start of a test stays usable across reloads. An
  // unknown id gives a default item, on which sockets[0] would be out of range.
  DeviceItem device(const QString& id) const {
    for (const DeviceItem& d : page.devices())
      if (d.deviceId == id) return d;
    return {};
  }
  // Constructed with the fixture, before SetUp has signed anyone in, so the loading is left to
  // SetUp.
  SharingController page;
};

TEST_F(SharingPeopleTest, TicksFollowTheRulesOfStripsSocketsAndHubs) {
  const DeviceItem strip = device("ext1");
  // Ada was added with ext1 and t1, and the loaded page also holds the strip's sockets s1 and s2
  // for her. Unticking the strip therefore takes away three ids, ext1, s1 and s2, and leaves t1.
  page.setPersonExtensionSelection("p1", strip, false);
  EXPECT_EQ(ada().deviceIds, QStringList{"t1"});
  EXPECT_EQ(page.personExtensionValue(ada(), strip), Qt::Unchecked);
  // One socket of two gives the partial state: the list becomes t1, s1 and the strip's own id
  // stays out.
  page.togglePersonSocket("p1", strip, strip.sockets[0], true);
  EXPECT_EQ(page.personExtensionValue(ada(), strip), Qt::PartiallyChecked);
  EXPECT_FALSE(ada().deviceIds.contains("ext1")) << "some sockets are not the strip";
  // The second socket completes the strip, so ext1 is appended after it: t1, s1, s2, ext1.
  page.togglePersonSocket("p1", strip, strip.sockets[1], true);
  EXPECT_EQ(ada().deviceIds, (QStringList{"t1", "s1", "s2", "ext1"})) << "all sockets select the strip";
  // Unticking s1 also drops ext1, because the strip's id may stand in the list only while both of
  // its sockets do. s2 keeps its tick.
  page.togglePersonSocket("p1", strip, strip.sockets[0], false);
  EXPECT_EQ(ada().deviceIds, (QStringList{"t1", "s2"}));
  // Selecting the strip adds just what is missing: ext1 and s1 go to the end, while s2 keeps its
  // place and is not doubled. The result holds the four ids that were loaded, in another order.
  page.setPersonExtensionSelection("p1", strip, true);
  EXPECT_EQ(ada().deviceIds, (QStringList{"t1", "s2", "ext1", "s1"}));
  EXPECT_FALSE(page.personChanged(ada())) << "the same ids in another order are no change";

  page.togglePersonDevice("hub1", "p1", true);
  EXPECT_TRUE(ada().deviceIds.contains("hub1"));
  EXPECT_FALSE(ada().deviceIds.contains("ir1")) << "a hub takes none of its devices";
  EXPECT_TRUE(page.personChanged(ada()));
  // Taking the hub off again returns to the loaded set, so the change flag is worked out by
  // comparison and is not a mark left by the first tick.
  page.togglePersonDevice("hub1", "p1", false);
  EXPECT_FALSE(page.personChanged(ada()));
  // A person id the page doesn't know must be ignored: no crash, and no new entry beside Ada.
  page.togglePersonDevice("t1", "gone", false);
  EXPECT_EQ(page.people().size(), 1);
}

TEST_F(SharingPeopleTest, SaveSendsTheWholeListRevokeDeletesAndReloadsAndRefusalsShowTheirMessage) {
  page.togglePersonDevice("cu1", "p1", true);
  taskResult(page.savePerson("p1"));
  // One tick was changed but five ids arrive, because a save replaces the person's list. Sending
  // cu1 alone would take the other four away from her.
  EXPECT_EQ(fake->personIds("p1"), (QStringList{"ext1", "t1", "s1", "s2", "cu1"}));
  EXPECT_EQ(backend.requestsTo("/Sharing/share").last().json().value("sharedUserId"), "p1");
  // A successful save makes the sent list the new base of comparison, so the person no longer
  // counts as changed.
  EXPECT_FALSE(page.personChanged(ada()));
  EXPECT_EQ(page.info(), AppLocalizationScope::instance().current().text(tx::coreSharingUpdatedAccess));

  // A device shared with the user is not the user's to share; the backend says so.
  page.togglePersonDevice("shared1", "p1", true);
  // The refused list is the saved one plus shared1. The world lists that device on the page but
  // leaves it out of the ids the fake lets the user share.
  taskResult(page.savePerson("p1"));
  ASSERT_TRUE(page.error());
  EXPECT_EQ(*page.error(), "You do not own device shared1");
  EXPECT_TRUE(page.personChanged(ada())) << "the ticks stay for another try";
  EXPECT_FALSE(page.busy());

  // Starts with the refused tick still pending, so revoking doesn't depend on a saved or unchanged
  // list.
  taskResult(page.revokeAll("p1"));
  // Saving and revoking use the same path, and the method is what tells them apart. That is why
  // the last request's method is checked.
  EXPECT_EQ(backend.requestsTo("/Sharing/share").last().method, "DELETE");
  EXPECT_FALSE(fake->hasPerson("p1"));
  EXPECT_TRUE(page.people().isEmpty()) << "reloaded from the backend";
  EXPECT_TRUE(page.info());
  EXPECT_FALSE(page.busy());
}

TEST_F(SharingPeopleTest, TheSheetsGetThePersonAndTheRightDevices) {
  // One record serves four launchers. Fields a launcher is not given stay empty, and the sheet's
  // name tells which one ran.
  struct Opened {
    QString sheet, deviceId, deviceName, email, userId;
    QList<AccessDeviceRef> devices;
  };
  // The launchers below capture this list by reference and stay in the page after the test body
  // ends, so nothing may open a sheet after that.
  QList<Opened> opened;
  SharingSheetLaunchers& l = page.launchers();
  l.accessControls = [&](QWidget*, QList<AccessDeviceRef> refs, QString email, QString user) -> QCoro::Task<void> {
    opened.append({"access", {}, {}, email, user, refs});
    co_return;
  };
  l.emergency = [&](QWidget*, QString id, QString name, QString email, QString user) -> QCoro::Task<bool> {
    opened.append({"emergency", id, name, email, user, {}});
    co_return true;
  };
  l.transfer = [&](QWidget*, QString id, QString name, QString email, QString user) -> QCoro::Task<bool> {
    opened.append({"transfer", id, name, email, user, {}});
    co_return true;
  };
  l.createInvite = [&](QWidget*, QList<AccessDeviceRef> refs) -> QCoro::Task<void> {
    opened.append({"invite", {}, {}, {}, {}, refs});
    co_return;
  };
  QStringList pickerTitles;
  // Picks the second device, so a page that simply took the first one would fail. value(1) gives a
  // default device for a shorter list where indexing would be out of range.
  l.pickDevice = [&](QWidget*, QString title, QList<AccessDeviceRef> refs) -> QCoro::Task<std::optional<AccessDeviceRef>> {
    pickerTitles << title;
    std::optional<AccessDeviceRef> second = refs.value(1);
    co_return second;
  };

  // Replaces Ada's list on the fake with one known id and one that belongs to no device family.
  // The page sees it after the reload.
  fake->addPerson("p1", "ada@example.test", {"t1", "ghost"});
  taskResult(page.loadData());
  taskResult(page.openAccessControls(nullptr, "p1"));
  // The size is asserted before opened[0] is read, because indexing past the end of a QList is
  // undefined.
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].email, "ada@example.test");
  EXPECT_EQ(opened[0].userId, "p1");
  ASSERT_EQ(opened[0].devices.size(), 2);
  EXPECT_EQ(opened[0].devices[0].name, "Kitchen");
  EXPECT_EQ(opened[0].devices[0].level, "control");
  EXPECT_EQ(opened[0].devices[1].name, "ghost") << "an id the page does not know is named by itself";

  // Emergency and transfer each concern one device, so with several owned ones the picker is asked
  // first. Its second entry is ext2, the other strip, and the person's e-mail goes along from the
  // page.
  taskResult(page.startEmergencyForPerson(nullptr, "p1"));
  taskResult(page.startTransferForPerson(nullptr, "p1"));
  ASSERT_EQ(opened.size(), 3);
  EXPECT_EQ(pickerTitles.size(), 2) << "several owned devices: the user picks";
  EXPECT_EQ(opened[1].sheet, "emergency");
  EXPECT_EQ(opened[1].deviceId, "ext2");
  EXPECT_EQ(opened[1].deviceName, "Hall strip");
  EXPECT_EQ(opened[2].sheet, "transfer");
  EXPECT_EQ(opened[2].email, "ada@example.test");

  taskResult(page.openCreateInvite(nullptr));
  ASSERT_EQ(opened.size(), 4);
  // The invite gets the whole list of owned devices in the page's order. shared1 is on the page
  // too but is not owned, so it must not be offered.
  EXPECT_EQ(idsOf(opened[3].devices), idsOf(page.ownedDevices()));
  EXPECT_FALSE(idsOf(opened[3].devices).contains("shared1"));
  for (const AccessDeviceRef& r : opened[3].devices) EXPECT_EQ(r.level, "control");

  // One owned device opens the sheet at once; none shows why nothing opens.
  for (const char* path : {"/Extension/getByUserId", "/Temperature/getByUserId", "/IR/devices", "/Hub/getByUserId",
                              "/SmokeDetector/getByUserId", "/Curtain/getByUserId"})
    fake->setFamily(path, "x", {});
  // With the six other families emptied, the camera is the one owned device left. It carries no
  // owner id in its data and still counts as the user's own.
  taskResult(page.loadData());
  ASSERT_EQ(idsOf(page.ownedDevices()), QStringList{"cam1"});
  taskResult(page.startEmergencyForPerson(nullptr, "p1"));
  // Still the two titles from before: with a single candidate the picker is skipped and cam1 goes
  // straight to the sheet.
  EXPECT_EQ(pickerTitles.size(), 2);
  EXPECT_EQ(opened.last().deviceId, "cam1");
  fake->setFamily("/cameras", "cameras", {});
  taskResult(page.loadData());
  // The count is taken after the emergency sheet has opened, so the comparison below covers the
  // transfer attempt alone.
  const int before = int(opened.size());
  taskResult(page.startTransferForPerson(nullptr, "p1"));
  EXPECT_EQ(opened.size(), before);
}

TEST_F(SharingPeopleTest, TheInviteSendsTheTickedIdsAndTheCodeDialogStaysOpenUntilTheRightCode) {
  const DeviceItem strip = device("ext1");
  // The two sockets are ticked one by one and the strip itself is not touched, yet the invite ends
  // up with the strip checked, by the same rule as for a person.
  page.toggleInviteSocket(strip, strip.sockets[0], true);
  page.toggleInviteSocket(strip, strip.sockets[1], true);
  EXPECT_EQ(page.inviteExtensionValue(strip), Qt::Checked);
  page.setInviteChecked("hub1", true);
  // The spaces around the address and the group name are there to be trimmed: the request below
  // must carry both without them.
  page.setInviteEmail("  zoe@example.test ");
  page.setGroupName(" Friends ");

  std::optional<ShareCodeRequest> asked;
  // Returning false plays a user who closes the code dialog. The request is kept in asked, so the
  // real dialog further down can confirm this same pending share.
  page.launchers().confirmCode = [&](QWidget*, ShareCodeRequest r) -> QCoro::Task<bool> {
    asked = r;
    co_return false;
  };
  taskResult(page.invite(nullptr));
  const QJsonObject body = backend.requestsTo("/Sharing/share/request-code").last().json();
  // The strip comes before its sockets here, although it was completed by the last socket tick.
  EXPECT_EQ(strings(body.value("deviceIds")), (QStringList{"ext1", "s1", "s2", "hub1"}));
  // The names follow the order of the ids, and a socket is written as strip, dash, socket. s2 has
  // an empty name in the world, so its id stands in for it.
  EXPECT_EQ(body.value("deviceSummary"), "Desk strip, Desk strip - Lamp, Desk strip - s2, Living hub");
  EXPECT_EQ(body.value("sharedEmail"), "zoe@example.test");
  EXPECT_EQ(body.value("groupName"), "Friends");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->channel, "your phone");
  // Four ids are counted: the strip, its two sockets and the hub.
  EXPECT_EQ(asked->deviceCount, 4);
  EXPECT_TRUE(page.inviteChecked("hub1")) << "a cancelled dialog keeps the ticks";

  // The dialog itself: a wrong code keeps it open with the backend's word.
  bool closed = false;
  // The test owns the panel. The panel works on the page, which outlives it as a member of the
  // fixture.
  std::unique_ptr<QWidget> dialog(SharingScreen::codeDialogPanel(&page, *asked, [&](bool ok) { closed = ok; }));
  auto* field = dialog->findChild<HalvixTextField*>("share-code-field");
  auto* confirm = dialog->findChild<HalvixButton*>("share-code-confirm");
  ASSERT_TRUE(field && confirm);
  field->setText("000000");
  confirm->accessibleActivate();
  // The answer arrives asynchronously, so the loop has to run until the message shows. The label
  // is tested for null first, as the field may have none yet.
  ASSERT_TRUE(drive([&] { return field->messageLabel() && field->messageLabel()->text() == "Wrong or expired code"; }));
  EXPECT_FALSE(closed);
  // The button has to be usable again after a refusal, or the right code below could not be sent.
  EXPECT_TRUE(confirm->isEnabled());
  field->setText(fake->lastCode());
  confirm->accessibleActivate();
  ASSERT_TRUE(drive([&] { return closed; }));
  EXPECT_TRUE(fake->hasPerson("user-zoe"));

  // A confirmed share clears the page's fields and ticks and reloads it.
  page.launchers().confirmCode = [&](QWidget*, ShareCodeRequest r) -> QCoro::Task<bool> {
    const QString code = fake->lastCode();
    // The page returns the refusal's text, or nothing when the code was accepted, so an empty
    // optional is the success case.
    const std::optional<QString> refused = co_await page.confirmCode(r.confirmationId, code);
    co_return !refused;
  };
  page.setInviteChecked("t1", true);
  page.setInviteEmail("yan@example.test");
  taskResult(page.invite(nullptr));
  EXPECT_FALSE(page.error());
  EXPECT_TRUE(page.selectedInviteDeviceIds().isEmpty());
  EXPECT_TRUE(page.inviteEmail().isEmpty());
  // Ada, the person confirmed in the dialog and the one confirmed here make three. The used shares
  // likewise go from 1 to 3.
  EXPECT_EQ(page.people().size(), 3) << "reloaded with the new people";
  EXPECT_EQ(page.usedShares(), 3);
}

TEST_F(SharingPeopleTest, TheInviteIsCheckedAndTheBackendRefusesWhatTheUserMayNotShare) {
  // An empty error means that some error must show but its wording is not fixed by the test.
  struct Case {
    const char* what;
    QString email;
    QStringList ids;
    QString error;
  };
  // The case without a device comes first, while nothing has yet been ticked in this test.
  const std::vector<Case> cases{
      {"no device", "zoe@example.test", {}, "Enter an email and select at least one device."},
      {"no address", " ", {"t1"}, "Enter an email and select at least one device."},
      {"two @", "a@b@example.test", {"t1"}, ""},
      {"shared with me", "zoe@example.test", {"shared1"}, "You do not own device shared1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    taskResult(page.loadData());
    // Ticking shared1 is possible on the page, and its refusal comes back as the request's error.
    for (const QString& id : c.ids) page.setInviteChecked(id, true);
    page.setInviteEmail(c.email);
    taskResult(page.invite(nullptr));
    ASSERT_TRUE(page.error());
    if (!c.error.isEmpty()) {
      EXPECT_EQ(*page.error(), c.error);
    }
    EXPECT_FALSE(page.busy());
  }
  // The world starts with 1 of 3 shares used. With 3 of 3, an otherwise valid invite for an owned
  // device has to fail on the limit.
  fake->setUsage(3, 3);
  taskResult(page.loadData());
  page.setInviteChecked("t1", true);
  page.setInviteEmail("new@example.test");
  taskResult(page.invite(nullptr));
  EXPECT_EQ(page.error().value_or(QString()), "Your plan's share limit is reached");
}

TEST_F(SharingPeopleTest, AiIsSharedOnlyWithPeopleWhoAreStillConnections) {
  ASSERT_EQ(page.aiEligibleConnections().size(), 2);
  page.setAiShareSelected("ada@example.test", true);
  // Ben's address has spaces around it here and in the connection's data, and the selection holds
  // it trimmed.
  page.setAiShareSelected(" ben@example.test ", true);
  EXPECT_EQ(page.aiShareSelection(), (QStringList{"ada@example.test", "ben@example.test"}));
  // Ben, who was selected, is gone after this reload, and Cy comes with an address of blanks. That
  // leaves Ada as the one eligible connection.
  fake->setConnections(QJsonArray{connection("c1", "p1", "Ada", "ada@example.test"),
                                  connection("c3", "p3", "Cy", "  ")});
  taskResult(page.loadData());
  EXPECT_EQ(page.aiEligibleConnections().size(), 1) << "a blank address is no one to share with";
  page.setAiShareOpen(true);
  taskResult(page.shareAiWithSelected());
  ASSERT_EQ(fake->aiShares().size(), 1);
  // Two addresses were selected, but one is sent: the selection is held against the current
  // connections before sharing.
  EXPECT_EQ(fake->aiShares()[0], QStringList{"ada@example.test"});
  EXPECT_TRUE(page.aiShareSelection().isEmpty());
  EXPECT_FALSE(page.aiShareOpen());
  EXPECT_EQ(page.info(), AppLocalizationScope::instance().current().text(tx::coreSharingAiSharedSuccess, 1));

  // A refusal that arrives with status 200 shows the app's general text, and one with an error
  // status shows the backend's own words.
  const std::vector<std::pair<FakeReply, QString>> failures{
      {FakeSharingBackend::refused("no provider", 200),
       AppLocalizationScope::instance().current().text(tx::coreSharingAiShareFailed)},
      {FakeSharingBackend::refused("Provider offline", 502), "Provider offline"}};
  for (const auto& [reply, text] : failures) {
    backend.on("POST", "/AiProvider/share", reply);
    // In the second round Ada is still selected from the first failure. Selecting her again must
    // not put her in the list twice.
    page.setAiShareSelected("ada@example.test", true);
    taskResult(page.shareAiWithSelected());
    EXPECT_EQ(page.error().value_or(QString()), text);
    EXPECT_EQ(page.aiShareSelection(), QStringList{"ada@example.test"}) << "kept for another try";
    EXPECT_FALSE(page.aiSharing());
  }
}

}  // namespace
