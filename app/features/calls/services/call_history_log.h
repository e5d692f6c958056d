#pragma once

// One record of the user's call history, made from the backend's record or
// from the copy kept in the preferences, the backend's record as read, and
// the body that logs a call the user places.

#include <QDateTime>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The two call types a record and the body of a logged call name.
inline constexpr QLatin1String callLogVoiceType("voice");
inline constexpr QLatin1String callLogVideoType("video");

// A backend record, keys in any case and values of any kind: absent or
// unreadable fields take their defaults ("outgoing", "voice", "pending", a
// start of now).
struct CallLogDto {
  QString id;
  std::optional<QString> peerUserId, peerFirstName, peerLastName, peerEmail;
  QString direction = QStringLiteral("outgoing");
  QString callType = callLogVoiceType;
  QString outcome = QStringLiteral("pending");
  QDateTime startedAt;  // UTC
  std::optional<QDateTime> endedAt;  // UTC
  std::optional<int> durationSeconds;
  std::optional<QString> connectionType;

  bool operator==(const CallLogDto&) const = default;

  // A time is an ISO-8601 text or milliseconds since the epoch (a number, or
  // a text of digits); a duration a whole number, a number cut to one, or a
  // text of one.
  static CallLogDto fromJson(const QJsonObject& record);
};

struct CallHistoryLog {
  QString id;
  QString peerId;  // the person's user id, else their e-mail, else the label
  QString peerLabel;
  std::optional<QString> peerEmail;
  bool outgoing = false;
  bool isVideo = false;
  QString outcome = QStringLiteral("pending");  // connected, declined, missed, cancelled, pending, ended
  QDateTime startedAt;                          // local time
  std::optional<int> duration;                  // whole seconds
  std::optional<QDateTime> endedAt;             // local time
  std::optional<QString> connectionType;

  bool operator==(const CallHistoryLog&) const = default;

  // The names joined (else the e-mail, else "Unknown"); the person by user
  // id, else e-mail, else that label; local times.
  static CallHistoryLog fromDto(const CallLogDto& record);
  // A row of the stored copy, as toJson writes it.
  static CallHistoryLog fromJson(const QJsonObject& row);
  QJsonObject toJson() const;
  // The record as the thread and the missed-call counts read it ("duration" in seconds).
  QVariantMap toMap() const;
  static QList<QVariantMap> toMaps(const QList<CallHistoryLog>& logs);

  // One of the six outcomes, lower-cased; anything else is "pending".
  static QString normalizeOutcome(const QString& outcome);
};

// The body of POST "/Call/logs".
struct CallLogCreateRequest {
  QString peerUserId;
  QString peerFirstName, peerLastName, peerEmail, peerPictureUrl;  // sent only when not empty
  QString direction = QStringLiteral("outgoing");
  QString callType = callLogVoiceType;
  QString outcome = QStringLiteral("pending");
  QDateTime startedAt;

  // Pascal-case keys; the start in UTC ending in "Z".
  QJsonObject toJson() const;
};
