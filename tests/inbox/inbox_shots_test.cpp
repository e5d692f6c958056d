// Pictures of the inbox in light, dark and Arabic: a mixed list with unread
// rows and a repeat, the tapped card, a filter that matches nothing, the
// inbox a server does not offer, and the settings sheet.

#include "inbox_world.h"

#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "features/notifications/presentation/controller/notification_inbox_controller.h"
#include "features/notifications/presentation/screens/notification_screen.h"
#include "features/notifications/presentation/widgets/inbox_settings_sheet.h"
#include "l10n/keys/notif.h"

namespace {

using InboxShotsTest = InboxWorld;

// Each picture comes from a closure that builds its widget, waits until its data is in and returns
// it, next to a size and the names of the parts it should show. The closures share one fake
// backend, so a reply changed for one picture also holds for those after it.
TEST_F(InboxShotsTest, Pictures) {
  // 50 minutes old and unread; the count of 3, which note has no argument for, makes it a repeated
  // notification.
  QJsonObject repeated = note("n2", false, 50, "security", "Unknown device tried to sign in");
  repeated.insert("count", 3);
  // 60 times 30 minutes makes it 30 hours old, and the long message set below tries how the row
  // copes with more text than fits on a line.
  QJsonObject longText = note("n4", true, 60 * 30, "billing", "Your credits are running low");
  longText.insert("message", "Fewer than 50 credits are left this month. Top up now or lower the spending limit of your "
                             "assistants, or the cameras' smart alerts will pause when the credits run out at the end "
                             "of the week, and the nightly summaries will stop until the next month begins.");
  // The ages run from 2 minutes to 9 days, the last being old enough for a date instead of a
  // relative time. n1, n2 and n5 are unread, which matches the unread count of 3 in the reply.
  const QJsonArray mixed{note("n1", false, 2, "devices", "Smoke alarm in the kitchen"), repeated,
                         note("n3", true, 180, "calls", "Missed call from Ana"),
                         longText,
                         note("n5", false, 60 * 24 * 9, "tasks", "Nightly backup finished")};
  backend.on("GET", "/notification/inbox", [&](const RecordedRequest& r) {
    // Whichever category is asked for, the page is empty, although the mixed list does hold a
    // billing note.
    if (r.query.hasQueryItem("category")) return inboxPage(QJsonArray{}, 0);
    return inboxPage(mixed, 3, true);
  });
  backend.on("GET", "/Setting/get", ok(QJsonObject{{"AllowPushNotification", true}, {"AllowChatNotification", true}}));
  backend.on("GET", "/notification/inbox/settings", ok(QJsonObject{{"muted", QJsonArray{"billing"}}}));
  LookShots shots(clock);
  const Shows list{.parts = {"inbox-unread-count", "inbox-settings", "inbox-filter-all",
                             "inbox-mark-all-read", "inbox-list"}};
  // Takes the arguments of a tapped card, or an empty value for a plain opening, and returns the
  // page once its controller has loaded.
  const auto openInbox = [this](const QVariant& arguments) {
    auto* page = new NotificationScreen(arguments);
    (void)drive([page] { return page->body()->controller()->loaded(); });
    return page;
  };

  shots.take("inbox", "mixed_list", [&]() -> QWidget* { return openInbox({}); }, QSize(520, 860), list);
  shots.take("inbox", "tapped_card", [&]() -> QWidget* {
    return openInbox(QVariantMap{{"title", "Front door opened"}, {"body", "The front door sensor reported it open at 21:04."}});
  }, QSize(520, 860), {.parts = {"inbox-tapped-title", "inbox-tapped-body", "inbox-unread-count", "inbox-filter-all"},
                       .ownTexts = {"Front door opened", "The front door sensor reported it open at 21:04."}});
  // Sets the category through the controller instead of a chip, and runs that task to its end so
  // the empty view has replaced the list.
  shots.take("inbox", "filtered_empty", [&]() -> QWidget* {
    NotificationScreen* page = openInbox({});
    NotificationInboxController* c = page->body()->controller();
    (void)runTask(c->showCategory(QString("billing")));
    return page;
  }, QSize(520, 760), {.parts = {"inbox-filter-all", "space-message-title", "space-message-text", "inbox-empty-clear"}});
  shots.take("inbox", "unavailable", [&]() -> QWidget* {
    // From here on reads of the inbox fail, so the pictures that need a list are taken before this
    // one.
    backend.on("GET", "/notification/inbox", failure(503, "No inbox here"));
    return openInbox({});
  }, QSize(520, 760), {.parts = {"inbox-unavailable", "space-message-title", "space-message-text", "space-message-retry"}});
  shots.take("inbox", "settings_sheet", [&]() -> QWidget* {
    // The sheet is shown without a screen, so it gets a controller of its own, bound to no space.
    auto* holder = new NotificationInboxController(std::nullopt);
    auto* sheet = new InboxSettingsSheet(holder);
    // The sheet needs the controller when it is built, so the parent can only be set afterwards;
    // from then on the controller is deleted with the sheet.
    holder->setParent(sheet);
    (void)drive([sheet, holder] { return holder->settings().has_value() && sheet->pushValue().has_value(); }, 3000);
    // Gives the sheet a few event rounds to show the loaded values, without moving the fake clock.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    // Wraps the bare sheet in the bottom sheet's panel, which brings the title that is among the
    // expected parts.
    return HalvixBottomSheet::buildPanel(sheet, AppLocalizations::of(sheet).text(tx::notifInboxSettingsTitle), true, 1000);
  }, QSize(520, 1000), {.parts = {"halvix-overlay-title", "inbox-settings-push-switch", "inbox-settings-chat-switch",
                                  "inbox-settings-billing-switch", "inbox-settings-system-switch"}});
}

}  // namespace
