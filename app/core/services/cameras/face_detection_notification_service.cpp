#include "core/services/cameras/face_detection_notification_service.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/ordered_json.h"

#include <QDebug>

#include <cmath>
#include <exception>

namespace {

const QString kFaceAlertTopic = QStringLiteral("Face Detection Alert");

// One channel's request; true when the backend took it.
QCoro::Task<bool> sendFaceAlertRequest(QString path, OrderedJson body) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(body);
  options.reportFailures = false;
  try {
    const ApiResponse response = co_await ApiClient::request(std::move(path), std::move(options));
    (void)response;
    co_return true;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[FaceRecognition] Alert channel failed:" << e.what();
  } catch (...) {
    qDebug().noquote() << "[FaceRecognition] Alert channel failed";
  }
  co_return false;
}

}  // namespace

QString FaceDetectionNotificationService::message(const QString& cameraName, const QString& label, double confidence) {
  const double percent = std::isfinite(confidence) ? std::round(confidence * 100.0) : 0.0;  // halves away from zero
  return QStringLiteral("%1 was detected on %2 (%3%)").arg(label, cameraName).arg(static_cast<qint64>(percent));
}

QString FaceDetectionNotificationService::failureKey(const QString& userId, const QString& cameraName,
                                                     const QString& label, const QString& channel) {
  return userId.trimmed().toLower() + u'|' + cameraName.trimmed().toLower() + u'|' + label.trimmed().toLower() + u'|' +
         channel;
}

QCoro::Task<bool> FaceDetectionNotificationService::sendFaceDetectionNotification(QString cameraName, QString label,
                                                                                  bool email, bool push, bool sms,
                                                                                  QString userId, double confidence) {
  const SessionGuard session;
  const QString text = message(cameraName, label, confidence);
  bool delivered = false;
  try {
    if (push) {
      const QString key = failureKey(userId, cameraName, label, QStringLiteral("push"));
      if (!FaceAlertChannelRests::instance().shouldSkip(key)) {
        OrderedJson body = OrderedJson::object();
        body["userId"] = userId.toStdString();
        body["topic"] = kFaceAlertTopic.toStdString();
        body["message"] = text.toStdString();
        body["settings"] = OrderedJson{{"apns-push-type", "alert"}};
        QString path = QStringLiteral("/notification/push");
        const bool sent = co_await sendFaceAlertRequest(std::move(path), std::move(body));
        if (!session) co_return false;
        if (sent)
          FaceAlertChannelRests::instance().clearFailure(key);
        else
          FaceAlertChannelRests::instance().markFailure(key);
        delivered = delivered || sent;
      }
    }
    if (email) {
      const QString key = failureKey(userId, cameraName, label, QStringLiteral("email"));
      if (!FaceAlertChannelRests::instance().shouldSkip(key)) {
        OrderedJson body = OrderedJson::object();
        body["userId"] = userId.toStdString();
        body["subject"] = kFaceAlertTopic.toStdString();
        body["message"] = text.toStdString();
        QString path = QStringLiteral("/notification/email");
        const bool sent = co_await sendFaceAlertRequest(std::move(path), std::move(body));
        if (!session) co_return false;
        if (sent)
          FaceAlertChannelRests::instance().clearFailure(key);
        else
          FaceAlertChannelRests::instance().markFailure(key);
        delivered = delivered || sent;
      }
    }
    if (sms && FaceAlertChannelRests::instance().firstSmsAsk(userId.trimmed().toLower()))
      qDebug().noquote() << "[FaceRecognition] SMS alerts cannot be sent from this computer; asked for by" << userId;
  } catch (...) {
    qDebug().noquote() << "[FaceRecognition] Notification failed for" << userId;
    co_return false;
  }
  co_return delivered;
}

FaceAlertChannelRests::FaceAlertChannelRests(AccountSession::Key) {}

FaceAlertChannelRests& FaceAlertChannelRests::instance() { return AccountSession::current().get<FaceAlertChannelRests>(); }

bool FaceAlertChannelRests::shouldSkip(const QString& key) {
  const auto at = m_failures.find(key);
  if (at == m_failures.end()) return false;
  const qint64 now = Clock::instance().monotonicMs();
  if (now - at->lastFailureAt > FaceDetectionNotificationService::channelRest.count()) {
    m_failures.erase(at);
    return false;
  }
  return at->failureCount >= 2;
}

void FaceAlertChannelRests::markFailure(const QString& key) {
  const qint64 now = Clock::instance().monotonicMs();
  FailureState& state = m_failures[key];
  if (state.failureCount == 0 || now - state.lastFailureAt > FaceDetectionNotificationService::channelRest.count())
    state.failureCount = 1;
  else
    ++state.failureCount;
  state.lastFailureAt = now;
}

void FaceAlertChannelRests::clearFailure(const QString& key) { m_failures.remove(key); }

bool FaceAlertChannelRests::firstSmsAsk(const QString& recipientKey) {
  if (m_smsAsked.contains(recipientKey)) return false;
  m_smsAsked.insert(recipientKey);
  return true;
}
