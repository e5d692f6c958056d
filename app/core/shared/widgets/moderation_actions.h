#pragma once

// The two shared actions against abuse: blocking a user after a
// confirmation, and reporting a user or a piece of content. Both tell the
// user the outcome in a snack bar while the calling screen is still shown.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// True when the user confirmed and the backend blocked `userId`.
QCoro::Task<bool> confirmBlockUser(QWidget* context, QString displayName, QString userId);

// True when a report was sent and accepted.
QCoro::Task<bool> showReportSheet(QWidget* context, QString reportedText, QString targetType,
                                  std::optional<QString> targetId = std::nullopt);
