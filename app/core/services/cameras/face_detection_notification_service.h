#pragma once

// One alert about a face seen on a camera, sent to one recipient: by push,
// then by e-mail, through the backend, each channel the recipient enabled.
// A channel that failed twice within five minutes (app clock) rests for the
// same recipient, camera and label until five minutes after its latest
// failure. SMS cannot be sent from here: a recipient who asked for it is
// told so in the log once, and it never counts as delivered. Static
// members only; the channels' failures belong to the account session
// (FaceAlertChannelRests).

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

class FaceDetectionNotificationService {
public:
  static constexpr Millis channelRest{300000};

  // "<label> was detected on <camera> (<percent>%)", the percent rounded
  // with halves away from zero.
  static QString message(const QString& cameraName, const QString& label, double confidence);
  // Whether any channel delivered the alert. Never throws.
  static QCoro::Task<bool> sendFaceDetectionNotification(QString cameraName, QString label, bool email, bool push,
                                                         bool sms, QString userId, double confidence);
  // "<user>|<camera>|<label>|<channel>", the first three trimmed and lower-cased.
  static QString failureKey(const QString& userId, const QString& cameraName, const QString& label,
                            const QString& channel);
};

// The alert channels' recent failures of the signed-in account.
class FaceAlertChannelRests {
public:
  explicit FaceAlertChannelRests(AccountSession::Key);
  static FaceAlertChannelRests& instance();

  bool shouldSkip(const QString& key);
  void markFailure(const QString& key);
  void clearFailure(const QString& key);
  // True the first time a recipient asks for SMS.
  bool firstSmsAsk(const QString& recipientKey);

private:
  struct FailureState {
    int failureCount = 0;
    qint64 lastFailureAt = 0;  // monotonic ms
  };
  QHash<QString, FailureState> m_failures;
  QSet<QString> m_smsAsked;
};
