#pragma once

// The camera AI detection settings of the signed-in user on this computer:
// per camera the watched face labels, who is alerted (each recipient with
// the labels they care about and their channels), the cooldown before the
// same recipient hears again and the confidence a face needs; and the
// detection switch. They live in the preferences under keys of the user
// ("ai_detection_config:<user id>", "ai_detection_enabled:<user id>"), so
// one account never sees or alerts another's recipients. Signed out, the
// loaders give empty maps and saving fails. Older settings that no user
// owns are removed at start-up, never handed to anyone.
//
// Camera keys are normalised: trimmed, lower-cased, and a "local_" prefix
// (the id of a local camera record) dropped when something follows it. A
// stored entry that cannot be read is skipped and logged; the other
// cameras' settings stay.

#include "core/shared/utils/ordered_json.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class UserNotificationConfig {
public:
  UserNotificationConfig() = default;
  UserNotificationConfig(QString userId, QString userName, QStringList watchLabels = {}, bool email = false,
                         bool sms = false, bool push = false);

  const QString& userId() const { return m_userId; }
  const QString& userName() const { return m_userName; }
  const QStringList& watchLabels() const { return m_watchLabels; }
  bool email() const { return m_email; }
  bool sms() const { return m_sms; }
  bool push() const { return m_push; }
  // The id trimmed and lower-cased; empty: no identity.
  QString key() const;

  UserNotificationConfig copyWith(std::optional<QStringList> watchLabels = std::nullopt,
                                  std::optional<bool> email = std::nullopt, std::optional<bool> sms = std::nullopt,
                                  std::optional<bool> push = std::nullopt) const;

  OrderedJson toJson() const;
  // Nullopt (with the reason in `error`) for members of the wrong type.
  static std::optional<UserNotificationConfig> fromJson(const OrderedJson& json, QString* error = nullptr);

  bool operator==(const UserNotificationConfig&) const = default;

private:
  QString m_userId;
  QString m_userName;
  QStringList m_watchLabels;
  bool m_email = false;
  bool m_sms = false;
  bool m_push = false;
};

class CameraAIConfig {
public:
  static constexpr int defaultCooldownMinutes = 5;
  static constexpr int defaultConfidenceThreshold = 50;

  CameraAIConfig() = default;
  CameraAIConfig(QString cameraId, QStringList selectedLabels, QList<UserNotificationConfig> notificationUsers = {},
                 int notificationCooldownMinutes = defaultCooldownMinutes,
                 int notificationConfidenceThreshold = defaultConfidenceThreshold);

  const QString& cameraId() const { return m_cameraId; }
  const QStringList& selectedLabels() const { return m_selectedLabels; }
  const QList<UserNotificationConfig>& notificationUsers() const { return m_notificationUsers; }
  int notificationCooldownMinutes() const { return m_cooldown; }
  int notificationConfidenceThreshold() const { return m_threshold; }

  OrderedJson toJson() const;
  // Cooldowns below 1 read as 5 and thresholds are clamped to 1..100;
  // nullopt (with the reason in `error`) for members of the wrong type.
  static std::optional<CameraAIConfig> fromJson(const OrderedJson& json, QString* error = nullptr);

private:
  QString m_cameraId;
  QStringList m_selectedLabels;
  QList<UserNotificationConfig> m_notificationUsers;
  int m_cooldown = defaultCooldownMinutes;
  int m_threshold = defaultConfidenceThreshold;
};

class AIConfigStorage {
public:
  using LabelsByCamera = QMap<QString, QStringList>;
  using UsersByCamera = QMap<QString, QList<UserNotificationConfig>>;
  using NumberByCamera = QMap<QString, int>;

  // Throws when nobody is signed in or a value cannot be written.
  static QCoro::Task<> saveConfig(LabelsByCamera labels, NumberByCamera thresholds, NumberByCamera cooldowns,
                                  UsersByCamera users, bool enabled);
  static QCoro::Task<LabelsByCamera> loadConfig();
  static QCoro::Task<UsersByCamera> loadNotificationUsers();
  static QCoro::Task<NumberByCamera> loadNotificationCooldownMinutes();
  static QCoro::Task<NumberByCamera> loadNotificationConfidenceThresholds();
  // True unless the user's settings say otherwise.
  static QCoro::Task<bool> loadEnabled();
  // Never fails; does nothing signed out.
  static QCoro::Task<> saveEnabled(bool enabled);

  static QString normalizeCameraId(const QString& key);
  // Two recipient lists as one: recipients told apart by key, a recipient
  // in both keeps the first one's name and gets the labels and channels of
  // both; recipients without a key are dropped.
  static QList<UserNotificationConfig> mergeUsers(const QList<UserNotificationConfig>& held,
                                                  const QList<UserNotificationConfig>& incoming);
  // The preference keys of a user.
  static QString configKey(const QString& userId);
  static QString enabledKey(const QString& userId);
  // Start-up: settings that no user owns are removed.
  static void removeUnownedSettings();
};
