#include "shell/startup/service_wiring.h"

#include "core/i18n/locale_controller.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"

#include <QJsonObject>

namespace {
QCoro::Task<> putAccountLanguage(QString tag) {
  try {
    // Only a signed-in user's choice is reported.
    const AuthSession session = co_await AuthStorage::read();
    if (!session.token || session.token->isEmpty()) co_return;
    ApiRequestOptions options;
    options.method = QStringLiteral("PUT");
    options.body = ApiBody(QJsonObject{{"language", tag}});
    co_await ApiClient::request(QStringLiteral("/Account/language"), std::move(options));
  } catch (...) {
    // The language is sent again at the next change; the REST client reported the failure.
  }
}

// A refresh that ended after a switch: its tokens go into the entry of the
// account it was made for, never into the live session.
QCoro::Task<> saveRotatedTokens(RotatedAccountTokens tokens) {
  SavedAccount account;
  account.userId = tokens.userId;
  account.token = tokens.token;
  account.refreshToken = tokens.refreshToken;
  account.role = tokens.role;
  account.expireDate = tokens.expireDate;
  account.refreshTokenExpireDate = tokens.refreshTokenExpireDate;
  account.provider = tokens.provider;
  account.providerToken = tokens.providerToken;
  co_await AccountStore::updateSavedAccount(std::move(account));
}
}  // namespace

ApiClientPorts appApiClientPorts() {
  ApiClientPorts ports;
  ports.saveRotatedTokens = saveRotatedTokens;
  return ports;
}

void wireServicePorts() {
  // The session is checked inside the call, where it can be read.
  LocaleController::instance().setBackendPort({[] { return true; }, putAccountLanguage});
  ApiClient::setPorts(appApiClientPorts());
}
