#pragma once

// The backend's moderation calls: blocking a user and reporting a user or a
// piece of content. Failures, an unsuccessful answer included, are raised
// as the REST client's ApiException.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ModerationApi {
public:
  // POST "/Report/block" {"userId"}; the answer's success flag.
  static QCoro::Task<bool> block(QString userId);
  // POST "/Report"; "targetId" only when given, "details" and "reportedText"
  // only when not empty.
  static QCoro::Task<bool> report(QString details, QString reason, QString reportedText,
                                  std::optional<QString> targetId, QString targetType);
};
