#pragma once

// A camera's AI configuration as the backend keeps it: whether detection is
// on, how sure a detection must be, who is alerted, how often and on which
// channels. Answers are read in camel case, then Pascal case; a member of
// the wrong kind is raised as an error. The camera id is one path segment.
// Static members only.

#include "core/shared/utils/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

struct CameraAiConfigChannels {
  bool push = false;
  bool email = false;
  bool sms = false;

  OrderedJson toJson() const;
  // Each key as written, then with its first letter in upper case; only
  // the boolean true turns a channel on.
  static CameraAiConfigChannels fromMap(const QJsonObject& map);
  bool operator==(const CameraAiConfigChannels&) const = default;
};

struct CameraAiConfig {
  bool enabled = false;
  int confidenceThreshold = 50;
  QStringList notificationRecipients;
  int notificationCooldownSeconds = 300;
  CameraAiConfigChannels notificationChannels;
  std::optional<QDateTime> modifiedDate;

  OrderedJson toJson() const;
  // Throws ApiException for a member of the wrong kind.
  static CameraAiConfig fromMap(const QJsonObject& map);
  // What applies while the server has none: push on, five minutes.
  static CameraAiConfig defaults();
  // From the cameras screen's values: minutes below 1 count as 5.
  static CameraAiConfig fromMinutes(int confidencePercent, int cooldownMinutes, bool enabled,
                                    CameraAiConfigChannels channels, QStringList recipients);
};

class CameraAiConfigService {
public:
  static QCoro::Task<CameraAiConfig> get(QString userId, QString cameraId);
  static QCoro::Task<bool> put(QString userId, QString cameraId, CameraAiConfig config);
};

namespace CameraAiJson {
// The text form of any value: a string as it is, a number in decimal, a
// boolean as true/false, a list or map as JSON; nullopt for null or missing.
std::optional<QString> text(const QJsonValue& value);
// The value of the first key `map` holds with a value other than null.
QJsonValue first(const QJsonObject& map, std::initializer_list<QStringView> keys);
// `key` in camel case, then in Pascal case.
QJsonValue camelOrPascal(const QJsonObject& map, QStringView key);
[[noreturn]] void wrongKind(const QString& member);
}  // namespace CameraAiJson
