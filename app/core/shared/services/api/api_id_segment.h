#pragma once

// An id from the server or a notification as one segment of a REST path.

#include "core/shared/services/api/api_client.h"

#include <QString>

#include <optional>

namespace ApiPath {

// Percent-encoded. An empty id would name the collection instead of one
// entry, and "." or ".." another path: they throw ApiException before
// anything is sent.
inline QString idSegment(const QString& id) {
  if (id.isEmpty()) throw ApiException(std::nullopt, QStringLiteral("Not a usable id"));
  return ApiClient::encodePathSegment(id);
}

}  // namespace ApiPath
