#pragma once

// The notifications that stand for calls and messages outside the app's own
// screens: an incoming call (once per call id), a missed call, a direct and
// a group message, and what the system's own call screen reports about a
// call. Each is prepared in full and handed to the platform's local
// notifications; this platform has none (nor a system call screen), so the
// hand-over fails there and the caller decides whether that matters.
// Belongs to the account's session.

#include "core/app_root/account_session.h"

#include <QDateTime>
#include <QMetaObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

struct LocalNotification;
enum class SystemCallEvent;

struct IncomingCallData {
  static constexpr const char* defaultCallerName = "Halvix Caller";

  QString callId;  // a new UUID when absent
  QString callerId;
  QString callerName = QString::fromLatin1(defaultCallerName);
  std::optional<QString> callerAvatarUrl;
  QString callType = QStringLiteral("voice");  // "voice" or "video"
  QDateTime timestamp;                          // now when absent

  // Each field under its snake-case key, else its camel-case one; a present
  // value that is not text throws std::invalid_argument.
  static IncomingCallData fromMap(const QVariantMap& data);
  // Camel-case keys, the timestamp in ms since the epoch.
  QVariantMap toMap() const;
  IncomingCallData copyWith(const QString& callerName, const std::optional<QString>& callerAvatarUrl = std::nullopt) const;
};

// The instant `value` names: an integer text of seconds (up to 99,999,999,999)
// or of milliseconds since the epoch, in local time; now for nothing, text
// that is no integer, 0 or less. An instant beyond the dates a QDateTime
// holds is invalid.
QDateTime parseIncomingCallTimestamp(const QVariant& value);
// True when `callTime` is later than `now` or at most 90 s before it.
bool incomingCallAcceptIsFresh(const QDateTime& callTime, const QDateTime& now);

class IncomingCallNotificationService {
public:
  static constexpr int freshForSeconds = 90;

  explicit IncomingCallNotificationService(AccountSession::Key);
  ~IncomingCallNotificationService();
  static IncomingCallNotificationService& instance();

  // Once per non-empty call id: the incoming-call notification of a fresh
  // call that is not being answered here. Never throws.
  QCoro::Task<> showIncomingCall(IncomingCallData call);
  // Ends the ringing of that call and shows the missed call; a failure to
  // show reaches the caller.
  QCoro::Task<> showMissedCall(QString callId, QString callerId, QString label, bool video);
  // A failure to show reaches the caller.
  QCoro::Task<> showDirectMessage(QString text, QString senderId, QString senderName);
  QCoro::Task<> showGroupMessage(QString groupId, QString groupName, QString text);
  // Asks the system's call screen to end the call, then takes its
  // notification away; a failure of the former reaches the caller (and the
  // latter does not run).
  QCoro::Task<> endCall(QString callId);
  void resetIncomingDedup() { m_lastShown.clear(); }
  // The last call id an incoming notification was prepared for.
  QString shownCallId() const { return m_lastShown; }
  // The call the system's call screen reports as accepted; empty without one.
  QString acceptedCallId() const { return m_accepted; }

  // Whether that call is already being answered here (connecting or in call).
  static bool callAnswered(const QString& callId);

  // What each notification is, from its parts.
  static int notificationIdFor(const QString& key);
  static LocalNotification incomingCallNotification(const IncomingCallData& call);
  static LocalNotification missedCallNotification(const QString& callId, const QString& callerId, const QString& label,
                                                  bool video);
  static LocalNotification directMessageNotification(const QString& text, const QString& senderId,
                                                     const QString& senderName);
  static LocalNotification groupMessageNotification(const QString& groupId, const QString& groupName,
                                                    const QString& text);

private:
  QCoro::Task<> handleIncomingCallNotification(QVariantMap map);
  QCoro::Task<IncomingCallData> withResolvedCaller(IncomingCallData call);
  void watchSystemCallUi();
  void onSystemCallEvent(SystemCallEvent kind, const QString& callId);

  AccountSession* m_session;  // the owner, which outlives this
  QString m_lastShown;
  QString m_accepted;
  QMetaObject::Connection m_systemEvents;
};
HALVIX_ACCOUNT_SERVICE(IncomingCallNotificationService)
