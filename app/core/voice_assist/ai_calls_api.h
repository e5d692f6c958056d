#pragma once

// The backend's AI calls, as the app actions need them: the server's
// confirmation of an AI-spoken call (who, what for, how long, at what price)
// and placing a confirmed one.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

enum class AiCallTransport { server, pstn };
QString aiCallTransportName(AiCallTransport transport);

struct AiCallObjective {
  QString reason;
  QStringList mustSay;
  QStringList mustAsk;
  QString successWhen;

  QJsonObject toJson() const;
  static AiCallObjective fromJson(const QJsonObject& json);
  bool operator==(const AiCallObjective&) const = default;
};

struct AiCallConfirmation {
  std::optional<QString> approvalId;
  QString message;
  AiCallTransport transport = AiCallTransport::server;
  AiCallObjective objective;
  QString calleeLabel;
  QString calleeUserId;
  QString destinationNumber;
  QString language;
  QString lineId;
  std::optional<QString> reasonCode;

  // An approval id and a message the user can read.
  bool isApproved() const { return approvalId && !approvalId->isEmpty() && !message.trimmed().isEmpty(); }
  static AiCallConfirmation refused(const AiCallObjective& objective, AiCallTransport transport, const QString& reasonCode);

  QJsonObject toJson() const;
  static AiCallConfirmation fromJson(const QJsonObject& json);
  bool operator==(const AiCallConfirmation&) const = default;
};

// The outcome of placing a call or of seating the assistant in one; the AI
// calls feature and the call screens read the same record.
struct AiCallResult {
  bool ok = false;
  std::optional<QString> reasonCode;
  QString callId;
  int maxSeconds = 0;
  std::optional<bool> ringing;
  std::optional<QString> ringReasonCode;

  static AiCallResult refused(const QString& reasonCode);
};

class AiCallsApi {
public:
  // Never throws: a failed request is refused "confirmation_unavailable".
  static QCoro::Task<AiCallConfirmation> confirm(QString calleeLabel, QString calleeUserId, QString destinationNumber,
                                                 AiCallObjective objective, AiCallTransport transport);
  // Throws when the request fails.
  static QCoro::Task<AiCallResult> place(AiCallConfirmation confirmation);

  // The language the call is held in: the app's.
  static QString callLanguage();
};
