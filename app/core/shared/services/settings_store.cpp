/*
 * Holds one account's settings in memory and emits changed() when they differ. load() fills the
 * copy from the server; set() shows a new value at once, sends it, and puts the old one back if
 * the request fails. Either may resume after the store or the session has gone, so both check
 * their QPointer and SessionGuard before touching members again.
 */
#include "core/shared/services/settings_store.h"

#include "core/shared/services/settings_service.h"

#include <QPointer>

#include <exception>

namespace {

using Setter = QCoro::Task<bool> (*)(QString, bool);

// Must agree with field() for each switch, or set() would show one setting changed and send
// another.
Setter setterOf(UserSetting which) {
  switch (which) {
    case UserSetting::allowPush: return &SettingsService::setAllowPush;
    case UserSetting::showVoiceButton: return &SettingsService::setShowVoiceButton;
    case UserSetting::allowChatNotification: return &SettingsService::setAllowChatNotification;
    case UserSetting::trackUserLocation: return &SettingsService::setTrackUserLocation;
    case UserSetting::showCompanyOnDashboard: return &SettingsService::setShowCompanyOnDashboard;
  }
  return &SettingsService::setAllowPush;
}

}  // namespace

SettingsStore::SettingsStore(AccountSession::Key) {}

SettingsStore::~SettingsStore() = default;

SettingsStore& SettingsStore::current() { return AccountSession::current().get<SettingsStore>(); }

bool UserSettings::*SettingsStore::field(UserSetting which) {
  switch (which) {
    case UserSetting::allowPush: return &UserSettings::allowPushNotification;
    case UserSetting::showVoiceButton: return &UserSettings::showVoiceButton;
    case UserSetting::allowChatNotification: return &UserSettings::allowChatNotification;
    case UserSetting::trackUserLocation: return &UserSettings::trackUserLocation;
    case UserSetting::showCompanyOnDashboard: return &UserSettings::showCompanyOnDashboard;
  }
  return &UserSettings::allowPushNotification;
}

// Every switch reads as false until the first load has filled m_settings.
bool SettingsStore::value(UserSetting which) const { return m_settings && (*m_settings).*field(which); }

QCoro::Task<UserSettings> SettingsStore::load(QString userId) {
  QPointer<SettingsStore> self(this);
  const SessionGuard session;
  const UserSettings read = co_await SettingsService::get(std::move(userId));
  // An answer for an account that has gone is not this one's.
  if (!self || !session) co_return read;
  // The first load always differs from the unset state and so signals; reloading equal settings
  // stays silent.
  if (m_settings != read) {
    m_settings = read;
    Q_EMIT changed();
  }
  co_return read;
}

void SettingsStore::note(UserSetting which, bool value) {
  // Before a load there is no copy to change, so set() then only sends the value.
  if (!m_settings || (*m_settings).*field(which) == value) return;
  (*m_settings).*field(which) = value;
  Q_EMIT changed();
}

QCoro::Task<bool> SettingsStore::set(QString userId, UserSetting which, bool value) {
  QPointer<SettingsStore> self(this);
  const SessionGuard session;
  // Taken before note() overwrites it, since this is what a failed request restores.
  const bool before = this->value(which);
  note(which, value);
  std::exception_ptr failure;
  try {
    co_return co_await setterOf(which)(std::move(userId), value);
  } catch (...) {
    failure = std::current_exception();
  }
  // The server keeps the old value, so every reader shows it again.
  if (self && session) note(which, before);
  // Thrown again only after the old value is back, so a caller handling the error already sees the
  // restored switch.
  std::rethrow_exception(failure);
}
