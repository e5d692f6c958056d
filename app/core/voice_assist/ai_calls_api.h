#pragma once

// The backend's AI calls: the records its answers are read into and the
// REST operations under "/api/AiCall". The app actions confirm and place
// spoken calls through it, the call screens seat the assistant with its
// results, and the AI calls feature lists calls, their transcripts and the
// policy for incoming calls.
//
// Reading rules: the keys are the exact camel-case spellings; a missing key
// or a JSON null takes the field's default; a value of the wrong JSON type
// fails the read of its record with AiCallReadError, and the operation that
// read it answers its failure value.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

struct ApiResponse;
class ApiException;

enum class AiCallTransport { server, pstn };
enum class AiCallState { ringing, aiSpeaking, calleeSpeaking, wrappingUp, ended };
enum class AiCallEndReason {
  objectiveMet,
  objectiveUnachievable,
  voicemail,
  maxDuration,
  noProgress,
  creditExhausted,
  entitlementRevoked,
  calleeHungUp,
  userHungUp,
  doNotCall,
  noAnswer,
  deadAir,
  screeningTimeout,
  watchdog,
  unknown,
};
enum class TranscriptAvailability {
  available,
  expired,
  deletedByUser,
  notAnswered,
  notKeptOnThisDeployment,
  notKeptCounterpartyNotNotified,
  neverExisted,
  loadFailed,  // never on the wire: the transcript could not be fetched
};
enum class TranscriptSpeaker { ai, callee, user };
enum class AiAnswerPolicy { never, askMe, afterRings, whenDeclined, always };
enum class AiAnswerMode { screen, converse };

// "server" or "pstn".
QString aiCallTransportName(AiCallTransport transport);
// "pstn" in any case is pstn; anything else is server.
AiCallTransport aiCallTransportFromWire(const QString& wire);
// "ringing", "ai_speaking", "callee_speaking", "wrapping_up" (exact); anything else is ended.
AiCallState aiCallStateFromWire(const QString& wire);
// Anything unknown is `unknown`.
AiCallEndReason aiCallEndReasonFromWire(const QString& wire);
// The PascalCase names, exact; anything else is neverExisted.
TranscriptAvailability transcriptAvailabilityFromWire(const QString& wire);
// "assistant" in any case is the assistant; anything else the caller.
TranscriptSpeaker transcriptSpeakerFromWire(const QString& wire);
QString aiAnswerPolicyName(AiAnswerPolicy policy);
QString aiAnswerModeName(AiAnswerMode mode);

// An answer held a value of the wrong JSON type.
class AiCallReadError : public std::runtime_error {
public:
  explicit AiCallReadError(const QString& key) : std::runtime_error("wrong JSON type at " + key.toStdString()) {}
};

struct AiCallObjective {
  QString reason;
  QStringList mustSay;
  QStringList mustAsk;
  QString successWhen;

  QJsonObject toJson() const;
  // Lenient: the plan as the app actions keep it.
  static AiCallObjective fromJson(const QJsonObject& json);
  // By the reading rules; throws AiCallReadError.
  static AiCallObjective read(const QJsonObject& json);
  bool operator==(const AiCallObjective&) const = default;
};

struct AiCall {
  QString id;
  AiCallTransport transport = AiCallTransport::server;
  QString calleeLabel;
  std::optional<AiCallObjective> objective;
  AiCallState state = AiCallState::ended;
  qint64 seconds = 0;
  qint64 creditsCharged = 0;
  AiCallEndReason endReason = AiCallEndReason::unknown;
  QStringList delivered;
  QStringList undelivered;
  bool inbound = false;
  std::optional<QString> blockedReason;
  std::optional<QDateTime> startedAt;  // local time
  std::optional<QString> modelId;
  TranscriptAvailability transcript = TranscriptAvailability::neverExisted;

  bool isBlocked() const { return blockedReason && !blockedReason->isEmpty(); }
  bool isLive() const { return !isBlocked() && state != AiCallState::ended; }
  bool hasUndeliveredPoints() const { return !undelivered.isEmpty(); }

  // Throws AiCallReadError.
  static AiCall read(const QJsonObject& json);
};

struct AiCallResult {
  bool ok = false;
  std::optional<QString> reasonCode;
  QString callId;  // empty: none
  QString room;
  QString token;
  int maxSeconds = 0;
  bool aiMuted = false;
  std::optional<bool> ringing;
  std::optional<QString> ringReasonCode;

  static AiCallResult refused(const QString& reasonCode);
  // An ok result that carries a code ("local_hangup").
  static AiCallResult okWith(const QString& reasonCode);
  // From an answer envelope; throws AiCallReadError.
  static AiCallResult read(const ApiResponse& response);
};

struct AiCallConfirmation {
  std::optional<QString> approvalId;
  QString message;
  AiCallTransport transport = AiCallTransport::server;
  AiCallObjective objective;
  // Empty texts stand for none.
  QString calleeLabel;
  QString calleeUserId;
  QString destinationNumber;
  QString language;
  QString lineId;
  std::optional<QString> reasonCode;

  // An approval id and a message the user can read.
  bool ok() const { return approvalId && !approvalId->isEmpty() && !message.trimmed().isEmpty(); }
  bool isApproved() const { return ok(); }
  static AiCallConfirmation refused(const AiCallObjective& objective, AiCallTransport transport, const QString& reasonCode);
  // From the answer to a confirm request for `asked` (its plan and language); throws AiCallReadError.
  static AiCallConfirmation read(const ApiResponse& response, const AiCallConfirmation& asked);

  QJsonObject toJson() const;
  static AiCallConfirmation fromJson(const QJsonObject& json);
  bool operator==(const AiCallConfirmation&) const = default;
};

struct TakeOverOutcome {
  bool ok = false;
  bool aiMuted = false;
};

struct ScreenedCall {
  QString callId;
  QString direction;
  QString room;
  bool inbound() const { return direction == u"inbound"; }
};

// One line of a call being screened.
struct TranscriptLine {
  TranscriptSpeaker speaker = TranscriptSpeaker::callee;
  QString text;
};

struct TranscriptRecordLine {
  QString text;
  bool aiGenerated = false;
  std::optional<bool> heardInFull;
};

// The stored transcript of a finished call.
struct AiCallTranscript {
  TranscriptAvailability availability = TranscriptAvailability::neverExisted;
  QList<TranscriptRecordLine> lines;
  std::optional<QDateTime> expiresAt;  // local time

  bool isAvailable() const { return availability == TranscriptAvailability::available && !lines.isEmpty(); }
  static AiCallTranscript failed() { return AiCallTranscript{TranscriptAvailability::loadFailed, {}, std::nullopt}; }
  // Throws AiCallReadError.
  static AiCallTranscript read(const QJsonObject& data);
};

struct InboundSettings {
  AiAnswerPolicy policy = AiAnswerPolicy::never;
  AiAnswerMode mode = AiAnswerMode::screen;
  int afterRings = 4;  // 1 to 20
  QStringList neverAnswerFor;

  InboundSettings copyWith(std::optional<AiAnswerPolicy> newPolicy, std::optional<AiAnswerMode> newMode = std::nullopt) const;
  // Exactly "policy", "mode", "afterRings", "neverAnswerFor", in that order.
  QByteArray writeBytes() const;
  // Throws AiCallReadError.
  static InboundSettings read(const QJsonObject& json);
  bool operator==(const InboundSettings&) const = default;
};

struct InboundState {
  InboundSettings settings;
  bool entitled = false;
  std::optional<QString> entitledReasonCode;
  // Throws AiCallReadError.
  static InboundState read(const QJsonObject& data);
};

struct AiGroupRemoval {
  bool ok = false;
  bool removed = false;
  bool alreadyGone = false;
  bool mediaStopped = false;
  std::optional<QString> mediaReasonCode;
  std::optional<QString> reasonCode;

  // The assistant is out and no longer costs credits.
  bool spendStopped() const { return ok && (removed || alreadyGone) && (alreadyGone || mediaStopped); }
  // Throws AiCallReadError.
  static AiGroupRemoval read(const ApiResponse& response);
};

class AiCallsApi {
public:
  // Never throws: a failed request is refused "confirmation_unavailable".
  static QCoro::Task<AiCallConfirmation> confirm(QString calleeLabel, QString calleeUserId, QString destinationNumber,
                                                 AiCallObjective objective, AiCallTransport transport);
  // The request's failure reaches the caller.
  static QCoro::Task<AiCallResult> place(QString approvalId, QString calleeLabel, QString calleeUserId,
                                         QString destinationNumber, QString language, AiCallObjective objective,
                                         AiCallTransport transport, QString lineId);
  // A confirmation's plan with its approval; throws like the above.
  static QCoro::Task<AiCallResult> place(AiCallConfirmation confirmation);
  // Any failure is an ok result with the code "local_hangup".
  static QCoro::Task<AiCallResult> hangup(QString room);
  // The request's failure reaches the caller.
  static QCoro::Task<AiCallResult> supervise(QString room);
  // The REST client's ApiException becomes a refusal (`reasonOf`); other errors reach the caller.
  static QCoro::Task<AiCallResult> joinGroup(QString instruction, QString roomId);
  // Any failure is a removal with the code "removal_unreachable".
  static QCoro::Task<AiGroupRemoval> leaveGroup(QString roomId);
  // In the service's order; empty on any failure.
  static QCoro::Task<QList<AiCall>> history(int take);
  // The same, with none when the history could not be read, so that a
  // screen can tell a failure from an empty history.
  static QCoro::Task<std::optional<QList<AiCall>>> tryHistory(int take);
  // A failed or refused read, and a call id that is not a plain token, is `loadFailed`.
  static QCoro::Task<AiCallTranscript> transcript(QString callId);
  // True only for a success that reports the transcript deleted.
  static QCoro::Task<bool> deleteTranscript(QString callId);
  // The fallback state on any failure.
  static QCoro::Task<InboundState> getInboundState();
  // The same, with none when the state could not be read.
  static QCoro::Task<std::optional<InboundState>> tryInboundState();
  static QCoro::Task<bool> setInboundSettings(InboundSettings settings);

  // The code of a refused join: the server's code trimmed, else "http_" and
  // the status, else "server_unreachable".
  static QString reasonOf(const ApiException& error);
  // A call id the paths may carry: letters, digits, "_" and "-".
  static bool isPlainCallId(const QString& callId);
  // The language the call is held in, from the app's locale; empty when none fits.
  static QString callLanguage();
};
