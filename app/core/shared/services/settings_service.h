#pragma once

// The user's server-side settings and their switches. Every call names the
// user; failures reach the caller as ApiException.

#include "core/shared/models/user_settings.h"

#include <QString>

#include <qcoro/qcorotask.h>

class SettingsService {
public:
  static QCoro::Task<UserSettings> get(QString userId);
  static QCoro::Task<bool> getAllowSearch(QString userId);

  // Each gives true once the backend took the value.
  static QCoro::Task<bool> setAllowSearch(QString userId, bool value);
  static QCoro::Task<bool> setTrackUserLocation(QString userId, bool value);
  static QCoro::Task<bool> setAllowChatNotification(QString userId, bool value);
  static QCoro::Task<bool> setShowVoiceButton(QString userId, bool value);
  static QCoro::Task<bool> setAllowPush(QString userId, bool value);
  static QCoro::Task<bool> setSaveLog(QString userId, bool value);
  static QCoro::Task<bool> setShowCompanyOnDashboard(QString userId, bool value);

private:
  static QCoro::Task<bool> put(QString path, QString userId, QString key, bool value);
};
