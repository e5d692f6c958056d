#pragma once

// What the settings page shows and does, without its widgets: the user's
// server-side settings and their switches, the saved sign-in switch, the
// language choice and the row the page was opened for. The page draws it
// and hands it the scrolling of a row; every step that waits checks that
// the state is still there before it touches itself.

#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/clock.h"
#include "core/shared/models/user_settings.h"
#include "core/shared/services/settings_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

// The rows a page can be opened at.
enum class SettingsFocus { push, location };

class SettingsScreenState : public QObject {
  Q_OBJECT
public:
  static constexpr Millis highlightHold{1400};
  static constexpr Millis residueDuration{12000};
  static constexpr Millis languageUpdatingDuration{2000};

  explicit SettingsScreenState(std::optional<SettingsFocus> focus = std::nullopt, QObject* parent = nullptr);
  ~SettingsScreenState() override;

  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  // The account's values (SettingsStore) once this page has read them.
  const std::optional<UserSettings>& settings() const;
  QString userId() const { return m_userId; }
  std::optional<SettingsFocus> focus() const { return m_focus; }
  std::optional<SettingsFocus> highlighted() const { return m_highlighted; }
  // Whether a sign-in name and password are saved for the active user; false until asked.
  bool savedSignIn() const { return m_savedSignIn; }
  // This computer can check the user's face or fingerprint: only then is
  // there a faster sign-in to switch on.
  bool biometricAvailable() const { return m_biometricAvailable; }

  // Settings, user id, then the location sync; a quiet load keeps the list
  // showing meanwhile. The first one ends with the focus target.
  QCoro::Task<> load(bool quiet = false);

  // The four server-side switches: each shows the new value at once and goes
  // back when the server does not take it.
  QCoro::Task<> setAllowPush(bool value);
  QCoro::Task<> setShowVoiceButton(bool value);
  QCoro::Task<> setAllowChatNotification(bool value);
  QCoro::Task<> setTrackUserLocation(bool value);

  QCoro::Task<> refreshSavedSignIn();
  QCoro::Task<> refreshBiometric();
  QCoro::Task<> setSavedSignIn(bool value);

  // The language sheet's choice: none follows the system.
  void selectLanguage(std::optional<AppLocale> locale);

  // The chat box changed settings by name: the server's ones are read again.
  void settingsApplied(const QStringList& names);

  // Brings the row of a target into view (0.3 of the viewport); false when
  // the row is not there. The page sets it.
  using Scroller = std::function<QCoro::Task<bool>(SettingsFocus target)>;
  void setScroller(Scroller scroller) { m_scroller = std::move(scroller); }

  // A language tile is marked when language (deprecated codes read as their
  // current ones) and script both match.
  static bool tileSelected(const std::optional<AppLocale>& noted, const HalvixLanguage& language);
  // The language row's subtitle: scripts are not compared.
  static QString languageSubtitle(const AppLocalizations& texts, const std::optional<AppLocale>& locale);

Q_SIGNALS:
  void changed();
  void highlightChanged();
  // A snack bar for the page.
  void snack(const QString& text, Millis duration);

private:
  QCoro::Task<> update(UserSetting which, bool value);
  QCoro::Task<> runFocus();
  void setLoading(bool loading);

  std::optional<SettingsFocus> m_focus;
  bool m_loading = true;
  std::optional<QString> m_error;
  bool m_read = false;
  QString m_userId;
  std::optional<SettingsFocus> m_highlighted;
  bool m_savedSignIn = false;
  bool m_biometricAvailable = false;
  bool m_focusRan = false;
  Scroller m_scroller;
};
