// Pictures of the people pages in light, dark and Arabic: each tab of the
// connections page, the camera-sharing dialog, the contacts page, the add
// sheet and the page that sends shared content.

#include "support/look_shots.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/services/cameras/ai_config_storage.h"
#include "features/connections/presentation/controller/connections_controller.h"
#include "features/connections/presentation/controller/contacts_controller.h"
#include "features/connections/presentation/screens/connections_screen.h"
#include "features/connections/presentation/screens/contacts_screen.h"
#include "features/sharing/presentation/controller/share_to_user_controller.h"
#include "features/sharing/presentation/screens/share_to_user_screen.h"
#include "features/sharing/services/shared_intent_service.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace {

// Wraps a payload in the success envelope that the backend's answers share.
FakeReply shotData(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

// One entry of a connections list: the connection's id outside, the person's own fields nested
// under user.
QJsonObject shotPerson(const char* connection, const char* id, const char* first, const char* last, const char* email) {
  return {{"connectionId", connection},
          {"user", QJsonObject{{"userId", id}, {"firstName", first}, {"lastName", last}, {"email", email}}}};
}

// Adds to the shared test world a wait bound to its fake clock, which the page builders below use
// to let a page finish loading before it is pictured.
class ConnectionsShotsTest : public TestWorld {
protected:
  bool drive(const std::function<bool()>& done, int ms = kDriveLimitMs) { return driveUntil(clock, done, ms); }
};

// All backend answers and the stored AI configuration are set up first, because the pages read
// them while they load. Each shot then passes a function that builds its widget, a size, and the
// names of the parts the picture has to contain.
TEST_F(ConnectionsShotsTest, Pictures) {
  signIn("u1");
  const QJsonArray connected{shotPerson("c1", "sam", "Sam", "Rivera", "sam@example.test"),
                             shotPerson("c2", "noor", "Noor", "Haddad", "noor@example.test")};
  // One route serves all three lists and the type in the query picks among them. Any type other
  // than outgoing or incoming gets the connected people.
  backend.on("GET", "/connections/list", [connected](const RecordedRequest& r) {
    const QString type = r.query.queryItemValue("type");
    if (type == "outgoing") return shotData(QJsonArray{shotPerson("c3", "lee", "Lee", "Brun", "lee@example.test")});
    if (type == "incoming")
      return shotData(QJsonArray{shotPerson("c4", "ines", "Ines", "Moreau", "ines@example.test"),
                                 shotPerson("c5", "kai", "Kai", "Tanaka", "kai@example.test")});
    return shotData(connected);
  });
  backend.on("GET", "/Setting/get", shotData(QJsonObject{{"AllowSearch", true}}));
  // Two cameras with different types, so that the pages have more than one kind to show. Their ids
  // come back in the AI configuration and in the dialog's part names.
  backend.on("GET", "/cameras",
             shotData(QJsonObject{{"cameras", QJsonArray{QJsonObject{{"id", "cam1"}, {"name", "Front door"}, {"type", "iot"}},
                                                         QJsonObject{{"id", "cam2"}, {"name", "Desk webcam"}, {"type", "local"}}}}}));
  // One contact is labelled api and the other google, so the page has both its own contacts and
  // imported ones to draw.
  backend.on("GET", "/contacts",
             shotData(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "k1"}, {"name", "Robin Example"}, {"email", "robin@example.test"},
                                                                   {"phone", "+1 555 0100"}, {"label", "api"}},
                                                       QJsonObject{{"id", "k2"}, {"name", "Kai Imported"}, {"email", "kai@gmail.test"},
                                                                   {"label", "google"}}}}}));
  // Recipients for cam1 who are also in the connected list, with differing flags so that their
  // rows on the AI tab do not look alike.
  AIConfigStorage::UsersByCamera users;
  users["cam1"] = {UserNotificationConfig("sam", "Sam", {"person"}, true, false, true),
                   UserNotificationConfig("noor", "Noor", {"person"}, false, true, false)};
  ASSERT_TRUE(runTask(AIConfigStorage::saveConfig({{"cam1", {"person"}}}, {}, {}, users, true)));

  LookShots shots(clock);
  for (const char* tab : {"connected", "outgoing", "incoming", "ai"}) {
    // The builder runs inside take, so it captures tab by value; the pointer stays valid because
    // it refers to a string literal.
    shots.take("connections", QStringLiteral("tab_%1").arg(tab), [this, tab]() -> QWidget* {
      auto* page = new ConnectionsScreen;
      (void)drive([page] { return !page->controller()->loading() && !page->controller()->aiLoading(); });
      // The tab is chosen after both loads have ended, so the picture shows filled lists and not a
      // loading state.
      page->setTab(QString::fromLatin1(tab));
      return page;
    }, QSize(480, 820),
               {.parts = {"connections-search", "connections-top",
                          tab == QLatin1String("ai") ? QStringLiteral("connections-ai")
                                                     : QStringLiteral("connections-list-") + QLatin1String(tab)}});
  }
  shots.take("connections", "camera_dialog", [this]() -> QWidget* {
    // A controller of its own, used to fetch the cameras. It is destroyed when the builder
    // returns, before the panel is pictured, so the content must not keep a reference to it.
    ConnectionsController state;
    (void)runTask(state.loadAIConnections());
    auto draft = std::make_shared<CameraShareDraft>();
    // One camera ticked and one not, so the picture shows both states of the row.
    draft->selection = {{"cam1", true}, {"cam2", false}};
    // The holder serves as the context for building the content and finding the texts, and is
    // deleted before the panel is built. Since content and t are still used after that, neither
    // may belong to it.
    auto* holder = new QWidget;
    QWidget* content = ConnectionsScreen::cameraShareContent(draft, state.cameras(), holder);
    const AppLocalizations& t = AppLocalizations::of(holder);
    delete holder;
    // The panel is pictured without being opened as a dialog, so the callback for its result has
    // nothing to do.
    return HalvixDialog::buildPanel(t.text(tx::commConnShareCamerasWith, "Sam Rivera"), content, t.text(tx::commonSave), {}, [](bool) {});
  }, QSize(480, 360),
             {.parts = {"halvix-overlay-title", "camera-share-cam1", "camera-share-cam2", "halvix-dialog-confirm"}});
  shots.take("connections", "contacts", [this]() -> QWidget* {
    auto* page = new ContactsScreen;
    (void)drive([page] { return !page->controller()->loading(); });
    return page;
  }, QSize(480, 720),
             {.parts = {"contacts-google", "contacts-remove-all", "contacts-own", "contacts-add"}});
  shots.take("connections", "contact_add_sheet", []() -> QWidget* {
    auto* holder = new QWidget;
    // The null first argument means there is no existing contact to fill the fields from, which
    // gives the sheet for adding one. The holder is temporary, as in the camera dialog.
    const ContactsScreen::ContactSheet sheet = ContactsScreen::contactSheet(nullptr, holder);
    const AppLocalizations& t = AppLocalizations::of(holder);
    delete holder;
    return HalvixDialog::buildPanel(t.text(tx::commConnAddContact), sheet.content, t.text(tx::commonSave), {}, [](bool) {});
  }, QSize(480, 420),
             {.parts = {"halvix-overlay-title", "contact-field-name", "contact-field-email", "contact-field-phone", "halvix-dialog-confirm"}});

  const QString root = SharedIntentService::instance().shareRoot();
  shots.take("connections", "send_page", [this, root]() -> QWidget* {
    // Each look's page deletes its copies when it goes.
    QFile photo(QDir(root).filePath("beach.jpg"));
    // Four plain bytes stand for the photo; they cannot be decoded as an image, and the type is
    // given by the mimeType below.
    if (photo.open(QIODevice::WriteOnly)) photo.write("jpeg");
    // Closing writes the buffered bytes out before the service looks at the file.
    photo.close();
    // One file and one piece of text, so the preview has both kinds of shared content to show.
    const QVariantList items{QVariantMap{{"path", QDir(root).filePath("beach.jpg")}, {"mimeType", "image/jpeg"}, {"name", "Beach.jpg"}},
                             QVariantMap{{"text", "Look at this!"}}};
    // The items pass through the service's sanitize, which may return nothing. In that case
    // value_or gives the page an empty payload, and the missing parts show up in the shot instead
    // of an exception ending the test.
    std::optional<SharedPayload> payload = SharedIntentService::instance().sanitize(QVariantMap{{"items", items}});
    auto* page = new ShareToUserScreen(payload.value_or(SharedPayload{}));
    (void)drive([page] { return !page->controller()->loading(); });
    // Sam is in the connected list, and is selected after loading so that the person is already on
    // the page.
    page->controller()->toggle("sam");
    return page;
  }, QSize(480, 720),
             {.parts = {"share-close", "share-title", "share-preview", "share-search", "share-send"}});
}

}  // namespace
