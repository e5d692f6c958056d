#pragma once

// Incoming-call data carried by pushes, and the notification that shows it.
// The call engine is not part of this build yet: the service remembers the
// call it was asked to show and forgets it when it ends.

#include "core/app_root/account_session.h"
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

struct IncomingCallData {
  QString callId;
  QString callerId;
  QString callerName;
  QString avatarUrl;
  QString callType;
  QDateTime time;

  static IncomingCallData fromMap(const QVariantMap& data);
};

class IncomingCallNotificationService {
public:
  explicit IncomingCallNotificationService(AccountSession::Key);
  static IncomingCallNotificationService& instance();
  QCoro::Task<> showIncomingCall(const IncomingCallData& call);
  void endCall(const QString& callId);
  QString shownCallId() const { return m_lastShown; }

private:
  QString m_lastShown;
};
