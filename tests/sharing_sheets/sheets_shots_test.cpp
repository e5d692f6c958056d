// Pictures of the sharing sheets in light, dark and Arabic: the picker, the
// access sheet with its three row marks and a window, the confirmation, both
// emergency forms, the transfer ticked, an open home card, the same card
// with a member's role menu open, and the add-member sheet with a guest
// window.

#include "sheets_world.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/connected_user_picker.h"
#include "features/sharing/presentation/controller/home_family_controller.h"
#include "features/sharing/presentation/screens/add_member_sheet.h"
#include "features/sharing/presentation/screens/home_family_screen.h"
#include "features/sharing/presentation/sheets/access_controls_sheet.h"
#include "features/sharing/presentation/sheets/device_handover_sheets.h"
#include "l10n/keys/comm.h"
#include "support/look_shots.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPainter>


namespace {

// A single test seeds one set of connections, devices, shares and one home, then hands a series of
// builder functions to the picture helper. Each builder makes its widget anew, brings it into the
// wanted state through the widget's own methods, and returns it with a size and, for most, the
// names of the parts to look at. The builders share the fixture's clock, backend filter and prompt
// queues, so each one fills the queues it needs and a filter is taken off before its builder
// returns.
class SheetsShotsTest : public SheetsWorld {
protected:
  QWidget* panel(QWidget* content) { return HalvixBottomSheet::buildPanel(content, QString(), true, 1400); }
};

TEST_F(SheetsShotsTest, Pictures) {
  connections = QJsonArray{connection("u-ana", "Ana", "ana@example.com"), connection("u-bo", "Bo"),
                           connection("u-cy", "Cy Brun", "cy@example.com")};
  for (const char* d : {"d1", "d2"}) fake.addShare(d, "guest");
  // This device belongs to someone else, while the other two belong to the signed-in user. That
  // lets its row in the access sheet end differently from theirs.
  fake.addDevice("d3", "Shed", "neighbour");
  fake.addShare("d3", "guest");
  const QString home = fake.addHome("Flat", "owner");
  fake.addMember(home, "kid", "guest", "kid@example.com", "2026-03-01T06:30:00.000Z", "2026-03-20T20:30:00.000Z");
  LookShots shots(clock);
  // The result of the wait is dropped, so a list that never arrives shows up in the picture and
  // not as a failed wait.
  const auto loaded = [this](ConnectedUserPicker* p) { (void)waitFor([p] { return !p->loading(); }); };

  shots.take("sharing_sheets", "picker", [&]() -> QWidget* {
    auto* picker = new ConnectedUserPicker({}, true);
    // Chips exist only once the list has arrived, so the choice below has to come after this.
    loaded(picker);
    picker->pickUser("u-cy");
    return panel(picker);
  }, QSize(480, 320), {.parts = {"picker-caption", "picker-chip-u-ana", "picker-chip-u-cy", "connected-user-picker-field"}});

  shots.take("sharing_sheets", "access_sheet", [&]() -> QWidget* {
    auto* sheet = new AccessControlsSheet({{"d1", "Front door", "view", {}}, {"d2", "Garage", "control", {}},
                                           {"d3", "Shed", "control", {}}},
                                          "guest@example.com", "guest");
    // The start prompt takes the front of both queues and the end prompt the next entries. The
    // window therefore runs from 9 March 08:00 to 12 March 20:30, and swapping the two calls would
    // turn it round.
    days = {QDate(2026, 3, 9), QDate(2026, 3, 12)};
    times = {QTime(8, 0), QTime(20, 30)};
    (void)runTask(sheet->pickStart());
    (void)runTask(sheet->pickEnd());
    // Only the level change of d1 is caught, and it never gets an answer, so that row keeps its
    // saving mark for the picture.
    backend.setFilter([&](const RecordedRequest& r) -> std::optional<FakeReply> {
      if (r.path != "/Sharing/access-level" || r.json().value("deviceId") != "d1") return std::nullopt;
      return FakeReply::never();
    });
    // Started without waiting, because the first of these saves never finishes and waiting for it
    // would hold up the builder.
    fireAndForget(sheet->saveLevel("d1", "control"), "shot");
    fireAndForget(sheet->saveLevel("d2", "view"), "shot");
    fireAndForget(sheet->saveLevel("d3", "view"), "shot");
    (void)waitFor([&] { return sheet->rowState("d2") && sheet->rowState("d3") &&
                               *sheet->rowState("d2") != AccessControlsSheet::RowState::saving &&
                               *sheet->rowState("d3") != AccessControlsSheet::RowState::saving; });
    // Taken off only after d2 and d3 have settled. The request of d1 already has its endless
    // reply, so its row stays as it is while later pictures get normal answers.
    backend.setFilter({});
    return panel(sheet);
  }, QSize(480, 1100), {.parts = {"access-target", "access-status-d1", "access-level-d1", "access-status-d3", "access-start",
                                  "access-end-clear", "access-save-schedule", "access-make-permanent"}});

  shots.take("sharing_sheets", "clear_confirmation", [&]() -> QWidget* {
    // Looked up inside the builder, so the texts follow the language in force when this picture is
    // built.
    const AppLocalizations& t = AppLocalizationScope::instance().current();
    auto* body = new QLabel(t.text(tx::commShareAdminClearsEndBound));
    body->setWordWrap(true);
    // The panel is built directly and not through the presenter, which would answer the dialog
    // from its queue and never show it. The callback ignores the choice, as nobody presses a
    // button here.
    return HalvixDialog::buildPanel(t.text(tx::commShareAdminSaveSchedule), body, t.text(tx::commShareAdminSaveSchedule), {},
                                    [](bool) {});
  }, QSize(480, 300), {.parts = {"halvix-overlay-title", "halvix-dialog-cancel", "halvix-dialog-confirm"}});

  shots.take("sharing_sheets", "emergency_preset", [&]() -> QWidget* {
    // With the recipient's address and id given, the sheet names that person.
    return panel(new EmergencyAccessSheet("d1", "Front door", "guest@example.com", "guest", {}));
  }, QSize(480, 760), {.parts = {"emergency-device", "emergency-banner", "emergency-granting-to", "emergency-minutes-15",
                                 "emergency-reason", "emergency-submit"}});
  shots.take("sharing_sheets", "emergency_picker", [&]() -> QWidget* {
    // Both the address and the id are empty here, so the sheet holds a picker, and its list has to
    // load before the picture.
    auto* sheet = new EmergencyAccessSheet("d1", "Front door", "", "", {});
    loaded(sheet->findChild<ConnectedUserPicker*>());
    sheet->chooseMinutes(120);
    return panel(sheet);
  }, QSize(480, 960), {.parts = {"emergency-banner", "emergency-picker", "picker-chip-u-ana", "emergency-minutes-15",
                                 "emergency-submit"}});
  shots.take("sharing_sheets", "transfer_ticked", [&]() -> QWidget* {
    auto* sheet = new TransferOwnershipSheet("d1", "Front door", "guest@example.com", "guest", {});
    // Ticks the confirmation through the sheet's own method, without a click.
    sheet->toggleTick();
    return panel(sheet);
  }, QSize(480, 560), {.parts = {"transfer-device", "transfer-banner", "transfer-to", "transfer-confirm-box", "transfer-submit"}});

  shots.take("sharing_sheets", "home_card", [&]() -> QWidget* {
    // The home list has to be loaded before the card can be opened, and running the toggle to its
    // end brings in the members too. The part names below spell out the id h1, so they depend on
    // the id the fake gives this home.
    auto* page = new HomeFamilyScreen;
    (void)waitFor([page] { return !page->controller()->loading(); });
    (void)runTask(page->controller()->toggleOpen(home));
    return page;
  }, QSize(480, 900), {.parts = {"home-name", "home-create", "home-card-h1", "member-role-owner", "member-remove-kid",
                                 "home-add-member", "home-ai-people"},
                       .ownTexts = {"Flat"}});

  // A menu is a window of its own: the page's picture gets the open menu
  // painted in where it pops up.
  shots.take("sharing_sheets", "home_role_menu", [&]() -> QWidget* {
    // Owned here and not returned: only the finished picture leaves the builder, so the page is
    // destroyed at its end.
    auto page = std::make_unique<HomeFamilyScreen>();
    // The page is shown and grabbed by the builder itself, so the direction and background have to
    // be set by hand for an Arabic or dark picture to come out right.
    page->setLayoutDirection(QGuiApplication::layoutDirection());
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, hv().bg);
    page->setPalette(pal);
    page->setAutoFillBackground(true);
    page->resize(480, 900);
    page->show();
    (void)waitFor([&] { return !page->controller()->loading(); });
    (void)runTask(page->controller()->toggleOpen(home));
    // Gives the page time to build the member rows, since the click needs the role button to
    // exist.
    settle();
    click(page.get(), "member-role-kid");
    auto* menu = page->findChild<QMenu*>("member-role-menu-kid");
    EXPECT_TRUE(menu && waitFor([menu] { return menu->isVisible(); }));
    // Grabbing a widget paints it and its children but not other windows, so the open menu is
    // absent from this picture.
    QPixmap picture = page->grab();
    if (menu) {
      QPainter painter(&picture);
      // The position of a menu window is in screen coordinates and has to be mapped into the page
      // before it can be used inside the page's picture.
      painter.drawPixmap(page->mapFromGlobal(menu->pos()), menu->grab());
      // Closed while the page still exists, since the menu is the page's child and goes with it.
      menu->close();
    }
    auto* label = new QLabel;
    label->setPixmap(picture);
    return label;
  }, QSize(480, 900));

  shots.take("sharing_sheets", "add_member_guest", [&]() -> QWidget* {
    auto* form = new AddMemberForm(home, {});
    // A new form starts with the guest role, so the window fields are there without choosing one.
    // The picks give 8 March 18:00 to 15 March 12:00.
    days = {QDate(2026, 3, 8), QDate(2026, 3, 15)};
    times = {QTime(18, 0), QTime(12, 0)};
    (void)runTask(form->pickFrom());
    (void)runTask(form->pickUntil());
    return panel(form);
  }, QSize(480, 620), {.parts = {"home-member-email", "home-member-role", "add-member-from", "add-member-until",
                                 "add-member-submit"}});
}

}  // namespace
