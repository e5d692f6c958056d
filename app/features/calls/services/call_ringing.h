#pragma once

// What the account's call manager keeps around the calls that ring, across
// every call: the ringing of the current offer or group invite (its alert,
// its timeout and what the timeout does), the incoming alert (the desktop's
// attention and the chime),
// the ringback player the caller hears, the calls that ended (so a resend of
// their offer never rings again), the offers withdrawn meanwhile, the missed
// calls already recorded, and the candidates that came before their offer.

#include "core/runtime/clock.h"
#include "features/calls/services/call_chime_player.h"
#include "features/calls/services/call_ringback_player.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class CallManager;
class CallOwner;
class CallManagerHost;

// The ringing one-to-one offer: the caller and the description it sent. The
// test setters ring without a description; their `video` stands in for it.
struct PendingCallOffer {
  bool video = false;
  QString from;    // the caller's user id
  QString callId;  // empty when the offer carried none
  QString sdp;
  QString type;
  bool operator==(const PendingCallOffer&) const = default;
  // An offer without a description is a video call by its flag.
  bool hasVideo() const { return sdp.isEmpty() ? video : sdp.contains(QLatin1String("m=video")); }
};

// A candidate from `from` that came before the description it belongs to.
struct EarlyCandidate {
  QString from;
  QJsonObject payload;
};

class CallRinging {
public:
  static constexpr int endedCallMemory = 256;
  static constexpr int earlyCandidateLimit = 64;
  static constexpr Millis ringingTimeout{60000};

  CallRinging(CallManager& manager, CallOwner& owner, CallManagerHost& host);
  ~CallRinging();
  CallRinging(const CallRinging&) = delete;
  CallRinging& operator=(const CallRinging&) = delete;

  // The current offer or invite rings with `caller`'s name until it is
  // answered, dropped or `ringingTimeout` passes; then the caller hears a
  // hang-up, the call reads "Call timed out" and a missed call is recorded.
  void ringFor(const QString& caller, bool video);
  // The account ends: what rings stops and never rings again.
  void dropForAccountEnd();
  // Who rings (the offer's caller, else the invite's inviter) and whether
  // with video; the current call's when nothing rings.
  QString callerLabel() const;
  bool isVideo() const;

  // The desktop's attention with `caller`'s name, and the chime of the
  // ringtone setting; each failure leaves the other going.
  void startAlert(const QString& caller, bool video);
  void stopAlert();
  bool alertActive() const { return m_alertActive; }
  const CallChimePlayer& chime() const { return m_chime; }
  CallRingbackPlayer& ringback() { return m_ringback; }
  const CallRingbackPlayer& ringback() const { return m_ringback; }

  // A ringing call or invite gives up after `timeout`: `onTimeout` runs.
  void startTimeout(Millis timeout, QObject* context, std::function<void()> onTimeout);
  void stopTimeout() { m_timeout.cancel(); }
  bool hasTimeout() const { return m_timeout.isActive(); }

  // The last `endedCallMemory` call ids that ended, the oldest forgotten first.
  void rememberEnded(const std::optional<QString>& callId);
  bool isEnded(const QString& callId) const { return m_endedSet.contains(callId); }

  // Offers withdrawn while something ran (an answer, a decline), by their
  // call id, else their caller; an ended call id counts too.
  void markWithdrawn(const PendingCallOffer& offer);
  bool wasWithdrawn(const PendingCallOffer& offer) const;
  void forgetWithdrawn() { m_withdrawn.clear(); }

  // Records the missed call `key` once; a failure misses one record.
  void recordMissed(const QString& key, bool video, const QString& callerId, const QString& label);
  // A call turned away during another, once per key as a missed call is.
  void recordWhileBusy(const QString& key, bool video, const QString& callerId, const QString& label);

  void keepEarlyCandidate(EarlyCandidate candidate);
  // Those of `from`; the others are dropped.
  std::vector<EarlyCandidate> takeEarlyCandidates(const QString& from);
  void keepOnlyEarlyCandidatesOf(const QString& from);
  void dropEarlyCandidates() { m_early.clear(); }

private:
  void onTimeout();

  CallManager& m_manager;
  CallOwner& m_owner;
  CallManagerHost& m_host;
  CallChimePlayer m_chime;
  CallRingbackPlayer m_ringback;
  bool m_alertActive = false;
  ClockTimer m_timeout;
  QStringList m_ended;  // oldest first
  QSet<QString> m_endedSet;
  QSet<QString> m_withdrawn;
  QSet<QString> m_missedNotified;
  std::vector<EarlyCandidate> m_early;
};
