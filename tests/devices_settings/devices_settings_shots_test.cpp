// Pictures of the sessions, configuration and saved networks pages in light,
// dark and Arabic: the current session with a blocked sign-out's message,
// the three reach pills, the reset dialog, and networks revealed and masked.

#include "configuration_fixture.h"
#include "support/look_shots.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/services/saved_networks_service.h"
#include "features/sessions/presentation/controller/active_sessions_controller.h"
#include "features/sessions/presentation/screens/active_sessions_screen.h"
#include "features/settings/presentation/screens/configuration_screen.h"
#include "features/settings/presentation/screens/saved_networks_screen.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Takes pictures of the sessions page, the configuration page, the reset dialog and the saved
// networks page through LookShots. All backend replies and saved networks are set up before the
// first shot, because the screens load from them when they are built. Each shot passes a builder
// that returns a new widget, with page builders first driving the clock until their controller has
// stopped loading. The parts given with a shot are object names of widgets on the page, so
// renaming a widget means changing them here as well.
class DevicesSettingsShots : public ConfigurationWorld {};

TEST_F(DevicesSettingsShots, ThePagesInEveryLook) {
  // All times come from the test clock, so the ages shown do not depend on the day of the run.
  // 7500 seconds back is 2 hours 5 minutes; the others are 3 and 40 days, and the last session has
  // neither an id nor a name.
  const QString now = clock.nowUtc().toString(Qt::ISODate);
  backend.on("GET", "/token/sessions",
             envelope(QJsonObject{{"sessions", QJsonArray{
                 QJsonObject{{"sessionId", "me"}, {"deviceType", "Desktop"}, {"deviceName", "This computer"},
                             {"lastSeen", now}, {"current", true}},
                 QJsonObject{{"sessionId", "p"}, {"deviceType", "User"}, {"deviceName", "Pixel 8"},
                             {"lastSeen", clock.nowUtc().addSecs(-7500).toString(Qt::ISODate)}},
                 QJsonObject{{"sessionId", "h"}, {"deviceType", "Hub"}, {"deviceName", "Main hub"},
                             {"lastSeen", clock.nowUtc().addDays(-3).toString(Qt::ISODate)}},
                 QJsonObject{{"deviceType", "User"}, {"lastSeen", clock.nowUtc().addDays(-40).toString(Qt::ISODate)}},
             }}}));
  // The next three devices give one row per reach: an active strip for cloud, an inactive detector
  // with a private address for local, and an inactive switch without an address for offline.
  serve("/extension/getByUserId", "extensions",
        {QJsonObject{{"deviceId", "strip-1"}, {"deviceName", "Desk strip"}, {"isActive", true}, {"socketCount", 4}}});
  serve("/FlameDetector/getByUserId", "flameDetectors",
        {QJsonObject{{"id", "flame-attic-02"}, {"isActive", false}, {"localIP", "192.168.1.40"}}});
  serve("/WallSwitch/getByUserId", "wallSwitchs",
        {QJsonObject{{"id", "wsw-hall-7"}, {"wallSwitchName", "Hall switch"}, {"isActive", false}}});
  serve("/cameras", "cameras", {QJsonObject{{"id", "cam-door"}, {"cameraName", "Front door"}, {"isActive", true}}});
  // Saved in this order, Home is the newer one and heads the list, so it becomes tile 0.
  ASSERT_TRUE(runTask(SavedNetworksService::save("Studio 5G", "correct-horse")));
  ASSERT_TRUE(runTask(SavedNetworksService::save("Home", "battery-staple")));

  LookShots shots(clock);
  const QSize size(820, 640);
  shots.take("devices_settings", "sessions", [this] {
    // The screen and the message bar share one column. The screen alone has a stretch factor, so
    // it fills the height that the bar leaves.
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new ActiveSessionsScreen;
    column->addWidget(screen, 1);
    (void)driveUntil(clock, [screen] { return !screen->controller()->isLoading(); });
    const AppLocalizations& t = AppLocalizations::of(screen);
    // The text is built directly, without a sign-out being attempted. Both times come from the
    // same clock, so the block always has 90 minutes left.
    const QString blocked =
        ActiveSessionsController::blockedMessage(clock.nowUtc().addSecs(90 * 60), clock.nowUtc(), t);
    column->addWidget(HalvixSnackbar::buildBar(blocked, HalvixTone::neutral, {}));
    return host;
  }, size,
             {.parts = {"sessions-logout-all", "sessions-list", "halvix-snackbar"}, .ownTexts = {"This computer"}});
  shots.take("devices_settings", "configuration", [this] {
    // The recording ports take the place of real navigation, as in the configuration tests.
    auto* screen = new ConfigurationScreen(recordingPorts());
    (void)driveUntil(clock, [screen] { return !screen->controller()->isLoading(); });
    return screen;
  }, size,
             {.parts = {"configuration-menu", "configuration-device-groups", "configuration-devices-header", "configuration-row-0", "configuration-add-device"}});
  shots.take("devices_settings", "reset_dialog", [] {
    // Texts and colours are looked up while the builder runs, so the dialog follows the language
    // and theme in force at that moment.
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    auto* body = new QLabel(t.text(tx::settingsDeleteConnectedBody));
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: %1;").arg(hv().textMuted.name()));
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    options.cancelLabel = t.text(tx::commonCancel);
    // Only the dialog's panel is built, not an open modal dialog that would wait for an answer.
    // The callback therefore ignores its result.
    column->addWidget(HalvixDialog::buildPanel(t.text(tx::settingsDeleteConnectedTitle), body, t.text(tx::commonDelete), options,
                                               [](bool) {}));
    return host;
  }, QSize(460, 260),
             {.parts = {"halvix-overlay-title", "halvix-dialog-cancel", "halvix-dialog-confirm"}});
  shots.take("devices_settings", "saved_networks", [this] {
    auto* screen = new SavedNetworksScreen;
    (void)driveUntil(clock, [screen] { return !screen->controller()->isLoading(); });
    // Revealing goes by network name and comes after the load, leaving Studio 5G masked beside it
    // in the same picture.
    screen->controller()->toggleReveal("Home");
    return screen;
  }, size,
             {.parts = {"saved-networks-add", "saved-networks-info", "saved-network-tile-0", "saved-network-tile-1"}, .ownTexts = {"Home"}});
}

}  // namespace
