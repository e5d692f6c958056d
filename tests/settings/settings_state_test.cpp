// The settings page's state without its widgets, against the fake backend:
// the load and its sync, each switch's request and its revert, push with and
// without a user, the location switch's local stop, the saved sign-in switch
// on the fake secure store, the language choice and the rows it marks.

#include "settings_world.h"

#include "core/i18n/language_pack_service.h"
#include "core/i18n/locale_controller.h"
#include "core/services/location/location_consent_gate.h"
#include "core/services/location/user_location_service.h"
#include "core/services/session/secure_credentials.h"
#include "features/settings/presentation/screens/settings_screen_state.h"
#include "l10n/keys/logout.h"
#include "l10n/keys/settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

// Drives SettingsScreenState directly, with no app or page around it. Tests set the backend's
// replies, run one of the state's tasks to its end and then read its values, the requests made and
// the messages shown.
class SettingsStateTest : public SettingsWorld {
protected:
  void SetUp() override {
    SettingsWorld::SetUp();
    signIn("u1");
    // The location service takes ownership of the source. The plain pointer kept here lets a test
    // break the source later and is good only while the service holds it.
    auto source = std::make_unique<SettingsPositions>();
    positions = source.get();
    UserLocationService::instance().setPositionSource(std::move(source));
    state = std::make_unique<SettingsScreenState>();
    // The state is both sender and context, so the connection ends with it. Its messages are
    // collected in snackTexts, apart from those that reach the presenter's snacks.
    QObject::connect(state.get(), &SettingsScreenState::snack, state.get(),
                     [this](const QString& text, Millis) { snackTexts.append(text); });
  }
  void TearDown() override {
    // The state goes before the consent is withdrawn and the world torn down, so it cannot react
    // to either.
    state.reset();
    (void)runTask(LocationConsentGate::setEnabled(false));
    SettingsWorld::TearDown();
  }
  // Asserts that the task came to its end, not that the settings arrived: a refused load also
  // passes here and is then read from error().
  void load() { ASSERT_TRUE(runTask(state->load())); }
  const AppLocalizations& texts() const { return AppLocalizationScope::instance().current(); }

  // Not owned; see SetUp.
  SettingsPositions* positions = nullptr;
  std::unique_ptr<SettingsScreenState> state;
  QStringList snackTexts;
};

TEST_F(SettingsStateTest, LoadsTheUsersSettingsThenFollowsTheirLocationSetting) {
  (void)runTask(LocationConsentGate::setEnabled(true));
  // The values are push, voice button, chat and location in this order. Location is on and the
  // consent was given above, and it takes both for the sync to start tracking.
  backend.on("GET", "/Setting/get", settingsReply(true, false, true, true));
  // The state counts as loading from its creation, before anything has been asked.
  EXPECT_TRUE(state->loading());
  load();
  const auto asked = backend.requestsTo("/Setting/get");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.front().query.queryItemValue("userId"), "u1");
  EXPECT_FALSE(state->loading());
  EXPECT_FALSE(state->error());
  ASSERT_TRUE(state->settings());
  EXPECT_TRUE(state->settings()->allowPushNotification);
  EXPECT_FALSE(state->settings()->showVoiceButton);
  EXPECT_EQ(state->userId(), "u1");
  EXPECT_TRUE(UserLocationService::instance().isTracking().value()) << "the sync started tracking";
}

TEST_F(SettingsStateTest, EachSwitchSendsItsOneFieldAndGoesBackWhenTheServerRefuses) {
  // One switch per case: its address, the name of its field, the call that flips it and a member
  // pointer for reading it back, so that the same steps run for all four.
  struct Case {
    const char* path;
    const char* field;
    std::function<QCoro::Task<>(SettingsScreenState&, bool)> flip;
    bool UserSettings::*value;
    QString failureText;
  };
  const std::vector<Case> cases{
      {"/Setting/update-push-notification-option", "AllowPushNotification",
       [](SettingsScreenState& s, bool v) { return s.setAllowPush(v); }, &UserSettings::allowPushNotification,
       "Failed to update setting"},
      {"/Setting/update-voice-button-option", "ShowVoiceButton",
       [](SettingsScreenState& s, bool v) { return s.setShowVoiceButton(v); }, &UserSettings::showVoiceButton,
       "Failed to update setting"},
      {"/Setting/update-chat-notification-option", "AllowChatNotification",
       [](SettingsScreenState& s, bool v) { return s.setAllowChatNotification(v); }, &UserSettings::allowChatNotification,
       "Failed to update setting"},
      {"/Setting/update-track-user-location-option", "trackUserLocation",
       [](SettingsScreenState& s, bool v) { return s.setTrackUserLocation(v); }, &UserSettings::trackUserLocation,
       "Failed to update location preference"},
  };
  (void)runTask(LocationConsentGate::setEnabled(true));
  load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each switch is turned on, then back off.
    const bool on = !((*state->settings()).*c.value);
    // First the accepted change. The value is flipped from whatever was loaded, so the request
    // carries a real change.
    ASSERT_TRUE(runTask(c.flip(*state, on)));
    const auto sent = backend.requestsTo(c.path);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.front().method, "PUT");
    EXPECT_EQ(sent.front().query.queryItemValue("userId"), "u1");
    EXPECT_EQ(sent.front().json(), (QJsonObject{{c.field, on}})) << "one field, the new value";
    EXPECT_EQ((*state->settings()).*c.value, on);

    // The refusal is set only now, after the first change went through. From here on the server
    // holds the value of on.
    backend.on("PUT", c.path, failure());
    snackTexts.clear();
    snacks.shown.clear();
    ASSERT_TRUE(runTask(c.flip(*state, !on)));
    EXPECT_EQ(backend.requestsTo(c.path).size(), 2);
    // A failure may be told through the state's own signal or through the presenter. Both lists
    // were emptied just before, so whichever holds a text holds this one's.
    const QString told = snackTexts.isEmpty() ? snacks.lastText() : snackTexts.join("|");
    EXPECT_EQ(told, c.failureText);
    // Example: a switch loaded as off is turned on and accepted, then turned off and refused. An
    // ordinary switch goes back to on. Location stays off, because tracking on this computer stops
    // whatever the server says.
    if (c.value == &UserSettings::trackUserLocation) {
      EXPECT_FALSE((*state->settings()).*c.value) << "off is off on this computer";
    } else {
      EXPECT_EQ((*state->settings()).*c.value, on) << "the server kept the value, and so does the switch";
    }
  }
}

TEST_F(SettingsStateTest, PushFollowsTheSwitchOnlyForAUserTheSignInDataNames) {
  load();
  // Turning push off does two things: it saves the option and it drops this device's token with a
  // logout request whose refresh token is empty.
  ASSERT_TRUE(runTask(state->setAllowPush(false)));
  ASSERT_EQ(backend.requestsTo("/token/logout").size(), 1) << "this device's token is dropped";
  EXPECT_TRUE(backend.requestsTo("/token/logout").front().json().value("refreshToken").toString().isEmpty())
      << "the session itself is kept";

  // Sign-in data without a user id.
  signIn("");
  // The value is off already, yet the option is sent a second time. The number of logout requests
  // stays at 1, so the missing user id stops only the second step.
  ASSERT_TRUE(runTask(state->setAllowPush(false)));
  EXPECT_EQ(backend.requestsTo("/Setting/update-push-notification-option").size(), 2);
  EXPECT_EQ(backend.requestsTo("/token/logout").size(), 1) << "no user id, no de-registration";
}

TEST_F(SettingsStateTest, TrackingOffStopsOnThisComputerEvenWhenTheServerFailsToSaveIt) {
  (void)runTask(LocationConsentGate::setEnabled(true));
  backend.on("GET", "/Setting/get", settingsReply(true, false, true, true));
  load();
  // Tracking has to be running first, or its being off later would show nothing.
  ASSERT_TRUE(UserLocationService::instance().isTracking().value());
  backend.on("PUT", "/Setting/update-track-user-location-option", failure());
  ASSERT_TRUE(runTask(state->setTrackUserLocation(false)));
  EXPECT_FALSE(UserLocationService::instance().isTracking().value());
  EXPECT_FALSE(state->settings()->trackUserLocation) << "the switch says off, as it is";
  EXPECT_EQ(snacks.lastText(), "Failed to update location preference");
  // A later server value does not restart it behind the switch.
  ASSERT_TRUE(runTask(UserLocationService::instance().syncFromServer(false)));
  EXPECT_FALSE(UserLocationService::instance().isTracking().value());
}

TEST_F(SettingsStateTest, ASyncThatFailsAfterAGoodLoadKeepsTheSettingsAndSaysSo) {
  (void)runTask(LocationConsentGate::setEnabled(true));
  // Broken before the load: the settings still arrive, and it is the location sync after them that
  // fails.
  positions->broken = true;
  backend.on("GET", "/Setting/get", settingsReply(false, true, false, true));
  load();
  EXPECT_FALSE(state->error());
  ASSERT_TRUE(state->settings());
  EXPECT_TRUE(state->settings()->showVoiceButton);
  // Compares the whole list, so the failure must be told exactly once.
  EXPECT_EQ(snackTexts, QStringList{texts().text(tx::settingsLocationSyncFailed)});
}

TEST_F(SettingsStateTest, AFailedLoadShowsItsTextAndAQuietReloadKeepsWhatIsShown) {
  backend.on("GET", "/Setting/get", failure());
  load();
  ASSERT_TRUE(state->error());
  // The text shown has to carry the status code of the refusal.
  EXPECT_TRUE(state->error()->contains("500")) << state->error()->toStdString();
  EXPECT_FALSE(state->settings());

  backend.on("GET", "/Setting/get", settingsReply(true, false, false, false));
  // An ordinary load that succeeds clears the error left by the one before.
  load();
  EXPECT_FALSE(state->error());
  backend.on("GET", "/Setting/get", failure());
  // The argument makes the load quiet. It fails like the first one, but there are settings on show
  // now, so they stay and no error takes their place.
  ASSERT_TRUE(runTask(state->load(true)));
  EXPECT_FALSE(state->error()) << "a quiet reload keeps the list";
  EXPECT_TRUE(state->settings()->allowPushNotification);
}

TEST_F(SettingsStateTest, AToggledSettingFromTheChatBoxReadsTheSettingsAgainQuietly) {
  load();
  backend.on("GET", "/Setting/get", settingsReply(false, false, true, false));
  QSignalSpy changes(state.get(), &SettingsScreenState::changed);
  state->settingsApplied({"set_theme_mode", "set_language"});
  // settingsApplied() gives nothing to wait for, so an unwanted request gets 50 ms to turn up. The
  // single request counted is the one from load().
  QTest::qWait(50);
  EXPECT_EQ(backend.requestsTo("/Setting/get").size(), 1) << "theme and language follow their own notifiers";
  state->settingsApplied({"toggle_setting"});
  // Waits for the value and not for the request, as the new settings are in place only after the
  // reply has been read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->settings()->allowPushNotification; }, 5000));
  EXPECT_EQ(backend.requestsTo("/Setting/get").size(), 2);
  EXPECT_FALSE(state->loading()) << "no spinner for it";
}

TEST_F(SettingsStateTest, TheSavedSignInSwitchShowsTheStoreAndClearsIt) {
  // A saved sign-in is made of two entries under keys that contain the user id, the name and the
  // password.
  store->seed(SecureCredentials::userKey("u1"), "ana@example.com");
  store->seed(SecureCredentials::passwordKey("u1"), "secret");
  ASSERT_TRUE(runTask(state->refreshSavedSignIn()));
  EXPECT_TRUE(state->savedSignIn());

  ASSERT_TRUE(runTask(state->setSavedSignIn(false)));
  EXPECT_FALSE(state->savedSignIn());
  EXPECT_FALSE(store->contents().contains(SecureCredentials::passwordKey("u1")));
  // A removal that works is silent; the next test has the case in which something must be said.
  EXPECT_TRUE(snacks.shown.empty());
}

TEST_F(SettingsStateTest, ARemovalTheStoreRefusesLeavesTheResidueMessageForTwelveSeconds) {
  store->seed(SecureCredentials::userKey("u1"), "ana@example.com");
  store->seed(SecureCredentials::passwordKey("u1"), "secret");
  // It can neither delete nor overwrite the password.
  store->failOn(FakeSecureStore::Op::remove, SecureCredentials::passwordKey("u1"));
  // Both ways of getting rid of the password are blocked, so it does stay in the store and the
  // user must be told.
  store->failOn(FakeSecureStore::Op::write, SecureCredentials::passwordKey("u1"));
  // Given 15 seconds instead of the default time to come to its end.
  ASSERT_TRUE(runTask(state->setSavedSignIn(false), Millis(15000)));
  EXPECT_EQ(snacks.lastText(), texts().text(tx::logoutSecureStoreResidue));
  // Checked first, because back() on an empty list is undefined.
  ASSERT_FALSE(snacks.shown.empty());
  EXPECT_EQ(snacks.shown.back().duration, Millis(12000));
}

TEST_F(SettingsStateTest, TurningSavedSignInOnWithoutASignInNameOnlyTellsHow) {
  // Switching on has no password to store. It ends with the hint, and the switch stays off.
  ASSERT_TRUE(runTask(state->setSavedSignIn(true)));
  EXPECT_EQ(snackTexts, QStringList{"Please login with password once to enable Face ID"});
  EXPECT_FALSE(state->savedSignIn());
  EXPECT_FALSE(store->contents().contains(SecureCredentials::userKey("u1"))) << "nothing is stored from here";
  EXPECT_FALSE(store->contents().contains(SecureCredentials::passwordKey("u1")));
}

TEST(SettingsLanguage, TilesAreMarkedByLanguageAndScriptAndTheRowIgnoresScripts) {
  const auto& languages = LocaleController::languages();
  // Finds a tile by its tag. An unknown tag falls back to the first tile, so the tags in the table
  // must be ones the app offers.
  const auto tile = [&](const char* tag) {
    for (const HalvixLanguage& l : languages)
      if (l.tag == QLatin1String(tag)) return l;
    return languages.front();
  };
  struct Case {
    std::optional<AppLocale> noted;
    const char* tag;
    bool marked;
    QString subtitle;
  };
  const QString chinese = QStringLiteral("简体中文");
  // The tile looks at the script and the subtitle does not: plain "zh" does not mark the zh-Hans
  // tile but still shows the Chinese name. A language without a tile is shown as English, and no
  // choice at all as the system default.
  const std::vector<Case> cases{
      {AppLocale("zh", "Hans"), "zh-Hans", true, chinese},
      {AppLocale("zh"), "zh-Hans", false, chinese},
      {AppLocale("iw"), "en", false, "English"},
      {AppLocale("de"), "de", true, "Deutsch"},
      {std::nullopt, "en", false, "System default"},
  };
  const auto texts = lookupAppLocalizations(AppLocale("en"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(SettingsScreenState::tileSelected(c.noted, tile(c.tag)), c.marked);
    EXPECT_EQ(SettingsScreenState::languageSubtitle(*texts, c.noted), c.subtitle);
  }
  // "iw" reads as Hebrew, which no tile offers: none is marked.
  for (const HalvixLanguage& l : languages) EXPECT_FALSE(SettingsScreenState::tileSelected(AppLocale("iw"), l));
  // The counterpart: a tile made for Hebrew is marked by "iw". The loop above therefore finds
  // nothing because no such tile exists, and not because the two codes fail to match.
  HalvixLanguage hebrew = languages.front();
  hebrew.locale = AppLocale("he");
  EXPECT_TRUE(SettingsScreenState::tileSelected(AppLocale("iw"), hebrew));
}

TEST_F(SettingsStateTest, ChoosingALanguageSetsItAndFetchesANewerPackWithASnack) {
  // The service gets folders inside the test's own directory before it becomes the instance, so no
  // pack from elsewhere counts as cached and the French one is new.
  auto service = std::make_unique<LanguagePackService>();
  service->setCacheDir(dir.filePath("l10n_packs"));
  service->setAssetDir(dir.filePath("assets"));
  LanguagePackService::setInstance(std::move(service));
  QJsonObject pack;
  for (int i = 0; i < 60; ++i) pack.insert(QStringLiteral("key%1").arg(i), QStringLiteral("Texte %1").arg(i));
  const QByteArray body = QJsonDocument(pack).toJson(QJsonDocument::Compact);
  // The manifest's hash is taken from the very bytes served below. Building the body a second time
  // or in another format could give different bytes and a hash that no longer fits.
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex());
  backend.on("GET", "/l10n/manifest.json",
             FakeReply::json(QJsonObject{{"locales", QJsonObject{{"fr", QJsonObject{{"hash", hash}}}}}}));
  backend.on("GET", "/l10n/fr.json", FakeReply::raw(200, body, "application/json"));

  // A newer pack than the cached one: the user hears it is coming.
  state->selectLanguage(AppLocale("fr"));
  // selectLanguage() returns nothing to wait for, so its steps are watched through their effects:
  // first the message, then the chosen locale and the file in the cache.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snackTexts.isEmpty(); }, 5000));
  // The message is already in French, so the language must be set before the text is looked up.
  EXPECT_EQ(snackTexts, QStringList{lookupAppLocalizations(AppLocale("fr"))->text(tx::settingsLanguageUpdating)});
  EXPECT_EQ(LocaleController::instance().locale(), AppLocale("fr"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.filePath("l10n_packs/fr.json")); }, 5000));
  QTest::qWait(50);

  // The language already chosen: both are asked again; the pack is current.
  const int manifests = backend.requestsTo("/l10n/manifest.json").size();
  state->selectLanguage(AppLocale("fr"));
  // A further request for the manifest shows that the second choice was acted on. Without this
  // wait, the unchanged number of messages below would prove nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.requestsTo("/l10n/manifest.json").size() > manifests; }, 5000));
  EXPECT_EQ(LocaleController::instance().locale(), AppLocale("fr"));
  QTest::qWait(50);
  EXPECT_EQ(snackTexts.size(), 1) << "nothing newer to fetch";
  // The locale and the service are shared by the whole process, and the service's folders belong
  // to this test, so neither may be left for the next one.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  LanguagePackService::setInstance(nullptr);
}

}  // namespace
