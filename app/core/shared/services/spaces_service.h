#pragma once

// The user's tenant spaces. Never raises: a failure is reported in the result.

#include "core/shared/models/user_space.h"

#include <QJsonObject>
#include <QJsonValue>

#include <qcoro/qcorotask.h>

#include <optional>

class SpacesService {
public:
  // GET "/spaces" without the session-expiry handling and without a retry.
  static QCoro::Task<SpacesResult> fetchTenantRoots();
  // The first present of "value", "data", "spaces", "Spaces".
  static std::optional<QJsonValue> unwrap(const std::optional<QJsonObject>& data);
  // Active spaces of a tenant-root kind that are their own root, in order.
  static QList<UserSpace> parseTenantRoots(const std::optional<QJsonValue>& value);
};
