#pragma once

// Per-user offline copies of authenticated GET answers, kept in the
// preferences under the app data cache's per-user scope. The preferences are
// a plain file, so answers that carry secrets are never kept.

#include "core/shared/services/api/api_response.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

class ApiOfflineCopies {
public:
  static QString keyFor(const QString& userId, const QUrl& url);
  static std::optional<ApiResponse> read(const QString& key);
  static void write(const QString& key, const ApiResponse& response);
  static void clearForUser(const QString& userId);

  // Whether a key anywhere inside names a token, password, key or the like.
  static bool carriesSecrets(const QJsonObject& data);
  static bool carriesSecrets(const QUrl& url);
};
