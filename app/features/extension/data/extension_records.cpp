/*
 * Hands the lookup straight to ApiClient, whose task is returned as it is.
 */
#include "features/extension/data/extension_records.h"

#include "core/shared/services/api/api_client.h"

#include <utility>

QCoro::Task<QList<QJsonObject>> ExtensionRecords::byUser(QString userId) {
  return ApiClient::getExtensionsByUser(std::move(userId));
}
