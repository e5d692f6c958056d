#pragma once

// The one entry point for AI usage: what the AI host served and what the
// user ran is recorded here, the token limits are asked here, the gate
// decides what a turn does once the user's own limit is reached, and the
// host asks here whether a share grant lets another user in.
//
// Serving another user (the AI host's side of the contract):
// - the requester is the user id that the host hub or data channel
//   authenticated, never an id or e-mail from the request body; an e-mail
//   counts only when the backend attested it, and only for a grant without
//   a user id;
// - a request with no requester id, or while the signed-in user's own id
//   cannot be read, is refused (noGrant); a requester whose id is the own
//   id is one of the user's own devices and needs no grant;
// - chat is checked under `language` (`vision` with an image), speech to
//   text and text to speech under `voice`, embeddings under `language`.
//
// Owner: AccountSession (made on first use).

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "features/ai_usage/data/ai_share_store.h"
#include "features/ai_usage/data/ai_usage_api.h"
#include "features/ai_usage/domain/ai_share_grant.h"

#include "core/shared/utils/ordered_json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class AiLimitStore;
class AiUsageStore;
class Preferences;
struct AiUsageRecord;

struct AiLimitDecision {
  bool allowed = true;
  // "five_hour_token_limit", "weekly_token_limit" or "monthly_token_limit".
  std::optional<QString> reason;

  QString message() const;
  bool operator==(const AiLimitDecision&) const = default;
};

enum class SelfLimitOutcome { proceed, rerouteToCloud, rerouteToShared, continueOnCredits, blockAndBuy };

struct SelfLimitResolution {
  SelfLimitOutcome outcome = SelfLimitOutcome::proceed;
  QString note;
  // Blocked while at least one availability check got no answer.
  bool availabilityUnchecked = false;

  bool isReroute() const {
    return outcome == SelfLimitOutcome::rerouteToCloud || outcome == SelfLimitOutcome::rerouteToShared ||
           outcome == SelfLimitOutcome::continueOnCredits;
  }
  static QString noteFor(SelfLimitOutcome outcome, const QString& message);
  // The note of a block whose checks could not all run: it does not claim
  // that nothing else is connected.
  static QString uncheckedBlockNote(const QString& message);
};

// The three checks of the gate, in the order it runs them. A check may
// throw: that counts as not available and leaves the gate uncertain.
struct SelfLimitProbes {
  using Probe = std::function<QCoro::Task<AvailabilityProbe>()>;
  Probe byoCloudKey;
  Probe incomingShare;
  Probe managedCredits;

  static SelfLimitProbes backend();
};

enum class AiServeKind { chat, speechToText, textToSpeech, embedding };

class AiUsageAccountant {
public:
  using OwnIdRead = std::function<QCoro::Task<std::optional<QString>>()>;

  explicit AiUsageAccountant(AccountSession::Key key);
  AiUsageAccountant(AiUsageStore& usage, AiLimitStore& limits, AiShareStore shares, SelfLimitProbes probes = {},
                    OwnIdRead ownId = {});
  static AiUsageAccountant& instance();

  QCoro::Task<std::optional<AiLimitsResult>> refreshLimits();
  // Never fail: a ledger failure loses the record, not the answer.
  QCoro::Task<> recordServed(QString requesterUserId, QString model, qint64 receivedTokens, qint64 sentTokens);
  QCoro::Task<> recordConsumed(QString model, qint64 receivedTokens, qint64 sentTokens);
  // None when nobody is signed in or the session cannot be read.
  QCoro::Task<std::optional<QString>> selfUserId();

  // Fail open: no limit or any failure allows.
  AiLimitDecision checkSelf();
  AiLimitDecision checkServed(const QString& requesterUserId);
  QCoro::Task<SelfLimitResolution> resolveSelfLimit();

  static AiFeature featureFor(AiServeKind kind, bool hasImage);

  // Usage summary of this device for the user's other devices. The upload
  // sends the whole current summary each time the usage page opens or is
  // refreshed; there is no timer and no queue. False on any failure.
  QCoro::Task<bool> syncToBackend();
  // Month, week and (within the last 72 hours) five-hour rows of the
  // ledger, months first, newest first within a kind, at most 1,800.
  static QList<OrderedJson> buildAggregateRows(const QList<AiUsageRecord>& records, const QDateTime& now);
  QList<OrderedJson> buildAggregateRows(const QList<AiUsageRecord>& records) const;
  static constexpr qsizetype maxAggregateRows = 1800;
  // The AI host's registration id when there is one, else this device's own
  // usage id (made once and kept). Read once per process; never empty. When
  // the preferences cannot be read or written, a random id kept for this
  // process, so no two computers share one.
  QCoro::Task<QString> deviceId();
  static constexpr const char* usageDeviceIdKey = "ai_usage_device_id";
  static constexpr const char* hostDeviceIdKey = "ai_host_device_id";
  // The host name, else the build's platform word.
  static QString deviceName();
  // Clears the ledger (a failure reaches the caller), then asks the backend
  // to drop this device's uploaded rows (a failure there is ignored).
  QCoro::Task<> clearLocalUsage();
  // Preferences other than the app's (tests); null uses the app's.
  void setPreferences(Preferences* prefs) { m_prefs = prefs; }
  QCoro::Task<AiShareDecision> checkShareGrant(AiShareRequester requester, AiFeature feature, QString modelKey,
                                               qint64 estimatedTokens);
  // The AI balance the usage page last read in this session: its next open
  // shows it until the new answer comes. None before the first answer and
  // after a failed read.
  const std::optional<AiCredits>& lastCredits() const { return m_lastCredits; }
  void keepCredits(std::optional<AiCredits> credits) { m_lastCredits = std::move(credits); }

private:
  AiLimitDecision checkAgainst(const AiTokenLimit& limit, const std::optional<QString>& peer, const QString& section);
  qint64 recentServeCount(const QString& id);
  void noteServeAttempt(const QString& id);

  AiUsageStore* m_usage;
  AiLimitStore* m_limits;
  AiShareStore m_shares;
  SelfLimitProbes m_probes;
  OwnIdRead m_ownId;
  // Requester id -> monotonic times of the serves let through in the last minute.
  QHash<QString, QList<qint64>> m_recentServes;
  std::optional<QString> m_deviceId;
  std::optional<AiCredits> m_lastCredits;
  Preferences* m_prefs = nullptr;
  AliveToken m_alive;
};
HALVIX_ACCOUNT_SERVICE(AiUsageAccountant)
