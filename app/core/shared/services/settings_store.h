#pragma once

// The signed-in account's server-side settings as last read or written, and
// the one way in to them for every page that shows or obeys one: the
// settings page, the inbox's sheet, the dashboard, the voice commands. A
// switch moved anywhere shows at once everywhere through `changed`. The
// store belongs to the account's session, so the next account starts with
// nothing of this one's values. The requests are SettingsService's.

#include "core/app_root/account_session.h"
#include "core/shared/models/user_settings.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The switches the store keeps, one per field of `UserSettings`.
enum class UserSetting { allowPush, showVoiceButton, allowChatNotification, trackUserLocation, showCompanyOnDashboard };

class SettingsStore final : public QObject {
  Q_OBJECT

public:
  explicit SettingsStore(AccountSession::Key key);
  ~SettingsStore() override;

  // The live session's store.
  static SettingsStore& current();

  // The values last read or written; none before the first read answered.
  const std::optional<UserSettings>& settings() const { return m_settings; }
  // One value; false while none is known.
  bool value(UserSetting which) const;

  // Reads every value for `userId` and tells the readers. A failure is
  // raised as the request raised it and the values stay as they were.
  QCoro::Task<UserSettings> load(QString userId);
  // One switch: the value shows at once, goes to the server, and goes back
  // when the server does not take it (the failure is then raised).
  QCoro::Task<bool> set(QString userId, UserSetting which, bool value);
  // A value that holds on this computer without a request (tracking that
  // stays off whatever the server answered).
  void note(UserSetting which, bool value);

  static bool UserSettings::*field(UserSetting which);

Q_SIGNALS:
  // Any value changed, or the values were read anew.
  void changed();

private:
  std::optional<UserSettings> m_settings;
};
