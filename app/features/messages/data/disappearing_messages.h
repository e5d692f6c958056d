#pragma once

// Disappearing-message timers, chosen on this computer per account:
// a default for chats without a timer of their own, and the chats' own
// timers (an own "off" switches a default timer off). Kept in
// "halvix:disappearing:v1:" + user id (JSON object, chat id → timer id) and
// "halvix:disappearingDefault:v1:" + user id (the default's id). Belongs to
// the account's session: read when the session makes it, gone with the
// session; a signed-out session keeps no timers.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <optional>

enum class DisappearingTimer { off, oneHour, oneDay, oneWeek, fourWeeks, ninetyDays };

QString disappearingTimerId(DisappearingTimer timer);
// Off for anything that names no timer.
DisappearingTimer disappearingTimerFromId(const std::optional<QString>& id);
// None for off.
std::optional<qint64> disappearingTimerMs(DisappearingTimer timer);

// Whether a message row ran out: by its "expiresAt", else by its
// "timestamp" plus the timer.
bool disappearingIsExpired(const QVariantMap& row, const QDateTime& now, DisappearingTimer timer);

class DisappearingMessages {
public:
  explicit DisappearingMessages(AccountSession::Key key);
  // The live session's.
  static DisappearingMessages& instance();
  ValueNotifier<int>& revision() { return m_revision; }

  DisappearingTimer timerFor(const QString& chatId) const { return m_byChat.value(chatId, m_default); }
  bool hasExplicitTimer(const QString& chatId) const { return m_byChat.contains(chatId); }
  DisappearingTimer defaultTimer() const { return m_default; }
  void setTimer(const QString& chatId, DisappearingTimer timer);
  void setDefaultTimer(DisappearingTimer timer);

private:
  void persist();

  const QString m_userId;
  QHash<QString, DisappearingTimer> m_byChat;
  DisappearingTimer m_default = DisappearingTimer::off;
  ValueNotifier<int> m_revision{0};
};
HALVIX_ACCOUNT_SERVICE(DisappearingMessages)
