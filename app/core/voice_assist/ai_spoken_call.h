#pragma once

// A call the assistant holds itself, on the user's behalf: prepared (the
// contact resolved, the server's confirmation asked for), shown to the user,
// and placed exactly as the user approved it.

#include "core/voice_assist/ai_calls_api.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct AiSpokenCallPlan {
  std::optional<AiCallConfirmation> confirmation;
  std::optional<QString> reasonCode;
  std::optional<QString> detail;
  // Who is rung, as the dialog names them.
  QString whoLabel;
  // A contact's app rings; false for a telephone number.
  bool contactBacked = false;

  bool ok() const { return confirmation && confirmation->isApproved(); }
  static AiSpokenCallPlan ready(const AiCallConfirmation& confirmation, bool contactBacked, const QString& whoLabel);
  static AiSpokenCallPlan refused(const QString& reasonCode, std::optional<QString> detail = std::nullopt,
                                  const QString& whoLabel = {});

  QJsonObject toJson() const;
  static AiSpokenCallPlan fromJson(const QJsonObject& json);
};

class AiSpokenCall {
public:
  // Never throws.
  static QCoro::Task<AiSpokenCallPlan> prepare(QJsonObject args);
  // Places only an approved plan; never throws.
  static QCoro::Task<AiCallResult> place(AiSpokenCallPlan plan);
  static QString refusalBriefForModel(const QString& code, const std::optional<QString>& detail = std::nullopt);
};
