#pragma once

// Disappearing-message timers, chosen on this computer per signed-in user:
// a default for chats without a timer of their own, and the chats' own
// timers (an own "off" switches a default timer off). Kept in
// "halvix:disappearing:v1:" + user id (JSON object, chat id → timer id) and
// "halvix:disappearingDefault:v1:" + user id (the default's id).

#include "core/runtime/value_notifier.h"

#include <QDateTime>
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
  static void load(const QString& userId);
  static ValueNotifier<int>& revision();

  static DisappearingTimer timerFor(const QString& chatId);
  static bool hasExplicitTimer(const QString& chatId);
  static DisappearingTimer defaultTimer();
  static void setTimer(const QString& chatId, DisappearingTimer timer);
  static void setDefaultTimer(DisappearingTimer timer);
};
