#pragma once

// Offline copies of authenticated GET answers, kept under the app data
// cache's key of the user's scope in a plain store of their own
// (OfflineCopyStore), so answers that carry secrets are never kept, and the
// copies together stay under a size cap: the copy read longest ago goes first.

#include "core/shared/services/api/api_response.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class ApiOfflineCopies {
public:
  // Build setting holding the cap in bytes (characters of key and value).
  static constexpr const char* maxBytesSetting = "offlineCopiesMaxBytes";
  static constexpr qint64 defaultMaxBytes = 32LL * 1024 * 1024;
  static qint64 maxBytes();

  // The cache key of the answer to `url` for `userId`.
  static QString keyFor(const QString& userId, const QUrl& url);
  // Nothing when there is no usable copy; never throws.
  static QCoro::Task<std::optional<ApiResponse>> read(QString key);
  // Keeps `response` (read with `contentType`) unless its data carries a
  // secret. Not awaited by the client; failures are ignored.
  static void write(const QString& key, const ApiResponse& response, const QByteArray& contentType = {});
  static void clearForUser(const QString& userId);

  // Whether a key anywhere inside (also inside JSON held in a text) names a
  // secret by the test `redactSensitive` uses; data too deep to inspect counts.
  static bool carriesSecrets(const QJsonObject& data);
  // Whether a query parameter names a secret.
  static bool carriesSecrets(const QUrl& url);
  // Total size of the copies now kept, as counted for the cap.
  static qint64 keptBytes();
};
