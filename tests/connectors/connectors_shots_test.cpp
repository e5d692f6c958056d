// Pictures of the AI access pages in light, dark and Arabic: connectors
// with linked, busy and local-model lines, the key sheet, the browser
// sign-in's waiting dialog, connected apps, MCP access with a shared person
// opened, and the MCP servers with the editor.

#include "connectors_world.h"

#include "support/look_shots.h"

#include <QSet>

#include "core/shared/services/storage/preferences.h"
#include "features/settings/presentation/controller/ai_connectors_controller.h"
#include "features/settings/presentation/controller/connected_apps_controller.h"
#include "features/settings/presentation/controller/mcp_access_controller.h"
#include "features/settings/presentation/controller/user_mcp_servers_controller.h"
#include "features/settings/presentation/screens/ai_connectors_screen.h"
#include "features/settings/presentation/screens/connected_apps_screen.h"
#include "features/settings/presentation/screens/mcp_access_screen.h"
#include "features/settings/presentation/screens/user_mcp_server_editor.h"
#include "features/settings/presentation/screens/user_mcp_servers_screen.h"
#include "features/settings/presentation/widgets/browser_sign_in_wait.h"

#include <QToolButton>

namespace {

using ConnectorsShotsTest = ConnectorsWorld;

// Scripts all the replies first, then takes the pictures one by one. Each take() gets a function
// that builds the widget to show, a size, and the object names of parts in the picture. The
// builders wait for a page to finish loading before handing it over, so that the picture has
// content. Sign-ins held open for the busy card are released at the very end.
TEST_F(ConnectorsShotsTest, Pictures) {
  (void)Preferences::instance().setString("halvix.selectedLocalModel", "qwen-3b");
  // Owned by OAuthBrowserSession from the next line on. The plain pointer stays for scripting the
  // held sign-in in the connectors picture.
  auto* session = new ScriptedBrowserSession;
  OAuthBrowserSession::setInstance(std::unique_ptr<OAuthBrowserSession>(session));
  // The builders below pick connectors by position: index 1 is gmail and index 2 is GitHub. A
  // connector added before them, or another alwaysAvailable one, would shift those positions and
  // picture the wrong card.
  backend.on("GET", "/Connectors/available",
             ok(QJsonArray{QJsonObject{{"id", "halvix"}, {"name", "Halvix home"}, {"description", "Your devices and routines"},
                                       {"authKind", "none"}, {"alwaysAvailable", true},
                                       {"tools", QJsonArray{"list_devices", "switch_device", "read_sensor"}}},
                           QJsonObject{{"id", "gmail"}, {"name", "Gmail"}, {"tools", QJsonArray{"search_mail", "read_mail"}}},
                           QJsonObject{{"id", "github"}, {"name", "GitHub"}, {"authKind", "apikey"},
                                       {"tools", QJsonArray{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11"}}}}));
  // GitHub is linked already, so its card shows the linked state next to gmail, which is not.
  backend.on("GET", "/Connectors/mine",
             ok(QJsonArray{QJsonObject{{"id", "l1"}, {"connectorId", "github"}, {"status", "active"}, {"enabled", true},
                                       {"surfaces", QJsonArray{"cloud", "local"}}}}));
  // The redirect is what sends gmail's connect on to the browser, where the held answer keeps it
  // busy.
  backend.on("POST", "/Connectors/link",
             ok(QJsonObject{{"status", "oauth_redirect"}, {"authorizationUrl", "https://id.example/auth"}}));
  // Two differently filled grants: the first has scopes and a last use, the second has neither and
  // names two devices instead.
  backend.on("GET", "/oauth/grants",
             ok(QJsonObject{{"grants", QJsonArray{QJsonObject{{"id", "g1"}, {"clientName", "Desk assistant"},
                                                              {"scopes", QJsonArray{"devices:read", "devices:write"}},
                                                              {"lastUsedDate", "2026-01-14T18:30:00Z"}},
                                                  QJsonObject{{"id", "g2"}, {"clientName", "Notes helper"},
                                                              {"deviceIds", QJsonArray{"d1", "d2"}}}}}}));
  backend.on("GET", "/shareabledevices/my-devices",
             ok(QJsonObject{{"devices", QJsonArray{QJsonObject{{"id", "lamp"}, {"name", "Living room lamp"}, {"type", "light"}},
                                                   QJsonObject{{"id", "garage"}, {"name", "Garage door"}, {"type", "cover"}}}}}));
  // Only the lamp is eligible, though the garage door is also among the user's devices.
  backend.on("GET", "/mcp-access/eligible-devices", ok(QJsonObject{{"devices", QJsonArray{QJsonObject{{"deviceId", "lamp"}}}}}));
  // Both shares belong to p1, so they come under one person, mcp-person-p1. The garage share
  // leaves out mcpEnabled and the address, which gives that person one device with access stated
  // and one without.
  backend.on("GET", "/mcp-access/my-shares",
             ok(QJsonObject{{"shares", QJsonArray{QJsonObject{{"sharedUserId", "p1"}, {"sharedEmail", "riley@example.test"},
                                                              {"deviceId", "lamp"}, {"mcpEnabled", true}},
                                                  QJsonObject{{"sharedUserId", "p1"}, {"deviceId", "garage"}}}}}));
  // Messages supports writing and has a description; energy has neither field.
  backend.on("GET", "/mcp-access/resources",
             ok(QJsonObject{{"resources", QJsonArray{QJsonObject{{"resource", "messages"}, {"label", "Messages"},
                                                                 {"description", "Read and send chat messages"},
                                                                 {"supportsWrite", true}},
                                                     QJsonObject{{"resource", "energy"}, {"label", "Energy use"}}}}}));
  // Kept in a variable because it is used twice: as the first entry of the server list and as the
  // server opened in the editor. It says that a secret exists without containing one.
  const QJsonObject calendar{{"id", "s1"}, {"name", "Family calendar"}, {"url", "https://cal.example.test/mcp"},
                             {"toolPrefix", "cal"}, {"authKind", "bearer"}, {"hasSecret", true}, {"approvalPolicy", "writes"},
                             {"enabled", true}, {"lastCheckOk", true}, {"discoveredTools", QJsonArray{"list", "add"}}};
  // One server whose last check went well and one whose check failed with an error text, so both
  // states are in the picture.
  backend.on("GET", "/mcp-access/servers",
             ok(QJsonObject{{"servers", QJsonArray{calendar,
                                                   QJsonObject{{"id", "s2"}, {"name", "Home lab"}, {"url", "https://lab.example.test/mcp"},
                                                               {"toolPrefix", "lab"}, {"enabled", true}, {"lastCheckOk", false},
                                                               {"lastCheckError", "Connection refused"}}}},
                            {"max", 10}}));
  // Collects a step for every run of the connectors builder, which may run more than once, since
  // the pictures come in several looks. They all have to be released at the end, so a single
  // variable would not do.
  std::vector<std::shared_ptr<ScriptedBrowserSession::Step>> held;
  // The tools are named as the assistant calls them.
  const QSet<QString> tools{"list_devices", "switch_device", "read_sensor", "search_mail", "read_mail"};
  LookShots shots(clock);

  shots.take("connectors", "connectors", [&]() -> QWidget* {
    // Scripted before the connect starts. The true keeps the sign-in from finishing, and without
    // it gmail would not stay busy for the picture.
    held.push_back(session->answer("halvix://connectors-callback?status=linked", true));
    auto* page = new AiConnectorsScreen;
    (void)drive([page] { return !page->controller()->loading(); });
    // Gmail's sign-in runs in the browser: its card is busy.
    fireAndForget(page->controller()->connectConnector(page->controller()->catalogue().at(1)), "shot.connect");
    settle();
    // Answers the surface sheet directly with the list of chosen surfaces, without clicking. Until
    // it is answered, the connect waits and no sign-in begins.
    if (panel()) answer(QVariant(QStringList{"cloud"}));
    (void)drive([page] { return page->controller()->isBusy("gmail"); }, 3000);
    settle();
    return page;
  }, QSize(720, 900),
             {.parts = {"connectors-list", "connector-card-halvix", "connector-card-gmail", "connector-card-github", "connector-connect"}, .ownTexts = tools});
  shots.take("connectors", "key_sheet", [&]() -> QWidget* {
    auto* page = new AiConnectorsScreen;
    (void)drive([page] { return !page->controller()->loading(); });
    // GitHub uses an API key, so its connect stops at the key sheet, which is the widget wanted
    // here. The existing link does not matter for this call.
    fireAndForget(page->controller()->connectConnector(page->controller()->catalogue().at(2)), "shot.key");
    settle();
    QWidget* sheet = panel();
    // Without a sheet the page itself is returned, so the builder does not hand over null.
    if (!sheet) return page;
    // Takes the sheet out of the panel's ownership, so that it is not deleted there as well as by
    // whoever receives it. The panel's entry stays open and is dismissed further down.
    panels.panels.back()->widget.release();
    // Has to come before the page is deleted: Qt deletes children with their parent, and a sheet
    // still sitting under the page would go with it.
    sheet->setParent(nullptr);
    delete page;
    return sheet;
  }, QSize(520, 420),
             {.parts = {"halvix-overlay-title", "connector-key-field", "connector-key-continue"}});
  // The key sheets pictured above are answered as a user who closes them,
  // so the connects that wait on them end.
  while (panels.open()) panels.dismiss();
  // Gives the connects that were waiting on the dismissed sheets a turn to end before the next
  // picture.
  settle();
  shots.take("connectors", "sign_in_waiting", [&]() -> QWidget* {
    auto* holder = new QWidget;
    auto* panel = BrowserSignInWait::buildPanel(holder, [] {});
    panel->setParent(holder);
    // Comes after setParent(), which puts a widget at (0, 0) of its parent. The offset leaves a
    // margin around the panel in the picture.
    panel->move(40, 40);
    return holder;
  }, QSize(420, 200),
             {.parts = {"browser-sign-in-wait-text", "browser-sign-in-wait-cancel"}});
  shots.take("connectors", "connected_apps", [&]() -> QWidget* {
    auto* page = new ConnectedAppsScreen;
    (void)drive([page] { return !page->controller()->loading(); });
    return page;
  }, QSize(600, 640),
             {.parts = {"connected-apps-refresh", "connected-app-g1", "connected-app-g2", "connected-app-revoke"}});
  shots.take("connectors", "mcp_access", [&]() -> QWidget* {
    auto* page = new McpAccessScreen;
    (void)drive([page] { return !page->controller()->loading(); });
    settle();
    // The person's devices show once the header is opened. The shares hold just one person, so the
    // first header found is the right one, and the settle after the click lets the opened part
    // appear.
    if (auto* header = page->findChild<QToolButton*>("mcp-person-header")) header->click();
    settle();
    return page;
  }, QSize(600, 1100),
             {.parts = {"mcp-resource-messages", "mcp-own-lamp", "mcp-person-p1", "mcp-read-switch"}, .ownTexts = {"Messages", "Garage door"}});
  shots.take("connectors", "mcp_servers", [&]() -> QWidget* {
    auto* page = new UserMcpServersScreen;
    (void)drive([page] { return !page->controller()->loading(); });
    return page;
  }, QSize(600, 760),
             {.parts = {"mcp-server-s1", "mcp-server-s2", "mcp-server-switch", "mcp-servers-add"}});
  shots.take("connectors", "mcp_server_editor", [&]() -> QWidget* {
    // Filled from the same calendar entry as the list, so the editor shows an existing server and
    // not an empty form. The callback does nothing, as the picture never saves or closes it.
    auto* editor = new UserMcpServerEditor(UserMcpServer::fromMap(calendar), [](bool) {});
    return HalvixBottomSheet::buildPanel(editor, QString(), true, 900);
  }, QSize(520, 760),
             {.parts = {"mcp-editor-title", "mcp-editor-name", "mcp-editor-url", "mcp-editor-auth", "mcp-editor-secret"}});
  shots.end();
  // The sign-ins left waiting end with their pages gone.
  for (auto& step : held) step->release.complete(true);
  // Lets the released sign-ins run to their end inside the test, while the scripted backend and
  // browser session are still there.
  settle();
}

}  // namespace
