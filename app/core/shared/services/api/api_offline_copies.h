#pragma once

// Offline copies of authenticated GET answers, kept as app data cache
// entries under the user's scope. The cache is a plain preferences file, so
// answers that carry secrets are never kept.

#include "core/shared/services/api/api_response.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class ApiOfflineCopies {
public:
  // The cache key of the answer to `url` for `userId`.
  static QString keyFor(const QString& userId, const QUrl& url);
  // Nothing when there is no usable copy; never throws.
  static QCoro::Task<std::optional<ApiResponse>> read(QString key);
  // Not awaited by the client; failures are ignored.
  static void write(const QString& key, const ApiResponse& response);
  static void clearForUser(const QString& userId);

  // Whether a key anywhere inside names a token, password, key or the like.
  static bool carriesSecrets(const QJsonObject& data);
  static bool carriesSecrets(const QUrl& url);
};
