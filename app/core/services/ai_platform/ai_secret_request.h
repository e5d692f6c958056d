#pragma once

// Exchanges whose request or answer carries a secret (a token, a key, a
// payment authorisation): the REST client neither reports their failures
// (its reports carry the server's message, which may echo what it was
// sent) nor keeps an offline copy of their answers. A failure is reported
// here with its status and code only.

#include "core/shared/services/api/api_client.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace AiSecretRequest {

ApiRequestOptions options(const QString& method, std::optional<ApiBody> body = std::nullopt);
// Reports `e` at `site` (status and code) and answers the same failure
// with every one of `secrets` blanked from its message.
ApiException reported(const ApiException& e, const QString& site, const QStringList& secrets);

}  // namespace AiSecretRequest
