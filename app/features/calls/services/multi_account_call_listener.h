#pragma once

// Calls for the user's other saved accounts: one call-hub connection per
// saved account that is not the active one and whose session is still good
// (its token does not expire within 30 s), re-checked every 45 s and at
// every change of the active account. The newest offer or group invite that
// arrives there is the pending call, which the overlay offers to answer (the
// app switches to that account and answers the caller's next resend of the
// offer) or to decline (over that account's own connection). The process
// keeps it: it speaks for the accounts that are not signed in here.

#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "core/runtime/value_notifier.h"
#include "core/shared/services/auth/saved_account.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

class HubConnection;

struct PendingCrossAccountCall {
  // Spans accounts: the call rings for a saved account that is not signed in.
  QString accountUserId;
  QString accountLabel;
  QString callerId;
  QString callerName;  // the caller id when the event named nobody
  QString callId;
  bool isVideo = false;
  bool isGroup = false;
  QString roomId;  // empty for one-to-one offers
  bool operator==(const PendingCrossAccountCall&) const = default;
};

class MultiAccountCallListener : public QObject {
  Q_OBJECT
public:
  // Made where the connection type is known (its hubs are unique pointers).
  explicit MultiAccountCallListener(AppRoot::Key);
  static constexpr Millis recheckEvery{45000};
  static constexpr int expiryMarginSeconds = 30;
  static constexpr int recentCallIdLimit = 128;
  // How long an answered call waits for its resent offer on the new account.
  static constexpr Millis answerWaitsFor{60000};

  static MultiAccountCallListener& instance();
  ~MultiAccountCallListener() override;

  ValueNotifier<std::optional<PendingCrossAccountCall>>& pending() { return m_pending; }

  // Starts following the saved accounts (once), and re-checks them now.
  void start();
  void stop();
  // One at a time; a second call while one runs does nothing. Never throws.
  QCoro::Task<> sync();
  // Makes the pending call's account the active one through the app's full
  // account switch; the call rings there again with the caller's next resend
  // and is answered once (takeAnsweredOffer). Never throws.
  QCoro::Task<> answer();
  // Refuses the pending call over its account's connection, best effort.
  QCoro::Task<> decline();

  // The answered call, once, when `callerId` rings for it on the active
  // account (its call id matching when both are known) or when the invite
  // of its room rings; none otherwise.
  std::optional<PendingCrossAccountCall> takeAnsweredOffer(const QString& callerId, const QString& callId);
  std::optional<PendingCrossAccountCall> takeAnsweredInvite(const QString& roomId);
  const std::optional<PendingCrossAccountCall>& answeredCall() const { return m_answered; }

  bool isStarted() const { return m_started; }
  QStringList connectedAccounts() const;
  const QStringList& recentCallIds() const { return m_recent; }

  // The event's sender and its data; none for fewer than two arguments or
  // an empty sender.
  struct Signal {
    QString sender;
    QJsonObject data;
  };
  static std::optional<Signal> parseSignal(const QJsonArray& arguments);
  static QString stringOf(const QJsonObject& data, const QStringList& keys);
  static QString callIdOf(const QJsonObject& data, const QString& sender);
  static bool isVideo(const QJsonObject& data);
  // Whether a saved account gets a connection at `nowUtc`.
  static bool isWanted(const SavedAccount& account, const QString& activeUserId, const QDateTime& nowUtc);

private:

  QCoro::Task<> runSync();
  QCoro::Task<> openFor(SavedAccount account);
  QCoro::Task<> teardown(QString accountUserId);
  QCoro::Task<> onIncoming(SavedAccount account, QString sender, QJsonObject data, bool group);
  void clearIfMatches(const QString& callId);
  void rememberCallId(const QString& callId);

  ValueNotifier<std::optional<PendingCrossAccountCall>> m_pending;
  std::map<QString, std::unique_ptr<HubConnection>> m_hubs;
  QStringList m_recent;  // oldest first
  bool m_syncing = false;
  bool m_started = false;
  ClockTimer m_timer;
  QMetaObject::Connection m_activeWatch;
  std::optional<PendingCrossAccountCall> m_answered;
  std::optional<qint64> m_answeredUntilMs;  // monotonic
};
