/*
 * Loads the account's settings, passes switch changes to the shared services and tells the page
 * about both through signals. The values themselves live in SettingsStore; this object keeps
 * flags, the user id and the highlighted row, and settings() stays empty until a load has
 * succeeded. The four server-side setters return at once before that. A coroutine's frame can
 * outlast the page, so members are touched after a wait only once a QPointer to the state has been
 * tested.
 */
#include "features/settings/presentation/screens/settings_screen_state.h"

#include "platform/biometric_authenticator.h"

#include "core/i18n/app_localization_scope.h"
#include "core/i18n/language_pack_service.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/location/user_location_service.h"
#include "core/services/session/secure_credentials.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/push/push_token_service.h"
#include "core/shared/services/settings_store.h"
#include "l10n/keys/language.h"
#include "l10n/keys/logout.h"
#include "l10n/keys/settings.h"

#include <QPointer>

#include <exception>

namespace {

// Looked up on each call, so a message sent after a long wait comes from the texts current at that
// moment.
const AppLocalizations& texts() { return AppLocalizationScope::instance().current(); }

// A missing id and one made only of spaces both come back as an empty string, so callers need a
// single isEmpty() test.
QCoro::Task<QString> storedUserId() {
  const std::optional<QString> id = co_await AuthStorage::getUserId();
  co_return id.value_or(QString()).trimmed();
}

// Rethrows the stored exception to sort it by type. ApiException is tried first so that its own
// toString() gives the text instead of the general what().
QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // The caller reported the failure already; this only names it.
    return QStringLiteral("Unknown error");
  }
}

}  // namespace

SettingsScreenState::SettingsScreenState(std::optional<SettingsFocus> focus, QObject* parent)
    : QObject(parent), m_focus(focus) {
  // A switch moved elsewhere (the inbox's sheet, a voice command) shows here too.
  connect(&SettingsStore::current(), &SettingsStore::changed, this, [this] {
    // Until the first successful load settings() returns nothing, so a store change would give the
    // page nothing new to draw.
    if (m_read) Q_EMIT changed();
  });
}

// Hands out a reference to the store's own value, not a copy kept here, so a switch changed
// elsewhere is seen at once. The static empty value gives the reference something lasting to point
// at before the first load.
const std::optional<UserSettings>& SettingsScreenState::settings() const {
  static const std::optional<UserSettings> none;
  return m_read ? SettingsStore::current().settings() : none;
}

SettingsScreenState::~SettingsScreenState() = default;

// Signals only on a real change. m_loading starts as true, so the first load passes through here
// silently.
void SettingsScreenState::setLoading(bool loading) {
  if (m_loading == loading) return;
  m_loading = loading;
  Q_EMIT changed();
}

// A loud load clears the old error and shows the loading state; a quiet one leaves both alone
// until it ends. The task finishes late the first time when a focus target is set, because it also
// waits for the scroll and the highlight.
QCoro::Task<> SettingsScreenState::load(bool quiet) {
  QPointer<SettingsScreenState> self(this);
  if (!quiet) {
    m_error.reset();
    setLoading(true);
  }
  bool loaded = false;
  bool syncFailed = false;
  try {
    const QString userId = co_await storedUserId();
    if (!self) co_return;
    const UserSettings settings = co_await SettingsStore::current().load(userId);
    if (!self) co_return;
    // Set before the signal, because settings() hides the store's values while m_read is false.
    // The list can thus be drawn before the location sync has answered.
    m_read = true;
    m_userId = userId;
    m_error.reset();
    loaded = true;
    Q_EMIT changed();
    // The inner try keeps a failed sync away from the outer catch, which would turn it into a page
    // error although the settings were read.
    try {
      co_await UserLocationService::instance().syncFromServer(settings.trackUserLocation);
    } catch (...) {
      // The settings stay on the page; the user hears of the sync in a snack bar.
      AppErrors::reportCaught(QStringLiteral("settings.location_sync"));
      syncFailed = true;
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("settings.load"));
    // The exception may arrive after the page has closed, hence the test of self. A failed quiet
    // load is reported but leaves no error text.
    if (self && !quiet) m_error = failureText(std::current_exception());
  }
  if (!self) co_return;
  // Written directly instead of through setLoading(), which stays silent when the flag is already
  // false; the signal is needed then too, for instance after a quiet load.
  m_loading = false;
  Q_EMIT changed();
  if (loaded && syncFailed) Q_EMIT snack(texts().text(tx::settingsLocationSyncFailed), Millis(4000));
  // The flag is set before the wait, so another load that ends while the row is still lit does not
  // start the focus again.
  if (!m_focusRan) {
    m_focusRan = true;
    co_await runFocus();
  }
}

// Scrolls first and lights the row afterwards, so the 1400 ms of highlightHold are not spent while
// the row is still moving. The row is marked even when no scroller is set or the scroller answers
// false.
QCoro::Task<> SettingsScreenState::runFocus() {
  if (!m_focus) co_return;
  QPointer<SettingsScreenState> self(this);
  const SettingsFocus target = *m_focus;
  if (m_scroller) {
    const bool scrolled = co_await m_scroller(target);
    (void)scrolled;
  }
  if (!self) co_return;
  m_highlighted = target;
  Q_EMIT highlightChanged();
  co_await Clock::instance().sleep(highlightHold);
  if (!self) co_return;
  m_highlighted.reset();
  Q_EMIT highlightChanged();
}

// A refusal and an exception end in the same snack bar. Nothing before that signal touches a
// member, so one test of self at the end is enough.
QCoro::Task<> SettingsScreenState::update(UserSetting which, bool value) {
  QPointer<SettingsScreenState> self(this);
  bool ok = false;
  try {
    const QString userId = co_await storedUserId();
    // The store shows the value at once and puts the old one back when refused.
    ok = co_await SettingsStore::current().set(userId, which, value);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("settings.update"));
    ok = false;
  }
  if (!self || ok) co_return;
  Q_EMIT snack(texts().text(tx::settingsUpdateFailed), Millis(4000));
}

QCoro::Task<> SettingsScreenState::setAllowPush(bool value) {
  if (!m_read) co_return;
  QPointer<SettingsScreenState> self(this);
  co_await update(UserSetting::allowPush, value);
  if (!self) co_return;
  QString userId;
  try {
    userId = co_await storedUserId();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("settings.push_user"));
  }
  // Covers both a signed-out user and a failed read, since the catch above leaves the id empty.
  if (userId.isEmpty()) co_return;
  if (value) {
    co_await PushTokenService::registerPushToken(userId);
  } else {
    // Only this device's push token is dropped; the session stays.
    const std::optional<QString> user(userId);
    const LogoutCredentials none;
    co_await PushTokenService::unregisterPushToken(user, none);
  }
}

QCoro::Task<> SettingsScreenState::setShowVoiceButton(bool value) {
  if (!m_read) co_return;
  co_await update(UserSetting::showVoiceButton, value);
}

QCoro::Task<> SettingsScreenState::setAllowChatNotification(bool value) {
  if (!m_read) co_return;
  co_await update(UserSetting::allowChatNotification, value);
}

// Notes the wanted value first so the switch moves at once, then settles it with the answer.
// Switching on with ok false ends as off; switching off ends as off with either answer.
QCoro::Task<> SettingsScreenState::setTrackUserLocation(bool value) {
  if (!m_read) co_return;
  QPointer<SettingsScreenState> self(this);
  SettingsStore::current().note(UserSetting::trackUserLocation, value);
  const bool ok = co_await UserLocationService::instance().setTrackingEnabledByUser(value);
  if (!self || !settings()) co_return;
  // Off is off on this computer whatever the server answered; on holds only once saved.
  SettingsStore::current().note(UserSetting::trackUserLocation, value && ok);
}

QCoro::Task<> SettingsScreenState::refreshSavedSignIn() {
  QPointer<SettingsScreenState> self(this);
  bool saved = false;
  try {
    saved = co_await SecureCredentials::hasSavedCredentials();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("settings.saved_sign_in"));
  }
  // A failed check counts as not saved. An unchanged answer sends no signal, which spares the page
  // a redraw.
  if (!self || saved == m_savedSignIn) co_return;
  m_savedSignIn = saved;
  Q_EMIT changed();
}

QCoro::Task<> SettingsScreenState::refreshBiometric() {
  QPointer<SettingsScreenState> self(this);
  bool available = false;
  try {
    BiometricAuthenticator& biometric = BiometricAuthenticator::instance();
    const bool supported = co_await biometric.isDeviceSupported();
    // The second question is asked only when the device supports the check at all, because &&
    // stops at false.
    available = supported && co_await biometric.canCheckBiometrics();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("settings.biometric"));
  }
  if (!self || available == m_biometricAvailable) co_return;
  m_biometricAvailable = available;
  Q_EMIT changed();
}

// Switching on stores nothing and at most shows a hint; switching off clears the stored
// credentials. Either way the stored state is then read again. If the switch is moved on while
// nothing is saved, refreshSavedSignIn() finds false equal to false and stays silent, so the last
// signal is what moves the switch back.
QCoro::Task<> SettingsScreenState::setSavedSignIn(bool value) {
  QPointer<SettingsScreenState> self(this);
  if (value) {
    // The sign-in screen saves the credentials; here the user only learns how.
    std::optional<QString> name;
    try {
      name = co_await SecureCredentials::peekUsername();
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("settings.sign_in_name"));
      co_return;
    }
    if (self && name.value_or(QString()).trimmed().isEmpty())
      Q_EMIT snack(texts().text(tx::settingsFaceIdNeedPassword), Millis(4000));
  } else {
    const SecureWipeResult wiped = co_await SecureCredentials::clear();
    if (self && !wiped.secureStoreCleared())
      MessageService::showError(texts().text(tx::logoutSecureStoreResidue), residueDuration);
  }
  if (!self) co_return;
  co_await refreshSavedSignIn();
  // The switch shows the stored state again, whatever it was moved to.
  if (self) Q_EMIT changed();
}

// Starts the locale change and, for a chosen language, the check for its text pack, without
// waiting for either. Following the system ends before the pack step.
void SettingsScreenState::selectLanguage(std::optional<AppLocale> locale) {
  fireAndForget(LocaleController::instance().setLocale(locale), QStringLiteral("settings.set_locale"));
  if (!locale) return;
  QPointer<SettingsScreenState> self(this);
  // The pack check may still be running when the page has gone, so the callback holds a guarded
  // pointer.
  std::function<void()> onUpdating = [self] {
    if (self) Q_EMIT self->snack(texts().text(tx::settingsLanguageUpdating), languageUpdatingDuration);
  };
  const AppLocale chosen = *locale;
  fireAndForget(LanguagePackService::instance().ensureLatest(chosen, onUpdating), QStringLiteral("settings.language_pack"));
}

// Reloads quietly, so the list stays visible while the chat box's change is read back. Other names
// cause no reload.
void SettingsScreenState::settingsApplied(const QStringList& names) {
  if (names.contains(QStringLiteral("toggle_setting")))
    fireAndForget(load(true), QStringLiteral("settings.reload_applied"));
}

// With no noted locale no tile matches. Case is ignored, but scripts count: zh with Hant does not
// mark the tile for zh with Hans.
bool SettingsScreenState::tileSelected(const std::optional<AppLocale>& noted, const HalvixLanguage& language) {
  if (!noted) return false;
  return canonicalLanguageCode(noted->languageCode().toLower()) ==
             canonicalLanguageCode(language.locale.languageCode().toLower()) &&
         noted->scriptCode().toLower() == language.locale.scriptCode().toLower();
}

// The first entry with the same language code wins. An unlisted language falls back to the first
// entry's name, so the list must not be empty.
QString SettingsScreenState::languageSubtitle(const AppLocalizations& t, const std::optional<AppLocale>& locale) {
  if (!locale) return t.text(tx::languageSystemDefault);
  const QString code = canonicalLanguageCode(locale->languageCode().toLower());
  const auto& all = LocaleController::languages();
  for (const HalvixLanguage& language : all)
    if (canonicalLanguageCode(language.locale.languageCode().toLower()) == code) return language.nativeName;
  return all.front().nativeName;
}
